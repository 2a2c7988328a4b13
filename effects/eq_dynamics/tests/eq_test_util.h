#pragma once
// Drives an effect frame by frame for the equaliser tests.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace eqtest {

// Runs `frames` frames of silence (the effect's glides and smoothed values settle).
inline void settle(DspEffect& fx, int channels, int frames) {
  std::vector<AlignedBlock16> in(channels + 2), out(channels + 2);
  for (auto& b : in) b.clear();
  for (int f = 0; f < frames; ++f) fx.process(out.data(), in.data(), 0);
}

// The signal x on every input channel; returns output channel `channel`.
inline std::vector<float> run(DspEffect& fx, int channels, const std::vector<float>& x, int channel = 0) {
  std::vector<AlignedBlock16> in(channels + 2), out(channels + 2);
  std::vector<float> y(x.size(), 0.0f);
  for (size_t f = 0; f * kFrameSize < x.size(); ++f) {
    for (int ch = 0; ch < channels; ++ch)
      for (int i = 0; i < kFrameSize; ++i) {
        const size_t n = f * kFrameSize + i;
        in[ch][i] = n < x.size() ? x[n] : 0.0f;
      }
    fx.process(out.data(), in.data(), 0);
    for (int i = 0; i < kFrameSize; ++i) {
      const size_t n = f * kFrameSize + i;
      if (n < y.size()) y[n] = out[channel][i];
    }
  }
  return y;
}

// Separate signals per channel (a and b); returns both outputs.
inline void runStereo(DspEffect& fx, const std::vector<float>& a, const std::vector<float>& b,
                      std::vector<float>& ya, std::vector<float>& yb) {
  AlignedBlock16 in[4], out[4];
  ya.assign(a.size(), 0.0f);
  yb.assign(a.size(), 0.0f);
  for (size_t f = 0; f * kFrameSize < a.size(); ++f) {
    for (int i = 0; i < kFrameSize; ++i) {
      const size_t n = f * kFrameSize + i;
      in[0][i] = n < a.size() ? a[n] : 0.0f;
      in[1][i] = n < b.size() ? b[n] : 0.0f;
    }
    fx.process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) {
      const size_t n = f * kFrameSize + i;
      if (n < a.size()) {
        ya[n] = out[0][i];
        yb[n] = out[1][i];
      }
    }
  }
}

// Response to an impulse of `amplitude`, divided by it.
inline std::vector<float> impulseResponse(DspEffect& fx, int channels, int length, int channel = 0,
                                          float amplitude = 1.0f) {
  std::vector<float> x(length, 0.0f);
  x[0] = amplitude;
  std::vector<float> y = run(fx, channels, x, channel);
  for (auto& v : y) v /= amplitude;
  return y;
}

// Level of (a - b) relative to b, in dB (RMS over the whole signals).
inline double differenceDb(const std::vector<float>& a, const std::vector<float>& b) {
  double e = 0.0, r = 0.0;
  for (size_t n = 0; n < a.size() && n < b.size(); ++n) {
    const double d = static_cast<double>(a[n]) - b[n];
    e += d * d;
    r += static_cast<double>(b[n]) * b[n];
  }
  if (e == 0.0) return -1000.0;
  return 10.0 * std::log10(e / r);
}

// Allocations while every row is set (normalised 0.8) and 64 frames run with an impulse.
inline size_t allocationsSettingAndRunning(DspEffect& fx, int rows) {
  AlignedBlock16 in[2], out[2];
  for (auto& b : in) b.clear();
  in[0][0] = 0.5f;
  testsupport::AllocationScope scope;
  for (int r = 0; r < rows; ++r) fx.setParameterNormalised(r, 0.8f, 0);
  for (int f = 0; f < 64; ++f) fx.process(out, in, 0);
  return scope.count();
}

// Switched off (power 0), an impulse leaves unchanged, `latency` samples late.
inline void expectOffPassesAfter(DspEffect& fx, int latency) {
  fx.setPower(0);
  const auto y = impulseResponse(fx, 2, 64);
  EXPECT_EQ(testsupport::argMaxAbs(y), latency);
  EXPECT_FLOAT_EQ(y[latency], 1.0f);
}

// In band the oversampled path's magnitude matches the direct one's within tolDb, and it
// lags by `latency` samples (phase at 1 kHz).
inline void expectOversampledMatchesDirect(DspEffect& direct, DspEffect& over, float fs, int latency, double tolDb) {
  const auto a = impulseResponse(direct, 2, 1 << 15, 0, 1e-4f);
  const auto b = impulseResponse(over, 2, 1 << 15, 0, 1e-4f);
  for (double hz : {100.0, 1000.0, 5000.0, 12000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(b, hz, fs), testsupport::magnitudeDbAt(a, hz, fs), tolDb) << hz << " Hz";
  EXPECT_NEAR(std::arg(testsupport::responseAt(b, 1000.0, fs) / testsupport::responseAt(a, 1000.0, fs)),
              -2.0 * M_PI * 1000.0 * latency / fs, 0.01);
}

}  // namespace eqtest
