#pragma once
// One second of stereo noise at 48 kHz through an effect per benchmark iteration,
// reported as the share of one core ("core_percent").

#include <benchmark/benchmark.h>

#include <functional>

#include "dsp/effect.h"
#include "tests/support/bench_util.h"
#include "tests/support/signals.h"

namespace modbench {

inline void runEffect(benchmark::State& state, DspEffect& fx, const std::function<void(DspEffect&)>& setup) {
  constexpr int kFrames = 3000;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.reset();
  setup(fx);
  const auto left = testsupport::noise(kFrames * kFrameSize, 0.5f, 1);
  const auto right = testsupport::noise(kFrames * kFrameSize, 0.5f, 2);
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      in[0].load(left.data() + f * kFrameSize);
      in[1].load(right.data() + f * kFrameSize);
      fx.process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
      benchmark::DoNotOptimize(out[1].data[0]);
    }
  }
  setCorePercent(state);
}

}  // namespace modbench
