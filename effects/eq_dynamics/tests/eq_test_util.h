#pragma once
// Drives an effect frame by frame for the equaliser tests.

#include <cmath>
#include <vector>

#include "engine/dsp/effect.h"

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

}  // namespace eqtest
