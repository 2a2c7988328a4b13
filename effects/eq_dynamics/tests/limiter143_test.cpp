#include "effects/eq_dynamics/limiter143.h"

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

std::unique_ptr<Limiter143Effect> makeLimiter(float sensitivity, int channels = 1, bool link = true) {
  std::unique_ptr<Limiter143Effect> fx(static_cast<Limiter143Effect*>(createLimiter143Effect()));
  fx->reset();
  fx->setSampleRate(kFs, channels, channels);
  fx->setParameter(0, sensitivity, 0);
  fx->setParameter(3, 0.0f, 0);
  fx->setParameter(4, link ? 1.0f : 0.0f, 0);
  fx->level.current = fx->level.target;
  return fx;
}

TEST(Limiter143Effect, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeLimiter143, 5);
  EXPECT_NEAR(limiter143Taper(0.0f), 0.01f, 1e-7f);
  EXPECT_NEAR(limiter143Taper(1.0f), 0.99f, 1e-6f);
  EXPECT_NEAR(limiter143Taper(0.5f), (std::sqrt(30.0f) - 1.0f) / 29.0f * 0.98f + 0.01f, 1e-6f);
}

// At rest the stage gain is 15.8 dB at Sensitivity 0, 33.6 dB at 50 % and 51.5 dB at
// 100 %, and Level 0 dB gives -9.6 dB: a tiny tone that never charges the side chain
// comes out with exactly that gain; within 0.05 dB.
TEST(Limiter143Effect, RestingGain) {
  const struct {
    float sensitivity, stageDb;
  } cases[] = {{0.0f, 15.786f}, {50.0f, 33.643f}, {100.0f, 51.5f}};
  const auto x = testsupport::sine(9600, 1000.0, kFs, 1e-4f);
  for (const auto& c : cases) {
    auto fx = makeLimiter(c.sensitivity);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 0, 9600), c.stageDb - 9.6, 0.05) << c.sensitivity;
    EXPECT_EQ(fx->linked.v2, 0.0f) << c.sensitivity;
    EXPECT_NEAR(fx->getValue(0), c.stageDb - (0.3f * c.sensitivity + 9.6f), 0.05f) << c.sensitivity;
  }
  // Until Level is set the output level stays at its construction value 0.3.
  std::unique_ptr<Limiter143Effect> raw(static_cast<Limiter143Effect*>(createLimiter143Effect()));
  raw->reset();
  raw->setSampleRate(kFs, 1, 1);
  std::vector<float> y;
  dyntest::run(*raw, x, y);
  EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 0, 9600), 33.643 + 20.0 * std::log10(0.3), 0.05);
}

// Loud positive peaks charge the control capacitor and pull the gain down; a signal
// with only negative excursions never charges it. The clip bounds the stage output to
// +-6 before the output level, whatever the sensitivity.
TEST(Limiter143Effect, LimitingAndTheClip) {
  const auto tone = testsupport::sine(48000, 200.0, kFs, 0.5f);
  std::vector<float> negative(tone.size());
  for (size_t i = 0; i < tone.size(); ++i) negative[i] = -std::fabs(tone[i]);
  for (float sensitivity : {0.0f, 50.0f, 100.0f}) {
    auto fx = makeLimiter(sensitivity);
    std::vector<float> y;
    dyntest::run(*fx, tone, y);
    const float levelGain = std::pow(10.0f, -9.6f / 20.0f);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_LE(std::fabs(y[i]), 6.0f * levelGain * 1.0001f) << i;
    // More than 3 dB below the resting gain.
    EXPECT_LT(fx->linked.gainMeter, 0.7f * fx->linked.gainFor(0.0f)) << sensitivity;

    auto neg = makeLimiter(sensitivity);
    dyntest::run(*neg, negative, y);
    EXPECT_EQ(neg->linked.v1, 0.0f) << sensitivity;
    EXPECT_EQ(neg->linked.v2, 0.0f) << sensitivity;
  }
}

// With Stereo Link off and two key frames each channel listens to its own key; with the
// link on the louder output steers both.
TEST(Limiter143Effect, StereoLinkAndKeys) {
  auto fx = makeLimiter(50.0f, 2, false);
  AlignedBlock16 in[4], out[4];
  for (int f = 0; f < 3000; ++f) {
    for (int i = 0; i < kFrameSize; ++i) {
      const float s = std::sin(2.0 * dyntest::kPi * 200.0 * (f * kFrameSize + i) / kFs);
      in[0][i] = in[1][i] = 1e-4f * s;
      in[2][i] = 0.5f * s;  // key of the left channel
      in[3][i] = 0.0f;
    }
    fx->process(out, in, 2);
  }
  EXPECT_LT(fx->left.v2, -1.0f);
  EXPECT_EQ(fx->right.v2, 0.0f);
  EXPECT_EQ(fx->linked.v2, 0.0f);  // the stage not in use keeps its state

  auto linked = makeLimiter(50.0f, 2, true);
  const auto loud = testsupport::sine(48000, 200.0, kFs, 0.5f);
  const std::vector<float> quiet(loud.size(), 0.0f);
  std::vector<float> yl, yr;
  dyntest::run(*linked, quiet, yl, &loud, &yr);
  EXPECT_LT(linked->linked.v2, -1.0f);
  EXPECT_EQ(linked->left.v2, 0.0f);
}

// The curve: b = i + 6 + 36 d below -12 dB, then the slope (1.5 - 1.2 d)/6.
TEST(Limiter143Effect, CurveDisplay) {
  for (float sensitivity : {0.0f, 50.0f, 100.0f}) {
    auto fx = makeLimiter(sensitivity);
    const float d = sensitivity / 100.0f;
    float xy[2 * kCurvePairs];
    fx->getDisplayData(0, 0, xy);
    for (int j = 0; j < kCurvePairs; ++j) {
      const float i = static_cast<float>(j - 96);
      const float b = i + 6.0f + 36.0f * d;
      EXPECT_EQ(xy[2 * j], i);
      if (b + 2.0f <= -12.0f) {
        EXPECT_NEAR(xy[2 * j + 1], b, 1e-4f) << i;
      } else if (b - 2.0f > -12.0f) {
        EXPECT_NEAR(xy[2 * j + 1], (b + 12.0f) * (1.5f - 1.2f * d) / 6.0f - 12.0f, 1e-4f) << i;
      }
    }
    float none[2] = {7.0f, 7.0f};
    fx->getDisplayData(0, 1, none);
    EXPECT_EQ(none[0], 7.0f);
  }
}

TEST(Limiter143Effect, NoAllocationInProcess) { EXPECT_EQ(dyntest::allocationsInProcess(kTypeLimiter143, 2), 0u); }

TEST(Limiter143Effect, EveryParameterExtremeIsFinite) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLimiter143); }), "");
}

}  // namespace
