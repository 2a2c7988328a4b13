/*
 * Simulated clicks drive each button carer, and the checks then read the core's parameter, the
 * button's toggle state, the recorded begin and end calls and the size of the undo history.
 * ButtonFixture supplies the core, the recording listener and one button, and its tests build
 * their carer as a local, so the carer goes before the objects it refers to. ValueMenuFixture adds
 * a desktop window for popup menus that really open. The undo, redo and preset tests at the end
 * work on a core of their own.
 */
#include "framework/plugin/carers/button_carers.h"

#include <gtest/gtest.h>

#include "framework/gui/widgets/tests/widget_probe.h"
#include "framework/plugin/core/tests/state/core_test_product.h"
#include "tests/support/x11_atoms.h"

using coretest::at;
using coretest::TestCore;
using widgets_test::pump;

namespace {

// Before any test reaches JUCE's desktop, which reads the window-manager atoms once.
[[maybe_unused]] const bool displayReady = velmor::test::prepareX11ForJuceWindows();

// Tests on this setting still expect one history step per click, so a step does not depend on the
// core keeping history itself.
rk::PluginCore::Settings noOwnHistory() { return rk::PluginCore::Settings().withKeepsUndoHistory(false); }

// A click as the button and its carer see it: press, the button's own click, release.
void click(juce::Button& button, rk::ParameterButtonCarerBase& carer) {
  const auto e = widgets_test::mouseEvent(button, {2.0f, 2.0f}, juce::ModifierKeys::leftButtonModifier, {2.0f, 2.0f},
                                          false);
  // The press must reach the carer before the click, and the release after it. triggerClick() only
  // posts a message, so without the pump the release would come before the click is handled.
  carer.mouseDown(e);
  button.triggerClick();
  pump(20);
  carer.mouseUp(e);
}

// Each test gets a fresh core holding one parameter with three states and one with two, added
// before a carer addresses them.
struct ButtonFixture : testing::Test {
  ButtonFixture() : core(noOwnHistory()) {
    core.setup().add(rk::EngineDiscreteParameter::create(-1, "three", "Three", 11, 0, {"x", "y", "z"}, {}));
    core.setup().add(rk::EngineDiscreteParameter::create(-1, "two", "Two", 12, 0, {"lo", "hi"}, {}));
    button.setBounds(0, 0, 40, 20);
    core.addListener(&record);
  }
  // Members are destroyed in reverse order, so the recorder goes before the core, which must not
  // be left holding a pointer to it.
  ~ButtonFixture() override { core.removeListener(&record); }
  int index(const char* name) { return core.getSetup()->getParameterIndex(at(name)); }
  int historySize() const { return core.getUndoHistory().size(); }

  TestCore core;
  coretest::RecordingListener record;
  juce::TextButton button{"button"};
};

TEST_F(ButtonFixture, SwitchFollowsAndSetsBoolsAndTwoStateParameters) {
  button.setClickingTogglesState(true);
  rk::ParameterSwitchCarer carer(core, at("bypass"), button);
  carer.refresh();
  EXPECT_FALSE(button.getToggleState());
  // The size before the click is also the index of the step the click adds, so getName(before)
  // reads the new step.
  const int before = historySize();
  click(button, carer);
  EXPECT_TRUE(core.getSetup()->getParameterBoolValue(at("bypass")));
  EXPECT_EQ(record.count("began bypass"), 1);
  EXPECT_EQ(record.count("ended bypass"), 1);
  EXPECT_EQ(historySize(), before + 1);
  EXPECT_EQ(core.getUndoHistory().getName(before), "Bypass");

  juce::TextButton two("two");
  two.setClickingTogglesState(true);
  rk::ParameterSwitchCarer twoCarer(core, at("two"), two);
  // No refresh() comes first: the click toggles the button on, and on means index 1 of the two
  // states.
  click(two, twoCarer);
  EXPECT_EQ(index("two"), 1);
  core.setParameterIndex(at("two"), 0, true);
  EXPECT_FALSE(two.getToggleState());
}

TEST_F(ButtonFixture, SwitchOnAThreeStateParameterNeitherFollowsNorSets) {
  button.setClickingTogglesState(true);
  rk::ParameterSwitchCarer carer(core, at("three"), button);
  // Index 2 makes a wrong write visible, since a switch that stored its off or on state would
  // leave 0 or 1 here.
  core.setParameterIndex(at("three"), 2, true);
  EXPECT_FALSE(button.getToggleState());
  click(button, carer);
  EXPECT_EQ(index("three"), 2);
}

TEST_F(ButtonFixture, InvertedSwitchShowsAndSetsTheOpposite) {
  button.setClickingTogglesState(true);
  rk::ParameterSwitchCarer carer(core, at("bypass"), button);
  core.setParameterBoolValue(at("bypass"), true, true);
  // The parameter is on, so inverting must untoggle the button by itself, with no refresh() from
  // the test.
  carer.setInverted(true);
  EXPECT_FALSE(button.getToggleState()) << "shown untoggled while on";
  core.setParameterBoolValue(at("bypass"), false, true);
  EXPECT_TRUE(button.getToggleState());
  // Puts the button out of step without telling the carer. The click then toggles it on, which
  // inverted means false, while a plain switch would write true.
  button.setToggleState(false, juce::dontSendNotification);
  click(button, carer);  // toggles it on
  EXPECT_TRUE(button.getToggleState());
  EXPECT_FALSE(core.getSetup()->getParameterBoolValue(at("bypass")));
}

TEST_F(ButtonFixture, RadioSetsItsValueOrTheToggleOffValue) {
  // The button is not set to toggle on clicks, so its toggle state changes only when the test or
  // the carer sets it.
  rk::ParameterRadioCarer carer(core, at("mode"), 2, button);
  core.setParameterIndex(at("mode"), 1, true);
  EXPECT_FALSE(button.getToggleState());
  click(button, carer);
  EXPECT_FALSE(button.getToggleState()) << "a button that is not toggled sets nothing";
  button.setToggleState(true, juce::dontSendNotification);
  click(button, carer);
  EXPECT_EQ(index("mode"), 2);
  EXPECT_TRUE(button.getToggleState());

  click(button, carer);
  EXPECT_EQ(index("mode"), 2) << "toggle-off disabled: sets its value again";
  // From here a click on the toggled button while the index is 2 writes 0 instead of 2, and the
  // button untoggles because 0 is not its radio value.
  carer.setToggleOffValue(true, 0);
  click(button, carer);
  EXPECT_EQ(index("mode"), 0);
  EXPECT_FALSE(button.getToggleState());

  carer.setRadioValue(0);
  EXPECT_TRUE(button.getToggleState()) << "a new radio value refreshes at once";
}

TEST_F(ButtonFixture, CycleStepsAndWrapsToTheFirstState) {
  rk::ParameterCycleCarer carer(core, at("mode"), button);
  // The parameter has four states, 0 to 3, so a click takes 1 to 2 and later 3 round to 0.
  core.setParameterIndex(at("mode"), 1, true);
  click(button, carer);
  EXPECT_EQ(index("mode"), 2);
  core.setParameterIndex(at("mode"), 3, true);
  click(button, carer);
  EXPECT_EQ(index("mode"), 0);
}

TEST_F(ButtonFixture, SyncSwitchFollowsAndSetsTheSyncState) {
  button.setClickingTogglesState(true);
  rk::ParameterSyncSwitchCarer carer(core, at("time"), button);
  click(button, carer);
  EXPECT_TRUE(core.getSetup()->isParameterSynced(at("time")));
  core.setParameterSynced(at("time"), false, true);
  EXPECT_FALSE(button.getToggleState());
  // Inverted, the button is on while the parameter runs free, so the next click turns it off and
  // thereby switches sync on.
  carer.setInverted(true);
  EXPECT_TRUE(button.getToggleState());
  click(button, carer);  // toggles it off: synced
  EXPECT_TRUE(core.getSetup()->isParameterSynced(at("time")));
}

TEST_F(ButtonFixture, DisabledButtonSendsNoGestureAndAReleaseEndsOnce) {
  rk::ParameterCycleCarer carer(core, at("mode"), button);
  const auto e = widgets_test::mouseEvent(button, {2.0f, 2.0f}, {}, {2.0f, 2.0f}, false);
  button.setEnabled(false);
  carer.mouseDown(e);
  carer.mouseUp(e);
  EXPECT_EQ(record.count("began mode"), 0);
  EXPECT_EQ(record.count("ended mode"), 0);
  button.setEnabled(true);
  // Press and release come without a click, so nothing asks for a new state, yet the pair still
  // records one step. The second release finds no open gesture and adds nothing.
  const int before = historySize();
  carer.mouseDown(e);
  carer.mouseUp(e);
  carer.mouseUp(e);
  EXPECT_EQ(record.count("began mode"), 1);
  EXPECT_EQ(record.count("ended mode"), 1);
  EXPECT_EQ(historySize(), before + 1);
}

TEST_F(ButtonFixture, ValueMenuListsTheStatesAndTicksTheCurrentOne) {
  rk::ParameterValueMenuCarer carer(core, at("mode"), button);
  // Item IDs are the index plus one, because a popup menu reports 0 when dismissed: index 2 must
  // tick item 3.
  core.setParameterIndex(at("mode"), 2, true);
  juce::PopupMenu menu;
  carer.fillMenu(menu);
  juce::StringArray texts;
  for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
    const auto& item = it.getItem();
    texts.add(item.text);
    EXPECT_EQ(item.itemID, texts.size());
    EXPECT_TRUE(item.isEnabled);
    EXPECT_EQ(item.isTicked, item.itemID == 3) << item.text;
  }
  EXPECT_EQ(texts.joinIntoString(","), "a,b,c,d");
}

// The value menu shown for real: chosen or dismissed through its window.
struct ValueMenuFixture : ButtonFixture {
  void SetUp() override {
    // A skip leaves out the test body but TearDown() still runs, so that has to work with no menu
    // and no window shown.
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
    window.setBounds(100, 100, 200, 100);
    window.addAndMakeVisible(button);
    window.setWantsKeyboardFocus(true);
    // Only a component on the desktop has a peer of its own, and open() uses that peer without
    // checking it.
    window.addToDesktop(0);
    window.setVisible(true);
    // Without a window manager nothing has the focus, and a menu of an unfocused
    // process closes at once: open() grabs it.
    pump(100);
  }
  void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); pump(50); }
  // Opens the menu; another window on the same display may take the focus, which closes
  // a menu at once, so it tries again (each try is a begin and end gesture of its own).
  bool open(rk::ParameterValueMenuCarer& carer) {
    // The counter is a member so that tests can compare it with the gesture counts: success on the
    // third try leaves 3, and three begins and ends are expected. Ten failures leave 11.
    for (tries = 1; tries <= 10; ++tries) {
      window.getPeer()->grabFocus();
      window.grabKeyboardFocus();
      button.triggerClick();
      pump(60);
      // The modal component is checked as well because choose() goes on to dereference it.
      if (carer.isMenuShown() && juce::Component::getCurrentlyModalComponent() != nullptr) return true;
    }
    return false;
  }
  // Opens the menu and ends it with the result.
  void choose(rk::ParameterValueMenuCarer& carer, int result) {
    // A failed ASSERT returns from this function only, so the calling test carries on with its own
    // checks.
    ASSERT_TRUE(open(carer));
    juce::Component::getCurrentlyModalComponent()->exitModalState(result);
    pump(100);
  }
  int tries = 0;
  juce::Component window;
};

TEST_F(ValueMenuFixture, ChoosingAnItemSetsItsStateInOneGestureAndHistoryStep) {
  rk::ParameterValueMenuCarer carer(core, at("mode"), button);
  carer.setMenuTarget(&button);
  core.setParameterIndex(at("mode"), 2, true);
  const int before = historySize();
  // Result 1 is the first item, hence index 0. Tries that closed early add gesture pairs but no
  // history step, so the history grows by one however many were needed.
  choose(carer, 1);
  EXPECT_EQ(index("mode"), 0);
  EXPECT_FALSE(carer.isMenuShown());
  EXPECT_EQ(record.count("began mode"), tries);
  EXPECT_EQ(record.count("ended mode"), tries);
  EXPECT_EQ(historySize(), before + 1);
}

TEST_F(ValueMenuFixture, DismissingChangesNothingButStillPairsTheGesture) {
  rk::ParameterValueMenuCarer carer(core, at("mode"), button);
  core.setParameterIndex(at("mode"), 2, true);
  const int before = historySize();
  // Result 0 is what a menu gives when nothing is chosen.
  choose(carer, 0);
  EXPECT_EQ(index("mode"), 2);
  EXPECT_EQ(record.count("began mode"), tries);
  EXPECT_EQ(record.count("ended mode"), tries);
  EXPECT_EQ(historySize(), before);
}

TEST_F(ValueMenuFixture, CarerDestroyedWhileItsMenuIsOpenClosesTheGesture) {
  auto carer = std::make_unique<rk::ParameterValueMenuCarer>(core, at("mode"), button);
  ASSERT_TRUE(open(*carer));
  // The end call must come from the destructor itself, as the count is checked before messages are
  // pumped again.
  carer.reset();
  EXPECT_EQ(record.count("ended mode"), tries);
  juce::PopupMenu::dismissAllActiveMenus();  // its callback finds no carer
  pump(100);
  EXPECT_EQ(record.count("ended mode"), tries);
  EXPECT_EQ(record.count("began mode"), tries);
}

TEST(UndoRedoButtonCarer, EnabledOnlyWhenThereIsSomethingToUndoOrRedo) {
  TestCore core(noOwnHistory());
  core.resetUndoHistory("start");
  juce::TextButton undo("undo"), redo("redo");
  // The last argument picks the direction, 0 for undo and 1 for redo.
  rk::UndoRedoButtonCarer undoCarer(core, undo, 0), redoCarer(core, redo, 1);
  undoCarer.refresh();
  redoCarer.refresh();
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_FALSE(redo.isEnabled());
  core.setParameterNormalisedValue(at("gain"), 0.2f, true);
  // The step is pushed by hand, and both buttons must then update without another refresh().
  // Undoing it returns gain from 0.2 to its starting 0.8.
  core.pushUndoState("Gain", true);
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_FALSE(redo.isEnabled());
  undoCarer.buttonClicked(&undo);
  EXPECT_NEAR(core.setup().normalised("gain"), 0.8f, 1e-6);
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_TRUE(redo.isEnabled());
  redoCarer.buttonClicked(&redo);
  EXPECT_NEAR(core.setup().normalised("gain"), 0.2f, 1e-6);
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_FALSE(redo.isEnabled());
}

TEST(PresetCarers, NameAndDirtyIndicatorFollowTheCore) {
  TestCore core;
  juce::Label name;
  juce::Component indicator;
  rk::CurrentPresetNameDisplayCarer nameCarer(core, name);
  rk::CurrentPresetDirtyIndicatorCarer dirtyCarer(core, indicator);
  dirtyCarer.refresh();
  EXPECT_FALSE(indicator.isVisible());
  // The label must follow without refresh() ever being called on its carer.
  core.setSourcePreset("Warm Room", "id-1", true);
  EXPECT_EQ(name.getText(), "Warm Room");
  core.setStateDirty(true, true);
  EXPECT_TRUE(indicator.isVisible());
  core.setStateDirty(false, true);
  EXPECT_FALSE(indicator.isVisible());
}

}  // namespace
