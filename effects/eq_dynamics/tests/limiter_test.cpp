#include "effects/eq_dynamics/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

// Steady state of the RC detector under a steady level L (after the drive G): the
// reservoirs sit at V0 and the diode current equals the leak, 0.001 (L G e^-5V0 - 0.8 -
// V0) = V0 / 220000. Returns the gain G e^-5V0 G^-0.22 in dB.
double rcLimiterGainDb(double level, double drive) {
  const double comp = std::pow(drive, -0.22);
  if (level * drive <= 0.8) return 20.0 * std::log10(drive * comp);
  const double v0 = dyntest::solve(
      [&](double v) { return level * drive * std::exp(-5.0 * v) - 0.8 - v - v / 220.0; }, 0.0, 10.0);
  return 20.0 * std::log10(drive * std::exp(-5.0 * v0) * comp);
}

// Gain of out over in, in dB, sample n.
double gainDbAt(const std::vector<float>& y, const std::vector<float>& x, int n) {
  return 20.0 * std::log10(std::fabs(y[n] / x[n]));
}

TEST(LimiterEffects, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeLimiter, 5);
  dyntest::expectDynamicsDescriptors(kTypeLimiterMs, 8);
  dyntest::expectDynamicsDescriptors(kTypeOneKnobDynamics, 1);
  EXPECT_STREQ(OneKnobDynamicsEffect::kParams[0].name, "Castrell");
}

// Stepped-level square wave at half the sample rate (a steady detector level) through
// the shelves and detector: the measured gain of each step against the steady state of
// the network, within 0.1 dB. Each step lasts 4 s, twice the slowest reservoir's time.
TEST(LimiterEffect, StaticLawOfSteppedLevels) {
  const std::vector<double> levels = {0.05, 0.3, 0.7, 1.0, 2.0, 4.0};
  const int segment = static_cast<int>(4 * kFs);
  const auto x = dyntest::stepped(levels, segment, 24000.0, kFs, true);
  for (float thresholdDb : {0.0f, 12.0f, 30.0f}) {
    LimiterEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.setParameter(1, thresholdDb, 0);
    RcLimiterCore& core = fx.core;
    std::vector<float> y(x.size());
    AlignedBlock16 in[1], out[1];
    for (size_t f = 0; f < x.size() / kFrameSize; ++f) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = x[f * kFrameSize + i];
      core.process(out, in, 0);
      for (int i = 0; i < kFrameSize; ++i) y[f * kFrameSize + i] = out[0][i];
    }
    const double drive = std::pow(10.0, 12.0 * (thresholdDb / 30.0) / 20.0);
    for (size_t s = 0; s < levels.size(); ++s) {
      const int last = static_cast<int>(s + 1) * segment - 1;
      EXPECT_NEAR(gainDbAt(y, x, last), rcLimiterGainDb(levels[s], drive), 0.1)
          << "threshold " << thresholdDb << " level " << levels[s];
    }
  }
}

// Small signals leave with the drive and its compensation, G^0.78: 12 n 0.78 dB.
// Without any parameter set the limiter is exactly transparent for small signals.
TEST(LimiterEffect, RestingGain) {
  const auto x = testsupport::noise(4800, 0.1f);
  {
    LimiterEffect fx;
    std::vector<float> y;
    dyntest::run(fx, x, y, &x, nullptr);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], x[i]) << i;
  }
  const auto probe = testsupport::sine(9600, 1000.0, kFs, 0.001f);
  for (float t : {0.0f, 7.5f, 15.0f, 30.0f}) {
    LimiterEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.setParameter(1, t, 0);
    std::vector<float> y;
    dyntest::run(fx, probe, y);
    EXPECT_NEAR(dyntest::rmsRatioDb(y, probe, 4800, 9600), 12.0 * (t / 30.0) * 0.78, 0.01) << "threshold " << t;
  }
  for (float amount : {0.0f, 50.0f, 100.0f}) {
    OneKnobDynamicsEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.setParameter(0, amount, 0);
    std::vector<float> y;
    dyntest::run(fx, probe, y);
    // At 1 kHz the 100 Hz low shelf is flat and the 8 kHz high shelf adds well under 0.05 dB.
    EXPECT_NEAR(dyntest::rmsRatioDb(y, probe, 4800, 9600), 12.0 * (amount / 100.0) * 0.78, 0.05) << amount;
  }
}

// The ceiling clip never lets a sample beyond c = 10^(dB/20), sample for sample.
TEST(LimiterEffect, CeilingHoldsEverySample) {
  const auto x = testsupport::noise(48000, 3.0f);
  for (float ceiling : {0.0f, -6.0f, -15.0f}) {
    LimiterEffect fx;
    fx.setSampleRate(kFs, 2, 2);
    fx.setParameter(0, ceiling, 0);
    fx.setParameter(1, 30.0f, 0);
    std::vector<float> l, r;
    dyntest::run(fx, x, l, &x, &r);
    const float c = std::pow(10.0f, ceiling / 20.0f);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_LE(std::fabs(l[i]), c) << "ceiling " << ceiling << " sample " << i;
    EXPECT_GT(testsupport::peak(l), 0.95 * c) << ceiling;
  }
  LimiterMsEffect ms;
  ms.setSampleRate(kFs, 2, 2);
  ms.setParameter(0, -6.0f, 0);
  ms.setParameter(1, 30.0f, 0);
  const auto other = testsupport::noise(48000, 3.0f, 777);
  std::vector<float> l, r;
  dyntest::run(ms, x, l, &other, &r);
  const float c = std::pow(10.0f, -6.0f / 20.0f);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_LE(std::max(std::fabs(l[i]), std::fabs(r[i])), c) << i;
}

// Release: after a 5 ms burst the reservoirs are nearly empty and the control node
// discharges through all three conductances, tau = 1 uF / 24.545 uS = 40.7 ms; after
// 10 s of limiting the reservoirs are full and recovery takes well over a second.
// Measured from the gain of a small probe, time to fall to 1/e; within 10 %.
TEST(LimiterEffect, ReleaseSlowsAfterLongLimiting) {
  auto releaseTime = [](int burst) {
    LimiterEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    auto x = dyntest::stepped({4.0, 0.01}, burst, 24000.0, kFs, true);
    x.resize(burst + static_cast<int>(8 * kFs));
    for (size_t n = burst; n < x.size(); ++n) x[n] = (n & 1) ? -0.01f : 0.01f;
    std::vector<float> y;
    dyntest::run(fx, x, y);
    const double start = gainDbAt(y, x, burst);
    int n = burst;
    while (n + 1 < static_cast<int>(x.size()) && gainDbAt(y, x, n) < std::exp(-1.0) * start) ++n;
    return (n - burst) / kFs;
  };
  const float shortRelease = releaseTime(240);
  EXPECT_NEAR(shortRelease, 1e-6 / 2.4545e-5, 0.1 * 1e-6 / 2.4545e-5);
  EXPECT_GT(releaseTime(static_cast<int>(10 * kFs)), 1.0f);
}

TEST(LimiterEffect, ParameterCases) {
  const auto x = testsupport::sine(24000, 200.0, kFs, 1.0f);
  auto render = [&](float release, int autoEq, float threshold) {
    LimiterEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.setParameter(1, threshold, 0);
    fx.setParameter(2, release, 0);
    fx.setParameter(3, static_cast<float>(autoEq), 0);
    std::vector<float> y;
    dyntest::run(fx, x, y);
    return std::make_pair(y, fx.getValue(0));
  };
  // Release is only reported: the output does not change.
  EXPECT_EQ(render(0.5f, 0, 12.0f).first, render(2.4f, 0, 12.0f).first);
  // AutoEQ at Threshold 0 leaves the sound as it is (both shelves at 0 dB).
  const auto plain = render(1.0f, 0, 0.0f).first;
  const auto eq = render(1.0f, 1, 0.0f).first;
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(eq[i], plain[i], 1e-5f) << i;
  // A full-scale sine is limited even at Threshold 0.
  EXPECT_LT(render(1.0f, 0, 0.0f).second, -0.5f);
  // At Threshold 30 AutoEQ adds a 2 dB low shelf and a 0.8 dB high shelf.
  LimiterEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.setParameter(3, 1.0f, 0);
  fx.setParameter(1, 30.0f, 0);
  EXPECT_NEAR(20.0f * std::log10(fx.core.lowShelf[0].magnitudeAt(5.0f)), 2.0f, 0.05f);
  EXPECT_NEAR(20.0f * std::log10(fx.core.highShelf[0].magnitudeAt(23000.0f)), 0.8f, 0.05f);
  EXPECT_EQ(fx.core.lowShelf[1].b0, fx.core.lowShelf[0].b0);
}

TEST(LimiterEffect, CurveDisplay) {
  LimiterEffect fx;
  fx.setParameter(0, -6.0f, 0);
  fx.setParameter(1, 15.0f, 0);
  float xy[2 * kCurvePairs];
  fx.getDisplayData(0, 0, xy);
  EXPECT_EQ(xy[0], -96.0f);
  EXPECT_EQ(xy[238], 23.0f);
  EXPECT_NEAR(xy[1], -96.0f + 6.0f * 0.78f, 1e-3f);  // the resting gain
  for (int j = 0; j < kCurvePairs; ++j) {
    EXPECT_LE(xy[2 * j + 1], -6.0f + 1e-3f) << j;  // never above the ceiling
    if (j > 0) {
      EXPECT_GE(xy[2 * j + 1], xy[2 * j - 1] - 1e-4f) << j;
    }
  }
}

TEST(LimiterMsEffect, MetersAndInnerLimiters) {
  LimiterMsEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  EXPECT_TRUE(fx.mid.inner);
  fx.setParameter(4, 30.0f, 0);
  EXPECT_FLOAT_EQ(fx.side.core.position, 1.0f);
  EXPECT_EQ(fx.mid.core.position, 0.0f);
  const auto x = testsupport::sine(4800, 1000.0, kFs, 0.5f);
  std::vector<float> l, r;
  dyntest::run(fx, x, l, &x, &r);
  EXPECT_NEAR(fx.getMeter(4, 0, 0, 0), 20.0f * std::log10(0.5f), 0.01f);
  EXPECT_EQ(fx.getMeter(4, 0, 0, 0), kPeakFloorDb);
  EXPECT_EQ(fx.getMeter(4, 0, 1, 0), kPeakFloorDb);
  EXPECT_EQ(fx.getMeter(3, 0, 1, 0), fx.side.getValue(0));
  EXPECT_EQ(fx.getMeter(9, 0, 0, 0), -1.0f);
}

TEST(LimiterEffects, NoAllocationInProcess) {
  for (int code : {kTypeLimiter, kTypeLimiterMs, kTypeOneKnobDynamics}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(kFs, 2, 2);
    AlignedBlock16 in[4], out[4];
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = in[2][i] = in[3][i] = 0.9f;
    float xy[2 * kCurvePairs];
    testsupport::AllocationScope scope;
    for (int f = 0; f < 100; ++f) {
      fx->process(out, in, f % 3);
      fx->setParameterNormalised(0, 0.01f * f, 0);
    }
    fx->getDisplayData(0, 0, xy);
    EXPECT_EQ(scope.count(), 0) << code;
  }
}

TEST(LimiterEffects, EveryParameterExtremeIsFinite) {
  for (int code : {kTypeLimiter, kTypeLimiterMs, kTypeOneKnobDynamics})
    EXPECT_EQ(testsupport::sweepEffect([code] { return dspCreateEffect(code); }), "") << code;
}

}  // namespace
