/*
 * Times four identical biquad peak sections, 1 kHz at 6 dB, run as one cascade over a single frame
 * that is reused every iteration.
 */
#include <benchmark/benchmark.h>

#include "dsp/filter_cascade4.h"

// One 16-sample frame through four biquad lanes.
static void BM_BiquadCascade4Frame(benchmark::State& state) {
  BiquadCascade4 c;
  Biquad s;
  s.setPeak(6, 1000, 1);
  for (int i = 0; i < 4; ++i) c.setStage(i, s);
  AlignedBlock16 f;
  f.fill(2);
  for (auto _ : state) {
    c.process(f);
    benchmark::DoNotOptimize(f.data[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BiquadCascade4Frame);
