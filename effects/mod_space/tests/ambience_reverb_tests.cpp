/*
 * Checks the ambience reverb's decay time, comb lengths, colour filters and both ends of its mix.
 * The audio tests set parameters, let the smoothed values settle and only then feed a signal, so
 * that gliding gains do not distort the result.
 */
#include "effects/mod_space/ambience_reverb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/mod_space/tests/reverb_measure.h"
#include "tests/support/signals.h"

using namespace reverbtest;

// Every comb loses 60 dB in Time seconds, so the sum does too.
TEST(AmbienceReverb, decayFollowsTime) {
  for (float fs : {44100.0f, 192000.0f}) {
    for (float time : {0.8f, 3.0f}) {
      AmbienceReverbEffect fx;
      fx.setSampleRate(fs, 2, 2);
      fx.setParameter(AmbienceReverbEffect::kMix, 100, 0);
      fx.setParameter(AmbienceReverbEffect::kTime, time, 0);
      settle(fx);
      // The render outlasts the decay being measured: 4.2 s for a Time of 3 s, 1.34 s for 0.8 s.
      const Stereo y = run(fx, impulse(static_cast<int>((1.3 * time + 0.3) * fs)));
      EXPECT_NEAR(decayTime(y.left, fs), time, 0.1 * time) << fs << " " << time;
    }
  }
}

TEST(AmbienceReverb, mixEndsAndCombLengths) {
  AmbienceReverbEffect fx;
  fx.setParameter(AmbienceReverbEffect::kMix, 0, 0);
  settle(fx);
  const auto x = testsupport::noise(4096, 0.5f);
  const Stereo y = run(fx, x, x);
  // Exact equality is intended: at Mix 0 the input must come through bit for bit.
  EXPECT_EQ(y.left, std::vector<float>(x.begin(), x.begin() + y.left.size()));

  fx.setParameter(AmbienceReverbEffect::kSize, 0, 0);
  fx.setParameter(AmbienceReverbEffect::kRinging, 0, 0);
  EXPECT_FLOAT_EQ(fx.combSeconds(0), 0.024f / 4.0f);
  EXPECT_FLOAT_EQ(fx.combSeconds(5), 0.0617f / 2.0f);
  fx.setParameter(AmbienceReverbEffect::kSize, 100, 0);
  fx.setParameter(AmbienceReverbEffect::kRinging, 100, 0);
  EXPECT_FLOAT_EQ(fx.combSeconds(2), 0.156f);
  // The delay is cut to whole samples: 0.156 s is 6879.6 samples, stored as 6879.
  EXPECT_EQ(fx.channels[0].combs[2].delay, static_cast<int32_t>(0.156f * 44100.0f));

  fx.setParameter(AmbienceReverbEffect::kColor, 500, 0);
  // The low-pass test point moves against Color: 500 pairs with 12000 Hz, 2000 with 3000 Hz.
  EXPECT_NEAR(fx.channels[0].lowpass.magnitudeAt(12000.0f), 1.0f / 1.4f, 0.01f);
  EXPECT_NEAR(fx.channels[0].highpass.magnitudeAt(500.0f), 1.0f / 0.7f, 0.01f);
  fx.setParameter(AmbienceReverbEffect::kColor, 2000, 0);
  EXPECT_NEAR(fx.channels[1].lowpass.magnitudeAt(3000.0f), 1.0f / 1.4f, 0.01f);
}

// Mix 100 % gives the reverb alone: nothing before the shortest comb has run.
TEST(AmbienceReverb, fullMixHoldsNoDryPath) {
  AmbienceReverbEffect fx;
  fx.setParameter(AmbienceReverbEffect::kMix, 100, 0);
  settle(fx);
  // A constant input would expose a dry path from the first sample.
  const Stereo y = run(fx, std::vector<float>(8192, 0.5f));
  const auto shortest = static_cast<size_t>(fx.combSeconds(0) * 44100.0f);
  // The mix glides toward 1 but stops a rounding step short of it.
  for (size_t i = 0; i < shortest; ++i) ASSERT_LT(std::fabs(y.left[i]), 1e-6f) << i;
  EXPECT_GT(energy(y.left, shortest, y.left.size()), 0.0);
}
