/*
 * Drives the content of a live editor with synthetic mouse input and direct listener calls, and
 * checks the binding in both directions. One direction leads from a widget through the content to
 * the core, its listeners, the host and the undo history; the other from a core change back to
 * widgets, the hover and text controls and the preset browser. TestContent answers the find hooks
 * and logs hook calls, while recorders take the place of the host, the core's listener and the
 * browser calls. Several tests depend on real time passing in the message loop, so their pump
 * lengths are part of what they check.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_properties.h"
#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/carers/parameter_carers.h"
#include "framework/plugin/editor/tests/editor_test_support.h"
#include "tests/support/x11_atoms.h"

using namespace editortest;

namespace {

// Set during static initialisation, before a test can create a window; where it is false, the
// tests skip.
[[maybe_unused]] const bool displayReady = velmor::test::prepareX11ForJuceWindows();

// An editor on the desktop over an editor core whose gain is automated by the host.
struct ContentFixture : testing::Test {
  void SetUp() override {
    if (!displayReady) GTEST_SKIP() << "needs a display";
    // This is the automation the host recorder sees as parameter 0 in the drag test.
    core.addAutomationParameter(new coretest::SingleAutomation(core, at("gain"), "gain"));
    core.setup().add(rk::EngineDiscreteParameter::create(-1, "five", "Five", 11, 0, {"a", "b", "c", "d", "e"}, {}));
    editor.reset(core.createEditor());
    content = dynamic_cast<TestContent*>(static_cast<rk::PluginEditorComponent*>(editor.get())->getContent());
    ASSERT_NE(content, nullptr);
    screen = std::make_unique<Screen>(*editor);
    // A modal box left open would keep mouse input from reaching the content.
    rk::dismissAllModalComponents(0);  // the startup messages of the test product
    pump(50);
    // Added last, so that calls made while the editor is being built do not count in the tests.
    core.addListener(&record);
  }
  void TearDown() override {
    core.removeListener(&record);
    // The screen helper was built on the editor, so it goes first; the content pointer dangles
    // once the editor is gone.
    screen.reset();
    editor.reset();
    pump(20);
  }
  float plain(const char* name) { return core.getSetup()->getParameter(at(name))->getUserValue(); }
  int index(const char* name) { return core.getSetup()->getParameterIndex(at(name)); }

  RecordingLookAndFeel laf;  // keeps message boxes out of the way of the mouse
  EditorCore core;
  std::unique_ptr<juce::AudioProcessorEditor> editor;
  TestContent* content = nullptr;
  std::unique_ptr<Screen> screen;
  coretest::RecordingListener record;
};

TEST_F(ContentFixture, SliderDragIsOneHostGestureAndOneUndoStepNamedAfterTheParameter) {
  HostRecorder host;
  static_cast<juce::AudioProcessor&>(core).addListener(&host);
  const int before = core.getUndoHistory().size();
  juce::Slider& s = *content->slider;
  const float y = screen->centreOf(s).y;
  // Turns a slider value into an x position in editor coordinates, so the drag can be aimed at
  // values instead of pixels.
  const auto x = [&](double v) { return (float)editor->getLocalPoint(&s, juce::Point<int>(s.getPositionOfValue(v), 0)).x; };
  screen->move({x(0.2), y});
  screen->down({x(0.2), y});
  // A further down at a new position while the button is held acts as a drag, here from 0.2 over
  // 0.5 to 0.6.
  screen->down({x(0.5), y});
  screen->down({x(0.6), y});
  screen->up({x(0.6), y});
  // The recorder is a local, so it is removed before the first ASSERT that could leave the test
  // early.
  static_cast<juce::AudioProcessor&>(core).removeListener(&host);

  ASSERT_GE(host.calls.size(), 3u);
  EXPECT_EQ(host.calls.front(), "begin 0");
  EXPECT_EQ(host.calls.back(), "end 0");
  EXPECT_GE(std::count(host.calls.begin(), host.calls.end(), "value 0"), 2);
  EXPECT_NEAR(core.setup().normalised("gain"), 0.6f, 0.01f);
  // However many values the drag sends, the history grows by one; the old size is therefore the
  // index of the new step.
  ASSERT_EQ(core.getUndoHistory().size(), before + 1);
  EXPECT_EQ(core.getUndoHistory().getName(before), "Gain");
  EXPECT_FALSE(content->display->isVisible()) << "the display shows only while dragging";
}

TEST_F(ContentFixture, DisplayIsShownWhileDragging) {
  // Calling the listener methods directly separates the display's visibility from mouse handling;
  // each call must also open or close one gesture on the core.
  content->sliderDragStarted(content->slider.get());
  EXPECT_TRUE(content->display->isVisible());
  content->sliderDragEnded(content->slider.get());
  EXPECT_FALSE(content->display->isVisible());
  EXPECT_EQ(record.count("began gain"), 1);
  EXPECT_EQ(record.count("ended gain"), 1);
}

TEST_F(ContentFixture, UpdateSliderStepsByKindWithoutDividingByZero) {
  struct Case {
    const char* name;
    double interval;
  } cases[] = {{"five", 0.25}, {"single", 0.0}, {"gain", 0.0}, {"time", 0.0}};
  // A content whose find hook answers its slider for any address.
  struct AnySlider : TestContent {
    using TestContent::TestContent;
    juce::Slider* findSlider(const rk::ParameterAddress&) override { return slider.get(); }
  } any(&core, {});
  // A list steps by 1 / (entries - 1), so five entries give 1 / 4 = 0.25. With a single entry that
  // divisor would be 0, so the interval is 0, the same as for the continuous gain and unsynced
  // time.
  for (const auto& c : cases) {
    // Starts each case from an interval none of them expects, so an update that does nothing is
    // noticed.
    any.slider->setRange(0.0, 1.0, 0.125);
    any.updateSlider(at(c.name));
    EXPECT_NEAR(any.slider->getInterval(), c.interval, 1e-9) << c.name;
  }
  core.setParameterSynced(at("time"), true, true);
  any.updateSlider(at("time"));
  const int n = core.getSetup()->getParameterNumSteps(at("time"));
  // Once synced, time moves over a list of steps and takes the list rule instead of the continuous
  // one.
  EXPECT_NEAR(any.slider->getInterval(), 1.0 / (n - 1), 1e-9);
  any.slider->setRange(0.0, 1.0, 0.125);
  any.updateSlider(at("title"));
  EXPECT_EQ(any.slider->getInterval(), 0.125) << "other kinds leave the range alone";
}

TEST_F(ContentFixture, ParameterChangesReachTheWidgetsHook) {
  core.setParameterNormalisedValue(at("gain"), 0.25f, true);
  EXPECT_NEAR(content->slider->getValue(), 0.25, 1e-6);
  core.setParameterIndex(at("mode"), 2, true);
  EXPECT_EQ(content->combo->getSelectedItemIndex(), 2);
  core.setParameterSynced(at("time"), true, true);
  // Each of the three changes reaches the hook once and in order, and switching sync counts as a
  // change like a new value.
  EXPECT_EQ(content->changed, (std::vector<std::string>{"gain", "mode", "time"}));
}

TEST_F(ContentFixture, ButtonOnAListWrapsAndOnAnEventSendsItsValue) {
  // Index 3 is the last state, so the next click wraps to 0 and the one after goes to 1.
  core.setParameterIndex(at("mode"), 3, true);
  content->buttonClicked(content->modeButton.get());
  EXPECT_EQ(index("mode"), 0);
  content->buttonClicked(content->modeButton.get());
  EXPECT_EQ(index("mode"), 1);
  // A click looks up its parameter through the address stored on the button, so rewriting that
  // property is enough to aim the same button elsewhere.
  rk::setComponentParameterAddress(at("empty"), *content->modeButton);
  content->buttonClicked(content->modeButton.get());  // no states: no next one, no division by zero
  EXPECT_EQ(index("empty"), 0);

  // An event parameter that keeps every value written to it.
  struct EventSpy : rk::Parameter {
    EventSpy() : rk::Parameter(-1, "spy", "Spy", {}) {}
    std::unique_ptr<rk::Parameter> clone() const override { return std::make_unique<EventSpy>(*this); }
    int getType() const override { return kEvent; }
    bool hasNormalValue() const override { return false; }
    bool isDiscrete() const override { return false; }
    bool setUserValue(float v) override {
      written->push_back(v);
      return true;
    }
    // Shared, so that clones of the parameter write to the same list and the test can still read
    // it after the spy has moved into the setup.
    std::shared_ptr<std::vector<float>> written = std::make_shared<std::vector<float>>();
  };
  auto spy = std::make_unique<EventSpy>();
  // Taken before the move, after which spy is null.
  auto written = spy->written;
  core.setup().add(std::move(spy));
  rk::setComponentParameterAddress(at("spy"), *content->triggerButton);
  rk::setComponentEventValue(0.75f, *content->triggerButton);
  content->buttonClicked(content->triggerButton.get());
  content->triggerButton->getProperties().remove("rk_eventValue");
  content->buttonClicked(content->triggerButton.get());
  EXPECT_EQ(*written, (std::vector<float>{0.75f, 0.0f})) << "without the property it sends 0";
}

TEST_F(ContentFixture, SwitchClickIsOneGestureAroundItsValue) {
  // The click goes through the screen rather than straight to buttonClicked, so the mouse
  // listeners on the switch take part. The value has to fall between began and ended.
  screen->click(screen->centreOf(*content->bypass));
  EXPECT_TRUE(core.getSetup()->getParameterBoolValue(at("bypass")));
  std::vector<std::string> bypassCalls;
  for (const auto& c : record.calls)
    if (c.find("bypass") != std::string::npos) bypassCalls.push_back(c);
  EXPECT_EQ(bypassCalls, (std::vector<std::string>{"began bypass", "value bypass", "ended bypass"}));
}

TEST_F(ContentFixture, ComboBoxChoiceIsOneGesture) {
  // The synchronous notification runs the listener before this call returns. No mouse press is
  // involved, so the gesture has to come from handling the choice itself.
  content->combo->setSelectedItemIndex(1, juce::sendNotificationSync);
  EXPECT_EQ(index("mode"), 1);
  EXPECT_EQ(record.count("began mode"), 1);
  EXPECT_EQ(record.count("ended mode"), 1);
}

TEST_F(ContentFixture, TextEditorReturnSetsThePlainValue) {
  content->editor->setText("2.5", false);
  content->textEditorReturnKeyPressed(*content->editor);
  EXPECT_FLOAT_EQ(plain("gain"), 2.5f);
  // Text without a number ends as 0 and replaces the 2.5; it is not refused.
  content->editor->setText("loud", false);
  content->textEditorReturnKeyPressed(*content->editor);
  EXPECT_FLOAT_EQ(plain("gain"), 0.0f);
}

TEST_F(ContentFixture, TapTempoSetsAnUnsyncedTimeToTheMeanInterval) {
  std::vector<juce::int64> taps;
  const auto tap = [&](rk::RichTextButton& b) {
    // The time is noted just before the click, so the expected mean comes from the test's own
    // clock; the tolerance of 5 ms covers the gap to the reading taken inside.
    taps.push_back(juce::Time::currentTimeMillis());
    content->buttonClicked(&b);
  };
  tap(*content->timeTap);
  pump(150);
  tap(*content->timeTap);
  pump(250);
  tap(*content->rateTap);  // another parameter restarts the sequence
  // Read after the tap on the other parameter. If that tap did not restart the sequence, the next
  // one on time would join the first two and change the value.
  const float timeBefore = plain("time");
  pump(200);
  tap(*content->timeTap);
  EXPECT_FLOAT_EQ(plain("time"), timeBefore) << "only two taps of the new sequence";
  pump(200);
  tap(*content->timeTap);
  pump(200);
  tap(*content->timeTap);
  // Taps 3 to 5 span two intervals, and dividing by 2000 halves the span and turns milliseconds
  // into seconds: 400 ms gives 0.2 s.
  const double mean = (taps[5] - taps[3]) / 2000.0;
  EXPECT_NEAR(plain("time"), mean, 0.005);

  core.setParameterSynced(at("time"), true, true);
  const int syncedIndex = index("time");
  pump(200);
  tap(*content->timeTap);
  EXPECT_EQ(index("time"), syncedIndex) << "a synced time is not tapped";
}

TEST_F(ContentFixture, TapOnAFrequencySetsTheRate) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) pump(250);
    content->buttonClicked(content->rateTap.get());
  }
  // Three taps 250 ms apart mean 0.25 s per cycle, hence 1 / 0.25 = 4. The tolerance of 0.5
  // accepts mean intervals from about 222 to 286 ms.
  EXPECT_NEAR(plain("rate"), 4.0f, 0.5f);
}

TEST_F(ContentFixture, TapButtonShowsOverItsControlAndFadesAfterLeaving) {
  const auto onSlider = screen->centreOf(*content->slider);
  screen->move(onSlider);
  pump(20);
  EXPECT_EQ(content->getShownTapButton(), content->gainTap.get());
  EXPECT_TRUE(content->gainTap->isVisible());
  screen->move({5.0f, 110.0f});  // off every bound widget
  pump(200);
  EXPECT_TRUE(content->gainTap->isVisible()) << "leaving hides nothing at once";
  // Together with the first wait this makes 900 ms, so hiding must be complete somewhere between
  // 200 and 900 ms after the mouse leaves.
  pump(700);
  EXPECT_EQ(content->getShownTapButton(), nullptr);
  EXPECT_FALSE(content->gainTap->isVisible());

  screen->move(onSlider);
  pump(20);
  ASSERT_TRUE(content->gainTap->isVisible());
  // Longer than the 900 ms allowed for hiding above, so a button still visible here is being kept
  // and is not merely waiting to fade.
  pump(1200);
  EXPECT_TRUE(content->gainTap->isVisible()) << "stays while the mouse is on the parameter";
  // Loads the core's own current state; the load itself, not a changed value, is what hides the
  // button, with no pump in between.
  core.loadStateXml(*core.createStateXml(rk::PluginCore::kPresetState), rk::PluginCore::kPresetState);
  EXPECT_FALSE(content->gainTap->isVisible()) << "a state load hides it at once";
}

TEST_F(ContentFixture, DoubleClickOpensTheTextEditorOnlyWithTheLeftButtonOnAnEnabledControl) {
  const auto p = screen->centreOf(*content->slider);
  const auto doubleClick = [&](int buttons) {
    screen->click(p, buttons);
    screen->click(p, buttons);
    pump(20);
  };
  doubleClick(juce::ModifierKeys::rightButtonModifier);
  EXPECT_EQ(content->getShownTextEditor(), nullptr);
  // The disabled case uses the left button, so only the control's state can be what stops the
  // editor from opening.
  content->slider->setEnabled(false);
  doubleClick(juce::ModifierKeys::leftButtonModifier);
  EXPECT_EQ(content->getShownTextEditor(), nullptr);
  content->slider->setEnabled(true);
  pump(600);  // not a triple click
  doubleClick(juce::ModifierKeys::leftButtonModifier);
  EXPECT_EQ(content->getShownTextEditor(), content->editor.get());
  EXPECT_TRUE(content->editor->isVisible());
  content->editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
  pump(20);  // the editor tells its listeners on the next turn
  EXPECT_EQ(content->getShownTextEditor(), nullptr);
  EXPECT_FALSE(content->editor->isVisible());
}

TEST_F(ContentFixture, RightClickAsksForTheParameterMenu) {
  // The display is otherwise hidden outside a drag and could not be clicked.
  content->display->setVisible(true);
  screen->click(screen->centreOf(*content->display), juce::ModifierKeys::rightButtonModifier);
  // The left click must add nothing, which is why the list below holds a single entry.
  screen->click(screen->centreOf(*content->display));
  EXPECT_EQ(content->menus, (std::vector<std::string>{"gainDisplay gain"}));
}

// Records the browser calls the content makes.
struct RecordingBrowserCalls : rk::PresetBrowserCalls {
  void selectPreset(rk::PluginPresetManagerComponent&, const juce::String& id) override {
    calls.push_back("select " + id.toStdString());
  }
  void setLoadedPresetText(rk::PluginPresetManagerComponent&, const juce::String& text) override {
    calls.push_back("text " + text.toStdString());
  }
  void setDirtyIndicatorVisible(rk::PluginPresetManagerComponent&, bool visible) override {
    calls.push_back(visible ? "dirty" : "clean");
  }
  // One list for the three kinds of call, so a test can check their order as well as their
  // content.
  std::vector<std::string> calls;
};

TEST_F(ContentFixture, TheRealBrowsersDirtyIndicatorFollowsTheCore) {
  rk::PluginPresetManagerComponent browser("browser", &core, 0);
  content->setPresetBrowser(&browser);
  ASSERT_NE(browser.getDirtyIndicator(), nullptr);
  core.setStateDirty(true, true);
  EXPECT_TRUE(browser.getDirtyIndicator()->isVisible());
  core.setStateDirty(false, true);
  EXPECT_FALSE(browser.getDirtyIndicator()->isVisible());
  // The content does not own the browser, which is a local here; left set, the pointer would
  // dangle when the test body ends.
  content->setPresetBrowser(nullptr);
}

TEST_F(ContentFixture, StateLoadsAndNamesReachThePresetBrowser) {
  RecordingBrowserCalls calls;
  rk::PluginEditorContent::setPresetBrowserCalls(&calls);
  core.setSourcePreset("Warm", "7", true);
  EXPECT_TRUE(calls.calls.empty()) << "no browser set";
  // The pointer serves only as an identity: the recorder ignores its browser argument, so no real
  // browser is needed for this test.
  auto* browser = reinterpret_cast<rk::PluginPresetManagerComponent*>(content->slider.get());  // never dereferenced
  content->setPresetBrowser(browser);
  EXPECT_EQ(content->getPresetBrowser(), browser);
  core.setSourcePreset("Cold", "8", true);
  core.setStateDirty(true, true);
  content->hooks.clear();
  core.loadStateXml(*core.createStateXml(rk::PluginCore::kPresetState), rk::PluginCore::kPresetState);
  core.loadStateXml(*core.createStateXml(rk::PluginCore::kUndoState), rk::PluginCore::kUndoState);
  content->setPresetBrowser(nullptr);
  // The recorder is a process-wide setting but a local object, so it must be taken out before the
  // test returns or later tests would call into it.
  rk::PluginEditorContent::setPresetBrowserCalls(nullptr);
  // The first pair comes from naming the source preset, dirty from the dirty flag, and the second
  // pair from loading the preset state. The undo state adds no pair.
  std::vector<std::string> expected{"select 8", "text Cold", "dirty", "select 8", "text Cold"};
  std::vector<std::string> got;
  for (const auto& c : calls.calls)
    if (c != "clean") got.push_back(c);
  EXPECT_EQ(got, expected) << "an undo snapshot selects nothing";
  // Both kinds of load reach the hooks, with the loaded hook before the state hook; only the
  // browser calls differ between them.
  EXPECT_EQ(content->hooks,
            (std::vector<std::string>{"loaded 1 null", "state", "loaded 2 null", "state"}));
}

}  // namespace

namespace {

// A wheel burst over a cared slider of an editor on the screen, with the core leaving
// history steps to the widgets.
TEST(EditorWheel, BurstOverACaredSliderIsOneHistoryStepAfterThePause) {
  if (!displayReady) GTEST_SKIP() << "needs a display";
  RecordingLookAndFeel laf;
  EditorCore core(rk::PluginCore::Settings().withKeepsUndoHistory(false));
  std::unique_ptr<juce::AudioProcessorEditor> editor(core.createEditor());
  auto* content = static_cast<TestContent*>(static_cast<rk::PluginEditorComponent*>(editor.get())->getContent());
  // Declared after the editor and before the carer, so that destruction runs the other way round:
  // the carer goes first, then the slider it uses, then the editor.
  juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
  slider.setRange(0.0, 1.0, 0.0);
  slider.setBounds(10, 100, 300, 16);
  content->addAndMakeVisible(slider);
  rk::ParameterSliderCarer carer(core, at("rate"), slider);
  carer.refresh();
  Screen screen(*editor);
  rk::dismissAllModalComponents(0);
  pump(50);

  const int before = core.getUndoHistory().size();
  const float start = core.setup().normalised("rate");
  const auto p = screen.centreOf(slider);
  screen.move(p);
  const auto first = juce::Time::getMillisecondCounter();
  for (int i = 0; i < 15; ++i) {  // 0.2 s apart for 3 s
    editor->getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p,
                                        juce::Time::currentTimeMillis(), {0.0f, 0.05f, false, false, false});
    pump(200);
  }
  // The burst has 15 events, i from 0 to 14, so the last one falls nominally 14 * 200 = 2800 ms
  // after the first.
  const auto last = first + 14 * 200;
  EXPECT_NE(core.setup().normalised("rate"), start) << "the wheel moved the parameter";
  // The 200 ms gaps are shorter than the pause that ends a burst, so nothing may be recorded yet.
  EXPECT_EQ(core.getUndoHistory().size(), before);
  while (core.getUndoHistory().size() == before && juce::Time::getMillisecondCounter() - last < 4000) pump(10);
  const auto recorded = juce::Time::getMillisecondCounter();
  ASSERT_EQ(core.getUndoHistory().size(), before + 1);
  // The step is due 1.5 s after the last wheel event. The margin of 300 ms absorbs the drift of
  // the pumped waits, since last is computed and not measured. The wait above gives up after 4 s,
  // and then the size check fails first.
  EXPECT_NEAR(double(recorded - last), 1500.0, 300.0);
  EXPECT_EQ(core.getUndoHistory().getName(before), "Rate");
}

}  // namespace
