#pragma once
// Rendering helpers for the modulation tests: whole signals through an effect in frames.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effect.h"
#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

namespace modtest {

using Stereo = std::array<std::vector<float>, 2>;

// Feeds `in` (one signal per input channel; a single signal means mono input) through
// fx frame by frame and returns `channels` outputs. Lengths are cut to whole frames.
inline Stereo render(DspEffect& fx, const std::vector<std::vector<float>>& in, int channels) {
  auto y = testsupport::renderFrames(fx, {in.begin(), in.begin() + std::min<size_t>(in.size(), 2)}, channels, true);
  Stereo out;
  for (int c = 0; c < channels; ++c) out[c] = std::move(y[c]);
  return out;
}

// Runs `frames` frames of silence (lets smoothed values and glides settle).
inline void settle(DspEffect& fx, int frames) { testsupport::renderSilence(fx, frames); }

// Impulses of height 1 every `spacing` samples, `count` of them, starting at 0.
inline std::vector<float> impulseTrain(int spacing, int count) {
  std::vector<float> x(static_cast<size_t>(spacing) * count, 0.0f);
  for (int i = 0; i < count; ++i) x[static_cast<size_t>(i) * spacing] = 1.0f;
  return x;
}

// Centroid (in samples after `from`) of y over [from + 1, to): where a delayed copy sits.
inline double centroid(const std::vector<float>& y, int from, int to) {
  double s = 0, m = 0;
  for (int n = from + 1; n < to; ++n) {
    s += y[n];
    m += y[n] * static_cast<double>(n - from);
  }
  return s != 0 ? m / s : -1.0;
}

// First index at or after `from` where |a - b| exceeds eps, or -1.
inline int firstDifference(const std::vector<float>& a, const std::vector<float>& b, int from, int to,
                           float eps) {
  for (int n = from; n < to; ++n)
    if (std::abs(a[n] - b[n]) > eps) return n;
  return -1;
}

// Stereo noise through fx; after `settleFrames` the output must equal the input exactly.
inline void expectDryOnceSettled(DspEffect& fx, int settleFrames, int frames) {
  const auto l = testsupport::noise(16 * frames, 0.9f, 3), r = testsupport::noise(16 * frames, 0.9f, 4);
  auto y = render(fx, {l, r}, 2);
  for (int i = 16 * settleFrames; i < 16 * frames; ++i) {
    ASSERT_EQ(y[0][i], l[i]) << "left sample " << i;
    ASSERT_EQ(y[1][i], r[i]) << "right sample " << i;
  }
}

}  // namespace modtest
