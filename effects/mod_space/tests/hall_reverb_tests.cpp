/*
 * Checks a reverb whose late network is one loop of two halves, mostly by rendering an impulse and
 * comparing the measured decay with one computed from the effect's own gains and sizes. wetOnly
 * sets up an instance, the test adds its rows, settle runs after the last change, and run renders
 * the signal. Other tests read gains, line delays and tap offsets straight from the effect's
 * members, so they depend on those members staying accessible.
 */
#include "effects/mod_space/hall_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/mod_space/tests/reverb_measure.h"

using namespace reverbtest;

namespace {
// Lengths of the late network in units of c (both halves) plus the frame that carries
// the right half's output into the next frame's left half.
constexpr int kLoopUnits = 428 + 423 + 129 + 761 + 228 + 581 + 285 + 443 + 269 + 837 + 226 + 547;

std::unique_ptr<HallReverbEffect> wetOnly(float fs) {
  auto fx = std::make_unique<HallReverbEffect>(1);
  fx->setSampleRate(fs, 2, 2);
  fx->setParameter(HallReverbEffect::kWet, 100, 0);
  fx->setParameter(HallReverbEffect::kDry, 100, 0);
  fx->setParameter(HallReverbEffect::kMixOffset, 1, 0);
  return fx;
}

// The line lengths scale with c, which grows from 1 to 10 at 44.1 kHz as sizePos goes from 0 to 1.
// At sizePos 0 the loop is 5157 + 16 = 5173 samples, about 0.117 s; the 16 is the one-frame carry
// and does not scale with size.
double loopSeconds(const HallReverbEffect& fx) {
  const double c = (9.0 * fx.sizePos + 1.0) * fx.sampleRate / 44100.0;
  return (kLoopUnits * c + 16.0) / fx.sampleRate;
}

// Seconds to -60 dB of a loop of two halves each with gain g.
double expectedT60(const HallReverbEffect& fx, double g) { return loopSeconds(fx) * 60.0 / (-40.0 * std::log10(g)); }
}  // namespace

// Per half the loop gain is decayTime x loopGain (flat shelves at Low and High 50 %).
TEST(HallReverb, decayFollowsTheTimeLaw) {
  struct Case {
    float timePos, size, fs;
  } cases[] = {{0.3f, 0, 44100}, {0.5f, 0, 44100}, {0.8f, 0, 48000}, {0.5f, 20, 96000}};
  for (const Case& c : cases) {
    auto fx = wetOnly(c.fs);
    fx->setParameter(HallReverbEffect::kSize, c.size, 0);
    fx->setParameterNormalised(HallReverbEffect::kTime, c.timePos, 0);
    const float q = c.timePos;
    EXPECT_FLOAT_EQ(fx->decayTime, std::pow(q, 0.4f) * 7.9f + 1.8f);
    EXPECT_FLOAT_EQ(fx->loopGain, 0.099f * std::pow(q, 0.2f) + 0.002f);
    // For timePos 0.5 the factors are about 7.787 and 0.0882, so each half has a gain of 0.687.
    // Two halves lose 6.53 dB per pass, and a 0.117 s loop then needs about 1.08 s to fall 60 dB.
    const double expected = expectedT60(*fx, fx->decayTime * fx->loopGain);
    settle(*fx);
    // Rendering 1.3 times the expected decay plus half a second keeps the -60 dB point inside the
    // signal, even when the decay runs to the upper end of the tolerance.
    const Stereo y = run(*fx, impulse(static_cast<int>((1.3 * expected + 0.5) * c.fs)));
    // This decayTime is the measuring function; the effect's member of the same name is a gain
    // factor, not a time.
    const double measured = decayTime(y.left, c.fs);
    EXPECT_NEAR(measured, expected, 0.12 * expected) << "time " << c.timePos << " fs " << c.fs;
    EXPECT_NEAR(decayTime(y.right, c.fs), expected, 0.12 * expected);
  }
}

// Low and High move the decay of their bands through the shelf in the loop.
TEST(HallReverb, bandDecayFollowsTheShelves) {
  const float fs = 44100;
  struct Case {
    int row;
    float pos, bandHz;
  } cases[] = {{HallReverbEffect::kHigh, 0.2f, 8000}, {HallReverbEffect::kHigh, 0.2f, 150},
               {HallReverbEffect::kLow, 0.1f, 120}};
  for (const Case& c : cases) {
    auto fx = wetOnly(fs);
    fx->setParameter(HallReverbEffect::kSize, 0, 0);
    fx->setParameterNormalised(HallReverbEffect::kTime, 0.8f, 0);
    fx->setParameter(HallReverbEffect::kLowFreq, 400, 0);
    fx->setParameter(HallReverbEffect::kHighFreq, 2000, 0);
    fx->setParameterNormalised(c.row, c.pos, 0);
    // The shelf's gain at the band centre multiplies the gain of a half, and expectedT60 counts it
    // twice, once per half. The left shelf therefore stands for both sides. The 150 Hz case checks
    // that a cut by High barely reaches a band far below its 2 kHz corner.
    const double g = fx->decayTime * fx->loopGain * fx->shelfL.magnitudeAt(c.bandHz);
    const double expected = expectedT60(*fx, g);
    settle(*fx);
    const Stereo y = run(*fx, impulse(static_cast<int>((1.3 * expected + 0.5) * fs)));
    const double measured = decayTime(band(y.left, c.bandHz, fs), fs);
    EXPECT_NEAR(measured, expected, 0.2 * expected) << "row " << c.row << " at " << c.bandHz << " Hz";
  }
}

// At position 0 the power terms vanish and only the constants remain. At position 1 the product is
// 9.7 x 0.101 = 0.98, still below 1, so the loop decays even at the longest time.
TEST(HallReverb, timeAtItsEnds) {
  HallReverbEffect fx(1);
  fx.setParameterNormalised(HallReverbEffect::kTime, 0.0f, 0);
  EXPECT_FLOAT_EQ(fx.loopGain, 0.002f);
  EXPECT_FLOAT_EQ(fx.decayTime, 1.8f);
  fx.setParameterNormalised(HallReverbEffect::kTime, 1.0f, 0);
  EXPECT_FLOAT_EQ(fx.loopGain, 0.101f);
  EXPECT_FLOAT_EQ(fx.decayTime, 9.7f);
}

// At 176.4 and 192 kHz the longest lines keep their full length (no silent clamp).
TEST(HallReverb, linesHoldTheirLengthsUpTo192kHz) {
  for (float fs : {176400.0f, 192000.0f}) {
    HallReverbEffect fx(1);
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(HallReverbEffect::kSize, 100, 0);
    const double c = 10.0 * fs / 44100.0;
    const struct {
      // The table refers to the effect's own lines, so the loop below reads the delays as Size 100
      // left them. At 192 kHz c is about 43.54, and the longest, dr2, must be 36440 samples.
      const DelayLine& line;
      int32_t expected;
    } lines[] = {{fx.al1, int32_t(428 * c)}, {fx.dl1, int32_t(423 * c)}, {fx.mal, int32_t(129 * c)},
                 {fx.dl2, int32_t(761 * c)}, {fx.al2, int32_t(228 * c)}, {fx.dl3, 2 + int32_t(581 * c)},
                 {fx.ar1, int32_t(285 * c)}, {fx.dr1, int32_t(443 * c) - 1}, {fx.mar, int32_t(269 * c)},
                 {fx.dr2, int32_t(837 * c)}, {fx.ar2, int32_t(226 * c)}, {fx.dr3, int32_t(547 * c) - 16}};
    for (const auto& l : lines) EXPECT_EQ(l.line.delay, l.expected) << fs;
    // A tap is read for a whole frame, so its offset plus 16 samples has to stay inside the line's
    // capacity.
    for (const auto& t : fx.leftTaps) EXPECT_LT(t.offset + kFrameSize, t.line->capacity) << fs;
    for (const auto& t : fx.rightTaps) EXPECT_LT(t.offset + kFrameSize, t.line->capacity) << fs;
    // And the decay law holds there.
    fx.setParameter(HallReverbEffect::kWet, 100, 0);
    fx.setParameter(HallReverbEffect::kMixOffset, 1, 0);
    // Size returns to 0 only after the lengths are checked; the loop is then about ten times
    // shorter, which keeps the render short.
    fx.setParameter(HallReverbEffect::kSize, 0, 0);
    fx.setParameterNormalised(HallReverbEffect::kTime, 0.5f, 0);
    const double expected = expectedT60(fx, fx.decayTime * fx.loopGain);
    settle(fx);
    const Stereo y = run(fx, impulse(static_cast<int>((1.3 * expected + 0.5) * fs)));
    EXPECT_NEAR(decayTime(y.left, fs), expected, 0.12 * expected) << fs;
  }
}

TEST(HallReverb, earlyLinesFollowSpreadWithinTheirLimit) {
  HallReverbEffect fx(1);
  fx.setParameter(HallReverbEffect::kSpread, 0, 0);
  EXPECT_EQ(fx.el1.delay, 81);
  fx.setSampleRate(192000.0f, 2, 2);
  fx.setParameter(HallReverbEffect::kSpread, 100, 0);
  EXPECT_EQ(fx.er2.delay, HallReverbEffect::kEarlyLimit);
  // The same formula gives the 81 above: with 0.01 in place of 1.01 at 44.1 kHz, 4077 x 0.16 / 8 =
  // 81.54, truncated. Here it gives 35855, while er2 has already stopped at its limit.
  EXPECT_EQ(fx.el1.delay, static_cast<int32_t>(4077 * (1.01 * 192000.0 / 44100.0 * 16.0) / 8));
  // Shape 50 % reads row 63 of the constant-power table.
  fx.setParameter(HallReverbEffect::kShape, 50, 0);
  EXPECT_NEAR(fx.leftTaps[0].gain, -0.172f * 1.015385f, 1e-5f);
  EXPECT_NEAR(fx.leftTaps[1].gain, 0.06f * 0.984375f, 1e-6f);
  fx.setParameter(HallReverbEffect::kShape, 0, 0);
  EXPECT_EQ(fx.leftTaps[1].gain, 0.0f);
}

// The low cut high-passes the wet signal even at 20 Hz: a held input leaves no DC.
TEST(HallReverb, lowCutRemovesDcFromTheWetSignal) {
  auto fx = wetOnly(44100);
  fx->setParameterNormalised(HallReverbEffect::kTime, 0.0f, 0);
  settle(*fx);
  const Stereo y = run(*fx, std::vector<float>(44100 * 2, 0.5f));
  double mean = 0.0;
  // Only the last half second of the two is averaged, so the onset of the step does not count.
  // Time at its minimum keeps the loop's own tail out of the mean.
  for (size_t i = y.left.size() - 22050; i < y.left.size(); ++i) mean += y.left[i];
  EXPECT_LT(std::fabs(mean / 22050), 1e-3);
}
