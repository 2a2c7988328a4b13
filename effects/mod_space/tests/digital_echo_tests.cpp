#include "effects/mod_space/digital_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/mod_space/tests/delay_test_support.h"

using namespace delaytest;

namespace {
// Wet at 0 dB, dry off; fresh channels at fs.
void setUp(AmsRmx16EchoEffect& fx, float fs, int channels) {
  fx.setSampleRate(fs, channels, channels);
  fx.setParameter(AmsRmx16EchoEffect::kDry, -1000.0f, 0);  // off
  fx.setParameter(AmsRmx16EchoEffect::kWet, 0.0f, 0);
  fx.reset();
}

// Runs frames (one at least: the audio thread takes the change there) until the left
// channel's change machine is steady; returns the frames.
int runUntilSteady(AmsRmx16EchoEffect& fx, int limit = 4000) {
  int frames = 0;
  do {
    idleFrames(fx, 1);
    ++frames;
  } while (fx.channel[0].changeState != AmsEchoChannel::kSteady && frames < limit);
  return frames;
}
}  // namespace

TEST(DigitalEcho, echoTimesFreeAndSyncedAndRepeatSpacing) {
  struct Case { float fs; int syncChoice; float bpm; double seconds; } cases[] = {
      {48000, -1, 120, 0.3}, {44100, -1, 120, 0.01}, {96000, 7, 120, 0.25}, {44100, 10, 90, 0.25 * 240 / 90},
      {48000, 2, 150, 0.046875 * 240 / 150}};
  for (const auto& c : cases) {
    AmsRmx16EchoEffect fx;
    setUp(fx, c.fs, 2);
    fx.setParameter(AmsRmx16EchoEffect::kDecayL, 6.0f, 0);
    if (c.syncChoice < 0) {
      fx.setParameter(AmsRmx16EchoEffect::kDelayL, static_cast<float>(c.seconds), 0);
    } else {
      fx.setTempo(c.bpm);
      fx.setParameter(AmsRmx16EchoEffect::kDelayLBpm, static_cast<float>(c.syncChoice), 0);
      fx.setParameter(AmsRmx16EchoEffect::kDelayLSync, 1.0f, 0);
    }
    runUntilSteady(fx);
    const int d = fx.channel[0].delaySamples;
    EXPECT_NEAR(d, c.seconds * c.fs, 1.0);
    const auto out = render(fx, {impulseAt(3 * d + 2000, 0)}, 2);
    const int first = onsetIndex(out[0], d / 2, d + d / 2);
    // The fed-back frame is written one frame after it was read.
    const int second = onsetIndex(out[0], first + d / 2, first + d + d / 2);
    EXPECT_NEAR(first, d, 1) << c.fs << " Hz, " << c.seconds << " s";
    EXPECT_NEAR(second - first, d + 16, 1) << c.fs << " Hz, " << c.seconds << " s";
  }
}

TEST(DigitalEcho, retimeFadesOutWaitsInSilenceAndFadesIn) {
  const float fs = 48000;
  AmsRmx16EchoEffect fx;
  setUp(fx, fs, 1);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.2f, 0);
  runUntilSteady(fx);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.1f, 0);
  AmsEchoChannel& ch = fx.channel[0];
  EXPECT_EQ(ch.line.delay, 9600);  // the audio thread makes the change
  // 0.1 s fade: 300 frames at 48 kHz.
  int fadeOut = 0;
  do idleFrames(fx, 1), ++fadeOut;
  while (ch.changeState == AmsEchoChannel::kFadingOut);
  EXPECT_NEAR(fadeOut, 300, 1);
  EXPECT_EQ(ch.fade, 0.0f);
  EXPECT_EQ(ch.line.delay, 4800);
  // A second change during the gap applies at once and keeps the gap going.
  idleFrames(fx, 100);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.05f, 0);
  idleFrames(fx, 1);
  EXPECT_EQ(ch.line.delay, 2400);
  EXPECT_TRUE(ch.inGap());
  int gap = 101;
  while (ch.inGap()) idleFrames(fx, 1), ++gap;
  EXPECT_EQ(gap, 498);
  int fadeIn = 0;
  while (ch.changeState == AmsEchoChannel::kFadingIn) idleFrames(fx, 1), ++fadeIn;
  EXPECT_NEAR(fadeIn, 300, 1);
  EXPECT_EQ(ch.fade, 1.0f);
}

TEST(DigitalEcho, echoIsSilentDuringTheGap) {
  const float fs = 44100;
  AmsRmx16EchoEffect fx;
  setUp(fx, fs, 1);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.05f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDecayL, 9.0f, 0);
  runUntilSteady(fx);
  render(fx, {Signal(20000, 0.5f)}, 1);  // the line rings
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.07f, 0);
  while (!fx.channel[0].inGap()) idleFrames(fx, 1);
  idleFrames(fx, 20);  // the output filter's tail
  const auto out = render(fx, {Signal(16 * 400, 0.5f)}, 1);
  for (float y : out[0]) ASSERT_LT(std::fabs(y), 1e-6f);
}

TEST(DigitalEcho, filtersAndFeedback) {
  AmsRmx16EchoEffect fx;
  fx.setParameter(AmsRmx16EchoEffect::kBass, 9.0f, 0);
  idleFrames(fx, 1);
  EXPECT_NEAR(fx.channel[0].bassCompensation, 1.0f / 1.7f, 1e-6f);
  fx.setParameter(AmsRmx16EchoEffect::kBass, -9.0f, 0);
  idleFrames(fx, 1);
  EXPECT_FLOAT_EQ(fx.channel[1].bassCompensation, 1.0f);
  // A cut of the lows to 0.3 below the 350 Hz shelf, the 18 kHz high cut above.
  fx.setParameter(AmsRmx16EchoEffect::kHigh, 0.0f, 0);
  idleFrames(fx, 1);
  EXPECT_NEAR(20 * std::log10(fx.channel[0].toneFilter.magnitudeAt(20.0f)), 20 * std::log10(0.3), 0.3);
  // (0.3 s + 660)/(0.3 s + 2199) at 3 kHz.
  EXPECT_NEAR(fx.channel[0].toneFilter.magnitudeAt(3000.0f), 0.938f, 0.02f);
  fx.setParameter(AmsRmx16EchoEffect::kHigh, -9.0f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kBass, 0.0f, 0);
  idleFrames(fx, 1);
  EXPECT_NEAR(20 * std::log10(fx.channel[0].toneFilter.magnitudeAt(1000.0f)), -3.0, 0.3);
  fx.setParameter(AmsRmx16EchoEffect::kDecayL, 9.0f, 0);
  EXPECT_FLOAT_EQ(fx.channel[0].decay, 0.98f);
}

TEST(DigitalEcho, longSyncedEchoIsClampedToTheLineAndMonoLeavesTheRightChannel) {
  AmsRmx16EchoEffect fx;
  setUp(fx, 48000, 2);
  fx.setTempo(20.0f);  // 1 note = 12 s = 576000 samples
  fx.setParameter(AmsRmx16EchoEffect::kDelayLBpm, 15.0f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDelayLSync, 1.0f, 0);
  runUntilSteady(fx);
  EXPECT_EQ(fx.channel[0].line.delay, AmsEchoChannel::kLineLength - 1);

  AmsRmx16EchoEffect mono;
  setUp(mono, 44100, 1);
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  in[1].fill(1);
  for (int i = 0; i < kFrameSize; ++i) out[1][i] = 7.0f;
  mono.process(out, in, 0);
  EXPECT_EQ(out[1][5], 7.0f);
}

TEST(DigitalEcho, reverseSwitchGoesThroughTheGap) {
  AmsRmx16EchoEffect fx;
  setUp(fx, 48000, 1);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.1f, 0);
  runUntilSteady(fx);
  fx.setParameter(AmsRmx16EchoEffect::kReverse, 1.0f, 0);
  EXPECT_FALSE(fx.channel[0].reverse);
  while (!fx.channel[0].inGap()) idleFrames(fx, 1);
  EXPECT_TRUE(fx.channel[0].reverse);
  runUntilSteady(fx);
  Signal burst(30000, 0.0f);
  for (int i = 0; i < 3000; ++i) burst[i] = std::sin(i * 0.03f);
  const auto out = render(fx, {burst}, 1);
  double late = 0;
  for (int i = 6000; i < 30000; ++i) late += out[0][i] * out[0][i];
  EXPECT_GT(late, 1.0);  // the burst comes back, backwards
}

// A preset load sets the delay times on a fresh effect: one click-free switch, which ends
// when its three phases do (0.1 s fade out, 498 silent frames, 0.1 s fade in), whatever the
// order of the rate and the rows. After it the echo of an impulse comes at the wet level.
TEST(DigitalEcho, theSwitchAtAPresetLoadEndsOnTime) {
  const float fs = 44100;
  AmsRmx16EchoEffect fx;
  fx.setParameter(AmsRmx16EchoEffect::kDecayL, 0.0f, 0);
  fx.setSampleRate(fs, 2, 2);
  fx.setParameter(AmsRmx16EchoEffect::kDry, -1000.0f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kWet, -7.0f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDelayL, 0.105f, 0);
  fx.setParameter(AmsRmx16EchoEffect::kDelayR, 0.118f, 0);
  fx.setTempo(120.0f);
  const int phases = 2 * static_cast<int>(std::ceil(0.1f * fs / 16.0f)) + 498;
  EXPECT_LE(runUntilSteady(fx), phases + 1);
  const int d = fx.channel[0].delaySamples;
  EXPECT_EQ(d, static_cast<int>(0.105f * fs));
  // A 1 kHz burst of 20 ms at 0 dBFS; its first echo (decay 0 leaves no repeats).
  Signal burst(2 * d, 0.0f);
  for (int i = 0; i < static_cast<int>(0.02f * fs); ++i) burst[i] = std::sin(2.0f * 3.14159265f * 1000.0f * i / fs);
  const auto out = render(fx, {burst}, 2);
  float peak = 0.0f;
  for (float y : out[0]) peak = std::max(peak, std::fabs(y));
  EXPECT_NEAR(20.0 * std::log10(peak), -7.0, 0.5);
}
