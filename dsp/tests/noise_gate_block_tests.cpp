/*
 * Checks NoiseGateBlock and SimpleGateBlock, which read a frame of 16 samples and write one gain
 * per sample, not processed audio. The gain approaches its target by a one-pole step, using the
 * attack coefficient to open and the release coefficient to close. A hold counter keeps the noise
 * gate open for a time after the signal drops. Call reset first, as the tests do, to start from a
 * closed gate.
 */
#include "dsp/noise_gate_block.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
AlignedBlock16 constantFrame(float v) {
  AlignedBlock16 b;
  for (int i = 0; i < kFrameSize; ++i) b[i] = v;
  return b;
}
}  // namespace

TEST(NoiseGateBlock, constructionAndCoefficients) {
  NoiseGateBlock g;
  EXPECT_FLOAT_EQ(g.expanderThreshold, std::pow(10.0f, -2.4f));
  EXPECT_FLOAT_EQ(g.gateThreshold, 0.001f);
  EXPECT_EQ(g.holdLength, 2205);
  // The coefficient leaves 10^-2, or 1 per cent, of the way to go after the attack time: 1 ms is
  // 44.1 samples, which gives about 0.099 per sample.
  EXPECT_FLOAT_EQ(g.attackCoef, 1.0f - std::pow(10.0f, -2.0f / (0.001f * 44100.0f)));
  EXPECT_FLOAT_EQ(g.releaseCoef, 1.0f - std::pow(10.0f, -2.0f / (0.6f * 44100.0f)));
  g.setSampleRate(48000.0f);
  // The hold is kept as a time, so a new rate gives a new length: 0.05 s x 48000 = 2400.
  EXPECT_EQ(g.holdLength, 2400);
  g.setHold(0.002f);
  EXPECT_EQ(g.holdLength, 96);
}

TEST(NoiseGateBlock, opensFromSilenceWithTheAttackCoefficient) {
  NoiseGateBlock g;
  g.reset();
  EXPECT_EQ(g.gain, 0.0f);
  // The counter starts at its limit, so the first quiet frame after a reset already ends the hold.
  EXPECT_EQ(g.holdCounter, g.holdLength);
  const AlignedBlock16 loud = constantFrame(0.1f);
  AlignedBlock16 gains;
  g.process(&gains, &loud);
  double expected = 0.0;
  for (int i = 0; i < kFrameSize; ++i) {
    // The gain covers the same share of the remaining distance each sample: about 0.099, then
    // 0.19.
    expected += (1.0 - expected) * g.attackCoef;
    EXPECT_NEAR(gains[i], expected, 1e-6) << "sample " << i;
  }
}

TEST(NoiseGateBlock, holdsThenExpandsOrCloses) {
  struct Case {
    const char* name;
    float level;     // after the gate was open
    float settled;   // gain after a long time
  };
  const float upper = std::pow(10.0f, -2.4f);
  const Case cases[] = {
      {"between thresholds", 0.002f, std::pow(0.002f / upper, 0.6f)},
      {"below the gate threshold", 0.0005f, 0.0f},
  };
  for (const Case& c : cases) {
    NoiseGateBlock g;
    g.reset();
    const AlignedBlock16 loud = constantFrame(0.1f), quiet = constantFrame(c.level);
    AlignedBlock16 gains;
    for (int f = 0; f < 20; ++f) g.process(&gains, &loud);
    // Hold: the counter grows 16 per quiet frame and the gate stays open while it is at most 2205.
    int holdFrames = 0;
    for (int f = 0; f < 400; ++f) {
      g.process(&gains, &quiet);
      if (gains[15] >= 0.99999f) ++holdFrames;
    }
    EXPECT_EQ(holdFrames, 2205 / 16) << c.name;  // 16·137 = 2192 ≤ 2205 < 2208
    // 20000 frames are about 7.3 s, some twelve times the release of 0.6 s.
    for (int f = 0; f < 20000; ++f) g.process(&gains, &quiet);
    // 1e-3: a per-sample coefficient of 1.7e-4 stalls a few float steps short of the target.
    EXPECT_NEAR(g.gain, c.settled, 1e-3f) << c.name;
    if (c.settled == 0.0f) {
      EXPECT_EQ(g.gain, 0.0f) << c.name << ": snapped to exactly 0";
    }
  }
}

TEST(NoiseGateBlock, longSilenceNeverWrapsTheHoldCounter) {
  NoiseGateBlock g;
  g.reset();
  // Adding 16 to this value would already overflow a signed 32-bit counter. A negative count would
  // be within the hold length and open the gate in silence.
  g.holdCounter = 0x7FFFFFF0;  // as after days of silence
  const AlignedBlock16 silence = constantFrame(0.0f);
  AlignedBlock16 gains;
  for (int f = 0; f < 4; ++f) g.process(&gains, &silence);
  EXPECT_GT(g.holdCounter, g.holdLength);
  EXPECT_EQ(gains[15], 0.0f);
}

TEST(SimpleGateBlock, oneThresholdOpensAndReleases) {
  SimpleGateBlock g;
  g.reset();
  EXPECT_FLOAT_EQ(g.threshold, std::pow(10.0f, -2.5f));
  const AlignedBlock16 loud = constantFrame(0.1f), quiet = constantFrame(0.0f);
  AlignedBlock16 gains;
  g.process(&gains, &loud);
  // Sixteen equal steps from 0 in closed form: the remaining distance shrinks by 1 - attackCoef
  // each time.
  EXPECT_NEAR(gains[15], 1.0f - std::pow(1.0f - g.attackCoef, 16.0f), 1e-5f);
  for (int f = 0; f < 20000; ++f) g.process(&gains, &quiet);
  EXPECT_EQ(g.gain, 0.0f);
}
