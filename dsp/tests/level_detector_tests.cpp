/*
 * Checks the level detector, the envelope follower and the control-rate helpers (gain tables,
 * ramps, smoothers and a segment envelope) against formulas worked out in the tests. Audio arrives
 * in frames of 16 samples, so coefficients used once per frame are derived from the sample rate
 * divided by 16. Many tests read the objects' fields directly, which ties them to the exact
 * constants, such as 2.7185 in place of e. Others run a steady input for many time constants and
 * check where the value settles.
 */
#include "dsp/level_detector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/control_rate.h"

namespace {
AlignedBlock16 constantFrame(float v) {
  AlignedBlock16 b;
  for (int i = 0; i < kFrameSize; ++i) b[i] = v;
  return b;
}
// The sign flips every four samples, giving two full periods per frame with zero mean and a
// constant magnitude of a.
AlignedBlock16 squareFrame(float a) {
  AlignedBlock16 b;
  for (int i = 0; i < kFrameSize; ++i) b[i] = (i & 4) ? -a : a;
  return b;
}
}  // namespace

TEST(LevelDetector, defaultsUseTheDetectorConstant) {
  LevelDetector d;
  EXPECT_FLOAT_EQ(d.sampleRate, 44100.0f);
  EXPECT_FLOAT_EQ(d.frameRate, 2756.25f);
  EXPECT_FLOAT_EQ(d.attackTime, 0.023f);
  EXPECT_FLOAT_EQ(d.releaseTime, 0.67f);
  EXPECT_FLOAT_EQ(d.attackCoef, 1.0f - std::pow(2.7185f, -1.0f / (0.023f * 44100.0f)));
  EXPECT_FLOAT_EQ(d.releaseCoef, 1.0f - std::pow(2.7185f, -1.0f / (44100.0f * 0.67f)));
  // Output smoothing: bilinear low-pass at 1/(2.5·attack) Hz at the frame rate.
  const float w = 6.2831855f / (2.5f * 0.023f), k = 2.0f * 2756.25f;
  // The smoother adds the current and previous inputs, both weighted by b0, to a1 times its last
  // output. As 2 x b0 + a1 = 1, a constant level passes unchanged.
  EXPECT_FLOAT_EQ(d.smoothB0, w / (w + k));
  EXPECT_FLOAT_EQ(d.smoothA1, (k - w) / (w + k));
}

// A change of 0.5 Hz keeps the old rate and coefficients, while 2 Hz recomputes them. The new
// frame rate is 44102 / 16 = 2756.375.
TEST(LevelDetector, rateChangeBelowOneHzIsIgnored) {
  LevelDetector d;
  const float coef = d.attackCoef;
  d.setSampleRate(44100.5f);
  EXPECT_EQ(d.sampleRate, 44100.0f);
  EXPECT_EQ(d.attackCoef, coef);
  d.setSampleRate(44102.0f);
  EXPECT_EQ(d.sampleRate, 44102.0f);
  EXPECT_FLOAT_EQ(d.frameRate, 44102.0f * 0.0625f);
  EXPECT_NE(d.attackCoef, coef);
}

TEST(LevelDetector, fullScaleSquareReachesCeilingNeverAbove) {
  LevelDetector d;
  d.setThresholdDb(-14.0f);
  EXPECT_FLOAT_EQ(d.inputScale, 4.05f);
  const AlignedBlock16 sq = squareFrame(1.0f);
  float maxLevel = 0.0f;
  // The 2000 frames last about 0.73 s, some 31 attack times. The maximum is taken after each
  // frame, so even a brief overshoot of the ceiling would show.
  for (int f = 0; f < 2000; ++f) {
    d.processFrame(sq);
    maxLevel = std::max(maxLevel, d.level);
  }
  EXPECT_EQ(maxLevel, 2.0f);
  EXPECT_EQ(d.level, 2.0f);
  // The smoothed output is a DC-unity low-pass of the level.
  EXPECT_NEAR(d.output, 2.0f, 1e-4f);
}

TEST(LevelDetector, levelFloorKeepsOutputAboveZero) {
  LevelDetector d;
  d.processFrame(constantFrame(0.5f));
  const AlignedBlock16 silence = constantFrame(0.0f);
  // This is about 73 s of silence, over 100 release times. A plain exponential would be far below
  // 1e-6 by then, so the floor has to be what holds the level.
  for (int f = 0; f < 200000; ++f) d.processFrame(silence);
  EXPECT_EQ(d.level, 1e-6f);
  EXPECT_GT(d.output, 0.0f);
  for (int f = 0; f < 10; ++f) d.decayFrame();
  EXPECT_EQ(d.level, 1e-6f);
}

TEST(LevelDetector, releaseMsDecaysWithTheTrueExponential) {
  LevelDetector d;
  d.level = 1.0f;
  // The tolerance tells the two constants apart: exp(-1) is 0.367879, while 1 / 2.7185 is
  // 0.367850.
  d.releaseMs(670.0f);  // one release time
  EXPECT_NEAR(d.level, std::exp(-1.0f), 1e-6f);
  // The smoother's output and stored input jump to the new level as well, so the next frame does
  // not start from the old one.
  EXPECT_EQ(d.output, d.level);
  EXPECT_EQ(d.smoothX1, d.level);
}

// Sides of 0.2 and 0 average to 0.1. Two detectors are needed because each call advances the
// state.
TEST(LevelDetector, stereoFrameUsesTheMeanOfBothSides) {
  LevelDetector a, b;
  AlignedBlock16 pair[2] = {constantFrame(0.2f), constantFrame(0.0f)};
  const AlignedBlock16 mono = constantFrame(0.1f);
  for (int f = 0; f < 10; ++f) EXPECT_FLOAT_EQ(a.processStereoFrame(pair), b.processFrame(mono));
}

TEST(EnvelopeFollower, zeroAttackFollowsRisesInstantly) {
  EnvelopeFollower e;
  e.setAttack(0.0f);
  AlignedBlock16 in = constantFrame(0.0f), out;
  in[3] = 0.7f;
  e.process(out, &in);
  EXPECT_EQ(out[3], 0.7f);
  // Release per sample: 1 − 2.7185^(−1/(0.1·fs)).
  const float keep = std::pow(2.7185f, -1.0f / (0.1f * 44100.0f));
  // One release step keeps 2.7185^(-1/4410), about 0.99977, so 0.7 falls to roughly 0.6998 at the
  // next silent sample.
  EXPECT_NEAR(out[4], 0.7f * keep, 1e-6f);
}

TEST(EnvelopeFollower, framePeakEnvelopeSettlesOnThePeak) {
  EnvelopeFollower e;
  e.setSampleRate(48000.0f, 2);
  // The coefficient is applied once per frame, so its exponent covers 16 samples.
  EXPECT_FLOAT_EQ(e.releaseCoefFrame, 1.0f - std::pow(2.7185f, -16.0f / (0.1f * 48000.0f)));
  AlignedBlock16 in[2] = {squareFrame(0.5f), squareFrame(0.3f)};
  float y = 0.0f;
  for (int f = 0; f < 3000; ++f) y = e.processFramePeak(in);
  // The result is the mean of the two channels' peaks: (0.5 + 0.3) / 2 = 0.4.
  EXPECT_NEAR(y, 0.4f, 1e-4f);
}

// The squares of a row's two gains add up to 2, which makes both gains 1 at the centre and the
// square root of 2 at the ends. Row 128 repeats row 127, and row 129 is zero on both sides, so the
// power check stops at 128.
TEST(ControlRate, constantPowerTableRows) {
  const float r2 = std::sqrt(2.0f);
  struct Case { int row; float a, b; } cases[] = {
      {0, r2, 0.0f}, {32, std::sqrt(2.0f - 0.25f), 0.5f}, {64, 1, 1}, {127, 0, r2}, {128, 0, r2}, {129, 0, 0}};
  for (auto c : cases) {
    EXPECT_NEAR(constantPowerTable[c.row][0], c.a, 1e-6f) << "row " << c.row;
    EXPECT_NEAR(constantPowerTable[c.row][1], c.b, 1e-6f) << "row " << c.row;
  }
  for (int i = 0; i <= 128; ++i) {
    const float a = constantPowerTable[i][0], b = constantPowerTable[i][1];
    EXPECT_NEAR(a * a + b * b, 2.0f, 1e-5f) << "row " << i;
  }
  // Row 65 mirrors row 62 and row 127 mirrors row 0. The centre row 64 has no partner, so the loop
  // starts after it.
  for (int i = 65; i < 128; ++i) EXPECT_EQ(constantPowerTable[i][0], constantPowerTable[127 - i][1]);
}

TEST(ControlRate, rotorLookupEndsAndCentre) {
  const float r2 = std::sqrt(2.0f);
  struct Case { float x, a, b; } cases[] = {{0.0f, r2, 0.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, r2}};
  for (auto c : cases) {
    float a, b;
    rotorTableLookup(c.x, &a, &b);
    EXPECT_NEAR(a, c.a, 1e-6f) << "x " << c.x;
    EXPECT_NEAR(b, c.b, 1e-6f) << "x " << c.x;
  }
  float a, b;
  rotorTableLookup(0.3f, &a, &b);
  EXPECT_NEAR(a * a + b * b, 2.0f, 2e-3f);
}

TEST(ControlRate, linearRampAndSmoothedGain) {
  LinearRamp16 r;
  const AlignedBlock16& ramp = r.rampTo(1.0f);
  // The ramp reaches 15/16 at the last sample and leaves the target itself to the next frame.
  // Sixteenths are exact in float, so no tolerance is needed.
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(ramp[i], i * 0.0625f);
  EXPECT_EQ(r.current, 1.0f);

  SmoothedGain g(0.0f);
  g.set(1.0f);
  double expected = 0.0;
  for (int f = 0; f < 50; ++f) {
    // Each step closes 4% of the remaining distance: 0.04, then 0.0784.
    expected += (1.0 - expected) * 0.04;
    EXPECT_NEAR(g.step(), expected, 1e-5) << "frame " << f;
  }
  g.set(0.0f);
  // After 400 steps a factor of about 8e-8 would still remain, so an exact zero can only come from
  // the snap.
  for (int f = 0; f < 400; ++f) g.step();
  EXPECT_EQ(g.current, 0.0f);  // snapped, not denormal
}

TEST(ControlRate, smoothingPoleFromTimeConstant) {
  SmoothingPole p;
  p.setTimeConstant(2756.25f, 0.01f);
  // The two values of 2 pi nearly cancel, leaving w close to 1 / 0.01 = 100.
  const float w = 6.2831855f / (0.01f * 6.283f), k = 2.0f * 2756.25f;
  EXPECT_FLOAT_EQ(p.b0, w / (w + k));
  EXPECT_FLOAT_EQ(p.a1, (k - w) / (w + k));
  float y = 0.0f;
  for (int i = 0; i < 5000; ++i) y = p.tick(1.0f);
  EXPECT_NEAR(y, 1.0f, 1e-5f);
}

// The envelope value runs from -1, fully released, up to 0 at the top of the attack, with the
// sustain level between them.
TEST(ControlRate, segmentEnvelopeStageEntries) {
  SegmentEnvelope e;
  e.attack = 10;
  e.hold = 0;
  e.decay = 4;
  e.sustain = -0.5f;
  e.release = 8;
  e.start();
  EXPECT_EQ(e.stage, SegmentEnvelope::kAttack);
  EXPECT_FLOAT_EQ(e.value, -0.666f);
  // Over the ten attack ticks this factor amounts to 10^-3.
  EXPECT_FLOAT_EQ(e.step, std::pow(10.0f, -0.3f));
  for (int i = 0; i < 10; ++i) e.tick();
  EXPECT_EQ(e.stage, SegmentEnvelope::kDecay);  // no hold: straight to decay
  EXPECT_EQ(e.value, 0.0f);
  for (int i = 0; i < 4; ++i) e.tick();
  EXPECT_EQ(e.stage, SegmentEnvelope::kSustain);
  EXPECT_EQ(e.value, -0.5f);
  e.releaseNote();
  // The distance from -0.5 to -1 is spread over 8 ticks of -0.0625.
  EXPECT_FLOAT_EQ(e.step, -0.5f / 8.0f);
  for (int i = 0; i < 8; ++i) e.tick();
  EXPECT_EQ(e.value, -1.0f);
  // With a release length of zero, releaseNote itself has to reach -1, since no tick follows.
  e.release = 0;
  e.value = -0.2f;
  e.releaseNote();
  EXPECT_EQ(e.value, -1.0f);
}
