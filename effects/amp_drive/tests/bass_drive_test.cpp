// Dual-voice bass drive: interface facts, the dry path at Blend 0 (three samples late at
// the level gain), the neutral equaliser at its centres, the voice cross-fade, the drive
// law, the switches and the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/bass_drive.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<AlphaOmegaEffect> make(float blend, float mod = 0.0f) {
  auto fx = std::make_unique<AlphaOmegaEffect>();
  fx->setSampleRate(48000.0f, 1, 1);
  fx->setParameter(1, blend, 0);
  fx->setParameter(4, mod, 0);
  fx->setParameter(8, 5.0f, 0);
  amptest::settle(*fx, 1, 1000);
  return fx;
}

TEST(AlphaOmega, interfaceFacts) {
  amptest::expectInterfaceFacts({kTypeAlphaOmega, 9, 1, 3});
  AlphaOmegaEffect fx;
  EXPECT_EQ(fx.setParameterNormalised(9, 0.5f, 0), 0.0f);
  EXPECT_EQ(fx.setParameter(-3, 1.0f, 0), 0.0f);
}

// Blend 0: the input three samples late, times the level gain 3.5 (30^0.5 - 1)/29, with
// the equaliser at its centres passing it unchanged.
TEST(AlphaOmega, blendZeroGivesTheDelayedScaledDry) {
  auto fx = make(0.0f);
  const auto x = testsupport::noise(4096, 0.5f);
  const auto y = amptest::run(*fx, 1, x);
  const double L = 3.5 * (std::sqrt(30.0) - 1.0) / 29.0;
  // The dry path ends in the output coupling like the rest.
  OutputCoupling coupling;
  coupling.setSampleRate(48000.0f);
  std::vector<float> expected(4096, 0.0f);
  for (int n = 3; n < 4096; ++n) expected[n] = static_cast<float>(L * x[n - 3]);
  for (int f = 0; f < 4096; f += kFrameSize) coupling.process(expected.data() + f, 0);
  for (int n = 3; n < 4096; ++n) ASSERT_NEAR(y[n], expected[n], 1e-5) << n;
  for (int n = 0; n < 3; ++n) EXPECT_EQ(y[n], 0.0f);
}

TEST(AlphaOmega, equaliserIsNeutralAtItsCentres) {
  AlphaOmegaEffect fx;
  for (double f : {40.0, 500.0, 8000.0}) {
    EXPECT_NEAR(testsupport::toDb(fx.bassTrebleShelf[0].magnitudeAt(f)), 0.0, 1e-4) << f;
    EXPECT_NEAR(testsupport::toDb(fx.midPeak[0].magnitudeAt(f)), 0.0, 1e-4) << f;
  }
  fx.setParameter(6, 10.0f, 0);
  EXPECT_NEAR(testsupport::toDb(fx.midPeak[0].magnitudeAt(500.0)), 12.0, 0.05);
}

// Mod moves between the voices: voice B (its own shaper and filters) differs from voice
// A; halfway the output is the mean of both.
TEST(AlphaOmega, modCrossFadesTheVoices) {
  const auto x = testsupport::sine(8192, 110.0, 48000.0, 0.3f);
  auto a = amptest::run(*make(10.0f, 0.0f), 1, x);
  auto b = amptest::run(*make(10.0f, 10.0f), 1, x);
  auto h = amptest::run(*make(10.0f, 5.0f), 1, x);
  EXPECT_GT(std::fabs(testsupport::rmsDb(a, 4096) - testsupport::rmsDb(b, 4096)), 0.4);
  double err = 0.0;
  for (int n = 4096; n < 8192; ++n) err = std::max(err, std::fabs(h[n] - 0.5 * (a[n] + b[n])));
  EXPECT_LT(err, 1e-4);
}

TEST(AlphaOmega, distortionRisesWithDrive) {
  double thd[2];
  for (int i = 0; i < 2; ++i) {
    auto fx = make(10.0f);
    fx->setParameter(0, i ? 10.0f : 0.0f, 0);
    amptest::settle(*fx, 1, 800);
    thd[i] = amptest::thd(*fx, 1000.0, 48000.0, 0.02f);
  }
  EXPECT_GT(thd[1], 1.5 * thd[0]);
}

// Growl and Bite switch above 0.5 only; Level 0 is silence.
TEST(AlphaOmega, switchesAndLevelZero) {
  AlphaOmegaEffect fx;
  fx.setParameterNormalised(2, 0.5f, 0);
  fx.setParameterNormalised(3, 0.5f, 0);
  EXPECT_FALSE(fx.growl);
  EXPECT_FALSE(fx.bite);
  fx.setParameterNormalised(2, 0.51f, 0);
  fx.setParameterNormalised(3, 1.0f, 0);
  EXPECT_TRUE(fx.growl);
  EXPECT_TRUE(fx.bite);
  fx.setParameter(8, 0.0f, 0);
  EXPECT_EQ(fx.level.target, 0.0f);
}

// The voices run at twice the rate at every host rate; a repeated rate keeps the
// filters' coefficients and state.
TEST(AlphaOmega, repeatedRateKeepsTheFilters) {
  AlphaOmegaEffect fx;
  fx.setSampleRate(96000.0f, 2, 2);
  amptest::run(fx, 2, testsupport::noise(512, 0.1f));
  const float y1 = fx.voiceALowpass[1].y1, b0 = fx.voiceALowpass[1].b0;
  fx.setSampleRate(96000.0f, 1, 1);
  EXPECT_EQ(fx.channels, 1);
  EXPECT_EQ(fx.voiceALowpass[1].y1, y1);
  EXPECT_EQ(fx.voiceALowpass[1].b0, b0);
  EXPECT_EQ(fx.voiceALowpass[1].sampleRate, 96000.0f);
}

TEST(AlphaOmega, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeAlphaOmega); }), "");
}

TEST(AlphaOmega, noAllocationWhileSettingAndProcessing) {
  AlphaOmegaEffect fx;
  EXPECT_EQ(amptest::allocationsSettingAndRunning(fx, 9), 0u);
}

}  // namespace
