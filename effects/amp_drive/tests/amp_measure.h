#pragma once
// Drives an amplifier effect frame by frame and measures it: small-signal responses
// from an impulse at -60 dBFS, harmonic distortion of a sine.

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/signals.h"

namespace amptest {

constexpr float kSmallImpulse = 0.001f;  // -60 dBFS

// The signal on every input channel; output channel `channel`.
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

// Frames of silence, so glides and fade-ins settle.
inline void settle(DspEffect& fx, int channels, int frames) {
  std::vector<float> z(static_cast<size_t>(frames) * kFrameSize, 0.0f);
  run(fx, channels, z);
}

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
