// Cost of the console channel equaliser at 48 kHz stereo: one second of noise per
// iteration, every section designed away from flat.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/eq_dynamics/bench/bench_util.h"
#include "effects/eq_dynamics/console_eq.h"
#include "engine/factory.h"

namespace {

void runSecond(benchmark::State& state, DspEffect& fx) {
  AlignedBlock16 in[2], out[2];
  uint32_t seed = 1;
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      b[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
  const int frames = 48000 / kFrameSize;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) fx.process(out, in, 0);
    benchmark::DoNotOptimize(out[0][0]);
  }
  setCorePercent(state);
}

void BM_Neve1084Eq(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeNeve1084Eq));
  fx->setSampleRate(48000.0f, 2, 2);
  for (int r : {2, 5, 13}) fx->setParameter(r, 6.0f, 0);
  runSecond(state, *fx);
}

void BM_ConsoleEqOversampled(benchmark::State& state) {
  ConsoleEqEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(0, 0.8f, 0);
  fx.setParameter(23, 1.0f, 0);
  runSecond(state, fx);
}

}  // namespace

BENCHMARK(BM_Neve1084Eq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleEqOversampled)->Unit(benchmark::kMillisecond);
