#pragma once
// Helpers of the dynamics tests: run an effect over whole buffers, build stepped-level
// sines and square waves, and solve gain laws numerically.

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "dsp/effect.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_render.h"

namespace dyntest {

constexpr double kPi = 3.14159265358979323846;

// The factory creates the code's class, whose info matches the factory's table: rows,
// group 6, and the latency (none unless given).
inline void expectDynamicsDescriptors(int code, int rows, int latency = 0) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  ASSERT_NE(fx, nullptr) << code;
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.group, 6) << code;
  EXPECT_EQ(info.latency, latency) << code;
  EXPECT_EQ(info.params, dspParamTable(code)) << code;
  EXPECT_EQ(info.paramCount, rows) << code;
  EXPECT_EQ(dspParamCount(code), rows) << code;
}

// Runs mono (right empty) or stereo buffers through fx frame by frame.
inline void run(DspEffect& fx, const std::vector<float>& inL, std::vector<float>& outL,
                const std::vector<float>* inR = nullptr, std::vector<float>* outR = nullptr) {
  std::vector<std::vector<float>> inputs{inL};
  if (inR) inputs.push_back(*inR);
  auto y = testsupport::renderFrames(fx, inputs, 2, true);
  outL = std::move(y[0]);
  outL.resize(inL.size());
  if (outR) {
    *outR = std::move(y[1]);
    outR->resize(inL.size());
  }
}

// Segments of equal length, each at its own amplitude: a sine or a square wave.
inline std::vector<float> stepped(const std::vector<double>& amplitudes, int segment, double hz, double fs,
                                  bool square) {
  std::vector<float> x;
  x.reserve(amplitudes.size() * segment);
  int n = 0;
  for (double a : amplitudes)
    for (int i = 0; i < segment; ++i, ++n) {
      // The square is sampled half a sample off its edges, so each half period has the
      // same number of samples and the wave carries no offset.
      const double s = std::sin(2.0 * kPi * hz * (square ? n + 0.5 : n) / fs);
      x.push_back(static_cast<float>(a * (square ? (s >= 0.0 ? 1.0 : -1.0) : s)));
    }
  return x;
}

inline double rmsRatioDb(const std::vector<float>& y, const std::vector<float>& x, int from, int to) {
  double ey = 0.0, ex = 0.0;
  for (int i = from; i < to; ++i) {
    ey += double(y[i]) * y[i];
    ex += double(x[i]) * x[i];
  }
  return 10.0 * std::log10(ey / ex);
}

// Root of f on [lo, hi] by bisection (f(lo) and f(hi) of opposite signs).
inline double solve(const std::function<double(double)>& f, double lo, double hi) {
  double flo = f(lo);
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    const double fm = f(mid);
    if ((fm < 0.0) == (flo < 0.0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// Allocations while the factory's effect of `code`, reset and stereo at 48 kHz, processes
// 100 frames of a ramp with key counts 0 .. maxKeys in turn and a row set between frames,
// then draws its curves and answers its meters.
inline size_t allocationsInProcess(int code, int maxKeys) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  fx->reset();
  fx->setSampleRate(48000.0f, 2, 2);
  DspEffectInfo info;
  fx->getInfo(&info);
  AlignedBlock16 in[4], out[4];
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < kFrameSize; ++i) in[c][i] = 0.1f * static_cast<float>(i - 8);
  float xy[2 * 120];
  testsupport::AllocationScope scope;
  for (int f = 0; f < 100; ++f) {
    fx->process(out, in, f % (maxKeys + 1));
    fx->setParameterNormalised(f % info.paramCount, 0.01f * static_cast<float>(f), 0);
  }
  for (int index = 0; index < 4; ++index) {
    fx->getDisplayData(0, index, xy);
    fx->getValue(index);
    fx->getMeter(3, 0, 0, index);
    fx->getMeter(4, 0, 0, index);
  }
  return scope.count();
}

// Gain of the feedback gain stage in dB for a steady detector level (linear, after the
// input gain): the reduction settles where r = k (level e^-r - threshold).
inline double feedbackReductionDb(double level, double k, double threshold) {
  if (level <= threshold) return 0.0;
  const double r = solve([&](double x) { return k * (level * std::exp(-x) - threshold) - x; }, 0.0, 50.0);
  return -20.0 / std::log(10.0) * r;
}

}  // namespace dyntest
