/*
 * Times 4x oversampling on 16-sample frames: first the trip up to 64 samples and back through one
 * Oversampler, then each direction alone, so the halves can be compared with the whole.
 * ClobberMemory makes the compiler assume the buffers are read, so their stores are kept.
 */
#include <benchmark/benchmark.h>

#include "dsp/oversampler.h"

// One 16-sample frame up to 4x and back down.
static void BM_Oversampler4xRoundTrip(benchmark::State& state) {
  Oversampler os;
  AlignedBlock16 in, out;
  in.fill(2);
  alignas(16) float up[64];
  for (auto _ : state) {
    os.upsample4x(up, in);
    os.decimator.process(out, up);
    benchmark::DoNotOptimize(out.data[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Oversampler4xRoundTrip);

static void BM_Upsample4x(benchmark::State& state) {
  Oversampler os;
  AlignedBlock16 in;
  in.fill(2);
  alignas(16) float up[64];
  for (auto _ : state) {
    os.upsample4x(up, in);
    benchmark::DoNotOptimize(up[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Upsample4x);

static void BM_Decimate4x(benchmark::State& state) {
  Decimator2x d;
  AlignedBlock16 out;
  alignas(16) float up[64];
  // A ramp from 0 to 0.063.
  for (int i = 0; i < 64; ++i) up[i] = 0.001f * i;
  for (auto _ : state) {
    d.process(out, up);
    benchmark::DoNotOptimize(out.data[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Decimate4x);
