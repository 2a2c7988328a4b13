// Fixed-band equalisers, measured from impulse responses against their design laws.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/eq_dynamics/display_curve.h"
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

// ---------------------------------------------------------------------------------------
// Five-band parametric equaliser and its mid-side form

namespace {

// A parametric equaliser with the given native settings, glides settled, state cleared.
std::unique_ptr<ParametricEqEffect> settledEq(float fs, int channels,
                                              std::initializer_list<std::pair<int, float>> settings) {
  auto fx = std::make_unique<ParametricEqEffect>();
  fx->setSampleRate(fs, channels, channels);
  for (auto [row, v] : settings) fx->setParameter(row, v, 0);
  eqtest::settle(*fx, channels, 2000);
  fx->reset();
  return fx;
}

TEST(ParametricEq, flatIsThreeSampleDelay) {
  for (int mode : {0, 1}) {
    auto fx = settledEq(44100.0f, 2, {{0, float(mode)}, {13, float(mode)}, {5, 300.0f}, {16, 3.0f}});
    const auto x = testsupport::noise(4096);
    std::vector<float> yl, yr;
    eqtest::runStereo(*fx, x, x, yl, yr);
    for (int n = 0; n < 4096; ++n) {
      ASSERT_EQ(yl[n], n >= 3 ? x[n - 3] : 0.0f) << "mode " << mode << " sample " << n;
      ASSERT_EQ(yr[n], yl[n]);
    }
  }
}

struct PeqCase {
  const char* band;
  int modeRow, mode, gainRow, freqRow, qRow;
  float gainDb, hz, q;
};

class ParametricResponse : public ::testing::TestWithParam<std::tuple<PeqCase, float>> {};

// Each band alone against its law after its glides have settled: peaks, the low shelf
// with half its gain, the high shelf with all of it (0.6 Q both), the cut modes' Q at
// the corner. Mid and high bands are prewarped; the low band is not.
TEST_P(ParametricResponse, matchesDesignLaw) {
  const auto [c, fs] = GetParam();
  auto fx = settledEq(fs, 1, {{c.modeRow >= 0 ? c.modeRow : 17, c.modeRow >= 0 ? float(c.mode) : 0.0f},
                              {c.gainRow, c.gainDb}, {c.freqRow, c.hz}, {c.qRow, c.q}});
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  const bool low = c.freqRow == 2;
  const double f0 = low ? c.hz : eqlaw::prewarp(c.hz, fs);
  for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    const double hz = c.hz * ratio;
    if (hz > 0.45 * fs) continue;
    const double at = low ? hz : eqlaw::prewarp(hz, fs);
    double expected;
    const eqlaw::C s(0.0, 2 * M_PI * at);
    const double w = 2 * M_PI * f0;
    if (c.mode == kBandCut && low)
      expected = eqlaw::db(s * s / (s * s + w / c.q * s + w * w));
    else if (c.mode == kBandCut)
      expected = eqlaw::db(w * w / (s * s + w / c.q * s + w * w));
    else if (c.mode == kBandShelf && low)
      expected = eqlaw::lowShelfDb(c.gainDb * 0.5, f0, 0.6 * c.q, 0.6 * c.q, at);
    else if (c.mode == kBandShelf)
      expected = eqlaw::highShelfDb(c.gainDb, f0, 0.6 * c.q, 0.6 * c.q, at);
    else
      expected = eqlaw::peakDb(c.gainDb, f0, c.q, at);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, fs), expected, low ? 0.05 : 0.03)
        << c.band << " at " << hz << " Hz, fs " << fs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, ParametricResponse,
    ::testing::Combine(
        ::testing::Values(PeqCase{"low shelf", 0, kBandShelf, 1, 2, 3, 15, 120, 1},
                          PeqCase{"low peak", 0, kBandPeak, 1, 2, 3, -12, 60, 2},
                          PeqCase{"low cut", 0, kBandCut, 1, 2, 3, 0, 200, 0.707f},
                          PeqCase{"mid 1", -1, kBandPeak, 4, 5, 6, 9, 250, 0.5f},
                          PeqCase{"mid 2", -1, kBandPeak, 7, 8, 9, -15, 2000, 6},
                          PeqCase{"mid 3", -1, kBandPeak, 10, 11, 12, 12, 8000, 1.4f},
                          PeqCase{"high shelf", 13, kBandShelf, 14, 15, 16, 15, 4000, 1},
                          PeqCase{"high peak", 13, kBandPeak, 14, 15, 16, -6, 10000, 2},
                          PeqCase{"high cut", 13, kBandCut, 14, 15, 16, 0, 3000, 2}),
        ::testing::Values(44100.0f, 48000.0f, 96000.0f)));

// The high shelf at +15 dB reaches +15 dB at Nyquist; the low shelf gives +7.5 dB at DC.
TEST(ParametricEq, shelfEndGains) {
  auto hi = settledEq(48000.0f, 1, {{14, 15.0f}});
  EXPECT_NEAR(measuredDb(*hi, 1, 24000.0, 48000.0), 15.0, 0.01);
  auto lo = settledEq(48000.0f, 1, {{1, 15.0f}});
  EXPECT_NEAR(measuredDb(*lo, 1, 0.0, 48000.0), 7.5, 0.01);
}

// Solo bypasses the other bands; switching the soloed band off leaves all bands flat.
TEST(ParametricEq, soloAndOffSwitches) {
  const std::initializer_list<std::pair<int, float>> gains = {{1, 6.0f}, {4, -6.0f}, {7, 9.0f}, {10, 3.0f}, {14, -9.0f}};
  auto solo = settledEq(48000.0f, 1, gains);
  solo->setParameter(42, 1.0f, 0);  // solo mid 2
  auto alone = settledEq(48000.0f, 1, {{7, 9.0f}});
  const auto a = eqtest::impulseResponse(*solo, 1, 4096);
  const auto b = eqtest::impulseResponse(*alone, 1, 4096);
  for (int n = 0; n < 4096; ++n) ASSERT_EQ(a[n], b[n]) << n;
  solo->setParameter(37, 0.0f, 0);  // mid 2 off while soloed
  solo->reset();
  const auto flat = eqtest::impulseResponse(*solo, 1, 64);
  for (int n = 0; n < 64; ++n) ASSERT_EQ(flat[n], n == 3 ? 1.0f : 0.0f) << n;
}

// A 6 dB gain step glides 0.02 dB per frame: 300 frames (the float sum of the steps may
// need one more to land), ending exactly on the target.
TEST(ParametricEq, gainGlideTakesThreeHundredFrames) {
  ParametricEqEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(7, 6.0f, 0);
  int frames = 0;
  while (fx.bandGain[ParametricEqEffect::kMid2].active && frames < 1000) {
    eqtest::settle(fx, 1, 1);
    ++frames;
  }
  EXPECT_GE(frames, 300);
  EXPECT_LE(frames, 301);
  EXPECT_EQ(fx.bandGain[ParametricEqEffect::kMid2].current, 6.0f);
}

// Equal mid and side settings give the plain equaliser's output on both channels.
TEST(ParametricEqMs, equalSettingsEqualStereoForm) {
  const std::pair<int, float> settings[] = {{0, 0}, {1, 6}, {2, 150}, {4, -4}, {5, 700}, {8, 2500},
                                            {7, 5}, {11, 9000}, {10, -3}, {13, 1}, {14, 4}, {17, 2}};
  ParametricEqEffect plain;
  ParametricEqMsEffect ms;
  plain.setSampleRate(48000.0f, 2, 2);
  ms.setSampleRate(48000.0f, 2, 2);
  for (auto [row, v] : settings) {
    plain.setParameter(row, v, 0);
    ms.setParameter(row, v, 0);
    if (row != 17) ms.setParameter(row + 18, v, 0);
  }
  const auto l = testsupport::noise(16 * 600, 0.5f, 1), r = testsupport::noise(16 * 600, 0.5f, 2);
  std::vector<float> pl, pr, ml, mr;
  eqtest::runStereo(plain, l, r, pl, pr);
  eqtest::runStereo(ms, l, r, ml, mr);
  // The two forms round differently, and the low-frequency sections amplify the rounding:
  // the difference stays more than 80 dB below the signal (a routing fault shows at -40 dB).
  std::vector<float> dl(l.size()), dr(l.size());
  for (size_t n = 0; n < l.size(); ++n) {
    dl[n] = ml[n] - pl[n];
    dr[n] = mr[n] - pr[n];
  }
  EXPECT_LT(testsupport::rmsDb(dl) - testsupport::rmsDb(pl), -80.0);
  EXPECT_LT(testsupport::rmsDb(dr) - testsupport::rmsDb(pr), -80.0);
  EXPECT_LT(testsupport::peak(dl), 3e-4);
  EXPECT_LT(testsupport::peak(dr), 3e-4);
}

TEST(ParametricEqMs, routesRowsToMidAndSide) {
  ParametricEqMsEffect ms;
  ms.setParameter(1, 5.0f, 0);
  ms.setParameter(19, -5.0f, 0);
  ms.setParameter(40, 1.0f, 0);
  EXPECT_EQ(ms.mid.bandGain[0].target, 5.0f);
  EXPECT_EQ(ms.side.bandGain[0].target, -5.0f);
  EXPECT_TRUE(ms.mid.flags.exclusive[0] && ms.side.flags.exclusive[0]);
  EXPECT_EQ(ms.setParameter(45, 1.0f, 0), 0.0f);
  EXPECT_EQ(ms.setParameter(-1, 1.0f, 0), 0.0f);
}

// Display curve: N points from 20 Hz to 20 kHz; N is bounded on both sides.
TEST(ParametricEq, displayCurve) {
  auto fx = settledEq(48000.0f, 1, {{7, 9.0f}, {8, 1000.0f}, {17, -3.0f}});
  float two[4] = {2.0f};
  fx->getDisplayData(0, 0, two);
  EXPECT_EQ(two[0], 20.0f);
  EXPECT_FLOAT_EQ(two[2], 20000.0f);
  float many[2 * 401] = {401.0f};
  fx->getDisplayData(0, 0, many);
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  for (int i = 0; i < 401; i += 25)
    EXPECT_NEAR(many[2 * i + 1], testsupport::magnitudeDbAt(ir, many[2 * i], 48000.0), 0.02) << many[2 * i];
  float one[4] = {1.0f, -7.0f, -7.0f, -7.0f};
  fx->getDisplayData(0, 0, one);
  EXPECT_EQ(one[0], 20.0f);
  EXPECT_EQ(one[2], -7.0f);
  for (float n : {0.0f, -5.0f, NAN}) {
    float none[2] = {n, -7.0f};
    fx->getDisplayData(0, 0, none);
    EXPECT_EQ(none[1], -7.0f);
  }
  std::vector<float> huge(2 * kMaxDisplayPoints + 2, -7.0f);
  huge[0] = 1e9f;
  fx->getDisplayData(0, 0, huge.data());
  EXPECT_NE(huge[2 * kMaxDisplayPoints - 1], -7.0f);
  EXPECT_EQ(huge[2 * kMaxDisplayPoints], -7.0f);
}

// At 32 kHz the top mid and high settings lie above Nyquist; their designs stay stable.
TEST(ParametricEq, topFrequenciesAtLowHostRateStayStable) {
  auto fx = settledEq(32000.0f, 1, {{10, 15.0f}, {11, 20000.0f}, {12, 6.0f}, {13, 0}, {14, 15}, {15, 20000}});
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 14);
  EXPECT_LT(std::fabs(ir.back()), 1e-6f);
}

TEST(ParametricEq, createdByFactoryWithTableAndLatency) {
  for (int code : {kTypeParametricEq, kTypeParametricEqMs}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    ASSERT_TRUE(fx) << code;
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.paramCount, 45);
    EXPECT_EQ(info.group, 4);
    EXPECT_EQ(info.latency, 3);
    EXPECT_EQ(dspParamTable(code), kParametricEqParams);
    EXPECT_EQ(info.params[18].max, 1.0f);
    EXPECT_EQ(info.params[31].max, 1.0f);
    EXPECT_STREQ(info.params[31].name, "High mode");
    EXPECT_STREQ(info.params[44].name, "High Solo");
    EXPECT_EQ(fx->setParameter(45, 1.0f, 0), 0.0f);
  }
}

TEST(ParametricEq, processAndParametersDoNotAllocate) {
  ParametricEqMsEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  float curve[2 * 64] = {64.0f};
  testsupport::AllocationScope scope;
  for (int r = 0; r < kParametricEqRows; ++r) {
    fx.setParameterNormalised(r, 0.7f, 0);
    fx.process(out, in, 0);
  }
  fx.getDisplayData(0, 1, curve);
  EXPECT_EQ(scope.count(), 0u);
}

TEST(ParametricEq, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeParametricEq); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeParametricEqMs); }), "");
}

}  // namespace
