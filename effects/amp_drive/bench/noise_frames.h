#pragma once
// The amp benchmarks' shared loop: one effect processing the same frame of quiet white
// noise (-10 dBFS peak) over and over, counted in frames per second.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "dsp/frame.h"

namespace ampbench {

template <typename Fx>
void processNoiseFrames(benchmark::State& state, Fx& fx) {
  AlignedBlock16 in[4], out[4];
  uint32_t seed = 1;
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      b[i] = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
  for (auto _ : state) {
    fx.process(out, in, 0);
    benchmark::DoNotOptimize(out[0][0]);
  }
  // One core's share at 48 kHz: frames per second x time per frame.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace ampbench
