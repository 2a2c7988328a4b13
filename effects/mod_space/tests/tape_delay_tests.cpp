#include "effects/mod_space/tape_delay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/mod_space/tests/delay_test_support.h"
#include "tests/support/alloc_counter.h"

using namespace delaytest;

namespace {
// The time head reads short by the loop cascade's 3-sample delay as well as the frame.
constexpr int kHeadShort = 16 + EchoCore::kLoopCascadeLag;

// Wet only, no feedback colour beyond the loop filters, the given regeneration.
void wetOnly(EchoDelayEffect& fx, float regenPercent) {
  fx.setParameter(TapeDelayEffect::kRegen, regenPercent, 0);
  fx.setParameter(TapeDelayEffect::kMix, 100.0f, 0);  // wet 1, dry 0
}

// First echo and the spacing of the next, in samples after the impulse.
struct EchoTimes {
  int first;
  int spacing;
};

EchoTimes measureEchoes(EchoDelayEffect& fx, float fs, int expected) {
  fx.reset();
  idleFrames(fx, static_cast<int>(fs * 1.5f / 16));  // the 2 Hz smoother settles
  const int start = 64;
  const int length = start + 2 * expected + 4096;
  const auto out = render(fx, {impulseAt(length, start)}, 2);
  const int first = onsetIndex(out[0], start + expected / 2, start + expected + expected / 2) - start;
  const int second = onsetIndex(out[0], start + first + expected / 2, start + first + expected + expected / 2) - start;
  return {first, second - first};
}
}  // namespace

TEST(TapeDelay, freeTimeGivesEchoesAtTheTimeAndRepeatsAtItsSpacing) {
  struct Case { float fs; float seconds; } cases[] = {{44100, 0.25f}, {48000, 0.5f}, {96000, 0.05f}};
  for (const auto& c : cases) {
    TapeDelayEffect fx;
    fx.setSampleRate(c.fs, 2, 2);
    wetOnly(fx, 60.0f);
    fx.setParameter(TapeDelayEffect::kTime, c.seconds, 0);
    const int period = static_cast<int>(std::lround(c.seconds * c.fs));
    const EchoTimes t = measureEchoes(fx, c.fs, period);
    // The first echo comes one frame before the time, which the fed-back frame makes
    // up: the repeats sit exactly one period apart.
    EXPECT_NEAR(t.first, period - 16, 1) << c.fs << " Hz, " << c.seconds << " s";
    EXPECT_NEAR(t.spacing, period, 1) << c.fs << " Hz, " << c.seconds << " s";
  }
}

// Echo n lands n periods less one frame after the input: the loop's filters add nothing
// to the loop length, so repeats stay on the beat however many there are.
TEST(TapeDelay, everyEchoLandsOnItsTimeInBothEffects) {
  const float fs = 48000;
  const int period = 24000;  // 0.5 s
  TapeDelayEffect tape;
  FilterDelayEffect filter;
  for (EchoDelayEffect* fx : {static_cast<EchoDelayEffect*>(&tape), static_cast<EchoDelayEffect*>(&filter)}) {
    fx->setSampleRate(fs, 2, 2);
    wetOnly(*fx, 50.0f);
    fx->setParameter(TapeDelayEffect::kTime, 0.5f, 0);
    fx->reset();
    idleFrames(*fx, static_cast<int>(fs * 1.5f / 16));
    const int start = 64;
    const auto out = render(*fx, {impulseAt(start + 4 * period, start)}, 2);
    for (int n = 1; n <= 3; ++n) {
      const int expected = n * period - 16;
      const int at = onsetIndex(out[0], start + expected - period / 2, start + expected + period / 2) - start;
      // Each pass through the loop's first-order low-pass smears the echo, which moves
      // the onset we find later by under a sample; a loop that is too long moves it by
      // whole samples on every pass.
      EXPECT_NEAR(at, expected, n) << (fx == &tape ? "tape" : "filter") << " delay, echo " << n;
    }
  }
}

TEST(TapeDelay, syncedTimeFollowsTheNoteTableAndTheTempo) {
  struct Case { int choice; float bpm; double wholeNotes; } cases[] = {
      {0, 120, 1.0 / 48}, {4, 120, 1.0 / 16}, {8, 100, 3.0 / 16}, {10, 90, 0.25}, {13, 140, 0.5}};
  const float fs = 48000;
  for (const auto& c : cases) {
    FilterDelayEffect fx;  // the filter delay shares the mapping
    fx.setSampleRate(fs, 2, 2);
    wetOnly(fx, 50.0f);
    fx.setParameter(FilterDelayEffect::kSyncSpeed, static_cast<float>(c.choice), 0);
    fx.setParameter(FilterDelayEffect::kSync, 1.0f, 0);
    fx.setTempo(c.bpm);
    const int period = static_cast<int>(std::lround(c.wholeNotes * 240.0 / c.bpm * fs));
    const EchoTimes t = measureEchoes(fx, fs, period);
    EXPECT_NEAR(t.first, period - 16, 1) << "choice " << c.choice;
    EXPECT_NEAR(t.spacing, period, 1) << "choice " << c.choice;
  }
  EXPECT_FLOAT_EQ(kEchoTimeNotes[15], 1.0f);
  EXPECT_FLOAT_EQ(kEchoSpreadNotes[11], 0.25f);
}

TEST(TapeDelay, spreadHeadSitsTheSpreadBehindTheTimeHead) {
  const float fs = 44100;
  TapeDelayEffect fx;
  fx.setSampleRate(fs, 2, 2);
  wetOnly(fx, 0.0f);
  fx.setParameter(TapeDelayEffect::kTime, 0.1f, 0);
  fx.setParameter(TapeDelayEffect::kSpread, 0.05f, 0);
  fx.reset();
  idleFrames(fx, 6000);
  EXPECT_NEAR(fx.core.timeHeadDelay(), 4410 - kHeadShort, 1.0);
  EXPECT_NEAR(fx.core.spreadHeadDelay(), 4410 - kHeadShort + 2205, 1.0);
  const auto out = render(fx, {impulseAt(12000, 0), impulseAt(12000, 0)}, 2);
  EXPECT_NEAR(onsetIndex(out[0], 1000, 12000), 4394, 1);
  EXPECT_NEAR(onsetIndex(out[1], 1000, 12000), 4394 + 2205, 1);
}

TEST(TapeDelay, headsStayOnTheLineAtHighRatesAndWithEnvelopeToTime) {
  // 2.7 s at 192 kHz is 518400 samples, twice the line: the head stops at its end.
  TapeDelayEffect fx;
  fx.setSampleRate(192000, 2, 2);
  fx.setParameter(TapeDelayEffect::kTime, 2.7f, 0);
  fx.reset();
  idleFrames(fx, 20000);
  EXPECT_LE(fx.core.timeHeadDelay(), EchoCore::kMaxHead);
  EXPECT_GE(fx.core.timeHeadDelay(), EchoCore::kMaxHead - 2);
  EXPECT_LE(fx.core.spreadHeadDelay(), EchoCore::kMaxHead);

  // A negative envelope-to-time amount lengthens the time with the input level.
  TapeDelayEffect env;
  env.setSampleRate(96000, 2, 2);
  env.setParameter(TapeDelayEffect::kTime, 2.5f, 0);
  env.setParameter(TapeDelayEffect::kDest, 1.0f, 0);
  env.setParameter(TapeDelayEffect::kAmount, -100.0f, 0);
  env.reset();
  uint32_t seed = 1;
  AlignedBlock16 in[2], out[2];
  float most = 0.0f;
  for (int f = 0; f < 40000; ++f) {
    for (int i = 0; i < kFrameSize; ++i) {
      seed = seed * 1664525u + 1013904223u;
      in[0][i] = in[1][i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    env.process(out, in, 0);
    most = std::max(most, env.core.timeHeadDelay());
    ASSERT_TRUE(std::isfinite(out[0][0]));
  }
  EXPECT_LE(most, EchoCore::kMaxHead);
  EXPECT_GT(most, 96000 * 2.5f);  // the envelope did lengthen it
}

TEST(TapeDelay, sweptLowPassStaysBelowNinePercentUnderHalfTheRate) {
  FilterDelayEffect fx;
  const float fs = 44100;
  fx.setSampleRate(fs, 2, 2);
  fx.setParameter(FilterDelayEffect::kCenter, 18000, 0);
  fx.setParameter(FilterDelayEffect::kDepth, 3, 0);
  fx.reset();
  idleFrames(fx, 2000);
  // Stage 2's last design: 18000 Hz x up to 8 would pass everything; 0.45 fs is its corner.
  for (int f = 0; f < 3000; ++f) {
    idleFrames(fx, 1);
    EXPECT_LT(fx.core.design.magnitudeAt(0.45f * fs), 0.75f);
  }
}

TEST(TapeDelay, immediateTimeChangeSlewsTheHead) {
  const float fs = 48000;
  TapeDelayEffect fx;
  fx.setSampleRate(fs, 2, 2);
  fx.setParameter(TapeDelayEffect::kTime, 0.1f, 0);
  fx.reset();
  idleFrames(fx, 4000);
  fx.setParameter(TapeDelayEffect::kTime, 0.05f, 0);  // 2400 samples earlier
  float last = fx.core.baseDelay;
  for (int f = 0; f < 30; ++f) {
    idleFrames(fx, 1);
    EXPECT_NEAR(last - fx.core.baseDelay, 48.0f, 0.01f);  // four times speed
    last = fx.core.baseDelay;
  }
  fx.setParameter(TapeDelayEffect::kTime, 0.2f, 0);
  last = fx.core.baseDelay;
  idleFrames(fx, 1);
  EXPECT_NEAR(fx.core.baseDelay - last, 16.0f, 0.01f);  // the head stands still
}

TEST(TapeDelay, levelsAndWetEnvelopeRouting) {
  TapeDelayEffect fx;
  EXPECT_FLOAT_EQ(fx.core.wet.value, 0.1f);
  EXPECT_FLOAT_EQ(fx.core.dry.value, 1.0f);
  fx.setParameter(TapeDelayEffect::kWet, 30, 0);
  fx.setParameter(TapeDelayEffect::kDry, 80, 0);
  EXPECT_FLOAT_EQ(fx.core.wet.value, 0.3f);
  EXPECT_FLOAT_EQ(fx.core.dry.value, 0.8f);
  fx.setParameter(TapeDelayEffect::kDist, 0, 0);
  idleFrames(fx, 1);  // the loop is redesigned at the next frame
  EXPECT_FLOAT_EQ(fx.core.emphasis[0].b0, 1.0f);
  EXPECT_FLOAT_EQ(fx.core.emphasis[0].a1, 0.0f);
  fx.setParameter(TapeDelayEffect::kDest, 0, 0);
  fx.setParameter(TapeDelayEffect::kAmount, 100, 0);
  EXPECT_FLOAT_EQ(fx.core.envToWet, 1.0f);
  fx.setParameter(TapeDelayEffect::kDest, 2, 0);
  EXPECT_FLOAT_EQ(fx.core.envToFilter, 1.0f);
  EXPECT_FLOAT_EQ(fx.core.envToWet, 0.0f);

  FilterDelayEffect f;
  f.setParameter(FilterDelayEffect::kDepth, 2, 0);
  f.setParameter(FilterDelayEffect::kCenter, 1000, 0);
  EXPECT_FLOAT_EQ(f.core.filterFreq, 1000.0f);
  EXPECT_FLOAT_EQ(f.core.filterDepth, 2.0f);
}

TEST(TapeDelay, monoOutputMixesBothHeadsAtHalfLevel) {
  TapeDelayEffect fx;
  fx.setSampleRate(44100, 1, 1);
  fx.setParameter(TapeDelayEffect::kWet, 0, 0);
  fx.setParameter(TapeDelayEffect::kDry, 100, 0);
  fx.reset();
  idleFrames(fx, 200);
  const auto out = render(fx, {Signal(64, 0.5f)}, 1);
  EXPECT_NEAR(out[0][40], 0.5f, 1e-4f);  // 0.5 x (x + x)
}

TEST(TapeDelay, reverseModePlaysEchoesAndProcessingDoesNotAllocate) {
  TapeDelayEffect fx;
  fx.setSampleRate(48000, 2, 2);
  wetOnly(fx, 50);
  fx.setParameter(TapeDelayEffect::kTime, 0.1f, 0);
  fx.setParameter(TapeDelayEffect::kReverse, 1, 0);
  fx.reset();
  Signal burst(20000, 0.0f);
  for (int i = 0; i < 2000; ++i) burst[i] = std::sin(i * 0.05f);
  const auto out = render(fx, {burst}, 2);
  {
    testsupport::AllocationScope scope;
    fx.setParameter(TapeDelayEffect::kTime, 0.3f, 0);
    fx.setParameter(TapeDelayEffect::kReverse, 0, 0);
    fx.setParameter(TapeDelayEffect::kDist, 50, 0);
    idleFrames(fx, 100);
    EXPECT_EQ(scope.count(), 0u);
  }
  double energy = 0;
  for (int i = 4800; i < 20000; ++i) energy += out[0][i] * out[0][i];
  EXPECT_GT(energy, 1.0);
}
