// Bass cabinets: the echo taps in samples (cascades bypassed), the switches, the fixed
// band limits, and a second channel equal to the first.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/bass_cabinet.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

TEST(BassCabinet, interfaceFactsOfBothModels) {
  amptest::expectInterfaceFacts({kTypeBassCab8x10, 3, 0, 6});
  amptest::expectInterfaceFacts({kTypeBassCab1x15, 3, 0, 6});
  const DspParamDesc* t = dspParamTable(kTypeBassCab8x10);
  EXPECT_STREQ(t[0].name, "Xpos");
  EXPECT_STREQ(t[1].name, "Zpos");
  EXPECT_STREQ(t[2].name, "Tweeter");
  std::unique_ptr<DspEffect> a(dspCreateEffect(kTypeBassCab8x10)), b(dspCreateEffect(kTypeBassCab1x15));
  EXPECT_NE(dynamic_cast<BassCab8x10Effect*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<BassCab1x15Effect*>(b.get()), nullptr);
}

void bypassCascades(BassCabEffect& fx) {
  for (int ch = 0; ch < 2; ++ch)
    for (int s = 0; s < 4; ++s) {
      fx.cascadeA[ch].setStageIdentity(s);
      fx.cascadeB[ch].setStageIdentity(s);
    }
}

// With both cascades bypassed the impulse response is the taps times 1.5, six samples
// late (the two four-lane cascades delay by 3 samples each, bypassed or not).
TEST(BassCabinet, tapsInSamples) {
  const struct {
    int code;
    float fs;
    int xpos, zpos;
    int delays[6];
    float gains[6];
  } cases[] = {
      {kTypeBassCab8x10, 44100, 0, 0, {0, 6, 7, 8, 16, 38}, {0.8f, 0.2f, 0.2f, 0.2f, -0.25f, 0.15f}},
      {kTypeBassCab8x10, 44100, 1, 0, {0, 6, 7, 8, 16, 38}, {0.8f, 0.3f, 0.3f, 0.3f, -0.375f, 0.15f}},
      {kTypeBassCab8x10, 44100, 0, 1, {0, 6, 7, 8, 16, 38}, {0.8f, 0.2f, 0.2f, 0.2f, -0.25f, 0.375f}},
      {kTypeBassCab8x10, 48000, 0, 0, {0, 6, 7, 8, 17, 41}, {0.8f, 0.2f, 0.2f, 0.2f, -0.25f, 0.15f}},
      {kTypeBassCab1x15, 44100, 0, 0, {0, 28, 42, 56, 89, 112}, {0.8f, 0.2f, 0.2f, 0.2f, -0.25f, 0.15f}},
      {kTypeBassCab1x15, 96000, 1, 1, {0, 60, 91, 121, 193, 243}, {0.8f, 0.3f, 0.3f, 0.3f, -0.375f, 0.375f}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<BassCabEffect> fx(static_cast<BassCabEffect*>(dspCreateEffect(c.code)));
    fx->setSampleRate(c.fs, 1, 1);
    fx->setParameter(0, static_cast<float>(c.xpos), 0);
    fx->setParameter(1, static_cast<float>(c.zpos), 0);
    bypassCascades(*fx);
    const auto ir = amptest::impulseResponse(*fx, 1, 512);
    std::vector<float> expected(512, 0.0f);
    for (int t = 0; t < 6; ++t) expected[6 + c.delays[t]] += 1.5f * c.gains[t];
    for (int n = 0; n < 512; ++n)
      ASSERT_NEAR(ir[n], expected[n], 1e-6f) << "code " << c.code << " at " << c.fs << " Hz, xpos " << c.xpos
                                             << " zpos " << c.zpos << ", sample " << n;
  }
}

// With the switches off the 2300 Hz low-pass limits the top; the tweeter opens it to
// 12700 Hz: the two responses differ by exactly the two low-pass designs (damping 1.41,
// prewarped corners). The second channel carries the same response as the first.
TEST(BassCabinet, tweeterOpensTheTopAndChannelsMatch) {
  for (int code : {kTypeBassCab8x10, kTypeBassCab1x15}) {
    double top[2];
    for (int tw : {0, 1}) {
      std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
      fx->setSampleRate(44100.0f, 2, 2);
      fx->setParameter(2, static_cast<float>(tw), 0);
      std::vector<float> yl, yr;
      const auto x = testsupport::impulse(8192);
      amptest::runStereo(*fx, x, x, yl, yr);
      EXPECT_EQ(yl, yr) << "code " << code;
      top[tw] = testsupport::magnitudeDbAt(yl, 8000.0, 44100.0);
    }
    Biquad closed, open;
    closed.setLowpass(prewarpHz(2300.0f, 44100.0f), 1.41f);
    open.setLowpass(prewarpHz(12700.0f, 44100.0f), 1.41f);
    const double expected = 20 * std::log10(open.magnitudeAt(8000.0f) / closed.magnitudeAt(8000.0f));
    EXPECT_GT(expected, 20.0);
    EXPECT_NEAR(top[1] - top[0], expected, 0.05) << "code " << code << " at 8 kHz";
  }
}

// At a 22.05 kHz host the 12700 Hz corner lies above Nyquist: it is kept below 0.45 fs,
// so the cabinet stays stable.
TEST(BassCabinet, lowHostRateStaysStable) {
  for (int code : {kTypeBassCab8x10, kTypeBassCab1x15}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(22050.0f, 1, 1);
    fx->setParameter(2, 1, 0);
    const auto y = amptest::run(*fx, 1, testsupport::impulse(22050));
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(testsupport::peak(y, 11025), 1e-6) << "code " << code;
  }
}

TEST(BassCabinet, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBassCab8x10); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBassCab1x15); }), "");
}

}  // namespace
