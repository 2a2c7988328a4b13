#include "effects/mod_space/tremolo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;

// A tremolo after reset and a sample-rate call (so the gain smoother runs at 15 Hz).
TremoloPanEffect* prepared(TremoloPanEffect& fx, int inputs, int channels) {
  fx.reset();
  fx.setSampleRate(kFs, inputs, channels);
  return &fx;
}

std::pair<double, double> range(const std::vector<float>& y, int from) {
  auto [lo, hi] = std::minmax_element(y.begin() + from, y.end());
  return {*lo, *hi};
}
}  // namespace

TEST(TremoloPanEffect, intensityZeroIsUnityGain) {
  for (float waveform : {0.0f, 1.0f, 2.0f}) {
    TremoloPanEffect fx;
    prepared(fx, 1, 1);
    fx.setParameter(TremoloPanEffect::kWaveform, waveform, 0);
    fx.setParameter(TremoloPanEffect::kSpeed, 22.2f, 0);
    auto y = render(fx, {testsupport::constant(16 * 6000, 1.0f)}, 1);
    auto [lo, hi] = range(y[0], 16 * 3000);
    EXPECT_NEAR(lo, 1.0, 1e-5) << "waveform " << waveform;
    EXPECT_NEAR(hi, 1.0, 1e-5) << "waveform " << waveform;
  }
}

// Full intensity at a slow rate: the dark cell gives about 0.997, the LFO's peak dips to
// 2.5 R / (R + 75000) with the lit resistance, 0.086 for Opto and 0.0625 for VCA.
TEST(TremoloPanEffect, fullIntensityDipsToTheOptoNetworksGain) {
  struct Case { float waveform; double dip; } cases[] = {{0, 0.0859}, {1, 0.0625}};
  for (auto c : cases) {
    TremoloPanEffect fx;
    prepared(fx, 1, 1);
    fx.setParameter(TremoloPanEffect::kWaveform, c.waveform, 0);
    fx.setParameter(TremoloPanEffect::kSpeed, 0.3f, 0);
    fx.setParameter(TremoloPanEffect::kIntensity, 10, 0);
    auto y = render(fx, {testsupport::constant(16 * 30000, 1.0f)}, 1);  // three cycles
    auto [lo, hi] = range(y[0], 16 * 8000);
    EXPECT_NEAR(lo, c.dip, c.dip * 0.03) << "waveform " << c.waveform;
    EXPECT_NEAR(hi, c.waveform == 0 ? 0.997 : 0.997, 0.01) << "waveform " << c.waveform;
  }
}

// The cell follows brightening at once but recovers by at most 10 kohm per frame.
TEST(TremoloPanEffect, resistorRecoversSlowerThanItBrightens) {
  TremoloPanEffect fx;
  prepared(fx, 1, 1);
  fx.setParameter(TremoloPanEffect::kWaveform, 1, 0);
  fx.setParameter(TremoloPanEffect::kIntensity, 10, 0);
  fx.lfo.rate = 0.0f;
  fx.lfo.increment = 0;  // hold the LFO where it is put
  const int32_t peak = 0x40000000, trough = static_cast<int32_t>(0xC0000000u);  // sine +1 and -1
  fx.lfo.phase = peak;
  const float lit = fx.targetGain();
  const double litOhms = 1000.0 / 1.0001 + 1000.0;
  EXPECT_NEAR(fx.ldr, litOhms, 0.5);
  EXPECT_NEAR(lit, 0.0625, 2e-4);
  fx.lfo.phase = trough;  // dark: the target is 10 Mohm
  for (int f = 1; f <= 5; ++f) {
    fx.targetGain();
    EXPECT_NEAR(fx.ldr, litOhms + 10000.0 * f, 1.0) << "frame " << f;
  }
  fx.lfo.phase = peak;
  EXPECT_NEAR(fx.targetGain(), lit, 1e-6);
  EXPECT_NEAR(fx.ldr, litOhms, 0.5);
}

TEST(TremoloPanEffect, autoPanMovesTheChannelsInOppositeDirections) {
  TremoloPanEffect fx;
  prepared(fx, 1, 2);
  fx.setParameter(TremoloPanEffect::kPanning, 1, 0);
  fx.setParameter(TremoloPanEffect::kIntensity, 10, 0);
  fx.setParameter(TremoloPanEffect::kSpeed, 1.0f, 0);
  auto y = render(fx, {testsupport::constant(16 * 9000, 1.0f)}, 2);
  for (size_t i = 16 * 3000; i < y[0].size(); ++i) ASSERT_NEAR(y[0][i] + y[1][i], 1.0f, 1e-5f) << i;
  auto [lo, hi] = range(y[0], 16 * 3000);
  EXPECT_LT(lo, 0.03);
  EXPECT_GT(hi, 0.97);

  // Intensity 0 parks both channels at half gain.
  TremoloPanEffect still;
  prepared(still, 1, 2);
  still.setParameter(TremoloPanEffect::kPanning, 1, 0);
  auto z = render(still, {testsupport::constant(16 * 3000, 1.0f)}, 2);
  EXPECT_NEAR(z[0].back(), 0.5f, 1e-5f);
  EXPECT_NEAR(z[1].back(), 0.5f, 1e-5f);
}

TEST(TremoloPanEffect, monoInputFeedsBothChannels) {
  TremoloPanEffect fx;
  prepared(fx, 1, 2);
  fx.setParameter(TremoloPanEffect::kIntensity, 10, 0);
  const auto x = testsupport::noise(16 * 500, 0.5f);
  auto y = render(fx, {x, testsupport::constant(16 * 500, 9.0f)}, 2);
  EXPECT_EQ(y[0], y[1]);
  EXPECT_GT(testsupport::rms(y[0]), 0.01);
}

TEST(TremoloPanEffect, noChannelIsProcessedBeforeTheFirstSampleRateCall) {
  TremoloPanEffect fx;
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  in[1].fill(1);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kFrameSize; ++k) out[c][k] = 7.0f;
  fx.process(out, in, 0);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kFrameSize; ++k) EXPECT_EQ(out[c][k], 7.0f);
}

TEST(TremoloPanEffect, constructedAtHalfSpeedAndNoIntensity) {
  TremoloPanEffect fx;
  EXPECT_NEAR(fx.lfo.rate, 0.3f * std::sqrt(74.0f), 1e-4f);
  EXPECT_EQ(fx.intensity, 0.0f);
  // Synced: the period is the short table's note length at the tempo.
  fx.setSampleRate(kFs, 1, 1);
  fx.setParameter(TremoloPanEffect::kSyncSpeed, 5, 0);  // a quarter note
  fx.setParameter(TremoloPanEffect::kSync, 1, 0);
  fx.setTempo(120.0f);
  EXPECT_NEAR(fx.lfo.increment / 4294901760.0 * kFs / 16.0, 2.0, 1e-3);
  fx.setSongPosition(10.125);  // an eighth into a quarter
  EXPECT_EQ(fx.lfo.phase, static_cast<int32_t>((0.5f - 0.5f) * 4294901760.0f));
}
