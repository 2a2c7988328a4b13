#include "effects/eq_dynamics/de_esser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

std::unique_ptr<DeEsserEffect> makeDeEsser(float thresholdDb, int mode, float freq = 5000.0f) {
  auto fx = std::make_unique<DeEsserEffect>();
  fx->setSampleRate(kFs, 1, 1);
  fx->setParameter(0, static_cast<float>(mode), 0);
  fx->setParameter(1, thresholdDb, 0);
  fx->setParameter(2, freq, 0);
  fx->reset();
  return fx;
}

// Residual of a step through two first-order lags (time constants a and b): the gain
// recursion and the 200 rad/s smoother.
double twoLagResidual(double t, double a, double b) { return (a * std::exp(-t / a) - b * std::exp(-t / b)) / (a - b); }

TEST(DeEsserEffect, DescriptorsAndFactory) { dyntest::expectDynamicsDescriptors(kTypeDeEsser, 5); }

// A square wave at half the sample rate passes the detection high-pass at exactly unit
// magnitude, so each step of a stepped-level square meets the gain law
// ((1 - 0.2) T + 0.2 m) / m with T = 10^((Threshold - 18)/20); within 0.1 dB.
TEST(DeEsserEffect, StaticLawOfSteppedSquare) {
  const std::vector<double> levels = {0.001, 0.01, 0.1, 0.3, 1.0};
  const int segment = 9600;
  const auto x = dyntest::stepped(levels, segment, 24000.0, kFs, true);
  for (float thresholdDb : {0.0f, -20.0f, -40.0f}) {
    auto fx = makeDeEsser(thresholdDb, 0);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    const double t = std::pow(10.0, (thresholdDb - 18.0) / 20.0);
    for (size_t s = 0; s < levels.size(); ++s) {
      const double m = levels[s];
      const double expected = m > t ? 20.0 * std::log10((0.8 * t + 0.2 * m) / m) : 0.0;
      const int n = static_cast<int>(s + 1) * segment - 1;
      EXPECT_NEAR(20.0 * std::log10(std::fabs(y[n] / x[n])), expected, 0.1)
          << "threshold " << thresholdDb << " level " << m;
    }
  }
  // The worked figure: a detector level at twice the threshold gets the gain 0.6.
  DeEsserCompressor c;
  c.ratio = 0.2f;
  c.threshold = 0.1f;
  EXPECT_NEAR(c.targetGain(0.2f), 0.6f, 1e-6f);
}

// Attack (1 ms) and release (0.15 s): the gain moves by 1 - 10^(-2/(fs t)) per sample
// toward its target, then passes the 200 rad/s smoother. Time for the gain's distance
// to its target to fall to a tenth, against the two-lag law, within 10 %.
TEST(DeEsserEffect, AttackAndReleaseTimes) {
  struct Case {
    double from, to, seconds;
  };
  for (const Case& c : {Case{0.01, 1.0, 0.001}, Case{1.0, 0.01, 0.15}}) {
    auto fx = makeDeEsser(0.0f, 0);
    const int segment = 24000;
    const auto x = dyntest::stepped({c.from, c.to}, segment, 24000.0, kFs, true);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    auto gain = [&](int n) { return std::fabs(y[n] / x[n]); };
    const double g0 = gain(segment - 1), g1 = gain(2 * segment - 1);
    int n = segment;
    while (n < 2 * segment - 1 && std::fabs(gain(n) - g1) > 0.1 * std::fabs(g0 - g1)) ++n;
    const double measured = (n - segment) / kFs;
    const double a = -1.0 / (kFs * std::log(std::pow(10.0, -2.0 / (kFs * c.seconds))));
    const double expected = dyntest::solve([&](double t) { return twoLagResidual(t, a, 1.0 / 200.0) - 0.1; }, 0.0, 2.0);
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "time " << c.seconds;
  }
}

TEST(DeEsserEffect, SoloPlaysTheFilteredMonoDetector) {
  for (int mode : {0, 1}) {
    DeEsserEffect fx;
    fx.setSampleRate(kFs, 2, 2);
    fx.setParameter(0, static_cast<float>(mode), 0);
    fx.setParameter(4, 1.0f, 0);
    const auto l = testsupport::noise(4800, 0.5f, 1);
    const auto r = testsupport::noise(4800, 0.5f, 2);
    std::vector<float> ol, orr;
    dyntest::run(fx, l, ol, &r, &orr);
    Biquad hp;
    hp.sampleRate = kFs;
    hp.setHighpass(3000.0f, 1.2f);
    for (size_t i = 0; i < l.size(); ++i) {
      const float expected = hp.tick((l[i] + r[i]) * 0.5f);
      ASSERT_NEAR(ol[i], expected, 1e-5f) << "mode " << mode << " sample " << i;
      ASSERT_EQ(orr[i], ol[i]) << i;
    }
  }
}

// A 300 Hz tone that the 5 kHz detection still hears (threshold -40 dB) is reduced by
// the wideband mode; split-band touches only the band above 1.4 kHz and leaves it.
TEST(DeEsserEffect, SplitBandSparesTheLowBand) {
  const auto x = testsupport::sine(24000, 300.0, kFs, 1.0f);
  std::vector<float> wide, split;
  dyntest::run(*makeDeEsser(-40.0f, 0), x, wide);
  dyntest::run(*makeDeEsser(-40.0f, 1), x, split);
  EXPECT_LT(dyntest::rmsRatioDb(wide, x, 12000, 24000), -4.0);
  EXPECT_NEAR(dyntest::rmsRatioDb(split, x, 12000, 24000), 0.0, 0.5);
}

// Split-band takes the high band as input minus a second-order high-pass: above the
// corner (0.28 Freq) that leaves a part of the input unreduced, so sibilance at 8 kHz
// falls by |1 - H + H g| (H the high-pass there, g the wideband gain on the same tone),
// not by g: within 0.75 dB (the analog H against its digital form). This is why a vocal
// loses less in split-band than in wideband at the same settings.
TEST(DeEsserEffect, SplitBandReductionFollowsItsSplit) {
  const double hz = 8000.0;
  const auto x = testsupport::sine(24000, hz, kFs, 0.5f);
  for (float threshold : {-10.0f, -25.0f, -40.0f}) {
    std::vector<float> wide, split;
    dyntest::run(*makeDeEsser(threshold, 0), x, wide);
    dyntest::run(*makeDeEsser(threshold, 1), x, split);
    const double g = std::pow(10.0, dyntest::rmsRatioDb(wide, x, 12000, 24000) / 20.0);
    const double w = 6.283 * 0.28 * 5000.0;
    const std::complex<double> s(0.0, 2.0 * M_PI * hz), h = s * s / (s * s + 2.0 * w * s + w * w);
    EXPECT_LT(g, 0.9) << threshold;
    EXPECT_NEAR(dyntest::rmsRatioDb(split, x, 12000, 24000), 20.0 * std::log10(std::abs(1.0 - h + h * g)), 0.75)
        << threshold;
  }
}

TEST(DeEsserEffect, CurveDisplay) {
  DeEsserEffect fx;
  fx.setParameter(1, -20.0f, 0);
  float xy[2 * kCurvePairs];
  fx.getDisplayData(0, 0, xy);
  EXPECT_EQ(xy[0], -96.0f);
  EXPECT_NEAR(xy[1], -96.0f, 1e-3f);
  const float t = std::pow(10.0f, -38.0f / 20.0f);
  // At +23 dB the mean of five points of 0.8 T + 0.2 c.
  float mean = 0.0f;
  for (int k = -2; k <= 2; ++k) mean += 20.0f * std::log10(0.8f * t + 0.2f * std::pow(10.0f, (23.0f + k) / 20.0f));
  EXPECT_NEAR(xy[239], mean / 5.0f, 1e-3f);
}

TEST(DeEsserEffect, NoAllocationAndExtremesFinite) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeDeEsser));
  fx->setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[2], out[2];
  for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = (i & 1) ? 0.9f : -0.9f;
  {
    testsupport::AllocationScope scope;
    for (int f = 0; f < 100; ++f) {
      fx->process(out, in, 0);
      fx->setParameterNormalised(f % 5, (f % 7) / 6.0f, 0);
    }
    EXPECT_EQ(scope.count(), 0);
  }
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeDeEsser); }), "");
}

}  // namespace
