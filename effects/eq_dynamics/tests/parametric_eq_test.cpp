// Fixed-band equalisers, measured from impulse responses against their design laws.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/eq_dynamics/parametric_eq.h"
#include "effects/eq_dynamics/tests/eq_laws.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// Magnitude of the impulse response at hz, the 3-sample delay being irrelevant to it.
double measuredDb(DspEffect& fx, int channels, double hz, double fs) {
  const auto ir = eqtest::impulseResponse(fx, channels, 1 << 15);
  return testsupport::magnitudeDbAt(ir, hz, fs);
}

TEST(ThreeBandEq, flatIsThreeSampleDelay) {
  for (int mode : {0, 1}) {
    ThreeBandEqEffect fx;
    fx.setSampleRate(48000.0f, 2, 2);
    fx.setParameter(0, mode, 0);
    fx.setParameter(7, mode, 0);
    const auto x = testsupport::noise(4096);
    std::vector<float> yl, yr;
    eqtest::runStereo(fx, x, x, yl, yr);
    for (int n = 0; n < 4096; ++n) {
      ASSERT_EQ(yl[n], n >= 3 ? x[n - 3] : 0.0f) << "mode " << mode << " sample " << n;
      ASSERT_EQ(yr[n], yl[n]);
    }
  }
}

struct BandCase {
  const char* band;
  int gainRow, freqRow, qRow, modeRow, mode;
  float gainDb, hz, q;
};

class ThreeBandResponse : public ::testing::TestWithParam<std::tuple<BandCase, float>> {};

// Each band against its law: peaks (Q from the responses off centre), shelves with their
// halved gain and 0.6 Q; the mid and high bands are prewarped, the low band is not.
TEST_P(ThreeBandResponse, matchesDesignLaw) {
  const auto [c, fs] = GetParam();
  ThreeBandEqEffect fx;
  fx.setSampleRate(fs, 1, 1);
  if (c.modeRow >= 0) fx.setParameter(c.modeRow, c.mode, 0);
  fx.setParameter(c.gainRow, c.gainDb, 0);
  fx.setParameter(c.freqRow, c.hz, 0);
  fx.setParameter(c.qRow, c.q, 0);
  const auto ir = eqtest::impulseResponse(fx, 1, 1 << 15);
  const bool low = c.gainRow == 1;
  const double f0 = low ? c.hz : eqlaw::prewarp(c.hz, fs);
  for (double ratio : {0.25, 0.5, 1.0, 2.0, 3.0}) {
    const double hz = c.hz * ratio;
    if (hz > 0.45 * fs) continue;
    const double at = low ? hz : eqlaw::prewarp(hz, fs);
    double expected;
    if (c.mode == kBandPeak)
      expected = eqlaw::peakDb(c.gainDb, f0, c.q, at);
    else if (low)
      expected = eqlaw::lowShelfDb(c.gainDb * 0.5, f0, 0.6 * c.q, 0.6 * c.q, at);
    else
      expected = eqlaw::highShelfDb(c.gainDb * 0.5, f0, 0.6 * c.q, 0.6 * c.q, at);
    // 0.02 dB: float coefficients; the low band's unwarped design drifts by the warping.
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, fs), expected, low ? 0.05 : 0.02)
        << c.band << " at " << hz << " Hz, fs " << fs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, ThreeBandResponse,
    ::testing::Combine(::testing::Values(BandCase{"low shelf", 1, 2, 3, 0, kBandShelf, 12, 200, 1},
                                         BandCase{"low peak", 1, 2, 3, 0, kBandPeak, -9, 100, 2},
                                         BandCase{"mid peak", 4, 5, 6, -1, kBandPeak, 15, 1000, 0.7f},
                                         BandCase{"mid cut", 4, 5, 6, -1, kBandPeak, -15, 4000, 4},
                                         BandCase{"high shelf", 8, 9, 10, 7, kBandShelf, -12, 5000, 1.5f},
                                         BandCase{"high peak", 8, 9, 10, 7, kBandPeak, 10, 12000, 1}),
                       ::testing::Values(44100.0f, 48000.0f, 96000.0f)));

// +15 dB on the shelves: +7.5 dB at the shelf ends.
TEST(ThreeBandEq, shelvesGiveHalfTheirGain) {
  ThreeBandEqEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(1, 15.0f, 0);
  EXPECT_NEAR(measuredDb(fx, 1, 0.0, 44100.0), 7.5, 0.01);
  ThreeBandEqEffect hi;
  hi.setSampleRate(44100.0f, 1, 1);
  hi.setParameter(8, 15.0f, 0);
  EXPECT_NEAR(measuredDb(hi, 1, 22050.0, 44100.0), 7.5, 0.01);
}

// At 32 kHz the top setting (20 kHz) lies above Nyquist: the design is limited and stays stable.
TEST(ThreeBandEq, topFrequencyAtLowHostRateStaysStable) {
  ThreeBandEqEffect fx;
  fx.setSampleRate(32000.0f, 1, 1);
  fx.setParameter(8, 15.0f, 0);
  fx.setParameter(9, 20000.0f, 0);
  fx.setParameter(7, 0, 0);
  const auto ir = eqtest::impulseResponse(fx, 1, 1 << 14);
  EXPECT_LT(std::fabs(ir.back()), 1e-6f);
  EXPECT_TRUE(std::isfinite(testsupport::peak(ir)));
}

// The output gain covers 4 % of the remaining way per frame.
TEST(ThreeBandEq, levelGlidesFourPercentPerFrame) {
  ThreeBandEqEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(11, 6.0f, 0);
  const float target = std::pow(10.0f, 0.3f);
  const auto y = eqtest::run(fx, 1, testsupport::constant(16 * 10, 1.0f));
  const double expected = target + (1.0 - target) * std::pow(0.96, 10);
  EXPECT_NEAR(y.back(), expected, 1e-5);
}

TEST(ThreeBandEq, createdByFactoryWithTableAndLatency) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeThreeBandEq));
  ASSERT_TRUE(fx);
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 12);
  EXPECT_EQ(info.group, 4);
  EXPECT_EQ(info.latency, 3);
  EXPECT_EQ(dspParamTable(kTypeThreeBandEq), ThreeBandEqEffect::kParams);
  EXPECT_STREQ(info.params[11].name, "Level");
}

TEST(ThreeBandEq, processAndParametersDoNotAllocate) {
  ThreeBandEqEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  testsupport::AllocationScope scope;
  for (int r = 0; r < ThreeBandEqEffect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.8f, 0);
    fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(ThreeBandEq, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeThreeBandEq); }), "");
}

}  // namespace
