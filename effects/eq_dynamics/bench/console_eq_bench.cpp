// Cost of the console equaliser circuit models at 48 kHz stereo: one second of noise per
// iteration, every section designed away from flat.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/support/bench_util.h"
#include "effects/eq_dynamics/console_channel_eq.h"
#include "effects/eq_dynamics/console_eq.h"
#include "effects/eq_dynamics/w495b_eq.h"
#include "engine/factory.h"

namespace {

// Callers set the rate and the parameters first. There is no untimed warm-up, so any settling
// after those changes falls inside the first iteration.
void runSecond(benchmark::State& state, DspEffect& fx) {
  // One frame per channel is filled once and fed again for the whole second, so making noise adds
  // nothing to the timing and the signal repeats every kFrameSize samples.
  AlignedBlock16 in[2], out[2];
  uint32_t seed = 1;
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Gives -0.5 up to just below 0.5; the 24 bits kept fit a float exactly.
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

void BM_W495bEq(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeW495bEq));
  fx->setSampleRate(48000.0f, 2, 2);
  const float steps[9] = {1, 8, 6, 3, 1, 0, 7, 2, 2};  // every band and both cut filters on
  for (int r = 0; r < 9; ++r) fx->setParameter(r, steps[r], 0);
  // Row 11 takes the benchmark argument, 0 or 1, so the two settings are timed as separate results
  // with all else equal.
  fx->setParameter(11, static_cast<float>(state.range(0)), 0);
  runSecond(state, *fx);
}

void BM_ConsoleChannelEq(benchmark::State& state) {
  std::unique_ptr<DspEffect> fx(createConsoleChannelEqEffect());
  fx->setSampleRate(48000.0f, 2, 2);
  for (int r : {3, 7, 10, 13}) fx->setParameter(r, 0.8f, 0);
  fx->setParameter(4, 0, 0);   // high as a peak, low as a shelf
  fx->setParameter(16, 1, 0);  // band-pass on
  // The only setting that differs between the two registered runs.
  fx->setParameter(18, static_cast<float>(state.range(0)), 0);
  runSecond(state, *fx);
}

}  // namespace

// Each Arg call registers one more run, whose value the function reads through state.range(0).
BENCHMARK(BM_W495bEq)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleChannelEq)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neve1084Eq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleEqOversampled)->Unit(benchmark::kMillisecond);
