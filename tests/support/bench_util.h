#pragma once
// The benchmarks' cost figure: the share of one core, in percent, that processing
// `audioSeconds` of audio per iteration takes.

#include <benchmark/benchmark.h>

inline void setCorePercent(benchmark::State& state, double audioSeconds = 1.0) {
  state.counters["core_percent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.01 * audioSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
