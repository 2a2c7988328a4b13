/*
 * Builds the widget set and the mouse driver used by editor tests. The TestContent constructor
 * makes its widgets through the content's create functions, places them by fixed bounds, and shows
 * only those visible at rest. Screen then puts a component on the desktop, which gives it a native
 * peer, and feeds that peer mouse events in window coordinates. pump runs the message loop so that
 * queued work happens before a test looks at results.
 */
#include "framework/plugin/editor/tests/editor_test_support.h"

namespace editortest {

TestContent::TestContent(rk::PluginCore* core, const Settings& settings) : rk::PluginEditorContent(core, settings) {
  rk::ProSlider::Settings s;
  s.sliderStyle = juce::Slider::LinearHorizontal;
  s.unboundedDrag = false;
  s.snapsToMousePosition = true;
  slider.reset(createSlider("gainSlider", at("gain"), s));
  rk::TextStyle clickable;
  clickable.interceptsMouseClicks = true;
  display.reset(createDisplay("gainDisplay", at("gain"), clickable));
  editor.reset(createTextEditor("gainEditor", at("gain"), {}));
  timeTap.reset(createTapButton("timeTap", at("time"), {}));
  rateTap.reset(createTapButton("rateTap", at("rate"), {}));
  gainTap.reset(createTapButton("gainTap", at("gain"), {}));
  modeButton.reset(createButton("modeButton", at("mode"), {}));
  triggerButton.reset(createButton("triggerButton", at("trigger"), {}));
  combo.reset(createComboBox("modeCombo", at("mode")));
  // Item ids count up from 1, so "a" is 1 and "d" is 4; JUCE keeps id 0 for no selection.
  combo->addItemList({"a", "b", "c", "d"}, 1);
  bypass.reset(createSwitch("bypass", at("bypass")));
  bypass->setClickingTogglesState(true);

  slider->setBounds(10, 10, 300, 20);
  display->setBounds(10, 40, 100, 20);
  display->setVisible(false);
  editor->setBounds(120, 40, 100, 20);
  editor->setVisible(false);
  gainTap->setBounds(320, 10, 40, 20);
  gainTap->setVisible(false);
  // Six controls in steps of 60 start at x = 10 and end with bypass at 310 to 360, inside the
  // width of 420.
  int x = 10;
  for (juce::Component* c : std::initializer_list<juce::Component*>{timeTap.get(), rateTap.get(), modeButton.get(),
                                                                    triggerButton.get(), combo.get(), bypass.get()}) {
    c->setBounds(x, 80, 50, 20);
    x += 60;
  }
  for (juce::Component* c : std::initializer_list<juce::Component*>{
           slider.get(), display.get(), editor.get(), timeTap.get(), rateTap.get(), gainTap.get(), modeButton.get(),
           triggerButton.get(), combo.get(), bypass.get()})
    addChildComponent(c);
  // addChildComponent leaves visibility alone, so display, editor and gainTap stay hidden after
  // this loop.
  for (juce::Component* c : std::initializer_list<juce::Component*>{slider.get(), timeTap.get(), rateTap.get(),
                                                                    modeButton.get(), triggerButton.get(),
                                                                    combo.get(), bypass.get()})
    c->setVisible(true);
  setSize(420, 120);
  // Needs the slider to exist already, since findSlider hands out slider.get().
  updateSlider(at("gain"));
}

TestContent::~TestContent() = default;

// The component is held by reference and must outlive the Screen.
Screen::Screen(juce::Component& c) : component(c) {
  component.addToDesktop(0);
  component.setTopLeftPosition(50, 50);
  component.setVisible(true);
  pump(100);
}

Screen::~Screen() {
  // Leave the mouse state clean for the next test.
  move({-10.0f, -10.0f});
  // Comes after the last move, because removal destroys the peer that send needs.
  component.removeFromDesktop();
}

void Screen::send(juce::Point<float> p, juce::ModifierKeys mods) {
  // Without a peer the event is dropped silently.
  if (auto* peer = component.getPeer())
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

// The move comes first so the control under the pointer is entered before the button goes down; up
// sends no button flags, which the peer takes as the release.
void Screen::click(juce::Point<float> p, int buttons) {
  move(p);
  down(p, buttons);
  up(p);
}

// For the slider at (10, 10) sized 300 by 20, the local centre (150, 10) becomes (160, 20).
juce::Point<float> Screen::centreOf(juce::Component& child) const {
  return component.getLocalPoint(&child, child.getLocalBounds().getCentre()).toFloat();
}

// Blocks for about ms milliseconds while dispatching, so it must be called on the message thread.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

}  // namespace editortest
