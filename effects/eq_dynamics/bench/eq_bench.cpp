// Stereo 48 kHz processing cost of the equalisers and filters. Each iteration processes
// one second of audio (3000 frames); "core_percent" is the share of one core it takes.
#include <benchmark/benchmark.h>

#include "tests/support/bench_util.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/band_eq.h"
#include "effects/eq_dynamics/creative_filter.h"
#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/graphic_eq.h"
#include "effects/eq_dynamics/matching_eq.h"
#include "effects/eq_dynamics/parametric_eq.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFramesPerSecond = 3000;

// With settle on, 4000 frames (64000 samples, about 1.3 s) run untimed first, so that glides and
// filter start-up do not count towards the steady cost.
void runSecond(benchmark::State& state, DspEffect& fx, bool settle = true) {
  AlignedBlock16 in[2], out[2];
  uint32_t seed = 1;
  // The same noise frame is fed throughout; only the effect's own state changes from frame to
  // frame.
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      b[i] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
  if (settle)
    for (int f = 0; f < 4000; ++f) fx.process(out, in, 0);
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      fx.process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  setCorePercent(state);
}

void BM_ThreeBandEq(benchmark::State& state) {
  ThreeBandEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  // The first pair names its type so that the element type of the braced list can be deduced; the
  // bare pairs after it convert to that type. Without it the loop would not compile.
  for (auto [r, v] : {std::pair<int, float>{1, 6}, {4, -4}, {8, 3}}) fx.setParameter(r, v, 0);
  runSecond(state, fx);
}

// Writes one set of band settings starting at row offset, so the mid/side version can be given the
// same values twice and its cost compared with the plain one.
void setParametric(DspEffect& fx, int offset) {
  for (auto [r, v] : {std::pair<int, float>{0, 0}, {1, 6}, {2, 90}, {4, -4}, {5, 300}, {7, 5}, {8, 1500},
                      {10, -3}, {11, 6000}, {13, 1}, {14, 4}})
    fx.setParameter(r + offset, v, 0);
}

void BM_ParametricEq(benchmark::State& state) {
  ParametricEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  setParametric(fx, 0);
  runSecond(state, fx);
}

// Worst case: a frequency glide redesigns all five bands every frame.
void BM_ParametricEqGliding(benchmark::State& state) {
  ParametricEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  setParametric(fx, 0);
  // The target alternates between 4000 and 200, so each iteration starts a new glide; a repeated
  // target would leave nothing to move. The change has to happen inside the timed loop, which is
  // why runSecond is not used.
  bool up = true;
  AlignedBlock16 in[2], out[2];
  for (auto _ : state) {
    fx.setParameter(8, up ? 4000.0f : 200.0f, 0);  // a long glide, redesigning throughout
    up = !up;
    for (int f = 0; f < kFramesPerSecond; ++f) {
      fx.process(out, in, 0);
      benchmark::DoNotOptimize(out[0].data[0]);
    }
  }
  setCorePercent(state);
}

void BM_ParametricEqMs(benchmark::State& state) {
  ParametricEqMsEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  setParametric(fx, 0);
  // The second set begins 18 rows on: row 8 of the first set, at 1500, has its counterpart in row
  // 26.
  setParametric(fx, 18);
  runSecond(state, fx);
}

void BM_LowHighPass24(benchmark::State& state) {
  LowHighPassMsEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  for (auto [r, v] : {std::pair<int, float>{0, 8000}, {1, 2}, {2, 80}, {3, 2}, {4, 6000}, {5, 2}, {6, 150}, {7, 2}})
    fx.setParameter(r, v, 0);
  runSecond(state, fx);
}

void BM_CreativeFilterLfo(benchmark::State& state) {
  CreativeFilterEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  for (auto [r, v] : {std::pair<int, float>{2, 3}, {3, 2}, {4, 1}, {5, 1}, {6, 50}, {9, 2}})
    fx.setParameter(r, v, 0);
  runSecond(state, fx);
}

void BM_BandEq(benchmark::State& state) {
  BandEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  // Ten active bands of several types and steep slopes, two of them in mid/side.
  const int types[10] = {kBandHighPass, kBandLowShelf, kBandBell, kBandBell, kBandNotch,
                         kBandBell,     kBandTilt,     kBandHighShelf, kBandLowShelfCascade, kBandLowPass};
  // Each band owns 13 consecutive rows, so band 2 starts at row 26.
  for (int b = 0; b < 10; ++b) {
    fx.setParameter(b * 13 + 0, types[b], 0);
    fx.setParameter(b * 13 + 1, b % 2 ? 6.0f : -6.0f, 0);
    // Squaring spreads the frequencies: 40, 160, 360 and so on up to 4000 for band 9, the
    // low-pass.
    fx.setParameter(b * 13 + 2, 40.0f * (b + 1) * (b + 1), 0);
    fx.setParameter(b * 13 + 4, 3, 0);
    // Bands 2 and 5, both bells, are the mid/side ones.
    fx.setParameter(b * 13 + 10, b == 2 || b == 5 ? 1.0f : 0.0f, 0);
  }
  runSecond(state, fx);
}

void BM_GraphicEq(benchmark::State& state) {
  GraphicEqEffect fx(1);
  fx.setSampleRate(kRate, 2, 2);
  // Neighbouring bands are set 12 dB apart, so none of the seven is flat.
  for (int b = 0; b < 7; ++b) fx.setParameter(b, b % 2 ? 6.0f : -6.0f, 0);
  runSecond(state, fx);
}

// The long FIR (4096 taps, minimum phase) running on both channels.
void BM_MatchingEq(benchmark::State& state) {
  MatchingEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  // Two leading values are followed by two curves of kBins values each. The first curve stays at 1
  // while the second swings between 0.5 and 1.5, so the two differ and the correction is not flat.
  std::vector<float> p(MatchingEqEffect::kProfileSize, 1.0f);
  p[0] = p[1] = 44100.0f;
  for (int k = 0; k < MatchingEqEffect::kBins; ++k) p[2 + MatchingEqEffect::kBins + k] = 1.0f + 0.5f * std::sin(k * 0.01f);
  fx.setRawData(0, p.data(), static_cast<int32_t>(p.size()));
  runSecond(state, fx);
}

// One FIR redesign (an "Amount" change): correction, minimum-phase design and the load
// into the idle convolvers, on the caller's thread.
void BM_MatchingEqRedesign(benchmark::State& state) {
  MatchingEqEffect fx;
  fx.setSampleRate(kRate, 2, 2);
  float amount = 50.0f;
  for (auto _ : state) {
    // The amount climbs to 91, drops to 10 and climbs again, so each call passes a value different
    // from the last one.
    amount = amount > 90.0f ? 10.0f : amount + 1.0f;
    benchmark::DoNotOptimize(fx.setParameter(2, amount, 0));
  }
}

}  // namespace

BENCHMARK(BM_MatchingEq)->Unit(benchmark::kMillisecond);
// Timed per call and not per second of audio, hence the finer unit. In the other results 10 ms
// means one percent of a core.
BENCHMARK(BM_MatchingEqRedesign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreeBandEq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParametricEq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParametricEqGliding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParametricEqMs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowHighPass24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreativeFilterLfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandEq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphicEq)->Unit(benchmark::kMillisecond);
