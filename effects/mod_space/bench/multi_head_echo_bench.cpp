// Cost per 16-sample frame at 48 kHz stereo of the multi-head tape echo with all heads
// heard and fed back, hiss and the equaliser on. One core's share is time per frame x
// 3000 frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "effects/mod_space/multi_head_echo.h"

namespace {

void BM_MultiHeadEcho(benchmark::State& state) {
  MultiHeadEchoEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.reset();
  fx.setParameter(7, 2.0f, 0);
  fx.setParameter(18, 2.0f, 0);
  fx.setParameter(37, static_cast<float>(state.range(0)), 0);
  fx.setParameter(6, 5.0f, 0);
  fx.setParameter(38, 5.0f, 0);
  fx.setParameter(30, 1.0f, 0);
  AlignedBlock16 in[2], out[2];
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
}
BENCHMARK(BM_MultiHeadEcho)->Arg(0)->Arg(1);

}  // namespace
