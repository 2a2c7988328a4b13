#pragma once
// Measurements of the equaliser tests.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

namespace eqtest {

// The frame-by-frame runs, the impulse response and the allocation count of the effect
// tests.
using namespace testsupport::effectrun;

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
