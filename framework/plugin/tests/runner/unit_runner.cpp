// Runs the registered JUCE unit tests and closes with "N passed, M failed"; the exit
// code is 0 only when something ran and nothing failed. "--framework" runs only the
// framework's own (uncategorised) tests.

#include <juce_core/juce_core.h>

#include <cstdio>

#include "framework/plugin/tests/framework_unit_tests.h"

int main(int argc, char** argv) {
  rk::linkFrameworkUnitTests();
  const bool frameworkOnly = argc > 1 && juce::String(argv[1]) == "--framework";
  juce::Array<juce::UnitTest*> chosen;
  for (auto* test : juce::UnitTest::getAllTests())
    if (!frameworkOnly || test->getCategory().isEmpty()) chosen.add(test);
  juce::UnitTestRunner runner;
  runner.runTests(chosen, 0);
  const auto [passes, failures] = rk::countResults(runner);
  std::printf("%d passed, %d failed\n", passes, failures);
  return passes > 0 && failures == 0 ? 0 : 1;
}
