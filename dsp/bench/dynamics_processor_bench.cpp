#include <benchmark/benchmark.h>

#include "dsp/dynamics_processor.h"

// One stereo frame through the compressor law with a side-chain high-pass.
static void BM_DynamicsProcessorStereoFrame(benchmark::State& state) {
  DynamicsProcessor d;
  d.setAttack(0.005f);
  d.setRelease(0.1f);
  d.setSidechainHighPass(110.0f);
  d.threshold = 0.2f;
  AlignedBlock16 in[3], out[2];
  for (auto& b : in) b.fill(2);
  for (auto _ : state) {
    d.processFrame(out, in, 0);
    benchmark::DoNotOptimize(out[0].data[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DynamicsProcessorStereoFrame);
