/*
 * Ties parameter widgets to the core in both directions. The create functions tag a widget with a
 * control type and a parameter address, and the widget listeners read those tags back to send user
 * input to the core. The update functions go the other way: they find a widget by address and set
 * it from the setup, with notifications off for sliders, toggles, displays, text editors and combo
 * boxes, so that a refresh does not return as an edit. Mouse helpers owned by the content and
 * shared between its widgets add change gestures, the pop-up text editor, the tap button and the
 * parameter menu.
 */
#include "framework/plugin/editor/plugin_editor_content.h"

#include "framework/gui/widgets/mouse_events.h"
#include "framework/plugin/carers/parameter_carers.h"
#include "framework/gui/widgets/sprite_components.h"
#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "model/catalog/parameter.h"

namespace rk {

namespace {

// The browser's own calls.
struct BrowserComponentCalls : PresetBrowserCalls {
  void selectPreset(PluginPresetManagerComponent& browser, const juce::String& presetId) override {
    browser.selectPreset(presetId);
  }
  void setLoadedPresetText(PluginPresetManagerComponent& browser, const juce::String& text) override {
    browser.setLoadedPresetText(text);
  }
  void setDirtyIndicatorVisible(PluginPresetManagerComponent& browser, bool visible) override {
    if (juce::Component* indicator = browser.getDirtyIndicator()) indicator->setVisible(visible);
  }
};

PresetBrowserCalls* directBrowserCalls() {
  static BrowserComponentCalls direct;
  return &direct;
}

// Returned by reference so that setPresetBrowserCalls() can swap the pointer. It is shared by all
// contents in the process and not owned, so a replacement has to live until it is swapped out
// again.
PresetBrowserCalls*& browserCalls() {
  static PresetBrowserCalls* calls = directBrowserCalls();
  return calls;
}

// A null widget simply counts as unbound; the tap button's timer relies on that when nothing lies
// under the mouse. Use out only after a true result.
bool boundAddress(ParameterAddress& out, const juce::Component* widget) {
  return widget != nullptr && getComponentParameterAddress(out, *widget);
}


}  // namespace

// A press on a bound switch or button opens a change gesture, the release closes it.
class PluginEditorContent::SwitchOrButtonBeginEndChangeHelper : public juce::MouseListener {
 public:
  explicit SwitchOrButtonBeginEndChangeHelper(PluginEditorContent& c) : content(c) {}
  void mouseDown(const juce::MouseEvent& e) override {
    ParameterAddress address;
    if (boundAddress(address, e.eventComponent)) content.getCore()->beginParameterGesture(address, true);
  }
  // A button handles the release itself before its mouse listeners hear of it, so for a click on
  // release buttonClicked() has already set the value when the gesture closes.
  void mouseUp(const juce::MouseEvent& e) override {
    ParameterAddress address;
    if (boundAddress(address, e.eventComponent)) content.getCore()->endParameterGesture(address, true);
  }

 private:
  PluginEditorContent& content;
};

class PluginEditorContent::ParameterControlRightClickHelper : public juce::MouseListener {
 public:
  explicit ParameterControlRightClickHelper(PluginEditorContent& c) : content(c) {}
  void mouseUp(const juce::MouseEvent& e) override {
    ParameterAddress address;
    if (e.eventComponent != nullptr && isRightClickOn(e, *e.eventComponent) && boundAddress(address, e.eventComponent))
      content.showParameterMenu(*e.eventComponent, address);
  }

 private:
  PluginEditorContent& content;
};

// Shows a parameter's text editor on a double-click on its control and hides it again on
// Return, Escape, focus loss, its deletion or a click elsewhere.
class PluginEditorContent::ParameterEditorVisibilityHelper : public juce::MouseListener,
                                                             public juce::TextEditor::Listener,
                                                             public juce::ComponentListener {
 public:
  explicit ParameterEditorVisibilityHelper(PluginEditorContent& c) : content(c) {}
  ~ParameterEditorVisibilityHelper() override { hide(); }

  // Works from any control that carries this helper, such as a slider or a display: the shared
  // address leads from the control to its text editor.
  void mouseDoubleClick(const juce::MouseEvent& e) override {
    ParameterAddress address;
    if (!e.mods.isLeftButtonDown() || e.eventComponent == nullptr || !e.eventComponent->isEnabled() ||
        !boundAddress(address, e.eventComponent) || !content.hasTextEditor(address))
      return;
    if (juce::TextEditor* editor = content.findTextEditor(address)) show(*editor);
  }
  // As the desktop's mouse listener while an editor is shown.
  void mouseDown(const juce::MouseEvent& e) override {
    if (shownEditor == nullptr) return;
    // Taking the focus away is enough: the editor reports the loss and textEditorFocusLost() hides
    // it. A click inside the editor's bounds leaves it open. The null test above matters because
    // presses on bound widgets also arrive here with no editor shown.
    if (!shownEditor->getScreenBounds().contains(e.getScreenPosition())) juce::Component::unfocusAllComponents();
  }
  void textEditorReturnKeyPressed(juce::TextEditor&) override { hide(); }
  void textEditorEscapeKeyPressed(juce::TextEditor&) override { hide(); }
  void textEditorFocusLost(juce::TextEditor&) override { hide(); }
  void componentBeingDeleted(juce::Component&) override { hide(); }

  void show(juce::TextEditor& editor) {
    // Closes whichever editor was open, so that one editor at most is shown and the listeners are
    // not left registered on the previous one.
    hide();
    shownEditor = &editor;
    editor.setVisible(true);
    editor.toFront(true);
    editor.addListener(this);
    editor.addComponentListener(this);
    juce::Desktop::getInstance().addGlobalMouseListener(this);
  }
  void hide() {
    if (shownEditor == nullptr) return;
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // When the call comes from componentBeingDeleted(), the object is already down to its
    // Component base, so the cast yields null and the editor is left alone. Otherwise the
    // listeners come off before the editor is hidden, so that the focus loss this causes is not
    // reported back here.
    if (auto* editor = dynamic_cast<juce::TextEditor*>(shownEditor.getComponent())) {
      editor->removeListener(this);
      editor->removeComponentListener(this);
      editor->setVisible(false);
    }
    shownEditor = nullptr;
  }
  juce::Component* getShown() const { return shownEditor.getComponent(); }

 private:
  PluginEditorContent& content;
  juce::Component::SafePointer<juce::Component> shownEditor;
};

// Shows a parameter's tap button while the mouse is over one of its controls, and fades
// it out half a second after the mouse has left them.
class PluginEditorContent::ParameterTapButtonVisibilityHelper : public juce::MouseListener, public juce::Timer {
 public:
  // Used both as the interval of the hover check and as the length of the fade.
  static constexpr int kPeriodMs = 500;

  explicit ParameterTapButtonVisibilityHelper(PluginEditorContent& c) : content(c) {}

  void mouseEnter(const juce::MouseEvent& e) override {
    ParameterAddress address;
    if (e.eventComponent == nullptr || !e.eventComponent->isEnabled() || !boundAddress(address, e.eventComponent))
      return;
    if (!content.wantsTapButton(address)) return;
    juce::Component* button = content.findTapButton(address);
    if (button == nullptr) return;
    // Moving straight to another parameter's control fades the old button now, because tapButton
    // and currentAddress can track only one button.
    if (tapButton != nullptr && tapButton.getComponent() != button) hide(true);
    currentAddress = std::make_unique<ParameterAddress>(address);
    tapButton = button;
    // Passing true jumps a fade still in progress to its end state, transparency included, so the
    // alpha has to be restored after this call and not before.
    animator.cancelAnimation(button, true);
    button->setAlpha(1.0f);
    button->setVisible(true);
    button->toFront(false);
    startTimer(kPeriodMs);
  }
  void mouseExit(const juce::MouseEvent&) override {
    // Restarts the count so that the full period runs from the moment of leaving. Entering at 0 ms
    // and leaving at 400 ms gives the next check at 900 ms instead of 500 ms.
    if (isTimerRunning() && currentAddress != nullptr) startTimer(kPeriodMs);
  }
  void timerCallback() override {
    if (currentAddress == nullptr) {
      hide(true);
      return;
    }
    ParameterAddress under;
    const juce::Component* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    // The tap button carries the same address as its controls, so resting on it also keeps it
    // shown. The timer goes on running and checks again after another period; if the parameter
    // stops wanting the button, it fades even under the mouse.
    if (boundAddress(under, c) && under == *currentAddress && content.wantsTapButton(under)) return;
    hide(true);
  }
  void hide(bool fade) {
    stopTimer();
    if (juce::Component* button = tapButton.getComponent()) {
      if (fade)
        animator.fadeOut(button, kPeriodMs);
      else
        button->setVisible(false);
    }
    // Forgotten as soon as the fade starts, so getShown() answers null while the button may still
    // be seen fading.
    tapButton = nullptr;
    currentAddress.reset();
  }
  juce::Component* getShown() const { return tapButton.getComponent(); }
  const ParameterAddress* getCurrentAddress() const { return currentAddress.get(); }

 private:
  PluginEditorContent& content;
  std::unique_ptr<ParameterAddress> currentAddress;
  juce::Component::SafePointer<juce::Component> tapButton;
  juce::ComponentAnimator animator;
};

// The helpers merely store the reference to the content while it is being built and call into it
// later, from mouse, timer and editor events.
PluginEditorContent::PluginEditorContent(PluginCore* c, const Settings& settings)
    : PluginSimpleEditorContent(c, settings),
      switchGestureHelper(std::make_unique<SwitchOrButtonBeginEndChangeHelper>(*this)),
      editorVisibilityHelper(std::make_unique<ParameterEditorVisibilityHelper>(*this)),
      tapButtonVisibilityHelper(std::make_unique<ParameterTapButtonVisibilityHelper>(*this)),
      rightClickHelper(std::make_unique<ParameterControlRightClickHelper>(*this)) {}

PluginEditorContent::~PluginEditorContent() {
  // Stops the timer and hides the button at once, without starting a fade, while the helper and
  // the content still exist. Resetting the editor helper below hides an open text editor through
  // its destructor.
  tapButtonVisibilityHelper->hide(false);
  switchGestureHelper.reset();
  editorVisibilityHelper.reset();
  tapButtonVisibilityHelper.reset();
  rightClickHelper.reset();
}

// Null goes back to the direct calls. The change reaches every content in the process, including
// those already open.
void PluginEditorContent::setPresetBrowserCalls(PresetBrowserCalls* calls) {
  browserCalls() = calls != nullptr ? calls : directBrowserCalls();
}

juce::Component* PluginEditorContent::getShownTapButton() const { return tapButtonVisibilityHelper->getShown(); }
juce::Component* PluginEditorContent::getShownTextEditor() const { return editorVisibilityHelper->getShown(); }

// ---- factories

void PluginEditorContent::bind(juce::Component& widget, const char* type, const ParameterAddress& address,
                               std::initializer_list<juce::MouseListener*> mouseListeners) {
  setComponentControlType(type, widget);
  setComponentParameterAddress(address, widget);
  // With false, events of nested children such as a slider's text box stay out, so eventComponent
  // is the bound widget itself and its address can be read from it.
  for (juce::MouseListener* l : mouseListeners) widget.addMouseListener(l, false);
}

void PluginEditorContent::bindButton(juce::Button& button, const char* type, const ParameterAddress& address) {
  bind(button, type, address, {switchGestureHelper.get(), rightClickHelper.get()});
  button.addListener(this);
}

// Gets no gesture helper, because the slider's own drag callbacks open and close the gesture. The
// caller receives a raw pointer that this function does not keep.
ProSlider* PluginEditorContent::createSlider(const juce::String& name, const ParameterAddress& address,
                                             const ProSlider::Settings& s) {
  auto* slider = new ProSlider(name, s);
  bind(*slider, "pSlider", address,
       {editorVisibilityHelper.get(), tapButtonVisibilityHelper.get(), rightClickHelper.get()});
  slider->addListener(this);
  return slider;
}

RichTextButton* PluginEditorContent::createButton(const juce::String& name, const ParameterAddress& address,
                                                  const RichTextButton::Settings& s) {
  auto* button = new RichTextButton(name, s);
  bindButton(*button, "pButton", address);
  return button;
}

TallyButton* PluginEditorContent::createTally(const juce::String& name, const ParameterAddress& address,
                                              const SpriteImages& images) {
  auto* tally = new TallyButton(name, images, 0);
  bindButton(*tally, "pTally", address);
  return tally;
}

juce::ToggleButton* PluginEditorContent::createSwitch(const juce::String& name, const ParameterAddress& address) {
  auto* button = new juce::ToggleButton(name);
  bindButton(*button, "pSwitch", address);
  return button;
}

RichTextButton* PluginEditorContent::createSwitch(const juce::String& name, const ParameterAddress& address,
                                                  const RichTextButton::Settings& s) {
  auto* button = new RichTextButton(name, s);
  bindButton(*button, "pSwitch", address);
  return button;
}

// The button must toggle its state on a click: buttonClicked() handles "pSwitch" only in its
// branch for toggling buttons and would otherwise ignore it.
void PluginEditorContent::bindSwitch(juce::Button& button, const ParameterAddress& address) {
  bindButton(button, "pSwitch", address);
}

RichTextButton* PluginEditorContent::createSyncSwitch(const juce::String& name, const ParameterAddress& address,
                                                      const RichTextButton::Settings& s) {
  auto* button = new RichTextButton(name, s);
  bindButton(*button, "pSyncSwitch", address);
  return button;
}

RichTextButton* PluginEditorContent::createRadio(const juce::String& name, const ParameterAddress& address,
                                                 int index, const RichTextButton::Settings& s) {
  auto* button = new RichTextButton(name, s);
  // buttonClicked() reads this index back and sends it as the parameter's new index; without it a
  // click would change nothing.
  setComponentRadioIndex(index, *button);
  bindButton(*button, "pRadio", address);
  return button;
}

juce::Label* PluginEditorContent::createDisplay(const juce::String& name, const ParameterAddress& address,
                                                const TextStyle& style) {
  juce::Label* label = createLabel(name, style);
  bind(*label, "pDisplay", address, {editorVisibilityHelper.get(), rightClickHelper.get()});
  return label;
}

juce::TextEditor* PluginEditorContent::createTextEditor(const juce::String& name, const ParameterAddress& address,
                                                        const TextEditorStyle& style) {
  // The rk:: prefix is needed because inside the class the plain name finds this member function
  // and hides the free one.
  juce::TextEditor* editor = rk::createTextEditor(name, style);
  bind(*editor, "pEditor", address, {});
  editor->addListener(this);
  return editor;
}

RichTextButton* PluginEditorContent::createTapButton(const juce::String& name, const ParameterAddress& address,
                                                     const RichTextButton::Settings& s) {
  auto* button = new RichTextButton(name, s);
  // Does not go through bindButton() because the button also needs the visibility helper, whose
  // enter and exit events keep it shown while the mouse is on it.
  bind(*button, "pTap", address,
       {switchGestureHelper.get(), tapButtonVisibilityHelper.get(), rightClickHelper.get()});
  button->addListener(this);
  return button;
}

juce::ComboBox* PluginEditorContent::createComboBox(const juce::String& name, const ParameterAddress& address) {
  auto* box = new juce::ComboBox(name);
  // No gesture helper here either: comboBoxChanged() opens and closes the gesture around the
  // choice.
  bind(*box, "pCombo", address, {rightClickHelper.get()});
  box->addListener(this);
  return box;
}

// ---- updaters

void PluginEditorContent::updateSlider(const ParameterAddress& address) {
  juce::Slider* slider = findSlider(address);
  if (slider == nullptr) return;
  PluginSetup& s = setup();
  setSliderStepsFor(*slider, s, address);
  // The slider works in normalised values, as sliderValueChanged() expects. The steps are set
  // first so that the value is applied under the steps that hold for the parameter now.
  slider->setValue(s.getParameterNormalisedValue(address), juce::dontSendNotification);
  if (auto* pro = dynamic_cast<ProSlider*>(slider)) pro->setDefaultValue(s.getParameterDefaultNormalisedValue(address));
}

void PluginEditorContent::updateTally(const ParameterAddress& address) {
  if (TallyButton* tally = findTally(address)) tally->setTally(setup().getParameterIndex(address));
}

void PluginEditorContent::updateSwitch(const ParameterAddress& address, bool withText) {
  juce::Button* button = findSwitch(address);
  if (button == nullptr) return;
  button->setToggleState(setup().getParameterBoolValue(address), juce::dontSendNotification);
  if (withText) button->setButtonText(setup().getParameterValueText(address, true));
}

void PluginEditorContent::updateSyncSwitch(const ParameterAddress& address) {
  if (juce::Button* button = findSyncSwitch(address))
    button->setToggleState(setup().isParameterSynced(address), juce::dontSendNotification);
}

void PluginEditorContent::updateRadio(const ParameterAddress& address) {
  // Switches on only the button of the current index; the others go off if they share a JUCE radio
  // group with it. An index without a button changes nothing.
  if (juce::Button* button = findRadio(address, setup().getParameterIndex(address)))
    button->setToggleState(true, juce::dontSendNotification);
}

void PluginEditorContent::updateDisplay(const ParameterAddress& address, bool withUnit) {
  if (juce::Label* label = findDisplay(address))
    label->setText(setup().getParameterValueText(address, withUnit), juce::dontSendNotification);
}

void PluginEditorContent::updateTextEditor(const ParameterAddress& address) {
  if (juce::TextEditor* editor = findTextEditor(address))
    editor->setText(setup().getParameterValueText(address, false), false);
}

void PluginEditorContent::updateComboBox(const ParameterAddress& address) {
  juce::ComboBox* box = findComboBox(address);
  if (box == nullptr) return;
  const int index = setup().getParameterIndex(address);
  // An index outside the list leaves the selection as it was: with three items, 0 to 2 are applied
  // and 3 is ignored.
  if (index >= 0 && index < box->getNumItems()) box->setSelectedItemIndex(index, juce::dontSendNotification);
}

void PluginEditorContent::updateSprite(const ParameterAddress& address) {
  SpriteComponent* sprite = findSprite(address);
  if (sprite == nullptr) return;
  const int index = setup().getParameterIndex(address);
  if (index >= 0 && index < sprite->getImages().getNumFrames()) sprite->setFrame(index);
}

// ---- core listener

void PluginEditorContent::stateLoaded(PluginCore& c, int kind) {
  PluginSimpleEditorContent::stateLoaded(c, kind);
  // Hidden without a fade, since the loaded state may no longer suit the parameter the button was
  // shown for.
  tapButtonVisibilityHelper->hide(false);
  // An undo step leaves the browser's selection and text alone, but the hook below runs for every
  // kind of state.
  if (kind != PluginCore::kUndoState) updatePresetBrowser();
  stateChangedHook();
}

void PluginEditorContent::namesChanged(PluginCore&) { updatePresetBrowser(); }

void PluginEditorContent::updatePresetBrowser() {
  if (presetBrowser == nullptr) return;
  browserCalls()->selectPreset(*presetBrowser, setup().getSourcePresetId());
  browserCalls()->setLoadedPresetText(*presetBrowser, setup().getSourcePresetName());
}

void PluginEditorContent::dirtyStateChanged(PluginCore&) {
  if (presetBrowser != nullptr)
    browserCalls()->setDirtyIndicatorVisible(*presetBrowser, getCore()->isStateDirty());
}

// ---- widget listeners

void PluginEditorContent::sliderValueChanged(juce::Slider* slider) {
  ParameterAddress address;
  if (boundAddress(address, slider))
    getCore()->setParameterNormalisedValue(address, static_cast<float>(slider->getValue()), true);
}

void PluginEditorContent::sliderDragStarted(juce::Slider* slider) {
  ParameterAddress address;
  if (!boundAddress(address, slider)) return;
  // The gesture opens before the drag's values arrive and sliderDragEnded() closes it, so the two
  // must test the address in the same way to stay paired.
  getCore()->beginParameterGesture(address, true);
  if (showsDisplayWhileDragging(address))
    if (juce::Label* display = findDisplay(address)) {
      display->setVisible(true);
      display->toFront(false);
    }
}

void PluginEditorContent::sliderDragEnded(juce::Slider* slider) {
  ParameterAddress address;
  if (!boundAddress(address, slider)) return;
  getCore()->endParameterGesture(address, true);
  if (showsDisplayWhileDragging(address))
    if (juce::Label* display = findDisplay(address)) display->setVisible(false);
}

void PluginEditorContent::buttonClicked(juce::Button* button) {
  ParameterAddress address;
  if (!boundAddress(address, button)) return;
  juce::String type;
  getComponentControlType(type, *button);
  PluginCore& c = *getCore();
  // A toggling button has already flipped when the click arrives, so its toggle state is the new
  // value. The types not named in this branch are ignored for such buttons.
  if (button->getClickingTogglesState()) {
    int radioIndex = 0;
    if (type == "pSwitch")
      c.setParameterBoolValue(address, button->getToggleState(), true);
    else if (type == "pSyncSwitch")
      c.setParameterSynced(address, button->getToggleState(), true);
    else if (type == "pRadio" && getComponentRadioIndex(radioIndex, *button))
      c.setParameterIndex(address, radioIndex, true);
    return;
  }
  const int kind = setup().getParameterKind(address);
  if (type == "pButton") {
    if (isBoolKind(kind)) {
      c.setParameterBoolValue(address, !setup().getParameterBoolValue(address), true);
    } else if (isSteppedKind(kind)) {
      // No states, no next one.
      const int n = setup().getParameterNumSteps(address);
      // Steps to the next state and wraps round: with n = 3, index 2 gives (2 + 1) % 3 = 0. The
      // test of n also prevents a division by zero.
      if (n > 0) c.setParameterIndex(address, (setup().getParameterIndex(address) + 1) % n, true);
    } else if (kind == Parameter::kEvent) {
      float value = 0.0f;
      getComponentEventValue(value, *button);
      c.setParameterValue(address, value, true);
    }
  } else if (type == "pTally") {
    // The tally's own count is sent as the index, whereas "pButton" works out the next state from
    // the setup.
    if (auto* tally = dynamic_cast<TallyButton*>(button); tally != nullptr && (isBoolKind(kind) || isSteppedKind(kind)))
      c.setParameterIndex(address, tally->getTally(), true);
  } else if (type == "pTap") {
    tapClicked(*button, address);
  }
}

void PluginEditorContent::tapClicked(juce::Button& button, const ParameterAddress& address) {
  const ParameterAddress* shownFor = tapButtonVisibilityHelper->getCurrentAddress();
  // The hover check runs only once per period, so the button can still be visible after its
  // parameter has stopped wanting it; such a tap is dropped.
  if (&button == tapButtonVisibilityHelper->getShown() && shownFor != nullptr && !wantsTapButton(*shownFor)) return;
  // Taps on different parameters must not be timed against each other, so a new target starts the
  // detector afresh. An empty name means that nothing has been tapped yet.
  if (tapTarget.parameterName.isEmpty() || !(tapTarget == address)) {
    tapTarget = address;
    tapDetector.reset();
  }
  tapDetector.tap();
  if (!tapDetector.isReady()) return;
  PluginSetup& s = setup();
  const int kind = s.getParameterKind(address);
  // Only a continuous value can take a tapped time, and a syncable one only while it is not
  // synced.
  if (kind != Parameter::kEngineContinuous && !(kind == Parameter::kEngineSyncable && !s.isParameterSynced(address)))
    return;
  const juce::String unit = s.getParameterUnit(address);
  // The unit decides how the taps are read: a steady 0.5 s between them is 0.5 as a time and 2 as
  // a frequency. Other units ignore the taps.
  if (unit == "s")
    getCore()->setParameterValue(address, tapDetector.getIntervalSeconds(), true);
  else if (unit == "Hz")
    getCore()->setParameterValue(address, tapDetector.getFrequency(), true);
}

void PluginEditorContent::textEditorReturnKeyPressed(juce::TextEditor& editor) {
  ParameterAddress address;
  // Reads the leading number, so "2.5 s" gives 2.5 and text without a number gives 0. The
  // visibility helper's handlers for Escape and focus loss only hide the editor and store nothing.
  if (boundAddress(address, &editor)) getCore()->setParameterValue(address, editor.getText().getFloatValue(), true);
}

void PluginEditorContent::comboBoxChanged(juce::ComboBox* box) {
  ParameterAddress address;
  if (!boundAddress(address, box)) return;
  PluginCore& c = *getCore();
  // A choice from the list has no press and release of its own to mark the gesture, so it is
  // opened and closed around this single change.
  c.beginParameterGesture(address, true);
  c.setParameterIndex(address, box->getSelectedItemIndex(), true);
  c.endParameterGesture(address, true);
}

}  // namespace rk
