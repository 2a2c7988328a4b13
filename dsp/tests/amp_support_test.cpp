/*
 * Feeds synthetic signals to amplifier support blocks in 16-sample frames and checks them against
 * computed values, timing bounds or a second instance. Each test builds its own objects and sets
 * them up before processing. State carries over between frames, so loop counts stand for time: at
 * 48 kHz, 3000 frames are one second.
 */
#include "dsp/amp_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

TEST(SagEnvelope, silenceKeepsUnityAndLoudInputSags) {
  SagEnvelope s;
  s.setSampleRate(48000.0f);
  AlignedBlock16 f;
  f.clear();
  s.process(f, 1.0f);
  EXPECT_EQ(s.envelope, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], 0.0f);
  // A sustained unit input: e settles where e = exp(-12 e^3) (about 0.418).
  double equilibrium = 0.4;
  // Averaging makes the iteration converge: the plain map has a slope of about -2.6 at the
  // solution and would swing away, while the averaged one has about -0.8.
  for (int i = 0; i < 50; ++i) equilibrium = 0.5 * (equilibrium + std::exp(-12.0 * std::pow(equilibrium, 3)));
  float atThreeTenths = 0.0f;
  for (int frame = 0; frame < 6000; ++frame) {  // 2 s
    // Refilled each time because process overwrites the frame with its output.
    for (int i = 0; i < 16; ++i) f[i] = 1.0f;
    s.process(f, 1.0f);
    if (frame == 900) atThreeTenths = s.envelope;  // 0.3 s
  }
  EXPECT_GT(atThreeTenths, 0.3f);
  EXPECT_NEAR(s.envelope, equilibrium, 0.01);
  // With an input of 1 the output sample is the gain itself.
  EXPECT_NEAR(f[15], std::exp(-12.0 * std::pow(s.envelope, 3)), 0.01) << "gain below the clipper's knee";
}

// The pair form against process() one envelope at a time, bit for bit: different input
// gains, a loud left channel that sags and a quiet right one.
TEST(SagEnvelope, pairFormEqualsOneEnvelopeAtATime) {
  SagEnvelope pair[2], alone[2];
  for (SagEnvelope* s : {&pair[0], &pair[1], &alone[0], &alone[1]}) s->setSampleRate(48000.0f);
  pair[1].inputGain = alone[1].inputGain = 0.5f;
  pair[0].outputGain = alone[0].outputGain = 1.5f;
  uint32_t seed = 9;
  for (int f = 0; f < 3000; ++f) {
    float a[2][16], b[2][16];
    for (int i = 0; i < 16; ++i) {
      // A fixed seed and a linear congruential step give the same noise on every run.
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits fit a float exactly and map to -1 up to just below 1.
      const float r = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      a[0][i] = b[0][i] = 2.0f * r;
      a[1][i] = b[1][i] = 0.05f * r;
    }
    SagEnvelope::processPair(pair[0], a[0], pair[1], a[1], 1.2f);
    alone[0].process(b[0], 1.2f);
    alone[1].process(b[1], 1.2f);
    // ASSERT stops at the first differing frame, since later ones would inherit the difference
    // through the envelope.
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "frame " << f;
  }
  EXPECT_EQ(pair[0].envelope, alone[0].envelope);
  EXPECT_EQ(pair[1].envelope, alone[1].envelope);
  // Without real sagging, the comparison would exercise little more than a constant gain.
  EXPECT_GT(pair[0].envelope, 0.2f) << "the loud channel should sag";
}

TEST(MultiTapDelay, tapsReadTheBufferAndWrapAtItsEnd) {
  // The 192 samples fed below go round a 32-sample buffer six times and a 64-sample one three
  // times; 2048 never wraps.
  struct Case {
    int n, delay;
  } cases[] = {{2048, 0}, {2048, 16}, {32, 8}, {32, 16}, {64, 40}, {64, 31}};
  for (const Case& c : cases) {
    MultiTapDelay d(c.n);
    const int delays[] = {c.delay};
    const float gains[] = {0.5f};
    d.setTaps(1, delays, gains);
    AlignedBlock16 in, out;
    for (int frame = 0; frame < 12; ++frame) {
      // A ramp starting at 1 makes each sample name its own time, so a wrong tap shows up as a
      // wrong value and never passes for silence.
      for (int i = 0; i < 16; ++i) in[i] = static_cast<float>(frame * 16 + i + 1);
      d.process(out, in);
      for (int i = 0; i < 16; ++i) {
        // With delay 40, frame 2 and i = 8 give t = 0, so the first input sample appears there at
        // half level.
        const int t = frame * 16 + i - c.delay;
        EXPECT_EQ(out[i], t < 0 ? 0.0f : 0.5f * (t + 1)) << "n " << c.n << " delay " << c.delay << " at " << frame * 16 + i;
      }
    }
  }
  MultiTapDelay d(2048);
  int tooLong[40];
  float one[40];
  for (int i = 0; i < 40; ++i) tooLong[i] = 5000, one[i] = 1.0f;
  d.setTaps(40, tooLong, one);  // count and delays are kept inside the buffer
  EXPECT_EQ(d.tapCount, 32);
  // The longest delay accepted is the buffer length less one frame.
  EXPECT_EQ(d.delays[0], 2048 - 16);
}

TEST(ClockedDelay, stagesTakeTheClockPeriodOnePerTick) {
  ClockedDelay d;
  d.setSampleRate(48000.0f);
  d.setStages(1024);
  d.reset();
  // 1e9 / 48000 is 20833.3 ns, truncated; each stage starts at half of that.
  EXPECT_EQ(d.samplePeriod, 20833);
  EXPECT_EQ(d.stages[0], 10416);
  EXPECT_EQ(d.totalDelayNs(), 1024 * 10416);
  AlignedBlock16 in, out;
  in.clear();
  // Slower than the audio rate: no stage moves while a frame's time stays below a period.
  d.process(out, in, 1000.0f);
  EXPECT_EQ(d.totalDelayNs(), 1024 * 10416);
  d.reset();
  // 40 frames last about 13.3 ms, enough for the 1024 ticks of 10 us that renew every stage.
  for (int frame = 0; frame < 40; ++frame) d.process(out, in, 100000.0f);
  EXPECT_EQ(d.totalDelayNs(), 1024 * 10000);  // 10.24 ms after 1024 ticks
  // An impulse comes out after the settled delay.
  int peakAt = -1;
  float peak = 0.0f;
  // 640 samples leave room for the expected delay of about 491.5.
  for (int frame = 0; frame < 40; ++frame) {
    for (int i = 0; i < 16; ++i) in[i] = (frame == 0 && i == 0) ? 1.0f : 0.0f;
    d.process(out, in, 100000.0f);
    for (int i = 0; i < 16; ++i)
      if (std::fabs(out[i]) > peak) peak = std::fabs(out[i]), peakAt = frame * 16 + i;
  }
  EXPECT_NEAR(peakAt, 0.01024 * 48000.0, 2.0);
}

TEST(ClockedDelay, outOfRangeClocksAreClamped) {
  ClockedDelay d;
  d.setSampleRate(44100.0f);
  d.setStages(512);
  d.reset();
  AlignedBlock16 in, out;
  in.clear();
  const auto start = std::chrono::steady_clock::now();
  // Zero, negative, NaN, far too fast and infinite clocks run on one object, so a bad value stored
  // by one case would show in the next.
  for (float clock : {0.0f, -5.0f, NAN, 5e9f, INFINITY}) {
    for (int frame = 0; frame < 4; ++frame) d.process(out, in, clock);
    EXPECT_GT(d.totalDelayNs(), 0) << "clock " << clock;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(out[i])) << "clock " << clock;
  }
  // A frame lasts over 360000 ns, far longer than the 512 ticks of 1 ns needed to renew all
  // stages.
  d.process(out, in, 5e9f);
  EXPECT_EQ(d.totalDelayNs(), 512) << "1 GHz: every stage holds 1 ns";
  // A generous bound that catches a tick loop whose length grows with the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace

namespace {

TEST(GateEnvelope, opensHoldsThenReleasesToOnePercent) {
  GateEnvelope g;
  g.setSampleRate(48000.0f);
  AlignedBlock16 loud, quiet, out;
  for (int i = 0; i < 16; ++i) loud[i] = 0.5f, quiet[i] = 0.0f;
  for (int f = 0; f < 30; ++f) g.process(out, loud);  // 10 ms: attack of 1 ms
  EXPECT_GT(g.envelope(), 0.99f);
  const int holdFrames = 4800 / 16;
  // Stops one frame short of the 300-frame hold, so the gate must still be open.
  for (int f = 0; f < holdFrames - 1; ++f) g.process(out, quiet);
  EXPECT_GT(g.envelope(), 0.99f) << "held for 0.1 s";
  const float open = g.envelope();
  // The extra frame completes the hold; the other 600 are the release.
  for (int f = 0; f < 1 + 9600 / 16; ++f) g.process(out, quiet);  // then 0.2 s of release
  // Measured against the level at the end of the hold, so an attack that stopped just short of 1
  // doesn't matter.
  EXPECT_NEAR(g.envelope() / open, 0.01f, 0.002f);
}

TEST(PeakHoldFollower, holdsThePeakThenFallsTowardTheInput) {
  PeakHoldFollower p;
  p.setSampleRate(48000.0f);
  AlignedBlock16 in, out;
  for (int i = 0; i < 16; ++i) in[i] = 1.0f;
  for (int f = 0; f < 300; ++f) p.process(out, in);
  EXPECT_NEAR(out[15], 1.0f, 1e-3f) << "smoothed peak";
  in.clear();
  // Placed in the last sample so that the hold starts at the end of this frame.
  in[15] = 2.0f;  // a new peak restarts the hold
  p.process(out, in);
  in.clear();
  // 320 samples, against 480 in 10 ms.
  for (int f = 0; f < 20; ++f) p.process(out, in);  // within the 10 ms hold
  // Exact equality, as a held peak must not decay at all.
  EXPECT_EQ(p.envelope, 2.0f);
  // 160 of these 4800 samples finish the hold and 4640 are release; the bound of 0.04 is 2% of the
  // peak.
  for (int f = 0; f < 300; ++f) p.process(out, in);  // 0.1 s release after the hold
  EXPECT_LT(p.envelope, 0.04f);
  EXPECT_GT(p.envelope, 0.0f);
}

TEST(DropoutModulator, dipsBelowFifteenPercentAndRecovers) {
  DropoutModulator d;
  d.setup(8000.0f, 2);
  // Brings the first dropout forward to two frames from now.
  d.countdown = 32;
  float a[16], b[16];
  float* frames[2] = {a, b};
  float lowest = 1.0f;
  int frame = 0;
  for (; frame < 2000; ++frame) {
    // Inputs of 1 turn the output into the gain curve.
    for (int i = 0; i < 16; ++i) a[i] = b[i] = 1.0f;
    d.process(frames);
    lowest = std::min(lowest, a[15]);
    // Both channels must dip together.
    EXPECT_EQ(a[7], b[7]);
    // The first frames are excluded so that the wait before the dropout isn't taken for its end.
    if (frame > 10 && d.state == 0) break;
  }
  EXPECT_LT(lowest, 0.15f);
  EXPECT_EQ(d.gain, 1.0f);
  EXPECT_GE(d.countdown, static_cast<int>(8000 * 10) - 1);  // next dropout 10 to 14 s away
  // Down (0.1 s), hold (0.6 to 1.1 s), up (0.1 s): 6400 to 10400 samples.
  EXPECT_GE(frame * 16, 6000);
  EXPECT_LE(frame * 16, 10800);
}

}  // namespace
