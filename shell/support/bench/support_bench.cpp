// Costs that callers on hot paths rely on: a trace call with tracing off (may run on
// the audio thread) and the browser's word search over preset names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/support/string_search.h"
#include "shell/support/trace_log.h"

static void BM_debugTraceOff(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) debugTrace("canDo '%s' %d\n", "x", ++i);
}
BENCHMARK(BM_debugTraceOff);

static void BM_multiWordSearchOverPresetNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back("Kick " + std::to_string(i) + " Punchy Analog Drum Bus Compressor Warm Tape");
  MultiWordStringSearch q("bus WARM tape");
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& n : names) hits += q.matches(n.c_str()) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_multiWordSearchOverPresetNames);
