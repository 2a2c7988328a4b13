// An undo push snapshots the whole setup: its cost for a 200-parameter setup bounds how
// quickly gestures can follow each other (target: 1 ms).

#include <benchmark/benchmark.h>

#include "framework/plugin/core/tests/state/core_test_product.h"

namespace {

void undoPush200Parameters(benchmark::State& state) {
  juce::ScopedJuceInitialiser_GUI juce;
  coretest::setSetupFactory([] { return new coretest::TestSetup(200); });
  {
    coretest::TestCore core;
    int pushes = 0;
    for (auto _ : state) {
      core.pushUndoState("P7", true);
      // Keep the history (and memory) bounded; the reset is not timed.
      if (++pushes % 256 == 0) {
        state.PauseTiming();
        core.resetUndoHistory("Default state");
        state.ResumeTiming();
      }
    }
    benchmark::DoNotOptimize(core.getUndoHistory().size());
  }
  coretest::setSetupFactory(nullptr);
}
BENCHMARK(undoPush200Parameters)->Unit(benchmark::kMicrosecond);

}  // namespace
