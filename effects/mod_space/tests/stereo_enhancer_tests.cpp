/*
 * Checks the stereo enhancer by setting parameters, letting idle frames pass and comparing the
 * results with a 2 x 2 mixing matrix or a filter response. Each case builds a fresh effect, so no
 * state carries over. Constant inputs make a single rendered sample enough to read a channel's
 * gain.
 */
#include "effects/mod_space/stereo_enhancer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/mod_space/tests/delay_test_support.h"

using namespace delaytest;

TEST(StereoEnhancer, widthRotationAndGainMatrix) {
  struct Case {
    float width, rotation, gainDb;
    float ll, rl, lr, rr;  // out = ll L + rl R, lr L + rr R
  } cases[] = {
      {100, 0, 0, 1, 0, 0, 1},         {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}, {-100, 0, 0, 0, 1, 1, 0},
      {200, 0, 0, 1.5f, -0.5f, -0.5f, 1.5f}, {0, 100, 0, 0, 0, 0.5f, 0.5f}, {0, -100, 0, 0.5f, 0.5f, 0, 0},
      {100, 0, 6, 1.995f, 0, 0, 1.995f},
  };
  // Width 200 with inputs 0.3 and 0.7 expects 1.5 x 0.3 - 0.5 x 0.7 = 0.1 on the left and 0.9 on
  // the right.
  for (const auto& c : cases) {
    StereoEnhancerEffect fx;
    fx.setSampleRate(48000, 2, 2);
    fx.setParameter(StereoEnhancerEffect::kAsymmetry, 0, 0);
    fx.setParameter(StereoEnhancerEffect::kRotation, c.rotation, 0);
    fx.setParameter(StereoEnhancerEffect::kWidth, c.width, 0);
    fx.setParameter(StereoEnhancerEffect::kGain, c.gainDb, 0);
    idleFrames(fx, 1000);
    const auto out = render(fx, {Signal(64, 0.3f), Signal(64, 0.7f)}, 2);
    EXPECT_NEAR(out[0][40], c.ll * 0.3f + c.rl * 0.7f, 2e-3f) << "width " << c.width << " rotation " << c.rotation;
    EXPECT_NEAR(out[1][40], c.lr * 0.3f + c.rr * 0.7f, 2e-3f) << "width " << c.width << " rotation " << c.rotation;
  }
}

TEST(StereoEnhancer, shuffleLiftsTheSideLowsAndMonoInputIgnoresTheSide) {
  StereoEnhancerEffect fx;
  fx.setSampleRate(48000, 2, 2);
  fx.setParameter(StereoEnhancerEffect::kShuffle, 100, 0);
  idleFrames(fx, 1);  // redesigned at the next frame
  EXPECT_NEAR(20 * std::log10(fx.shuffleFilter.magnitudeAt(20.0f)), 12.0, 0.5);
  EXPECT_NEAR(20 * std::log10(fx.shuffleFilter.magnitudeAt(20000.0f)), 0.0, 0.5);

  StereoEnhancerEffect mono;
  mono.setSampleRate(48000, 1, 2);
  mono.setParameter(StereoEnhancerEffect::kRotation, 0, 0);
  mono.setParameter(StereoEnhancerEffect::kWidth, 200, 0);
  idleFrames(mono, 1000);
  const auto out = render(mono, {Signal(64, 0.4f)}, 2);
  // By the width 200 row of the matrix test, 0.4 on the left alone would give 0.6 and -0.2; 0.2 on
  // both sides is the mid by itself.
  EXPECT_NEAR(out[0][40], 0.2f, 1e-4f);
  EXPECT_NEAR(out[1][40], 0.2f, 1e-4f);
}
