/*
 * Renders impulses and steps through fresh AdaStd1DelayEffect instances and checks where the
 * echoes land, how loud they are and which settings the parameters turn into. The echo tests first
 * go through fixedTaps, which sets rate and parameters, resets, then idles so that no gain is
 * still gliding when the measured signal starts. Positions come from a coarse peak search refined
 * by an energy centroid, which resolves fractions of a sample.
 */
#include "effects/mod_space/multitap_delay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/mod_space/tests/delay_test_support.h"

using namespace delaytest;

namespace {
// A fixed multiplier (no sweep), wet only on the left, only tap `tap` on the left.
void fixedTaps(AdaStd1DelayEffect& fx, float fs, float multiplier, int tap) {
  fx.setSampleRate(fs, 1, 2);
  fx.setParameter(AdaStd1DelayEffect::kCvMix, 0.0f, 0);
  fx.setParameter(AdaStd1DelayEffect::kDelayFixed, multiplier, 0);
  fx.setParameter(AdaStd1DelayEffect::kMixA, 100.0f, 0);
  // Value 0 sends a tap to the left and 2 turns it off, so a `tap` of -1 matches no index and
  // leaves the whole bank off.
  for (int i = 0; i < AdaStd1DelayEffect::kTaps; ++i)
    fx.setParameter(AdaStd1DelayEffect::kTap0Assign + i, i == tap ? 0.0f : 2.0f, 0);
  fx.reset();
  idleFrames(fx, static_cast<int>(fs / 16));  // the multiplier and the gains settle
}
// Energy centroid of the 61 samples around index at: a fractional echo position.
double centroid(const Signal& x, int at) {
  // The window must lie inside the signal and hold some energy, as there is no bounds check and
  // the sum is the divisor. Equal energy at samples 100 and 101 gives 100.5.
  double sum = 0, weighted = 0;
  for (int i = at - 30; i <= at + 30; ++i) {
    const double e = static_cast<double>(x[i]) * x[i];
    sum += e;
    weighted += e * i;
  }
  return weighted / sum;
}
}  // namespace

TEST(MultiTapDelay, tapsSitAtTheirRatiosOfTheFixedDelay) {
  for (float fs : {44100.0f, 96000.0f})
    for (float k : {1.0f, 3.0f, 5.0f}) {
      double first = 0;
      for (int tap = 0; tap < AdaStd1DelayEffect::kTaps; ++tap) {
        AdaStd1DelayEffect fx;
        fixedTaps(fx, fs, k, tap);
        const double base0 = k * fs * AdaStd1DelayEffect::kTapUnits[0] / 300000.0;
        const double expected = k * fs * AdaStd1DelayEffect::kTapUnits[tap] / 300000.0;
        const auto out = render(fx, {impulseAt(static_cast<int>(expected) + 4000, 0)}, 2);
        const double at = centroid(out[0], peakIndex(out[0], static_cast<int>(expected * 0.8) - 4,
                                                     static_cast<int>(expected) + 200));
        if (tap == 0) {
          // The analog input, anti-alias and output filters add a short, fixed lag.
          first = at;
          EXPECT_GE(at - base0, 0.0) << fs << " Hz, x" << k;
          EXPECT_LE(at - base0, 10.0) << fs << " Hz, x" << k;
        } else {
          // Subtracting tap 0 cancels the lag common to the taps, so only the spacing is tested.
          // Tap 1 is 663 units, which is 97.46 samples at 44100 Hz and x1, hence the need for a
          // fractional position.
          EXPECT_NEAR(at - first, expected - base0, 0.5) << fs << " Hz, x" << k << ", tap " << tap;
        }
      }
    }
}

TEST(MultiTapDelay, mixAZeroPassesTheFilteredInputAndOffTapsStayQuiet) {
  AdaStd1DelayEffect fx;
  fixedTaps(fx, 48000, 2, 0);
  fx.setParameter(AdaStd1DelayEffect::kMixA, 0.0f, 0);
  // fixedTaps settled with Mix A at 100, so the gains need more idle frames to glide to the new
  // value.
  idleFrames(fx, 1000);
  // The expected level is about 0.49867, and the 1e-3 tolerance is tight enough to reject an
  // unscaled 0.5.
  const auto out = render(fx, {Signal(9600, 0.5f)}, 2);
  // The input stage is 2692.8/2700 at DC.
  EXPECT_NEAR(out[0][9000], 0.5f * 2692.8f / 2700.0f, 1e-3f);

  AdaStd1DelayEffect off;
  fixedTaps(off, 48000, 1, -1);  // every tap off
  const auto quiet = render(off, {impulseAt(4000, 0)}, 2);
  for (int i = 200; i < 4000; ++i) ASSERT_LT(std::fabs(quiet[0][i]), 1e-6f) << i;
}

TEST(MultiTapDelay, regenerationTapFeedsBackEvenWhenOff) {
  AdaStd1DelayEffect fx;
  fixedTaps(fx, 48000, 1, 1);  // tap 1 on the left, the regen tap 5 off
  fx.setParameter(AdaStd1DelayEffect::kRegeneration, 1.0f, 0);
  fx.setParameter(AdaStd1DelayEffect::kRegenLevel, 100.0f, 0);
  fx.setParameter(AdaStd1DelayEffect::kRegenTap, 2.0f, 0);
  EXPECT_EQ(fx.regenTap, 5);
  EXPECT_FLOAT_EQ(fx.regenGain, 0.6f);
  // 532.64 + 106.08 = 638.72 samples, so the search starts at 618. That lies past both the first
  // echo of tap 1 and the position of tap 5 itself, so only the fed-back impulse can give the
  // peak.
  const double tap5 = 48000.0 * 3329 / 300000, tap1 = 48000.0 * 663 / 300000;
  const auto out = render(fx, {impulseAt(4000, 0)}, 2);
  // Tap 1 hears the input again one regeneration loop later.
  const int at = peakIndex(out[0], static_cast<int>(tap5 + tap1) - 20, static_cast<int>(tap5 + tap1) + 40);
  EXPECT_GT(std::fabs(out[0][at]), 0.05f);
}

TEST(MultiTapDelay, modulationSettingsAndMonoOutput) {
  AdaStd1DelayEffect fx;
  fx.setParameter(AdaStd1DelayEffect::kMod, 0.0f, 0);
  EXPECT_EQ(fx.modDepth, 0.0f);
  EXPECT_FLOAT_EQ(fx.modLfo.rate, 20.0f);
  fx.setParameter(AdaStd1DelayEffect::kMod, 100.0f, 0);
  EXPECT_NEAR(fx.modDepth, 0.04f, 1e-6f);
  EXPECT_NEAR(fx.modLfo.rate, 0.5f, 1e-5f);
  fx.setParameter(AdaStd1DelayEffect::kSweep, 10.0f, 0);
  EXPECT_NEAR(fx.sweepRange, 5.0f / 4.0f, 1e-6f);

  AdaStd1DelayEffect mono;
  mono.setSampleRate(44100, 1, 1);
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  // The value 7 is a marker: with one output channel the second block must come back untouched.
  for (int i = 0; i < kFrameSize; ++i) out[1][i] = 7.0f;
  mono.process(out, in, 0);
  EXPECT_EQ(out[1][3], 7.0f);
}
