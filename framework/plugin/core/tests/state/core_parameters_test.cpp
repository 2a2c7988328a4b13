/*
 * Tests the core's parameter handling, its host automation and MIDI learning. Setters on the core
 * update the setup and its engine, and report to listeners when asked to. Control events go
 * through the same parameters but act by kind: they toggle, step, set a value or measure taps.
 * Automation parameters link the host to the core in both directions, with gestures deciding which
 * side is heard. Work handed over from another thread arrives through the message loop, so such
 * tests pump it before checking.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/plugin/core/tests/state/core_test_product.h"

namespace {

using coretest::at;
using coretest::RecordingListener;
using coretest::TestCore;
using rk::ControlEvent;

// Runs the message loop until the condition holds or a second has passed.
template <typename Condition>
bool pumpUntil(Condition done) {
  for (int i = 0; i < 100 && !done(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
  return done();
}

// A press without a value: it toggles a switch, steps a list, fires an event or counts as a tap,
// and does nothing to a plain value such as gain.
ControlEvent press() {
  ControlEvent e;
  e.pressed = true;
  return e;
}

// An event that carries a normalised value, which is written directly instead of stepping or
// toggling.
ControlEvent valued(float v) {
  ControlEvent e;
  e.level = 1;
  e.value = v;
  return e;
}

TEST(CoreParameters, settersMarkDirtyAndTellListenersOnlyOfRealChanges) {
  TestCore core;
  RecordingListener l;
  core.addListener(&l);
  ASSERT_FALSE(core.isStateDirty());

  EXPECT_FALSE(core.setParameterValue(at("gain"), -12.0f, true));  // already there
  EXPECT_TRUE(l.calls.empty());
  EXPECT_FALSE(core.isStateDirty());

  EXPECT_TRUE(core.setParameterValue(at("gain"), -6.0f, true));
  // The order matters: listeners hear that the state became dirty before they hear which value
  // changed.
  EXPECT_EQ(l.calls, (std::vector<std::string>{"dirty", "value gain"}));
  EXPECT_TRUE(core.isStateDirty());
  ASSERT_FALSE(core.setup().engine.calls.empty());
  EXPECT_DOUBLE_EQ(core.setup().engine.calls.back().value, -6.0);

  l.calls.clear();
  EXPECT_TRUE(core.setParameterSynced(at("time"), true, true));
  // No second "dirty" notice, because the state was dirty already.
  EXPECT_EQ(l.calls, (std::vector<std::string>{"sync time"}));
  EXPECT_TRUE(core.setParameterIndex(at("mode"), 2, false));
  EXPECT_TRUE(core.setParameterString(at("title"), "Lead", false));
  EXPECT_TRUE(core.setParameterBoolValue(at("bypass"), true, false));
  // The three silent setters above still return true, since the values did change; the count stays
  // at the one sync notice.
  EXPECT_EQ(l.calls.size(), 1u) << "no notice without notify";
  core.removeListener(&l);
}

TEST(CoreParameters, retainableChangesLeaveTheStateClean) {
  TestCore core;
  EXPECT_TRUE(core.setParameterBoolValue(at("master"), true, true));
  // The setter reported a change to master, yet the state stays clean; the same write to bypass
  // below does dirty it.
  EXPECT_FALSE(core.isStateDirty());
  EXPECT_TRUE(core.setParameterBoolValue(at("bypass"), true, true));
  EXPECT_TRUE(core.isStateDirty());
}

TEST(CoreParameters, stepsWrapAndEmptyListsStayPut) {
  TestCore core;
  auto& setup = core.setup();
  // 3 is the last of the four entries, so the press has to wrap to 0.
  core.setParameterIndex(at("mode"), 3, false);
  core.applyControlEvent(at("mode"), press(), false);
  EXPECT_EQ(setup.getParameterIndex(at("mode")), 0);
  EXPECT_FLOAT_EQ(setup.normalised("mode"), 0.0f);
  core.applyControlEvent(at("mode"), press(), false);
  EXPECT_EQ(setup.getParameterIndex(at("mode")), 1);

  core.applyControlEvent(at("single"), press(), false);
  // With one entry there is no range to divide by, so its normalised value is fixed at 0.5 and a
  // step lands on the same entry.
  EXPECT_FLOAT_EQ(setup.normalised("single"), 0.5f);
  EXPECT_EQ(setup.getParameterIndex(at("single")), 0);

  // No entries: no step (and no division by zero).
  const size_t calls = setup.engine.calls.size();
  core.applyControlEvent(at("empty"), press(), false);
  EXPECT_EQ(setup.getParameterIndex(at("empty")), 0);
  EXPECT_EQ(setup.engine.calls.size(), calls);
}

TEST(CoreParameters, controlEventsByKind) {
  TestCore core;
  auto& setup = core.setup();

  // A controller at 64 of 0..127 carries 64/127 >= 0.5: on.
  ControlEvent e;
  ASSERT_TRUE(rk::MidiBinding::controller(1, rk::MidiBinding::kExpression).match(
      juce::MidiMessage::controllerEvent(1, 1, 64), 0.0f, 1.0f, &e));
  EXPECT_EQ(e.level, 64);
  // The event carries a value, so it sets the switch by the 0.5 threshold. The presses after it
  // carry none and flip whatever state they find: on to off, then on again.
  core.applyControlEvent(at("bypass"), e, false);
  EXPECT_TRUE(setup.getParameterBoolValue(at("bypass")));
  core.applyControlEvent(at("bypass"), press(), false);
  EXPECT_FALSE(setup.getParameterBoolValue(at("bypass")));
  core.applyControlEvent(at("bypass"), press(), false);
  EXPECT_TRUE(setup.getParameterBoolValue(at("bypass")));

  core.applyControlEvent(at("gain"), valued(0.5f), false);
  EXPECT_FLOAT_EQ(setup.normalised("gain"), 0.5f);
  core.applyControlEvent(at("gain"), press(), false);  // no value, nothing to do
  EXPECT_FLOAT_EQ(setup.normalised("gain"), 0.5f);

  core.applyControlEvent(at("mode"), valued(1.0f), false);
  // A normalised 1 selects the last entry, index 3 of 0..3.
  EXPECT_EQ(setup.getParameterIndex(at("mode")), 3);

  // An event parameter fires once and returns to 0.
  setup.engine.calls.clear();
  core.applyControlEvent(at("trigger"), press(), false);
  ASSERT_EQ(setup.engine.calls.size(), 1u);
  EXPECT_EQ(setup.engine.calls[0].engineIndex, 10);
  EXPECT_DOUBLE_EQ(setup.engine.calls[0].value, 1.0);
  EXPECT_EQ(setup.getParameter(at("trigger"))->getUserValue(), 0.0f);

  // Kinds without a control rule are left alone.
  core.applyControlEvent(at("title"), valued(1.0f), false);
  EXPECT_EQ(setup.getParameter(at("title"))->getStringValue(), "untitled");
}

TEST(CoreParameters, syncedParametersStepAndFreeOnesMeasureTaps) {
  TestCore core;
  auto& setup = core.setup();
  // While synced, a press moves through the note values, from index 0 to 1, and is not taken as a
  // tap.
  core.setParameterSynced(at("time"), true, false);
  core.applyControlEvent(at("time"), press(), false);
  EXPECT_EQ(setup.getParameterIndex(at("time")), 1);
  core.setParameterSynced(at("time"), false, false);

  // The taps are measured on the wall clock, and a loaded machine sleeps longer than asked:
  // each tap's time is bracketed by clock readings, and the result must lie within the
  // interval those brackets allow (in seconds).
  struct Span {
    double shortest, longest;
  };
  // Taps count times and returns the bounds of the mean interval. The shortest possible span runs
  // from after the first tap to before the last, the longest from before the first to after the
  // last. Three taps have two intervals, hence the division by count - 1, so count must be at
  // least 2. The further 1000 turns milliseconds into seconds.
  auto tapsEvery = [&](const char* name, int count, int ms) {
    juce::int64 firstBefore = 0, firstAfter = 0, lastBefore = 0, lastAfter = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) juce::Thread::sleep(ms);
      lastBefore = juce::Time::currentTimeMillis();
      core.applyControlEvent(at(name), press(), false);
      lastAfter = juce::Time::currentTimeMillis();
      if (i == 0) firstBefore = lastBefore, firstAfter = lastAfter;
    }
    return Span{double(lastBefore - firstAfter) / (count - 1) / 1000.0,
                double(lastAfter - firstBefore) / (count - 1) / 1000.0};
  };
  tapsEvery("time", 2, 100);
  EXPECT_FLOAT_EQ(setup.getParameter(at("time"))->getUserValue(), 0.5f) << "two taps are not enough";
  // A tap on another parameter starts that one's sequence; the first tap counts for it.
  const Span rate = tapsEvery("rate", 3, 100);
  const float hz = setup.getParameter(at("rate"))->getUserValue();
  // This parameter is a frequency, the inverse of the tap interval: taps 0.1 s apart give 10 Hz.
  // The bounds therefore swap, with the longest interval giving the lowest rate.
  EXPECT_GE(hz, 1.0 / rate.longest - 0.01);
  EXPECT_LE(hz, 1.0 / rate.shortest + 0.01);
  // Guards the measurement itself: with sleeps of 100 ms a much shorter span would mean the
  // brackets are wrong. The spare millisecond covers the clock's whole-millisecond readings.
  EXPECT_GE(rate.shortest, 0.099);
  // The two earlier taps on time no longer count, as the taps on rate came between; three new ones
  // are needed.
  const Span time = tapsEvery("time", 3, 100);
  const float seconds = setup.getParameter(at("time"))->getUserValue();
  // This parameter holds the interval itself in seconds, so the bounds apply directly, widened by
  // half a millisecond for rounding.
  EXPECT_GE(seconds, time.shortest - 0.0005);
  EXPECT_LE(seconds, time.longest + 0.0005);
}

TEST(CoreParameters, gesturesBracketTheAutomationAndEndWithAnUndoStep) {
  TestCore core;
  auto* gain = new coretest::SingleAutomation(core, at("gain"), "gain");
  auto* mode = new coretest::SingleAutomation(core, at("mode"), "mode");
  core.addAutomationParameter(gain);
  core.addAutomationParameter(mode);
  RecordingListener l;
  core.addListener(&l);
  // Remembers the history's size, so the checks below do not depend on how many steps a new core
  // starts with.
  const int steps = core.getUndoHistory().size();

  // The last argument decides whether listeners are told. The second begin passes false, which is
  // why "began gain" is counted once although the depth reaches 2.
  core.beginParameterGesture(at("gain"), true);
  EXPECT_EQ(gain->getGestureDepth(), 1);
  EXPECT_EQ(mode->getGestureDepth(), 0);
  // A nested gesture on the same address needs its own end.
  core.beginParameterGesture(at("gain"), false);
  EXPECT_EQ(gain->getGestureDepth(), 2);
  core.setParameterNormalisedValue(at("gain"), 0.75f, true);
  EXPECT_EQ(gain->coreChanges, 1);
  EXPECT_FLOAT_EQ(gain->getValue(), 0.75f) << "the host follows the core";
  core.setParameterNormalisedValue(at("gain"), 0.75f, true);
  EXPECT_EQ(gain->coreChanges, 1) << "unchanged notices are not passed on";
  core.setParameterIndex(at("mode"), 2, true);
  EXPECT_EQ(mode->coreChanges, 0) << "outside a gesture the automation is not told";

  core.endParameterGesture(at("gain"), false);
  EXPECT_EQ(gain->getGestureDepth(), 1);
  core.endParameterGesture(at("gain"), true);
  EXPECT_EQ(gain->getGestureDepth(), 0);
  // The depth stops at 0 instead of going negative, but the call still notifies listeners and adds
  // an undo step.
  core.endParameterGesture(at("gain"), true);  // one end too many: harmless
  EXPECT_EQ(gain->getGestureDepth(), 0);

  EXPECT_EQ(l.count("began gain"), 1);
  EXPECT_EQ(l.count("ended gain"), 2);
  // Every end pushes a step named after the label, changed or not.
  ASSERT_EQ(core.getUndoHistory().size(), steps + 3);
  EXPECT_EQ(core.getUndoHistory().getName(steps), "Gain");
  core.beginParameterGesture(at("bypass"), true);  // no automation refers to it
  core.endParameterGesture(at("bypass"), true);
  EXPECT_EQ(core.getUndoHistory().getName(core.getUndoHistory().getPosition()), "Bypass");
  EXPECT_EQ(l.count("began bypass"), 1);
  core.removeListener(&l);
}

TEST(CoreParameters, noUndoStepsWithoutAHistory) {
  TestCore core(TestCore::Settings().withKeepsUndoHistory(false));
  const int steps = core.getUndoHistory().size();
  // Goes through a control event instead of a gesture, so the setting has to hold for that path
  // too.
  core.applyControlEvent(at("bypass"), press(), false);
  EXPECT_EQ(core.getUndoHistory().size(), steps);
}

TEST(HostAutomation, writesFromAnotherThreadArriveCoalescedOnTheMessageThread) {
  TestCore core;
  auto* gain = new coretest::SingleAutomation(core, at("gain"), "gain");
  core.addAutomationParameter(gain);
  std::thread host([&] {
    gain->setValue(0.25f);
    gain->setValue(0.25f);  // unchanged, but the pending delivery keeps the changed flag
  });
  host.join();
  EXPECT_TRUE(gain->applied.empty()) << "nothing runs on the host's thread";
  ASSERT_TRUE(pumpUntil([&] { return !gain->applied.empty(); }));
  // Keeps the loop running a little longer, so a second delivery would show up; the two writes
  // must arrive as one.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  ASSERT_EQ(gain->applied, std::vector<bool>{true});
  EXPECT_TRUE(gain->appliedOnMessageThread[0]);
  EXPECT_FLOAT_EQ(core.setup().normalised("gain"), 0.25f);
  EXPECT_TRUE(core.isStateDirty());

  // A write that changes nothing is skipped; on the message thread a write runs at once.
  gain->setValue(0.25f);
  EXPECT_EQ(gain->applied.size(), 1u);
  gain->setValue(0.5f);
  EXPECT_EQ(gain->applied.size(), 2u);
  // The mark is set only while a host value is being applied, so it must be cleared once setValue
  // has returned.
  EXPECT_FALSE(gain->isApplyingHostValue());
}

TEST(HostAutomation, gesturesHoldOffTheHostAndTheirEndForwardsARepeat) {
  TestCore core;
  auto* gain = new coretest::SingleAutomation(core, at("gain"), "gain");
  core.addAutomationParameter(gain);
  core.beginParameterGesture(at("gain"), false);
  // The automation parameter stores the host's value but does not pass it on, so the user's
  // gesture is not overridden. From here until the write after the gesture, the automation and the
  // core hold different values.
  gain->setValue(0.9f);
  EXPECT_FLOAT_EQ(gain->getValue(), 0.9f);
  EXPECT_TRUE(gain->applied.empty());
  EXPECT_NE(core.setup().normalised("gain"), 0.9f);
  core.endParameterGesture(at("gain"), false);

  gain->setValue(0.9f);  // repeats the stored value: forwarded once after the gesture
  // The recorded false says the stored value did not change; the write is forwarded all the same,
  // because the core never received 0.9.
  ASSERT_EQ(gain->applied, std::vector<bool>{false});
  EXPECT_FLOAT_EQ(core.setup().normalised("gain"), 0.9f);
  // The catch-up happens once: a further repeat is skipped like any unchanged write.
  gain->setValue(0.9f);
  EXPECT_EQ(gain->applied.size(), 1u);
}

TEST(HostAutomation, offlineRenderingDeliversOnTheHostThreadToo) {
  TestCore core;
  auto* gain = new coretest::SingleAutomation(core, at("gain"), "gain");
  core.addAutomationParameter(gain);
  core.setNonRealtime(true);
  std::thread host([&] { gain->setValue(0.5f); });
  host.join();
  // Offline, the value is applied on the host's own thread before setValue returns, so rendering
  // does not depend on the message loop.
  ASSERT_EQ(gain->applied.size(), 1u);
  EXPECT_FALSE(gain->appliedOnMessageThread[0]);
  ASSERT_TRUE(pumpUntil([&] { return gain->applied.size() == 2; })) << "the asynchronous one follows";
  EXPECT_TRUE(gain->appliedOnMessageThread[1]);

  // With false as the second argument the asynchronous delivery no longer follows, leaving the one
  // on the host's thread.
  gain->setDeliversSynchronouslyOffline(true, false);
  std::thread again([&] { gain->setValue(0.75f); });
  again.join();
  EXPECT_EQ(gain->applied.size(), 3u);
  // Gives a leftover asynchronous delivery time to arrive, since without a running loop its
  // absence would prove nothing.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(gain->applied.size(), 3u) << "cancelled";
  core.setNonRealtime(false);
}

TEST(HostAutomation, describeAndDefaults) {
  TestCore core;
  // Not added to the core, so it lives on the stack and shows the values an automation parameter
  // has by itself.
  coretest::SingleAutomation a(core, at("gain"), "gain");
  EXPECT_EQ(a.getValue(), 0.0f);
  EXPECT_EQ(a.getDefaultValue(), 0.0f);
  EXPECT_FLOAT_EQ(a.getValueForText("0.25"), 0.25f);
  EXPECT_EQ(a.getText(0.5f, 10), "0.50");
  a.beginGesture();
  EXPECT_EQ(a.describe(), "auto:gain value:0 gestures:1");
  a.endGesture();
}

// A learn dialog that plays a few MIDI messages into the core while it is modal.
class LearnDialog : public juce::Component, public rk::MidiLearnSource, private juce::Timer {
 public:
  LearnDialog(rk::PluginCore& core, std::vector<juce::MidiMessage> messages)
      : core_(core), messages_(std::move(messages)) {}
  // Starting the timer here means that messages begin to flow once the core has asked for the
  // dialog, and not at construction.
  juce::Component* getMidiLearnDialog() override {
    startTimer(5);
    return this;
  }

 private:
  // Plays one message per tick, so they arrive singly through the modal loop. The tick after the
  // last message closes the dialog; with an empty list that is the first tick.
  void timerCallback() override {
    if (next_ < messages_.size()) {
      core_.handleHostMidiMessage(messages_[next_++]);
      return;
    }
    stopTimer();
    // The 7 is what startMidiLearn returns to the test, as the result of the modal loop.
    exitModalState(7);
  }
  rk::PluginCore& core_;
  std::vector<juce::MidiMessage> messages_;
  size_t next_ = 0;
};

TEST(CoreMidi, learnCapturesWhatTheDialogSawAndNothingElseReachesTheProduct) {
  struct Core : TestCore {
    int handled = 0;
    // Counts the messages that get past the learning stage to the product.
    bool handleMidiMessage(const juce::MidiMessage&) override { return ++handled, true; }
  } core;
  // -1 means that no value is known for the controller, which differs from a received 0.
  EXPECT_EQ(core.getLastControllerValue(7), -1);
  // Two rounds of 127 and 0 on the same controller, which the core learns as a button.
  LearnDialog dialog(core, {juce::MidiMessage::controllerEvent(1, 7, 127), juce::MidiMessage::controllerEvent(1, 7, 0),
                            juce::MidiMessage::controllerEvent(1, 7, 127), juce::MidiMessage::controllerEvent(1, 7, 0)});
  // Blocks until the dialog leaves its modal state, so the messages have been played and the
  // binding is settled when it returns.
  EXPECT_EQ(core.startMidiLearn(&dialog), 7);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(core.hasCapturedMidi());
  EXPECT_EQ(core.getLearnedBinding().toText(), "cc;7;button127r");
  EXPECT_EQ(core.handled, 0);
  // The product was kept out, but the controller table still followed the messages up to the last
  // 0.
  EXPECT_EQ(core.getLastControllerValue(7), 0);

  core.handleHostMidiMessage(juce::MidiMessage::controllerEvent(1, 9, 33));
  EXPECT_EQ(core.handled, 1);
  EXPECT_EQ(core.getLastControllerValue(9), 33);
  // 128 is beyond the MIDI controllers 0..127 and answers like one that was never received.
  EXPECT_EQ(core.getLastControllerValue(128), -1);

  // A dialog that saw no messages must also clear the binding learned before, so an old result is
  // not taken for a new one.
  LearnDialog silent(core, {});
  core.startMidiLearn(&silent);
  EXPECT_FALSE(core.hasCapturedMidi());
  EXPECT_EQ(core.getLearnedBinding(), rk::MidiBinding::none());
}

}  // namespace
