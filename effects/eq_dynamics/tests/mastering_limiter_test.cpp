#include "effects/eq_dynamics/mastering_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

// As the engine prepares it: reset, then the rate.
template <typename Fx = MasteringLimiterEffect>
std::unique_ptr<Fx> makeLimiter(float fs = kFs, int channels = 1) {
  auto fx = std::make_unique<Fx>();
  fx->reset();
  fx->setSampleRate(fs, channels, channels);
  fx->setParameter(1, 0.1f, 0);
  fx->setParameter(2, 0.1f, 0);
  return fx;
}

TEST(MasteringLimiterEffect, DescriptorsAndFactory) {
  // The look-ahead at the construction rate of 44100 Hz is the latency.
  dyntest::expectDynamicsDescriptors(kTypeMasteringLimiter, 6, 44);
  dyntest::expectDynamicsDescriptors(kTypeMasteringLimiterThreshold, 6, 44);
  EXPECT_STREQ(MasteringLimiterThresholdEffect::kParams[0].name, "Threshold");
  EXPECT_TRUE(std::signbit(MasteringLimiterThresholdEffect::kParams[5].min));
}

// The look-ahead is int(rate x 1 ms) samples after a reset and the rate: material below
// the knee comes out as the input delayed by exactly that much, at unity gain.
TEST(MasteringLimiterEffect, LookAheadInSamples) {
  const struct {
    float fs;
    int delay;
  } cases[] = {{44100.0f, 44}, {48000.0f, 48}, {88200.0f, 88}, {96000.0f, 96}, {192000.0f, 192}};
  for (const auto& c : cases) {
    auto fx = makeLimiter(c.fs);
    EXPECT_EQ(fx->hold.length, c.delay) << c.fs;
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.latency, c.delay) << "the look-ahead is reported as latency at " << c.fs;
    const auto x = testsupport::noise(4096, 0.9f, 5);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    for (int i = 0; i < static_cast<int>(x.size()); ++i) {
      const float expected = i >= c.delay ? x[i - c.delay] : 0.0f;
      ASSERT_NEAR(y[i], expected, 1e-6f) << c.fs << " Hz, sample " << i;
    }
  }
  // A line never cleared keeps its built delay of 256 samples (and the smoother, never
  // reset, rises from 0).
  MasteringLimiterEffect raw;
  raw.setSampleRate(kFs, 1, 1);
  std::vector<float> x(1024, 0.0f), y;
  x[3] = 0.5f;
  dyntest::run(raw, x, y);
  EXPECT_EQ(y[3 + 48], 0.0f);
  EXPECT_NEAR(y[3 + 256], 0.5f, 1e-4f);
}

// One loud sample takes the gain down at once, holds it for int(rate x 1 ms) samples,
// then releases: the distance to 1 falls by 40 dB in Release seconds (within 10 %).
TEST(MasteringLimiterEffect, HoldAndReleaseOfTheGain) {
  for (float release : {0.05f, 0.3f}) {
    auto fx = makeLimiter();
    fx->setParameter(2, release, 0);
    GainHoldRelease h = fx->hold;
    std::vector<float> g;
    AlignedBlock16 frame;
    for (int f = 0; f < 2000; ++f) {
      for (int i = 0; i < kFrameSize; ++i) frame[i] = (f == 0 && i == 0) ? 0.25f : 1.0f;
      h.process(frame.data);
      for (int i = 0; i < kFrameSize; ++i) g.push_back(frame[i]);
    }
    for (int i = 0; i <= 48; ++i) ASSERT_EQ(g[i], 0.25f) << "sample " << i;
    EXPECT_GT(g[49], 0.25f);
    int settle = 49;
    while (settle < static_cast<int>(g.size()) && 1.0f - g[settle] > 0.01f * 0.75f) ++settle;
    EXPECT_NEAR(settle - 48, release * kFs, 0.1 * release * kFs) << release;
  }
}

// Attack: the held gain passes a one-pole low-pass at 3.14/Attack Hz (Attack in its
// native unit), so after a step into limiting the smoothed gain covers 1 - 1/e of its
// way in 1/(2 pi 3.14/Attack) seconds; read through the meter; within 10 %.
TEST(MasteringLimiterEffect, AttackSmoothingOfTheGain) {
  for (float attack : {0.2f, 1.0f}) {
    auto fx = makeLimiter();
    fx->setParameter(1, attack, 0);
    AlignedBlock16 in[2], out[2];
    std::vector<float> meters;
    for (int f = 0; f < 3000; ++f) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = (i & 1) ? -2.0f : 2.0f;
      fx->process(out, in, 0);
      meters.push_back(fx->meter);
    }
    const float floor = fx->hold.held;
    ASSERT_LT(floor, 0.6f);
    size_t f = 0;
    while (f < meters.size() && (meters[f] - floor) / (1.0f - floor) > std::exp(-1.0f)) ++f;
    const double tau = kFs / (2.0 * 3.14159265 * 3.14 / attack);
    EXPECT_NEAR(static_cast<double>(f * kFrameSize), tau, 0.1 * tau) << attack;
  }
}

// The final clip holds full scale times the output level on every sample, whatever the
// drive; in stereo a peak in one channel only is not limited by the link but still
// bounded by the clip.
TEST(MasteringLimiterEffect, CeilingHoldsEverySample) {
  const struct {
    float gainDb, kneeDb, enhanceDb, levelDb;
  } cases[] = {{18.0f, 0.0f, 0.0f, 0.0f}, {12.0f, -15.0f, 8.0f, -6.0f}, {6.0f, -3.0f, -8.0f, 15.0f}};
  const auto l = testsupport::noise(48000, 1.0f, 21);
  const auto r = testsupport::noise(48000, 0.05f, 22);
  for (const auto& c : cases) {
    auto fx = makeLimiter(kFs, 2);
    fx->setParameter(0, c.gainDb, 0);
    fx->setParameter(3, c.kneeDb, 0);
    fx->setParameter(4, c.enhanceDb, 0);
    fx->setParameter(5, c.levelDb, 0);
    std::vector<float> yl, yr;
    dyntest::run(*fx, l, yl, &r, &yr);
    // The output level glides up from 1: its bound is the larger of start and target.
    const float bound = std::max(1.0f, std::pow(10.0f, c.levelDb / 20.0f)) * (1.0f + 1e-6f);
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_LE(std::fabs(yl[i]), bound) << "gain " << c.gainDb << " sample " << i;
      ASSERT_LE(std::fabs(yr[i]), bound) << "gain " << c.gainDb << " sample " << i;
    }
  }
}

// Below the knee the limiter is transparent; above it the driven, delayed signal meets
// the soft-knee curve once the gain has settled on a steady tone.
TEST(MasteringLimiterEffect, SteadyToneMeetsTheKneeCurve) {
  const struct {
    float amplitude, gainDb;
  } cases[] = {{0.5f, 0.0f}, {0.9f, 0.0f}, {0.5f, 12.0f}, {0.9f, 6.0f}};
  for (const auto& c : cases) {
    auto fx = makeLimiter();
    fx->setParameter(0, c.gainDb, 0);
    fx->inputGain.current = fx->inputGain.target;
    // A square: its peak gain is constant, so the held gain is steady.
    const auto x = dyntest::stepped({c.amplitude}, 48000, 1000.0, kFs, true);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    const float driven = c.amplitude * std::pow(10.0f, c.gainDb / 20.0f);
    const float expected = std::min(driven * fx->ceilingCurve.shape(driven), 1.0f);
    EXPECT_NEAR(std::fabs(y.back()), expected, 1e-4f) << c.amplitude << " " << c.gainDb;
  }
}

// The threshold form with Threshold -12 dB and Master Level 0 drives the limiter by 12 dB
// and gives it back: quiet material keeps its level. The meter includes the input gain:
// Gain +6 dB without limiting reads -6 dB.
TEST(MasteringLimiterEffect, ThresholdFormAndMeter) {
  auto fx = makeLimiter<MasteringLimiterThresholdEffect>();
  fx->setParameter(0, -12.0f, 0);
  fx->setParameter(5, 0.0f, 0);
  EXPECT_NEAR(20.0f * std::log10(fx->inputGain.target), 12.0f, 1e-4f);
  EXPECT_NEAR(20.0f * std::log10(fx->outputLevel.target), -12.0f, 1e-4f);
  fx->inputGain.current = fx->inputGain.target;
  fx->outputLevel.current = fx->outputLevel.target;
  const auto x = testsupport::sine(9600, 1000.0, kFs, 0.1f);
  std::vector<float> y;
  dyntest::run(*fx, x, y);
  EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 4800, 9600), 0.0, 0.01);
  fx->setParameter(1, 0.5f, 0);  // rows 1 to 4 reach the base
  EXPECT_EQ(fx->attack, 0.5f);

  auto plain = makeLimiter();
  plain->setParameter(0, 6.0f, 0);
  plain->inputGain.current = plain->inputGain.target;
  dyntest::run(*plain, x, y);
  EXPECT_NEAR(plain->getValue(0), -6.0f, 0.01f);
  EXPECT_EQ(plain->getMeter(3, 0, 0, 0), plain->getValue(0));
  EXPECT_EQ(plain->getMeter(4, 0, 0, 0), 0.0f);
  plain->meter = 0.0f;
  EXPECT_EQ(plain->getValue(0), kMeterFloorDb);
}

TEST(MasteringLimiterEffect, CurveDisplay) {
  auto fx = makeLimiter();
  fx->setParameter(5, -3.0f, 0);
  float xy[2 * kCurvePairs];
  fx->getDisplayData(0, 0, xy);
  for (int j = 0; j < kCurvePairs; ++j) {
    EXPECT_EQ(xy[2 * j], static_cast<float>(j - 96));
    EXPECT_LE(xy[2 * j + 1], -3.0f + 1e-4f) << j;  // never above full scale times the level
  }
  EXPECT_NEAR(xy[2 * 50 + 1], -46.0f - 3.0f, 1e-3f);  // unity far below the knee
  float none[2] = {7.0f, 7.0f};
  fx->getDisplayData(0, 1, none);
  EXPECT_EQ(none[0], 7.0f);
}

TEST(MasteringLimiterEffect, NoAllocationInProcess) {
  for (int code : {kTypeMasteringLimiter, kTypeMasteringLimiterThreshold})
    EXPECT_EQ(dyntest::allocationsInProcess(code, 0), 0u) << code;
}

TEST(MasteringLimiterEffect, EveryParameterExtremeIsFinite) {
  for (int code : {kTypeMasteringLimiter, kTypeMasteringLimiterThreshold})
    EXPECT_EQ(testsupport::sweepEffect([code] { return dspCreateEffect(code); }), "") << code;
}

}  // namespace
