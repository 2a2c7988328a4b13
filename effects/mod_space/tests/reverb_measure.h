#pragma once
// Measuring helpers of the reverb tests: run an effect over a signal, energy decay
// times, band filtering, settling of the smoothed gains.

#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "tests/support/effect_render.h"

namespace reverbtest {

struct Stereo {
  std::vector<float> left, right;
};

// Drives fx with left / right (right empty: the left signal on both inputs).
inline Stereo run(DspEffect& fx, const std::vector<float>& left, const std::vector<float>& right = {}) {
  auto y = testsupport::renderFrames(fx, {left, right.empty() ? left : right}, 2, true);
  return {std::move(y[0]), std::move(y[1])};
}

// Silence for the smoothed gains to reach their targets (4 % per frame).
inline void settle(DspEffect& fx, int frames = 800) { run(fx, std::vector<float>(frames * kFrameSize, 0.0f)); }

inline std::vector<float> impulse(int n, float at = 1.0f) {
  std::vector<float> x(n, 0.0f);
  x[0] = at;
  return x;
}

// Time to -60 dB from the backward-integrated energy, fitted between fromDb and toDb
// (T30: -5 to -35 dB, extrapolated).
inline double decayTime(const std::vector<float>& y, double fs, double fromDb = -5.0, double toDb = -35.0) {
  std::vector<double> e(y.size() + 1, 0.0);
  for (size_t i = y.size(); i-- > 0;) e[i] = e[i + 1] + static_cast<double>(y[i]) * y[i];
  auto crossing = [&](double db) {
    for (size_t i = 0; i < y.size(); ++i)
      if (10.0 * std::log10(e[i] / e[0] + 1e-300) < db) return static_cast<double>(i);
    return static_cast<double>(y.size());
  };
  return 60.0 / (fromDb - toDb) * (crossing(toDb) - crossing(fromDb)) / fs;
}

// Fourth-order band-pass (two equal sections) around hz.
inline std::vector<float> band(const std::vector<float>& y, float hz, float fs) {
  Biquad a, b;
  a.sampleRate = b.sampleRate = fs;
  a.setBandpass(hz, 0.5f);
  b.copyCoefficients(a);
  std::vector<float> r(y.size());
  for (size_t i = 0; i < y.size(); ++i) r[i] = b.tick(a.tick(y[i]));
  return r;
}

inline double energy(const std::vector<float>& y, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < y.size(); ++i) e += static_cast<double>(y[i]) * y[i];
  return e;
}

}  // namespace reverbtest
