// Convolution speed: a 16384-tap stereo impulse at 44.1 kHz (the cabinet layout, 16-sample
// calls, and the long-impulse layout the gated reverb's impulse gets), the spring's
// 8192-tap pair at 48 kHz and the matching equaliser's 4096-tap pair at 44.1 kHz, as
// real-time factor and as the longest call against the mean call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dsp/convolver.h"
#include "dsp/convolver_ir.h"
#include "tests/support/signals.h"

namespace {

constexpr int kTaps = 16384;
constexpr double kRate = 44100.0;
const int kCabinetQ[] = {4, 4, 4};

struct StereoConvolver {
  PartitionedConvolver ch[2];
  StereoConvolver(int taps, int stages, const int* q) {
    const auto ir = testsupport::noise(taps, 0.1f, 7u);
    for (auto& c : ch) {
      c.configure(16, stages, q, taps, 16);
      c.setImpulse(ir.data());
    }
  }
  void frame(float* out0, float* out1, const float* in0, const float* in1) {
    ch[0].process(out0, in0);
    ch[1].process(out1, in1);
  }
};

// Both channels through one pair convolver, as the spring reverb runs them.
struct PairOf {
  PairConvolver pair;
  explicit PairOf(int taps) {
    const auto ir = testsupport::noise(taps, 0.1f, 7u);
    pair.configure(16, taps);
    pair.setImpulse(ir.data());
  }
  void frame(float* out0, float* out1, const float* in0, const float* in1) { pair.process(out0, out1, in0, in1); }
};

template <class Conv>
void realtime(benchmark::State& state, Conv& conv, double rate) {
  const auto in = testsupport::noise(16 * 4096, 1.0f, 9u);
  alignas(16) float o0[16], o1[16];
  size_t f = 0;
  for (auto _ : state) {
    const float* x = in.data() + 16 * (f++ & 4095);
    conv.frame(o0, o1, x, x);
    benchmark::DoNotOptimize(o0);
    benchmark::DoNotOptimize(o1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 16);
  // Real-time factor: audio seconds per processing second (items per second / rate).
  state.counters["realtime_x"] =
      benchmark::Counter(double(state.iterations()) * 16.0 / rate, benchmark::Counter::kIsRate);
}

void BM_Convolver16384Stereo(benchmark::State& state) {
  StereoConvolver conv(kTaps, 3, kCabinetQ);
  realtime(state, conv, kRate);
}
BENCHMARK(BM_Convolver16384Stereo);

void BM_PairConvolver8192(benchmark::State& state) {
  PairOf conv(8192);
  realtime(state, conv, 48000.0);
}
BENCHMARK(BM_PairConvolver8192);

void BM_ConvolverLong16384Stereo(benchmark::State& state) {
  const int q[] = {16, 8};  // the long-impulse layout up to 24576 samples
  StereoConvolver conv(kTaps, 2, q);
  realtime(state, conv, kRate);
}
BENCHMARK(BM_ConvolverLong16384Stereo);

void BM_PairConvolver4096(benchmark::State& state) {
  PairOf conv(4096);
  realtime(state, conv, kRate);
}
BENCHMARK(BM_PairConvolver4096);

// Per-call times over many periods of the slowest stage. For each position within the
// period the fastest repetition is kept (that removes preemption by the system); the
// longest of those against the mean is the spread of the work itself.
template <class Conv>
void longestCallRatio(benchmark::State& state, Conv& conv, int period) {
  const auto in = testsupport::noise(16 * period, 1.0f, 9u);
  alignas(16) float o0[16], o1[16];
  const int reps = std::max(8, 4096 / period);
  std::vector<double> best(period, 1e30);
  double rawMax = 0, sum = 0;
  long calls = 0;
  for (auto _ : state) {
    for (int r = 0; r < reps; ++r)
      for (int i = 0; i < period; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        conv.frame(o0, o1, in.data() + 16 * i, in.data() + 16 * i);
        const double dt = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(o0);
        best[i] = std::min(best[i], dt);
        rawMax = std::max(rawMax, dt);
        sum += dt;
        ++calls;
      }
  }
  double bestSum = 0, bestMax = 0;
  for (double b : best) {
    bestSum += b;
    bestMax = std::max(bestMax, b);
  }
  state.counters["mean_us"] = sum / double(calls);
  state.counters["longest_over_mean"] = bestMax / (bestSum / period);
  state.counters["raw_longest_over_mean"] = rawMax / (sum / double(calls));
}

void BM_Convolver16384LongestCall(benchmark::State& state) {
  StereoConvolver conv(kTaps, 3, kCabinetQ);
  longestCallRatio(state, conv, 16);
}
BENCHMARK(BM_Convolver16384LongestCall)->Iterations(20);

// The pair's period: its last stage transforms once every 64 calls.
void BM_PairConvolver8192LongestCall(benchmark::State& state) {
  PairOf conv(8192);
  longestCallRatio(state, conv, 64);
}
BENCHMARK(BM_PairConvolver8192LongestCall)->Iterations(20);

// A long impulse (12 s) whose last stage of 16384-sample partitions runs on the spread
// schedule: one period is 1024 calls.
const int kLongQ[] = {8, 16, 8, 8};
void BM_ConvolverLongSpreadLongestCall(benchmark::State& state) {
  StereoConvolver conv(44100 * 12, 4, kLongQ);
  longestCallRatio(state, conv, 1024);
}
BENCHMARK(BM_ConvolverLongSpreadLongestCall)->Iterations(3);

}  // namespace
