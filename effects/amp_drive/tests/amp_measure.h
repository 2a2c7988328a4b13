#pragma once
// Drives an amplifier effect frame by frame and measures it: small-signal responses
// from an impulse at -60 dBFS, harmonic distortion of a sine, the aliases of a driven
// sine, the level a freshly set effect starts at.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/effect.h"
#include "dsp/real_fft.h"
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

// The strongest alias of a sine at f (whole Hz) and `amplitude` between 20 Hz and
// 20 kHz, in dB against the fundamental, after `settle` seconds, over 2^16 samples at up
// to 48 kHz (2^17 above) under a four-term Blackman-Harris window (side lobes 92 dB
// down). Harmonics folded at the rate (or at a multiple of it, inside an oversampled
// stage) land on multiples of g = gcd(fs mod f, f): 20 Hz at 44.1 kHz, 40 Hz at 48 and
// 96 kHz for 440 Hz. Only lines there count, more than 10 bins from every harmonic;
// each is taken with its main lobe, as the fundamental is.
inline double worstAliasDb(DspEffect& fx, int f, int fs, float amplitude, double settle = 1.0) {
  const int n = fs > 50000 ? 1 << 17 : 1 << 16;
  const int from = static_cast<int>(settle * fs);
  const std::vector<float> y = run(fx, 1, testsupport::sine(from + n, f, fs, amplitude));
  std::vector<float> a(y.begin() + from, y.end());
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    a[i] *= static_cast<float>(0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
  }
  RealFft fft(n);
  fft.forward(a.data());
  const double bin = double(fs) / n;
  auto power = [&](int k) { return double(a[2 * k]) * a[2 * k] + double(a[2 * k + 1]) * a[2 * k + 1]; };
  auto lobe = [&](int k) {
    double p = 0.0;
    for (int j = k - 4; j <= k + 4; ++j) p += power(j);
    return p;
  };
  int g = fs % f, h = f;
  while (g != 0) {
    const int t = h % g;
    h = g;
    g = t;
  }
  const int grid = h > 0 ? h : f;
  double worst = 0.0;
  for (int m = (20 + grid - 1) / grid; m * grid < 20000; ++m) {
    const double hz = double(m) * grid;
    const double harmonic = hz / f;
    if (std::fabs(harmonic - std::round(harmonic)) * f < 10 * bin) continue;
    const int k = static_cast<int>(std::lround(hz / bin));
    int peak = k;  // the line's own peak within two bins of the grid point
    for (int j = k - 2; j <= k + 2; ++j)
      if (power(j) > power(peak)) peak = j;
    worst = std::max(worst, lobe(peak));
  }
  return 10 * std::log10((worst + 1e-30) / lobe(static_cast<int>(std::lround(double(f) / bin))));
}

// How far (dB) the output of a freshly set effect starts above its settled level: a
// -6 dBFS 1 kHz sine on every channel from the first frame, the peak of the first 50 ms
// against the peak from 300 to 500 ms. Set the rows (as a preset load does) before. The
// sine fades in over 5 ms, so the high-passes' response to a switched-on sine (up to
// 2.7 dB for a few ms, whatever the gains) does not count; a gain that glides in from
// above lasts tens of ms. A silent settled output gives infinity or NaN, which no bound
// accepts.
inline double startAboveSettledDb(DspEffect& fx, int channels, double fs) {
  const size_t n = static_cast<size_t>(0.5 * fs), early = static_cast<size_t>(0.05 * fs);
  std::vector<float> x(n);
  const double onset = 0.005 * fs;
  for (size_t i = 0; i < n; ++i) {
    const double fade = i < onset ? 0.5 - 0.5 * std::cos(M_PI * i / onset) : 1.0;
    x[i] = static_cast<float>(0.5 * fade * std::sin(2.0 * M_PI * 1000.0 * i / fs));
  }
  const std::vector<float> y = run(fx, channels, x);
  float first = 0.0f, later = 0.0f;
  for (size_t i = 0; i < early; ++i) first = std::max(first, std::fabs(y[i]));
  for (size_t i = static_cast<size_t>(0.3 * fs); i < n; ++i) later = std::max(later, std::fabs(y[i]));
  return 20.0 * std::log10(first / later);
}

}  // namespace amptest
