#include "effects/eq_dynamics/auto_makeup_compressor.h"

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

std::unique_ptr<SonalksisCompressorEffect> makeCompressor(float thresholdDb, float ratio, float makeupDb,
                                                          bool autoMakeup, float attack = 0.0001f,
                                                          float release = 1.0f) {
  auto fx = std::make_unique<SonalksisCompressorEffect>();
  fx->reset();
  fx->setSampleRate(kFs, 1, 1);
  fx->setParameter(0, thresholdDb, 0);
  fx->setParameter(1, ratio, 0);
  fx->setParameter(2, attack, 0);
  fx->setParameter(3, release, 0);
  fx->setParameter(4, makeupDb, 0);
  fx->setParameter(5, autoMakeup ? 1.0f : 0.0f, 0);
  return fx;
}

TEST(SonalksisCompressorEffect, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeSonalksisCompressor, 6);
  // The threshold row falls: its normalised 1 is -48 dB, and values clamp into 0 .. -48.
  SonalksisCompressorEffect fx;
  EXPECT_FLOAT_EQ(fx.setParameterNormalised(0, 1.0f, 0), -48.0f);
  EXPECT_EQ(fx.thresholdDb, -48.0f);
  EXPECT_FLOAT_EQ(fx.setParameter(0, 6.0f, 0), 0.0f);
  EXPECT_EQ(fx.thresholdDb, 0.0f);
  fx.setParameter(0, -60.0f, 0);
  EXPECT_EQ(fx.thresholdDb, -48.0f);
}

// A stepped-level sine: at the end of each step the gain is the ratio law of the peak
// envelope, (A/T)^(1/r - 1), times the make-up (and the automatic make-up); within 0.1 dB.
TEST(SonalksisCompressorEffect, StaticLawOfSteppedSine) {
  const std::vector<double> levels = {0.01, 0.1, 0.3, 0.6, 1.0};
  const int segment = 19200;
  const auto x = dyntest::stepped(levels, segment, 1000.0, kFs, false);
  const struct {
    float thresholdDb, ratio, makeupDb;
    bool autoMakeup;
  } cases[] = {{-6.0f, 2.0f, 0.0f, false}, {-24.0f, 4.0f, 3.0f, false}, {-24.0f, 4.0f, 0.0f, true},
               {-40.0f, 8.0f, 6.0f, true}, {-12.0f, 10.5f, 0.0f, false}};
  for (const auto& c : cases) {
    auto fx = makeCompressor(c.thresholdDb, c.ratio, c.makeupDb, c.autoMakeup);
    fx->makeup.current = fx->makeup.target;  // at rest on the make-up
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    const double r = c.ratio > 10.0f ? 1000.0 : c.ratio;
    const double t = std::pow(10.0, c.thresholdDb / 20.0);
    double m = c.makeupDb;
    if (c.autoMakeup) m += autoMakeupDb(c.thresholdDb, static_cast<float>(r));
    for (size_t s = 0; s < levels.size(); ++s) {
      const double a = levels[s];
      const double lawDb = a > t ? 20.0 * std::log10(std::pow(a / t, (1.0 - r) / r)) : 0.0;
      const int end = static_cast<int>(s + 1) * segment;
      EXPECT_NEAR(dyntest::rmsRatioDb(y, x, end - 4800, end), lawDb + m, 0.1)
          << "threshold " << c.thresholdDb << " ratio " << c.ratio << " level " << a;
    }
  }
}

// The worked figures of the automatic make-up.
TEST(SonalksisCompressorEffect, AutoMakeupFigures) {
  const struct {
    float t, r, expectedDb, tolerance;
  } cases[] = {{-24.0f, 4.0f, 8.165f, 0.01f}, {0.0f, 2.0f, 0.0f, 1e-6f}, {0.0f, 13.0f, 0.0f, 1e-6f},
               {0.0f, 1000.0f, 0.0f, 1e-6f}, {-48.0f, 1000.0f, 21.976f, 0.01f}};
  for (const auto& c : cases) EXPECT_NEAR(autoMakeupDb(c.t, c.r), c.expectedDb, c.tolerance) << c.t << " " << c.r;
  SonalksisCompressorEffect fx;
  fx.setParameter(0, -24.0f, 0);
  fx.setParameter(1, 4.0f, 0);
  EXPECT_NEAR(20.0f * std::log10(fx.autoMakeupGain), 8.165f, 0.01f);
}

// The envelope follows a level step with its attack and release times: it rises to within
// 40 dB of a square's level in 1.05 x Attack and falls by 40 dB in Release; read through
// the meter (a second read without a new frame answers the envelope); within 10 %.
TEST(SonalksisCompressorEffect, EnvelopeAttackAndRelease) {
  for (const auto& [attack, release] : {std::pair{0.02f, 0.2f}, std::pair{0.05f, 1.0f}}) {
    auto fx = makeCompressor(0.0f, 2.0f, 0.0f, false, attack, release);
    AlignedBlock16 in[2], out[2];
    auto envelopeDb = [&] {
      fx->getValue(1);
      return fx->getValue(1);
    };
    int frame = 0;
    double riseSamples = -1.0;
    for (; frame < 20000 && riseSamples < 0.0; ++frame) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = (i & 1) ? -0.5f : 0.5f;
      fx->process(out, in, 0);
      if (envelopeDb() > 20.0 * std::log10(0.5 * 0.99)) riseSamples = (frame + 1) * kFrameSize;
    }
    EXPECT_NEAR(riseSamples, 1.05 * attack * kFs, 0.1 * 1.05 * attack * kFs) << attack;
    for (int f = 0; f < 20000; ++f) fx->process(out, in, 0);  // settle on the level
    double fallSamples = -1.0;
    for (frame = 0; frame < 20000 && fallSamples < 0.0; ++frame) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.0f;
      fx->process(out, in, 0);
      if (envelopeDb() < 20.0 * std::log10(0.5 * 0.01)) fallSamples = (frame + 1) * kFrameSize;
    }
    EXPECT_NEAR(fallSamples, release * kFs, 0.1 * release * kFs) << release;
  }
}

TEST(SonalksisCompressorEffect, MetersAndDetection) {
  // R = -L sums to nothing in the detector: never compressed.
  auto fx = makeCompressor(-40.0f, 8.0f, 0.0f, false);
  fx->setSampleRate(kFs, 2, 2);
  const auto l = testsupport::sine(9600, 1000.0, kFs, 0.9f);
  std::vector<float> r(l.size()), yl, yr;
  for (size_t i = 0; i < l.size(); ++i) r[i] = -l[i];
  dyntest::run(*fx, l, yl, &r, &yr);
  for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(yl[i], l[i]) << i;
  EXPECT_EQ(fx->getValue(0), 0.0f);
  // A silent envelope reads as the floor, never minus infinity.
  EXPECT_EQ(fx->getValue(1), kMeterFloorDb);

  // The peak is read once, then the envelope level.
  fx = makeCompressor(-20.0f, 4.0f, 0.0f, false);
  const auto x = testsupport::sine(4800, 1000.0, kFs, 0.5f);
  std::vector<float> y;
  dyntest::run(*fx, x, y);
  const float first = fx->getValue(1);
  const float second = fx->getValue(1);
  EXPECT_NEAR(first, 20.0f * std::log10(0.5f), 0.05f);
  EXPECT_EQ(second, 20.0f * std::log10(fx->envelope));
  EXPECT_EQ(fx->peakMeter, -1.0f);
  EXPECT_LT(fx->getValue(0), -5.0f);
}

// The curve: unity below the threshold, slope 1/r above, the make-up on top; a ratio
// above 10 is flat above the threshold.
TEST(SonalksisCompressorEffect, CurveDisplay) {
  const struct {
    float t, r, makeup;
    bool autoMakeup;
  } cases[] = {{-20.0f, 4.0f, 3.0f, false}, {-24.0f, 4.0f, 0.0f, true}, {-10.0f, 12.0f, 0.0f, false}};
  for (const auto& c : cases) {
    auto fx = makeCompressor(c.t, c.r, c.makeup, c.autoMakeup);
    float xy[2 * kCurvePairs];
    fx->getDisplayData(0, 0, xy);
    const float r = c.r > 10.0f ? 1000.0f : c.r;
    const float a = c.makeup + (c.autoMakeup ? autoMakeupDb(c.t, r) : 0.0f);
    for (int j = 0; j < kCurvePairs; ++j) {
      const float i = static_cast<float>(j - 96);
      EXPECT_EQ(xy[2 * j], i);
      if (i + 1.0f < c.t) {
        EXPECT_NEAR(xy[2 * j + 1], i + a, 1e-3f) << i;
      } else if (i - 1.0f >= c.t) {
        EXPECT_NEAR(xy[2 * j + 1], (i - c.t) / r + c.t + a, 1e-3f) << i;
      }
    }
    float none[2] = {7.0f, 7.0f};
    fx->getDisplayData(0, 1, none);
    EXPECT_EQ(none[0], 7.0f);
  }
}

TEST(SonalksisCompressorEffect, NoAllocationInProcess) {
  EXPECT_EQ(dyntest::allocationsInProcess(kTypeSonalksisCompressor, 2), 0u);
}

TEST(SonalksisCompressorEffect, EveryParameterExtremeIsFinite) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeSonalksisCompressor); }), "");
}

}  // namespace
