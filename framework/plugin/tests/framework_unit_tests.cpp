/*
 * Checks the version comparison and the tap detector with JUCE's unit tests and lets a developer
 * pick which registered tests to run. The two static test objects enter JUCE's global list when
 * the module loads; the dialog builds one toggle per entry of that list, passes the ticked ones to
 * a runner and shows the summed results. The tap test reads a fake clock that it moves forward
 * itself.
 */
#include "framework/plugin/tests/framework_unit_tests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/gui/util/tap_detector.h"
#include "framework/gui/util/text_utils.h"

namespace rk {

void CompareVersionStringsTest::runTest() {
  beginTest("Compare version strings");
  expect(compareVersionStrings("1.0.0", "1.0.0") == 0, {});
  expect(compareVersionStrings("2.0.0", "1.0.0") > 0, {});
  expect(compareVersionStrings("1.0.0", "2.0.0") < 0, {});
  expect(compareVersionStrings("1.0", "1.0.0") == 0, {});
  expect(compareVersionStrings("2.0", "1.15.1") > 0, {});
  expect(compareVersionStrings("1.15.1", "2.0") < 0, {});
  expect(compareVersionStrings("2.0.11", "1.15") > 0, {});
  expect(compareVersionStrings("1.15", "2.0.11") < 0, {});
  expect(compareVersionStrings("3.2.5.1", "3.2.5") > 0, {});
  expect(compareVersionStrings({}, "0.0.0") == 0, {});
}

namespace {

// The tolerance is two percent of the expected value, so 600 accepts 588 to 612.
bool about(float value, float x) { return std::fabs(value - x) <= 0.02f * std::fabs(x); }

// The detector's clock for the test: pauses advance it instead of sleeping, so the
// intervals are exact and a loaded machine cannot stretch them.
std::atomic<juce::int64> testNow{0};
juce::int64 testClock() { return testNow.load(); }
void pause(int milliseconds) { testNow += milliseconds; }

}  // namespace

// Three taps make the detector ready. A gap of 4000 ms starts the count over, so three new taps
// are needed, and the old 1000 ms intervals must not colour the result: 100 ms gives 10 Hz, or 600
// BPM.
void TapDetectorTest::runTest() {
  beginTest("Tap detector");
  testNow = juce::Time::currentTimeMillis();
  TapDetector d(&testClock);
  expect(!d.isReady(), {});
  d.tap();
  expect(!d.isReady(), {});
  pause(1000);
  d.tap();
  expect(!d.isReady(), {});
  pause(1000);
  d.tap();
  expect(d.isReady(), {});
  expect(about(d.getFrequency(), 1.0f), {});
  expect(about(d.getBpm(), 60.0f), {});
  expect(about(d.getIntervalSeconds(), 1.0f), {});
  pause(4000);
  d.tap();
  expect(!d.isReady(), {});
  pause(100);
  d.tap();
  expect(!d.isReady(), {});
  pause(100);
  d.tap();
  expect(d.isReady(), {});
  expect(about(d.getFrequency(), 10.0f), {});
  expect(about(d.getBpm(), 600.0f), {});
  expect(about(d.getIntervalSeconds(), 0.1f), {});
}

namespace {

CompareVersionStringsTest compareVersionStringsTest;
TapDetectorTest tapDetectorTest;

}  // namespace

// Calling it makes the linker take this object file, and the static tests in it, from a static
// library.
void linkFrameworkUnitTests() {}

std::pair<int, int> countResults(const juce::UnitTestRunner& runner) {
  int passes = 0, failures = 0;
  for (int i = 0; i < runner.getNumResults(); ++i) {
    passes += runner.getResult(i)->passes;
    failures += runner.getResult(i)->failures;
  }
  return {passes, failures};
}

// The totals count single checks, not test objects. Choice 1 with nothing ticked still yields a
// message, with zeros.
juce::String runChosenUnitTests(int choice, const juce::Array<juce::UnitTest*>& ticked) {
  if (choice == 0) return {};
  juce::UnitTestRunner runner;
  if (choice == 2)
    runner.runAllTests(0);
  else if (!ticked.isEmpty())
    runner.runTests(ticked, 0);
  const auto [passes, failures] = countResults(runner);
  return juce::String(passes + failures) + " tests performed, " + juce::String(passes) + " passed, " +
         juce::String(failures) + " failed";
}

void runUnitTestsDialog() {
  juce::LookAndFeel_V2 lookAndFeel;
  juce::AlertWindow window("Perform unit tests", "Choose which unit tests to perform",
                           juce::MessageBoxIconType::NoIcon);
  window.setLookAndFeel(&lookAndFeel);
  const juce::Array<juce::UnitTest*>& tests = juce::UnitTest::getAllTests();
  std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
  for (auto* test : tests) {
    auto toggle = std::make_unique<juce::ToggleButton>(test->getName());
    toggle->setSize(400, 20);
    // The window does not own the toggles; the vector does, so they are taken out of the window
    // before it is cleared.
    window.addCustomComponent(toggle.get());
    toggles.push_back(std::move(toggle));
  }
  window.addButton("Run ALL tests", 2);
  window.addButton("OK", 1);
  window.addButton("Cancel", 0);
  const int result = window.runModalLoop();
  juce::Array<juce::UnitTest*> ticked;
  // Toggles were added in list order, so index i names the same test in both.
  for (size_t i = 0; i < toggles.size(); ++i)
    if (toggles[i]->getToggleState()) ticked.add(tests[static_cast<int>(i)]);
  const juce::String message = runChosenUnitTests(result, ticked);
  if (message.isNotEmpty())
    juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, "Test results", message);
  while (window.getNumCustomComponents() > 0) window.removeCustomComponent(0);
  window.setLookAndFeel(nullptr);
  toggles.clear();
}

}  // namespace rk
