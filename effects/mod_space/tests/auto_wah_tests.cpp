#include "effects/mod_space/auto_wah.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "effects/mod_space/tests/tone_measure.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;

void prepare(AutowahEffect& fx, int channels, float mode, float filter) {
  fx.setSampleRate(kFs, channels, channels);
  fx.reset();
  fx.setParameter(AutowahEffect::kMode, mode, 0);
  fx.setParameter(AutowahEffect::kFilter, filter, 0);
  fx.position.current = fx.position.target;  // no glide: the measurement starts settled
}

// Magnitude (linear) of the effect at hz for a steady sine.
double gainAt(float mode, float filter, double hz) {
  AutowahEffect fx;
  prepare(fx, 1, mode, filter);
  const int n = 16 * 1200;
  auto y = render(fx, {testsupport::sine(n, hz, kFs, 0.5f)}, 1);
  return modtest::toneAmplitude(y[0], n / 2, n, hz, kFs) / 0.5;
}

// The band-pass peak between lo and hi Hz, searched on a 0.5 % grid.
double peakFrequency(float filter, double lo, double hi) {
  double best = lo, bestGain = -1;
  for (double f = lo; f <= hi; f *= 1.005) {
    const double g = gainAt(AutowahEffect::kBandpass, filter, f);
    if (g > bestGain) bestGain = g, best = f;
  }
  return best;
}
}  // namespace

// Without modulation the position is the Filter knob: w = 2^(2.3 x) 1884.9 rad/s. The
// bilinear transform without prewarping puts 1477.3 Hz at 1472.7 Hz at 48 kHz.
TEST(AutowahEffect, filterEndsSetTheResonanceWithoutModulation) {
  EXPECT_NEAR(peakFrequency(0, 280, 320), 300.0, 300.0 * 0.006);
  EXPECT_NEAR(peakFrequency(100, 1380, 1580), 1472.7, 1472.7 * 0.006);
}

// The low-pass passes 0.7 at DC at both ends; the high-pass 0.5 and 1.25 at the top.
TEST(AutowahEffect, lowpassDcGainAndHighpassTopGain) {
  for (float filter : {0.0f, 100.0f}) {
    AutowahEffect fx;
    prepare(fx, 1, AutowahEffect::kLowpass, filter);
    auto y = render(fx, {testsupport::constant(16 * 2000, 1.0f)}, 1);
    EXPECT_NEAR(y[0].back(), 0.7f, 1e-4f) << "Filter " << filter;
  }
  EXPECT_NEAR(gainAt(AutowahEffect::kHighpass, 0, 12000), 0.5, 0.01);
  EXPECT_NEAR(gainAt(AutowahEffect::kHighpass, 100, 15000), 1.25, 0.03);
}

// Release is the time the follower needs for 40 dB, rising and falling alike.
TEST(AutowahEffect, releaseIsTheFortyDecibelTimeBothWays) {
  for (float release : {0.06f, 0.4f, 1.5f}) {
    AutowahEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameter(AutowahEffect::kRelease, release, 0);
    const int frames = static_cast<int>(release * kFs / 16.0f + 0.5f);
    const auto tone = testsupport::sine(16 * frames, 4000.0, kFs, 1.0f);
    render(fx, {tone}, 1);
    // Rising from 0: 99 % of the way in Release seconds.
    const double settled = 0.7071 * 0.9951;  // RMS after the 400 Hz detector high-pass
    EXPECT_NEAR(fx.modulator.envelope, settled * 0.99, settled * 0.01) << release;
    render(fx, {tone}, 1);
    render(fx, {tone}, 1);
    const float held = fx.modulator.envelope;
    render(fx, {testsupport::constant(16 * frames, 0.0f)}, 1);
    EXPECT_NEAR(fx.modulator.envelope / held, 0.01, 0.002) << release;
  }
}

// Sensitivity 100 %: an RMS of 0.03 pushes the position to 1 (clipped); with negative
// polarity it pulls Filter 100 % down to 0.
TEST(AutowahEffect, sensitivityDrivesThePositionToTheEnds) {
  struct Case { float polarity, filter, expectedX; } cases[] = {{0, 0, 1.0f}, {1, 100, 0.0f}};
  for (auto c : cases) {
    AutowahEffect fx;
    prepare(fx, 1, AutowahEffect::kBandpass, c.filter);
    fx.setParameter(AutowahEffect::kSensitivity, 100, 0);
    fx.setParameter(AutowahEffect::kPolarity, c.polarity, 0);
    fx.setParameter(AutowahEffect::kRelease, 0.06f, 0);
    render(fx, {testsupport::sine(16 * 3000, 4000.0, kFs, 0.03f * 1.4142f)}, 1);
    Biquad expected = fx.filter[0];
    fx.designFilter(c.expectedX);
    Biquad reference = fx.filter[0];
    EXPECT_EQ(expected.b0, reference.b0) << "polarity " << c.polarity;
    EXPECT_EQ(expected.a1, reference.a1) << "polarity " << c.polarity;
    EXPECT_EQ(expected.a2, reference.a2) << "polarity " << c.polarity;
  }
}

TEST(AutowahEffect, monoInputProcessesChannelZeroOnly) {
  AutowahEffect fx;
  prepare(fx, 1, AutowahEffect::kBandpass, 50);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(1);
  for (int k = 0; k < kFrameSize; ++k) out[1][k] = 7.0f;
  for (int f = 0; f < 20; ++f) fx.process(out, in, 0);
  for (int k = 0; k < kFrameSize; ++k) ASSERT_EQ(out[1][k], 7.0f);
  EXPECT_GT(std::abs(out[0][3]), 0.0f);
}

// The LFO sweeps the position between Filter and Filter + Depth.
TEST(AutowahEffect, depthSweepsTheFilterWithTheLfo) {
  AutowahEffect fx;
  prepare(fx, 1, AutowahEffect::kLowpass, 0);
  fx.setParameter(AutowahEffect::kDepth, 100, 0);
  fx.setParameter(AutowahEffect::kSpeed, 2.0f, 0);
  float lo = 1e9f, hi = -1e9f;
  AlignedBlock16 in[1], out[1];
  in[0].clear();
  for (int f = 0; f < 3000; ++f) {
    fx.process(out, in, 0);
    lo = std::min(lo, fx.filter[0].a1);
    hi = std::max(hi, fx.filter[0].a1);
  }
  AutowahEffect ref;
  ref.setSampleRate(kFs, 1, 1);
  ref.designFilter(0.0f);
  const float a0 = ref.filter[0].a1;
  ref.designFilter(1.0f);
  const float a1 = ref.filter[0].a1;
  EXPECT_NEAR(std::max(lo, hi) , std::max(a0, a1), 2e-3f);
  EXPECT_NEAR(std::min(lo, hi), std::min(a0, a1), 2e-3f);
}
