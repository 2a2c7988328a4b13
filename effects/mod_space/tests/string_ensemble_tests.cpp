#include "effects/mod_space/string_ensemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;
constexpr int kSpacing = 4096;  // samples between impulses: every response dies out

// Centroid over [from, from + kSpacing) including the first sample.
double centroidAt(const std::vector<float>& y, int from) {
  double s = 0, m = 0;
  for (int n = 0; n < kSpacing; ++n) {
    s += y[from + n];
    m += y[from + n] * static_cast<double>(n);
  }
  return m / s;
}

// Mean delay (ms) of the wet path at a Mod Depth, with the tone filters' own centroid
// taken out (centroids add under convolution).
double meanWetDelayMs(float depthPercent) {
  SolinaEnsembleEffect fx;  // Mix at its construction value 1: wet only
  fx.setSampleRate(kFs, 1, 1);
  fx.reset();
  fx.setParameter(SolinaEnsembleEffect::kModDepth, depthPercent, 0);
  const int count = 120;  // about 10 s: many cycles of both LFOs
  auto y = render(fx, {modtest::impulseTrain(kSpacing, count)}, 1);
  double sum = 0;
  for (int i = 20; i < count; ++i) sum += centroidAt(y[0], i * kSpacing);
  const double wet = sum / (count - 20);
  SolinaEnsembleEffect ref;
  ref.setSampleRate(kFs, 1, 1);
  std::vector<float> ir(kSpacing, 0.0f);
  for (int n = 0; n < kSpacing; ++n) {
    float x = n == 0 ? 1.0f : 0.0f;
    x = ref.toneLowpass1[0].tick(x);
    x = ref.toneLowpass2[0].tick(x);
    ir[n] = ref.bassPeak[0].tick(x);
  }
  return (wet - centroidAt(ir, 0)) / kFs * 1000.0;
}
}  // namespace

// At Mod Depth 75 % and no modulation the clocks run near 75.7 kHz: 185 stages give
// 2.44 ms (averaged over the three clock scales, 2.43 ms). Mod Depth 0 runs all clocks
// five times faster than depth 1, about 0.75 ms at rest.
TEST(SolinaEnsembleEffect, meanWetDelayFollowsModDepth) {
  const double restMs = 185.0 / 75.7 * (1.0 + 1.0 / 1.03 + 1.0 / 0.98) / 3.0;
  const double at75 = meanWetDelayMs(75);
  RecordProperty("mean_delay_us_at_75", static_cast<int>(at75 * 1000));
  EXPECT_NEAR(at75, restMs, restMs * 0.08);
  const double fastMs = 185.0 / 246.6 * (1.0 + 1.0 / 1.03 + 1.0 / 0.98) / 3.0;
  EXPECT_NEAR(meanWetDelayMs(0), fastMs, fastMs * 0.1);
}

// The three modulation values sum to zero unless one was clipped.
TEST(SolinaEnsembleEffect, modulationValuesSumToZeroUnlessClipped) {
  SolinaEnsembleEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  int unclipped = 0;
  double lo = 1, hi = -1;
  for (int f = 0; f < 30000; ++f) {
    float m[3];
    fx.modulation(m);
    if (std::abs(m[0]) < 1 && std::abs(m[1]) < 1 && std::abs(m[2]) < 1) {
      ++unclipped;
      ASSERT_NEAR(m[0] + m[1] + m[2], 0.0f, 1e-6f) << "frame " << f;
    }
    lo = std::min<double>(lo, m[0]);
    hi = std::max<double>(hi, m[0]);
  }
  EXPECT_GT(unclipped, 25000);
  EXPECT_GT(hi - lo, 0.3);  // it does move
}

// Mix 0 passes the input times Level; Mix 100 % still keeps 40 % dry.
TEST(SolinaEnsembleEffect, mixEndsAndLevel) {
  SolinaEnsembleEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  fx.setParameter(SolinaEnsembleEffect::kMix, 0, 0);
  fx.setParameter(SolinaEnsembleEffect::kLevel, 6, 0);
  modtest::settle(fx, 3000);
  const auto l = testsupport::noise(16 * 200, 0.5f, 3), r = testsupport::noise(16 * 200, 0.5f, 4);
  auto y = render(fx, {l, r}, 2);
  const float g = std::pow(10.0f, 0.3f);
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_NEAR(y[0][i], l[i] * g, 1e-5f) << i;
    ASSERT_NEAR(y[1][i], r[i] * g, 1e-5f) << i;
  }
  // Mix 100 %: a unit impulse's first sample is the 40 % dry alone (the lines delay).
  fx.setParameter(SolinaEnsembleEffect::kMix, 100, 0);
  fx.setParameter(SolinaEnsembleEffect::kLevel, 0, 0);
  modtest::settle(fx, 3000);
  auto z = render(fx, {modtest::impulseTrain(1024, 1), modtest::impulseTrain(1024, 1)}, 2);
  EXPECT_NEAR(z[0][0], 0.4f, 1e-4f);
}

// One input, two outputs: both carry the same dry signal and wet lines fed from input 0.
TEST(SolinaEnsembleEffect, monoInputFeedsBothOutputs) {
  SolinaEnsembleEffect fx;
  fx.setSampleRate(kFs, 1, 2);
  fx.reset();
  const auto x = testsupport::noise(16 * 500, 0.5f, 6);
  auto y = render(fx, {x, testsupport::constant(16 * 500, 9.0f)}, 2);
  EXPECT_EQ(y[0], y[1]);
  EXPECT_GT(testsupport::rms(y[0]), 0.05);
}

// A caller that gives no output count (-1) still gets channel 0.
TEST(SolinaEnsembleEffect, unknownOutputCountProcessesChannelZero) {
  SolinaEnsembleEffect fx;
  fx.setSampleRate(kFs, 1, -1);
  fx.reset();
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < kFrameSize; ++k) out[c][k] = 7.0f;
  for (int f = 0; f < 20; ++f) fx.process(out, in, 0);
  EXPECT_NE(out[0][5], 7.0f);
  EXPECT_EQ(out[1][5], 7.0f);
}
