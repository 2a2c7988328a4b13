#pragma once
// Drives an amplifier effect frame by frame and measures it: small-signal responses
// from an impulse at -60 dBFS, harmonic distortion of a sine.

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

namespace amptest {

using namespace testsupport::effectrun;

constexpr float kSmallImpulse = 0.001f;  // -60 dBFS

// The response to an impulse of `amplitude`, divided by it.
inline std::vector<float> smallSignalResponse(DspEffect& fx, int length, float amplitude = kSmallImpulse) {
  std::vector<float> y = run(fx, 1, testsupport::impulse(length, amplitude));
  for (float& v : y) v /= amplitude;
  return y;
}

// THD (ratio, not dB) of the last `periods` whole periods of the output of a sine at f.
inline double thd(DspEffect& fx, double f, double fs, float amplitude, int settlePeriods = 200, int periods = 100) {
  const int perPeriod = static_cast<int>(std::lround(fs / f));
  const int total = perPeriod * (settlePeriods + periods);
  const std::vector<float> x = testsupport::sine(total, fs / perPeriod, fs, amplitude);
  const std::vector<float> y = run(fx, 1, x);
  std::vector<float> tail(y.end() - perPeriod * periods, y.end());
  const double f0 = fs / perPeriod;
  const double fundamental = std::abs(testsupport::responseAt(tail, f0, fs));
  double harmonics = 0.0;
  for (int k = 2; k <= 9 && k * f0 < fs / 2; ++k) harmonics += std::norm(testsupport::responseAt(tail, k * f0, fs));
  return fundamental > 0.0 ? std::sqrt(harmonics) / fundamental : 0.0;
}

}  // namespace amptest
