/*
 * Checks a chorus, a vibrato and a flanger by rendering impulses, impulse trains and noise through
 * them and comparing the output with figures worked out by hand or by a reference filter. A
 * typical test sets the rate, resets, writes its parameters, lets the glides run out with settle
 * and then renders, since a gain or delay still moving would blur what is measured. Sample counts
 * assume 48 kHz unless a test sets its own rate, so 1 ms is 48 samples. Tests of LFO phase and of
 * the delay formula read the effect's public core directly instead of judging by the audio.
 */
#include "effects/mod_space/chorus_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;
using modtest::settle;

namespace {
constexpr float kFs = 48000.0f;

template <class Fx>
void prepare(Fx& fx, int inputs = 1, int channels = 2) {
  fx.setSampleRate(kFs, inputs, channels);
  fx.reset();
}

// Frames per LFO cycle, counted from two successive wraps of lfoA's phase.
int framesPerCycle(DspEffect& fx, const Lfo& lfo, int limit) {
  AlignedBlock16 in[2], out[2];
  in[0].clear();
  in[1].clear();
  int wraps = 0, first = -1;
  for (int f = 0; f < limit; ++f) {
    // Read as unsigned, a rising phase drops just once per cycle, so a smaller value after process
    // marks a wrap.
    const uint32_t before = static_cast<uint32_t>(lfo.phase);
    fx.process(out, in, 0);
    if (static_cast<uint32_t>(lfo.phase) < before) {
      // The phase is arbitrary on entry, so the first wrap only starts the count and the second
      // one ends it.
      if (wraps++ == 0)
        first = f;
      else
        return f - first;
    }
  }
  // Fewer than two wraps within the limit. The -1 becomes a negative duration in the caller, which
  // fails its comparison.
  return -1;
}
}  // namespace

// At depth 0 the chorus is the dry impulse plus the input through its 2300 Hz low-pass
// (damping 2), 4 ms later.
TEST(ChorusEffect, depthZeroImpulseIsDryPlusFilteredCopyAtFourMs) {
  ChorusEffect fx;
  prepare(fx);
  fx.setParameter(ChorusEffect::kDepth, 0, 0);
  settle(fx, 4);
  const int n = 2048;
  auto y = render(fx, {testsupport::impulse(n)}, 2);

  Biquad ref;
  ref.sampleRate = kFs;
  ref.setLowpass(2300.0f, 2.0f);
  const int lag = 192;  // 4 ms at 48 kHz
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(y[c][0], 1.0f, 1e-6f) << "channel " << c;
    for (int i = 1; i < lag; ++i) ASSERT_NEAR(y[c][i], 0.0f, 1e-6f) << "channel " << c << " sample " << i;
    // A fresh copy per channel, because tick carries filter state: a shared filter would start
    // channel 1 on the tail of channel 0.
    Biquad r = ref;
    // The sum of an impulse response is its gain at DC, and the 1856 samples after the lag are
    // enough for the tail to die out.
    double area = 0;
    for (int i = lag; i < n; ++i) {
      const float expected = r.tick(i == lag ? 1.0f : 0.0f);
      ASSERT_NEAR(y[c][i], expected, 2e-5f) << "channel " << c << " sample " << i;
      area += y[c][i];
    }
    EXPECT_NEAR(area, 1.0, 1e-3) << "the copy's low-pass has unity DC gain";
  }
}

// Full depth moves the read between 4/(1 + 0.6) = 2.5 ms and 4/(1 - 0.6) = 10 ms.
TEST(ChorusEffect, fullDepthSweepsBetweenTwoAndAHalfAndTenMs) {
  ChorusEffect fx;
  prepare(fx);
  fx.setParameter(ChorusEffect::kDepth, 100, 0);
  fx.setParameter(ChorusEffect::kSpeed, 0.4f, 0);
  settle(fx, 200);  // the depth glide
  // 1024 samples are 21.3 ms, longer than the 10 ms maximum delay, so each copy stays in the
  // window of its own impulse. 150 impulses last 3.2 s against a period of 2.5 s at 0.4 Hz, so
  // both extremes are passed.
  const int spacing = 1024, count = 150;  // 1.3 LFO cycles
  auto y = render(fx, {modtest::impulseTrain(spacing, count)}, 1);
  // The low-pass shifts the centre of each copy by damping / (2 pi f), about 6.6 samples here.
  // Subtracting it leaves the delay of the read alone.
  const double filterDelay = 2.0 / (2.0 * M_PI * 2300.0) * kFs;  // the low-pass's DC group delay
  double lo = 1e9, hi = 0;
  for (int i = 0; i < count; ++i) {
    const double c = modtest::centroid(y[0], i * spacing, (i + 1) * spacing) - filterDelay;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  EXPECT_NEAR(lo / kFs * 1000.0, 2.5, 0.03);
  EXPECT_NEAR(hi / kFs * 1000.0, 10.0, 0.1);
}

TEST(ChorusEffect, mixScalesOnlyTheWetCopy) {
  for (float mix : {0.0f, 50.0f, 100.0f}) {
    ChorusEffect fx;
    prepare(fx);
    fx.setParameter(ChorusEffect::kDepth, 0, 0);
    fx.setParameter(ChorusEffect::kMix, mix, 0);
    settle(fx, 500);
    auto y = render(fx, {testsupport::impulse(1024)}, 1);
    double wet = 0;
    // The sum starts at 1 to leave out the dry impulse at sample 0. With unity DC gain in the
    // low-pass the rest adds up to the mix itself, 0.5 at 50.
    for (int i = 1; i < 1024; ++i) wet += y[0][i];
    EXPECT_NEAR(y[0][0], 1.0f, 1e-6f) << "mix " << mix;
    EXPECT_NEAR(wet, mix * 0.01, 2e-3) << "mix " << mix;
  }
}

TEST(Vb2VibratoEffect, passesNoDrySignalAndLevelFollowsItsCurve) {
  for (float level : {0.0f, 50.0f, 100.0f}) {
    for (float depth : {0.0f, 100.0f}) {
      Vb2VibratoEffect fx;
      prepare(fx);
      fx.setParameter(Vb2VibratoEffect::kDepth, depth, 0);
      fx.setParameter(Vb2VibratoEffect::kLevel, level, 0);
      settle(fx, 500);
      auto y = render(fx, {testsupport::impulse(2048)}, 2);
      // The shortest read is 4 / (1 + 0.5) ms = 128 samples.
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 120; ++i)
          ASSERT_NEAR(y[c][i], 0.0f, 1e-6f) << "level " << level << " depth " << depth << " sample " << i;
      // The gain is measured only with the read at rest, where the sum of the output is the level
      // alone. The curve gives 0.025 at level 0, 0.158 at 50 and 1 at 100, so level 0 is quiet but
      // not silent. The peak cannot come before the 4 ms base delay, 192 samples.
      if (depth == 0.0f) {
        double area = 0;
        for (float v : y[0]) area += v;
        EXPECT_NEAR(area, std::pow(10.0, (level * 0.01 - 1.0) * 1.6), 2e-3) << "level " << level;
        EXPECT_EQ(testsupport::argMaxAbs(y[0]) >= 192, true);
      }
    }
  }
}

// Each pass round the loop keeps `feedback` of the filtered copy (the swept low-pass has
// unity DC gain): Resonance 0 still feeds back 0.1, 100 feeds back 0.8.
TEST(FlangerEffect, resonanceSetsTheFeedbackOfTheEchoes) {
  struct Case { float resonance; double feedback; } cases[] = {{0, 0.1}, {50, 0.45}, {100, 0.8}};
  for (auto c : cases) {
    FlangerEffect fx;
    prepare(fx);
    fx.setParameter(FlangerEffect::kDepth, 0, 0);
    fx.setParameter(FlangerEffect::kDelay, 0.007f, 0);
    fx.setParameter(FlangerEffect::kResonance, c.resonance, 0);
    fx.setParameter(FlangerEffect::kMix, 100, 0);
    settle(fx, 600);
    auto y = render(fx, {testsupport::impulse(4096)}, 1);
    const int d = 336;  // 7 ms
    // Sums the k-th echo. Windows start 20 samples ahead of the nominal 336 k and adjoin, so no
    // sample counts twice, and window 1 starts at 316, clear of the dry impulse at 0. Dividing
    // neighbouring sums cancels everything but one pass round the loop.
    auto area = [&](int k) {
      double s = 0;
      for (int i = k * d - 20; i < (k + 1) * d - 20; ++i) s += y[0][i];
      return s;
    };
    EXPECT_NEAR(area(1), 1.0, 0.01) << "resonance " << c.resonance;
    EXPECT_NEAR(area(2) / area(1), c.feedback, 0.01) << "resonance " << c.resonance;
    EXPECT_NEAR(area(3) / area(2), c.feedback, 0.01) << "resonance " << c.resonance;
  }
}

TEST(FlangerEffect, outLevelOffPositionSilencesDryAndWet) {
  FlangerEffect fx;
  prepare(fx, 2, 2);
  EXPECT_EQ(fx.setParameterNormalised(FlangerEffect::kOutLevel, 0.0f, 0), kDspOffValue);
  fx.setParameter(FlangerEffect::kResonance, 100, 0);
  const auto noise = testsupport::noise(16 * 600, 1.0f);
  // There is no settle call here: the first 500 of the 600 frames give the glide time to finish,
  // and the last 100 must be exactly 0, so the gain has to arrive at zero and not just approach
  // it.
  auto y = render(fx, {noise, noise}, 2);
  for (int c = 0; c < 2; ++c)
    for (int i = 16 * 500; i < 16 * 600; ++i) ASSERT_EQ(y[c][i], 0.0f) << "channel " << c << " sample " << i;
}

// Negative or large envelope amounts drive the depth past the limits where the base
// delay's divisor reaches zero; the delay must stay finite and inside the line.
TEST(FlangerEffect, extremeEnvelopeAmountsOnFullScaleInputStayFinite) {
  const auto noise = testsupport::noise(16 * 1500, 1.0f, 99);
  for (float fs : {44100.0f, 192000.0f})
    for (float dest : {0.0f, 1.0f, 2.0f})
      for (float amount : {-100.0f, 100.0f})
        for (float delay : {0.001f, 0.007f}) {
          // Each combination gets a new effect, so a loop that blew up in one case cannot leak
          // into the next.
          FlangerEffect fx;
          fx.setSampleRate(fs, 2, 2);
          fx.reset();
          fx.setParameter(FlangerEffect::kDepth, 100, 0);
          fx.setParameter(FlangerEffect::kDelay, delay, 0);
          fx.setParameter(FlangerEffect::kResonance, 100, 0);
          fx.setParameter(FlangerEffect::kDest, dest, 0);
          fx.setParameter(FlangerEffect::kAmount, amount, 0);
          fx.setParameter(FlangerEffect::kOutLevel, 12, 0);
          auto y = render(fx, {noise, noise}, 2);
          double worst = 0;
          for (int c = 0; c < 2; ++c)
            for (float v : y[c]) {
              ASSERT_TRUE(std::isfinite(v)) << fs << " Hz dest " << dest << " amount " << amount;
              worst = std::max(worst, static_cast<double>(std::fabs(v)));
            }
          // A deliberately loose bound: it catches feedback that runs away, not a level that is
          // slightly off.
          EXPECT_LT(worst, 200.0) << fs << " Hz dest " << dest << " amount " << amount << " delay " << delay;
        }
}

TEST(ModDelayCore, computedDelaysStayInsideTheLine) {
  ModDelayCore core;
  core.setSampleRate(192000.0f, 2, 2);
  core.delayMode = 1;
  const float longest = static_cast<float>(core.line[0].maxReadDelay());
  // The products D v include -1, where the divisor 1 + D v is zero, and -30, where it is negative.
  // P acts as a rate: 1000 stands for 1 ms and 142.857 for 7 ms, while 1e6 gives 0.192 samples at
  // 192 kHz, which must be raised to 1. A NaN would fail both comparisons. The last check works
  // out to 192000 / (1.6 * 250) = 480 samples.
  for (float D : {-30.0f, -1.0f, 0.0f, 0.6f, 1.0f, 30.0f})
    for (float v : {-1.0f, 0.0f, 1.0f})
      for (float P : {1000.0f, 142.857f, 1e6f}) {
        const float d = core.delaySamples(D, v, P);
        EXPECT_GE(d, 1.0f) << D << " " << v << " " << P;
        EXPECT_LE(d, longest) << D << " " << v << " " << P;
      }
  // Inside the range, the base delay divided by 1 + D v.
  EXPECT_NEAR(core.delaySamples(0.6f, 1.0f, 250.0f), 192000.0f / (1.6f * 250.0f), 1e-3f);
}

// A synced LFO's period is the note length at the host tempo; the frame rate follows fs.
TEST(ModDelayEffects, syncedLfoPeriodFollowsNoteTableAndTempo) {
  // 240 / bpm is the length in seconds of a bar of four beats. The index counts from a different
  // first entry in each table: a quarter is 8 for the chorus but 5 for the vibrato.
  struct Case { int which; float index; float bpm; double seconds; } cases[] = {
      {0, 3, 120, 2.0},         // chorus: 1 bar at 120 bpm
      {0, 8, 90, 0.25 * 240 / 90},  // chorus: a quarter
      {1, 0, 150, 4.0 * 240 / 150},  // flanger: 4 bars
      {2, 0, 60, 4.0},           // vibrato: its table starts at 1 bar
      {2, 5, 100, 0.25 * 240 / 100}};
  for (auto c : cases) {
    ChorusEffect chorus;
    FlangerEffect flanger;
    Vb2VibratoEffect vibrato;
    DspEffect* fx = c.which == 0 ? static_cast<DspEffect*>(&chorus)
                                 : (c.which == 1 ? static_cast<DspEffect*>(&flanger) : &vibrato);
    ModDelayCore& core = c.which == 0 ? chorus.core : (c.which == 1 ? flanger.core : vibrato.core);
    // The chorus row also serves the vibrato, so both must keep this parameter at the same index.
    const int speedRow = c.which == 1 ? FlangerEffect::kSyncSpeed : ChorusEffect::kSyncSpeed;
    fx->setSampleRate(kFs, 1, 2);
    fx->reset();
    fx->setParameter(speedRow, c.index, 0);
    // The sync switch is addressed as the row right after the speed; a row inserted between them
    // would break this.
    fx->setParameter(speedRow + 1, 1, 0);
    fx->setTempo(c.bpm);
    // The longest period, 6.4 s, is 19200 frames, so two wraps fit well within the limit of 60000.
    const int frames = framesPerCycle(*fx, core.lfo.a, 60000);
    EXPECT_NEAR(frames * 16.0 / kFs, c.seconds, 16.0 / kFs + 1e-4) << "effect " << c.which << " index " << c.index;
  }
}

TEST(ModDelayEffects, songPositionRephasesOnlySyncedLfos) {
  ChorusEffect a, b;
  for (ChorusEffect* fx : {&a, &b}) {
    fx->setSampleRate(kFs, 1, 2);
    fx->reset();
    fx->setParameter(ChorusEffect::kSyncSpeed, 3, 0);  // 1 bar
    fx->setParameter(ChorusEffect::kSync, 1, 0);
  }
  // Unequal run lengths put the two LFOs at different phases. The assertion below makes sure of
  // that, as otherwise the later equality would prove nothing.
  settle(a, 123);
  settle(b, 7);
  ASSERT_NE(a.core.lfo.a.phase, b.core.lfo.a.phase);
  a.setSongPosition(2.25);
  b.setSongPosition(2.25);
  EXPECT_EQ(a.core.lfo.a.phase, b.core.lfo.a.phase);
  EXPECT_EQ(a.core.lfo.b.phase, b.core.lfo.b.phase);
  // At one bar per cycle only the fraction of the position counts: 2.25 gives 0.25, and (0.25 -
  // 0.5) * 4294901760 = -1073725440.
  EXPECT_EQ(a.core.lfo.a.phase, static_cast<int32_t>((0.25f - 0.5f) * 4294901760.0f));
  // Equal histories from here on give equal output.
  const auto noise = testsupport::noise(16 * 50, 0.5f);
  // Equal phases are not enough for equal output: what the delay lines and glides still hold from
  // the unequal runs has to be flushed first.
  settle(a, 1000);
  settle(b, 1000);
  EXPECT_EQ(render(a, {noise}, 2)[1], render(b, {noise}, 2)[1]);

  // Sync is left at its default here, so the song position must not touch the phase.
  ChorusEffect free;
  free.setSampleRate(kFs, 1, 2);
  settle(free, 10);
  const int32_t before = free.core.lfo.a.phase;
  free.setSongPosition(2.25);
  EXPECT_EQ(free.core.lfo.a.phase, before);
}

TEST(ChorusEffect, stereoSetsTheChannelsPhaseApart) {
  for (float stereo : {0.0f, 50.0f, 100.0f}) {
    ChorusEffect fx;
    prepare(fx);
    fx.setParameter(ChorusEffect::kStereo, stereo, 0);
    // Unsigned subtraction keeps the difference positive when lfoB has wrapped and lfoA has not.
    // Stereo 100 means half a cycle and 50 a quarter.
    const double cycles =
        (static_cast<uint32_t>(fx.core.lfo.b.phase) - static_cast<uint32_t>(fx.core.lfo.a.phase)) / 4294901760.0;
    // lfoB was ticked once more than lfoA's current position when the offset was taken.
    EXPECT_NEAR(std::fmod(cycles, 1.0), stereo * 0.005, 2e-3) << "stereo " << stereo;
  }
}

TEST(ModDelayEffects, monoModeMovesBothChannelsTogether) {
  ChorusEffect fx;
  prepare(fx);
  fx.mode = 1;
  // Both settings are needed for the check to mean anything: at depth 0 the channels would match
  // anyway, and at Stereo 100 their LFOs would otherwise run half a cycle apart.
  fx.setParameter(ChorusEffect::kDepth, 100, 0);
  fx.setParameter(ChorusEffect::kStereo, 100, 0);
  auto y = render(fx, {testsupport::noise(16 * 400, 0.5f)}, 2);
  EXPECT_EQ(y[0], y[1]);
}
