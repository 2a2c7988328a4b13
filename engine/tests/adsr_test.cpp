#include "engine/adsr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> run(AdsrEnvelope& env, int frames) {
  std::vector<float> v;
  for (int i = 0; i < frames; ++i) v.push_back(env.advance());
  return v;
}

TEST(RampSegment, curvesHitTheirEndpointsAndShapes) {
  RampSegment r;
  r.init(-1.0f, 0.0f, 4, 1, 2.0f);  // power curve, exponent 2
  const float power[] = {-1.0f, -0.9375f, -0.75f, -0.4375f, 0.0f, 0.0f};
  for (float want : power) EXPECT_FLOAT_EQ(r.next(), want);

  r.init(-1.0f, 0.0f, 10, 2, 0.5f);  // sigmoid: 0 at t = 0, 1 at t = 1, 0.5 in the middle
  std::vector<float> s;
  for (int i = 0; i <= 10; ++i) s.push_back(r.next());
  EXPECT_NEAR(s[0], -1.0f, 1e-6);
  EXPECT_NEAR(s[5], -0.5f, 1e-6);
  EXPECT_NEAR(s[10], 0.0f, 1e-6);
  for (int i = 1; i <= 10; ++i) EXPECT_GT(s[i], s[i - 1]) << "sigmoid not rising at step " << i;
}

TEST(AdsrEnvelope, stagesLastTheirTicksThenHandOver) {
  AdsrEnvelope env;
  env.attackTicks = 4;
  env.holdTicks = 2;
  env.decayTicks = 2;
  env.sustain = -0.5f;
  EXPECT_EQ(env.start(), -1.0f);
  // The attack, armed by start, gives its k values; a stage entered inside advance
  // takes its first value in that same frame and so spans k + 1 frames.
  const float want[] = {-1.0f, -0.75f, -0.5f, -0.25f,  // attack
                        0.0f,  0.0f,   0.0f,            // hold
                        0.0f,  -0.25f, -0.5f,           // decay
                        -0.5f, -0.5f};                  // sustain
  const auto got = run(env, 12);
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "frame " << i;
  EXPECT_EQ(env.stage, AdsrEnvelope::kSustain);

  env.releaseTicks = 2;
  env.release();
  EXPECT_EQ(env.stage, AdsrEnvelope::kRelease);
  const auto rel = run(env, 4);
  EXPECT_FLOAT_EQ(rel[0], -0.5f);
  EXPECT_FLOAT_EQ(rel[1], -0.75f);
  EXPECT_FLOAT_EQ(rel[2], -1.0f);
  EXPECT_FLOAT_EQ(rel[3], -1.0f);
  env.release();  // a second release while releasing does not restart the ramp
  EXPECT_FLOAT_EQ(env.advance(), -1.0f);
}

TEST(AdsrEnvelope, zeroLengthStagesAndReleases) {
  AdsrEnvelope env;
  env.attackTicks = env.holdTicks = env.decayTicks = 0;
  env.sustain = -0.3f;
  env.start();
  EXPECT_EQ(env.stage, AdsrEnvelope::kSustain);
  EXPECT_FLOAT_EQ(env.advance(), -0.3f);

  env.releaseTicks = 0;
  env.release();
  EXPECT_EQ(env.stage, AdsrEnvelope::kSustain) << "release without ticks keeps the stage";
  EXPECT_FLOAT_EQ(env.advance(), -1.0f);

  // Release in the middle of the attack ramps from the present level.
  env.attackTicks = 10;
  env.releaseTicks = 4;
  env.start();
  run(env, 5);  // -1 .. -0.6
  env.release();
  EXPECT_NEAR(env.advance(), -0.6f, 1e-6);
  EXPECT_NEAR(env.advance(), -0.7f, 1e-6);
}

TEST(AdsrEnvelope, configureCountsTicksAtTheFrameRate) {
  AdsrEnvelope env;
  env.setSampleRate(48000.0f);
  env.configure(0.01f, 0, 1.0f, 0.0f, 0.1f, 0, 1.0f, -2.0f, 0.5f, 0, 1.0f);
  EXPECT_EQ(env.attackTicks, 30);
  EXPECT_EQ(env.decayTicks, 300);
  EXPECT_EQ(env.releaseTicks, 1500);
  EXPECT_EQ(env.sustain, -1.0f) << "sustain clamped into -1..0";
}

}  // namespace
