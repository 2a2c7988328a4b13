#pragma once
// The framework's built-in unit tests on JUCE's test classes. The version comparison
// and tap detector tests are static objects: loading a module that links them
// registers them in JUCE's global list; they run only when a runner runs them.

#include <juce_core/juce_core.h>

namespace rk {

// A unit-test base that records whether its shutdown step ran.
class MandatoryDebugUnitTest : public juce::UnitTest {
 public:
  explicit MandatoryDebugUnitTest(const juce::String& name) : juce::UnitTest(name) {}
  void shutdown() override { shutdownCalled = true; }

  bool shutdownCalled = false;
};

class CompareVersionStringsTest : public juce::UnitTest {
 public:
  CompareVersionStringsTest() : juce::UnitTest("Compare version strings") {}
  void runTest() override;
};

class TapDetectorTest : public juce::UnitTest {
 public:
  TapDetectorTest() : juce::UnitTest("TapDetector") {}
  void runTest() override;
};

// Keeps the static tests in a program that links the framework statically.
void linkFrameworkUnitTests();

// Passes, failures: the totals over a runner's results.
std::pair<int, int> countResults(const juce::UnitTestRunner& runner);

// What the dialog does with its result: 0 (Cancel) runs nothing and gives the empty text,
// 2 runs every registered test, 1 the ticked ones; else the result box's message.
juce::String runChosenUnitTests(int choice, const juce::Array<juce::UnitTest*>& ticked);

// The developer's test-picking dialog (message thread; blocks in a modal loop).
void runUnitTestsDialog();

}  // namespace rk
