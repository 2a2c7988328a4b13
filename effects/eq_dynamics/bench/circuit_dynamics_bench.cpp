// Cost of the circuit-model compressors at 48 kHz stereo: one second of noise bursts at
// changing levels per iteration (so the detectors work), parameters as a preset sets them.
// "core_percent" is the share of one core that real-time processing takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "tests/support/bench_util.h"
#include "effects/eq_dynamics/bus_compressor.h"
#include "effects/eq_dynamics/fet_compressor.h"
#include "effects/eq_dynamics/noise_reduction.h"
#include "effects/eq_dynamics/optical_leveller.h"
#include "effects/eq_dynamics/vari_mu.h"

namespace {

constexpr float kFs = 48000.0f;
constexpr int kFrames = 3000;  // one second

// Blocks alternate left and right, so frame f sits at in[2 * f] and in[2 * f + 1]. The fixed seed
// gives the same signal on each run, which keeps timings comparable.
std::vector<AlignedBlock16> burstSignal() {
  std::vector<AlignedBlock16> in(2 * kFrames);
  uint32_t seed = 7;
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kFrameSize; ++i) {
        // The generator relies on unsigned overflow wrapping, which the language defines.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1.
        const float n = static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
        // 4800 samples are 100 ms: with 16-sample frames, frames 0-299 are loud and 300-899 quiet,
        // then it repeats. The tenth stretch is loud again, so it joins the loud start of the next
        // iteration.
        in[2 * f + c][i] = n * (((f * kFrameSize) / 4800) % 3 == 0 ? 0.9f : 0.1f);
      }
  return in;
}

// The input is built once, outside the timed loop. The effect is not reset between iterations, so
// its detector state carries over from one second to the next.
void runSecond(benchmark::State& state, DspEffect& fx, const std::vector<std::pair<int, float>>& params) {
  fx.setSampleRate(kFs, 2, 2);
  for (const auto& [index, value] : params) fx.setParameter(index, value, 0);
  const auto in = burstSignal();
  AlignedBlock16 out[2];
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) fx.process(out, &in[2 * f], 0);
    benchmark::DoNotOptimize(out[0][0]);
  }
  setCorePercent(state);
}

void BM_FetCompressor(benchmark::State& state) {
  Compressor1176Effect fx;
  runSecond(state, fx, {{0, -18.0f}, {1, 0.0f}, {2, 4.0f}, {3, 4.0f}, {4, 1.0f}, {11, 100.0f}});
}
BENCHMARK(BM_FetCompressor)->Unit(benchmark::kMillisecond);

void BM_FetCompressorMidSide(benchmark::State& state) {
  Compressor1176Effect fx;
  runSecond(state, fx, {{0, -18.0f}, {5, -18.0f}, {10, 1.0f}, {11, 70.0f}});
}
BENCHMARK(BM_FetCompressorMidSide)->Unit(benchmark::kMillisecond);

void BM_VariMu(benchmark::State& state) {
  Fairchild670Effect fx;
  runSecond(state, fx, {{1, 5.0f}, {2, 5.0f}, {3, 5.0f}, {5, 5.0f}, {6, 5.0f}, {7, 5.0f}, {8, 100.0f}});
}
BENCHMARK(BM_VariMu)->Unit(benchmark::kMillisecond);

void BM_OpticalLeveller(benchmark::State& state) {
  La2aEffect fx;
  runSecond(state, fx, {{0, 20.0f}, {1, 60.0f}, {3, 100.0f}, {4, 100.0f}, {5, 0.0f}});
}
BENCHMARK(BM_OpticalLeveller)->Unit(benchmark::kMillisecond);

void BM_FourBandNoiseReduction(benchmark::State& state) {
  Dolby361Effect fx;
  runSecond(state, fx, {{0, 50.0f}, {2, 50.0f}, {3, 50.0f}, {4, 0.0f}});
}
BENCHMARK(BM_FourBandNoiseReduction)->Unit(benchmark::kMillisecond);

void BM_WideBandNoiseReduction(benchmark::State& state) {
  Dbx180aEffect fx;
  runSecond(state, fx, {{0, 50.0f}, {1, 50.0f}, {2, 50.0f}, {3, 0.0f}});
}
BENCHMARK(BM_WideBandNoiseReduction)->Unit(benchmark::kMillisecond);

void BM_BusCompressorMidSideAutoRelease(benchmark::State& state) {
  MsCompressorEffect fx;
  // Rows 3 and 8 at 1.0 select the automatic release for mid and side, row 11 turns mid/side on,
  // and row 13 at 100 outputs the fully compressed signal; its default of 0 would leave only the
  // dry one.
  runSecond(state, fx, {{0, -6.0f}, {2, 0.7f}, {3, 1.0f}, {8, 1.0f}, {11, 1.0f}, {12, 100.0f}, {13, 100.0f}, {14, 0.0f}});
}
BENCHMARK(BM_BusCompressorMidSideAutoRelease)->Unit(benchmark::kMillisecond);

void BM_Sustainer(benchmark::State& state) {
  SustainerEffect fx;
  runSecond(state, fx, {{0, 24.0f}, {1, 1.0f}, {2, 5.0f}, {3, -6.0f}});
}
BENCHMARK(BM_Sustainer)->Unit(benchmark::kMillisecond);

}  // namespace
