/*
 * Tests the built-in unit tests themselves: that they are registered, how many checks they pass
 * and what the dialog's choices run. Each test picks its subjects by name from JUCE's global list
 * and compares the summed results, so adding or removing a check there means changing the numbers
 * here.
 */
#include <gtest/gtest.h>

#include "framework/plugin/tests/framework_unit_tests.h"

namespace {

class Probe : public rk::MandatoryDebugUnitTest {
 public:
  Probe() : rk::MandatoryDebugUnitTest("Probe") {}
  void runTest() override {
    beginTest("probe");
    expect(true);
  }
};

TEST(FrameworkUnitTests, theTwoStaticTestsAreRegistered) {
  rk::linkFrameworkUnitTests();
  juce::StringArray names;
  for (auto* t : juce::UnitTest::getAllTests()) names.add(t->getName());
  EXPECT_TRUE(names.contains("Compare version strings"));
  EXPECT_TRUE(names.contains("TapDetector"));
}

TEST(FrameworkUnitTests, versionTestPassesItsTenChecksAndTheBaseRecordsShutdown) {
  juce::UnitTestRunner runner;
  // Failures are to be counted, not to stop in the debugger.
  runner.setAssertOnFailure(false);
  juce::Array<juce::UnitTest*> tests;
  for (auto* t : juce::UnitTest::getAllTests())
    if (t->getName() == "Compare version strings") tests.add(t);
  // Registered only while in scope, as a UnitTest leaves the global list when destroyed. Its one
  // check makes the total 10 + 1 = 11.
  Probe probe;
  tests.add(&probe);
  EXPECT_FALSE(probe.shutdownCalled);
  runner.runTests(tests, 0);
  EXPECT_EQ(rk::countResults(runner), std::make_pair(11, 0));
  EXPECT_TRUE(probe.shutdownCalled);
}

}  // namespace

namespace {

// The built-in tap detector test runs on the detector's clock seam: its thirteen
// checks pass at once, however loaded the machine is.
TEST(FrameworkUnitTests, tapDetectorTestRunsItsThirteenChecks) {
  juce::UnitTestRunner runner;
  runner.setAssertOnFailure(false);
  juce::Array<juce::UnitTest*> tests;
  for (auto* t : juce::UnitTest::getAllTests())
    if (t->getName() == "TapDetector") tests.add(t);
  // A missing or doubly registered test stops here, before the count could mislead.
  ASSERT_EQ(tests.size(), 1);
  runner.runTests(tests, 0);
  EXPECT_EQ(rk::countResults(runner), std::make_pair(13, 0));
}

// Cancel gives an empty text, while OK with nothing ticked reports zeros.
TEST(FrameworkUnitTests, dialogChoicesRunWhatWasChosen) {
  EXPECT_EQ(rk::runChosenUnitTests(0, {}), "");
  EXPECT_EQ(rk::runChosenUnitTests(1, {}), "0 tests performed, 0 passed, 0 failed");
  juce::Array<juce::UnitTest*> ticked;
  for (auto* t : juce::UnitTest::getAllTests())
    if (t->getName() == "Compare version strings") ticked.add(t);
  EXPECT_EQ(rk::runChosenUnitTests(1, ticked), "10 tests performed, 10 passed, 0 failed");
}

}  // namespace
