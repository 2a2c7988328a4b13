// Ten-band equaliser: band designs measured against their laws, switches, glides, display.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/eq_dynamics/band_eq.h"
#include "effects/eq_dynamics/tests/eq_laws.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "platform/dspfilters/butterworth_shelf.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// Band 0 set up as given (the other bands stay flat bells), glides settled, state clear.
std::unique_ptr<BandEqEffect> oneBand(float fs, int type, int slope, float gainDb, float hz, float q, int channels = 1) {
  auto fx = std::make_unique<BandEqEffect>();
  fx->setSampleRate(fs, channels, channels);
  fx->setParameter(0, type, 0);
  fx->setParameter(4, slope, 0);
  fx->setParameter(1, gainDb, 0);
  fx->setParameter(2, hz, 0);
  fx->setParameter(3, q, 0);
  // 3000 frames outlast the slowest glide timed further down, about 900 frames for Q from 1 to 10.
  // The reset has to follow the settling: it clears what the filters still hold, so that an
  // impulse response starts from rest.
  eqtest::settle(*fx, channels, 3000);
  fx->reset();
  return fx;
}

TEST(BandEq, createdByFactoryWithTable) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeBandEq));
  ASSERT_TRUE(fx);
  DspEffectInfo info;
  fx->getInfo(&info);
  // 131 rows are 10 bands of 13 rows, then Level at index 130. Row r of band b sits at b * 13 + r,
  // the arithmetic used for band rows throughout these tests.
  EXPECT_EQ(info.paramCount, 131);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  EXPECT_EQ(dspParamTable(kTypeBandEq), BandEqEffect::kParams);
  // All ten bands are expected to report the same row names, so only the index tells them apart:
  // the mode of band 3 is row 39, yet it is named like row 0.
  for (int b = 0; b < 10; ++b) {
    EXPECT_STREQ(info.params[b * 13].name, "Band 1 Mode");
    EXPECT_STREQ(info.params[b * 13 + 9].name, "Band 1Side Slope");
  }
  EXPECT_STREQ(info.params[130].name, "Level");
  EXPECT_STREQ(info.params[130].unit, "dB");
}

// Bells at 0 dB are flat at every slope (the band shelves included).
TEST(BandEq, zeroGainBellIsFlat) {
  for (int slope = 0; slope <= 5; ++slope) {
    auto fx = oneBand(48000.0f, kBandBell, slope, 0.0f, 1000.0f, 2.0f);
    const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 14);
    for (double hz = 20; hz < 22000; hz *= 1.7)
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, 48000.0), 0.0, 1e-4) << "slope " << slope << " " << hz;
  }
}

// One design for the law test: gain in dB, corner or centre in Hz, and Q as handed to the
// parameter, before a shelf reshapes it.
struct LawCase {
  const char* name;
  int type, slope;
  float gainDb, hz, q;
};
class BandEqLaw : public ::testing::TestWithParam<std::tuple<LawCase, float>> {};

// Second-order designs at the prewarped frequency follow their analog laws exactly.
TEST_P(BandEqLaw, matchesAnalogLaw) {
  // The four designs are combined with three sample rates, so this body runs twelve times.
  const auto [c, fs] = GetParam();
  auto fx = oneBand(fs, c.type, c.slope, c.gainDb, c.hz, c.q);
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  // The corner and each probe frequency go through the same prewarp. Warping only one of them
  // would compare the filter with its law at two different points.
  const double f0 = eqlaw::prewarp(c.hz, fs);
  // A shelf compresses a Q above 1 to Q^0.7, so the low shelf's 2 becomes about 1.62 while the
  // high shelf's 0.7 stays as it is. The bell law below takes the Q unchanged.
  const double q1 = c.q > 1 ? std::pow(c.q, 0.7) : c.q;
  for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    const double hz = c.hz * ratio;
    // Probes close to half the sample rate are left out. For the bell at 5000 Hz the ratio 4 gives
    // 20000 Hz, which is dropped at 44100 (limit 19845) but kept at 48000 (limit 21600).
    if (hz > 0.45 * fs) continue;
    const double at = eqlaw::prewarp(hz, fs);
    double expected = 0;
    if (c.type == kBandBell) expected = eqlaw::peakDb(c.gainDb, f0, c.q, at);
    if (c.type == kBandLowShelf) expected = eqlaw::lowShelfDb(c.gainDb, f0, q1, q1, at);
    if (c.type == kBandHighShelf) expected = eqlaw::highShelfDb(c.gainDb, f0, q1, q1, at);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, fs), expected, 0.03) << c.name << " at " << hz << ", fs " << fs;
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, BandEqLaw,
                         ::testing::Combine(::testing::Values(LawCase{"bell", kBandBell, 0, 12, 1000, 2},
                                                              LawCase{"bell cut", kBandBell, 0, -18, 5000, 0.5f},
                                                              LawCase{"low shelf", kBandLowShelf, 1, 9, 300, 2},
                                                              LawCase{"high shelf", kBandHighShelf, 1, -12, 4000, 0.7f}),
                                            ::testing::Values(44100.0f, 48000.0f, 96000.0f)));

// dbPerOctave is the nominal figure of 6 dB per pole, so slope 3 with its four poles stands at 24.
struct SlopeCase {
  int type, slope;
  double dbPerOctave;
};
class BandEqSlope : public ::testing::TestWithParam<SlopeCase> {};

// The analog law of the cut designs of slopes 0-3 (corner 1, damping d = 1/Q).
double cutLawDb(bool hp, int slope, double d, double x) {
  // x is the frequency relative to the corner, so s lies on the imaginary axis and the low-pass
  // formulas below serve both types.
  const eqlaw::C s(0.0, hp ? 1.0 / x : x);  // a high-pass is the low-pass mirrored in frequency
  auto lp2 = [&](double damping) { return 1.0 / (s * s + damping * s + 1.0); };
  // Both ways of using r come down to 1 / (0.7 s + 1). That puts the first-order corner at 1.43
  // times the set frequency for a low-pass and, mirrored, at 0.7 times for a high-pass.
  const double r = hp ? 0.7 : 1.0 / 0.7;  // the first-order corner of slope 2, low-pass view
  eqlaw::C h;
  if (slope == 0) h = 1.0 / (s + 1.0);
  if (slope == 1) h = lp2(d);
  // Raising d to a power above 1 damps the resonant pair more: for Q 0.707, d is 1.414 and d^1.15
  // is about 1.49. Slope 3 uses d^1.3, about 1.57, and gives its second pair a fixed damping that
  // Q does not move.
  if (slope == 2) h = lp2(std::pow(d, 1.15)) * (hp ? 1.0 / (s * r + 1.0) : 1.0 / (s / r + 1.0));
  if (slope == 3) h = lp2(std::pow(d, 1.3)) * lp2(1.42);
  return eqlaw::db(h);
}

// Cut slopes: two to three octaves into the stopband the measured step per octave
// follows the design law, and approaches 6 dB per pole.
TEST_P(BandEqSlope, stopbandSlope) {
  const SlopeCase c = GetParam();
  const bool hp = c.type == kBandHighPass;
  const float fs = 44100.0f;
  // The corner depends on the type so that both probes stay in the audio band. A low-pass at 300
  // Hz is read at 1200 and 2400 Hz; at 4000 Hz its second probe would be 32000 Hz, above half the
  // sample rate.
  const float fc = hp ? 4000.0f : 300.0f;
  auto fx = oneBand(fs, c.type, c.slope, 0.0f, fc, 0.707f);
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  const double a = hp ? fc / 4 : fc * 4, b = hp ? fc / 8 : fc * 8;
  // a is the probe nearer the corner and therefore the louder one, which makes the step positive
  // for both types.
  const double octave = testsupport::magnitudeDbAt(ir, a, fs) - testsupport::magnitudeDbAt(ir, b, fs);
  const double f0 = eqlaw::prewarp(fc, fs);
  const double law = cutLawDb(hp, c.slope, 1 / 0.707, eqlaw::prewarp(a, fs) / f0) -
                     cutLawDb(hp, c.slope, 1 / 0.707, eqlaw::prewarp(b, fs) / f0);
  EXPECT_NEAR(octave, law, 0.2) << "type " << c.type << " slope " << c.slope;
  // The nominal figure gets a wide tolerance because the asymptote is not yet reached here. A
  // first-order cut going from 4 to 8 times its corner falls by 10 log10(65 / 17), about 5.8 dB
  // rather than 6.
  EXPECT_NEAR(octave, c.dbPerOctave, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, BandEqSlope,
                         ::testing::Values(SlopeCase{kBandHighPass, 0, 6}, SlopeCase{kBandHighPass, 1, 12},
                                           SlopeCase{kBandHighPass, 2, 18}, SlopeCase{kBandHighPass, 3, 24},
                                           SlopeCase{kBandLowPass, 0, 6}, SlopeCase{kBandLowPass, 1, 12},
                                           SlopeCase{kBandLowPass, 2, 18}, SlopeCase{kBandLowPass, 3, 24}));

// Steep shelves (orders 4, 6, 8): the full gain at the shelf end, 0 dB at the other; the
// tilt runs from -G/2 to +G/2; the band shelf reaches G near its centre.
TEST(BandEq, steepShelvesAndBandShelfEnds) {
  // Slopes 3, 4 and 5 stand for orders 4, 6 and 8, that is 2 * (slope - 1). Reading at 0 Hz and at
  // half the sample rate shows the two ends of the shelf without any of its transition.
  for (int slope : {3, 4, 5}) {
    auto ls = oneBand(48000.0f, kBandLowShelf, slope, 12.0f, 200.0f, 1.0f);
    auto ir = eqtest::impulseResponse(*ls, 1, 1 << 15);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 0.0, 48000.0), 12.0, 0.01) << slope;
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 24000.0, 48000.0), 0.0, 0.01) << slope;
    auto hs = oneBand(48000.0f, kBandHighShelf, slope, -9.0f, 3000.0f, 1.0f);
    ir = eqtest::impulseResponse(*hs, 1, 1 << 15);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 0.0, 48000.0), 0.0, 0.01) << slope;
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 24000.0, 48000.0), -9.0, 0.01) << slope;
    auto tilt = oneBand(48000.0f, kBandTilt, slope, 10.0f, 1000.0f, 1.0f);
    ir = eqtest::impulseResponse(*tilt, 1, 1 << 15);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 0.0, 48000.0), -5.0, 0.01) << slope;
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 24000.0, 48000.0), 5.0, 0.01) << slope;
  }
  for (int slope = 1; slope <= 5; ++slope) {
    auto bell = oneBand(48000.0f, kBandBell, slope, 9.0f, 1000.0f, 1.0f);
    const auto ir = eqtest::impulseResponse(*bell, 1, 1 << 16);
    double best = -100;
    // The scan in steps of 0.5 % takes the highest level found, so the check does not depend on
    // the top lying at exactly 1000 Hz.
    for (double hz = 700; hz < 1400; hz *= 1.005) best = std::max(best, testsupport::magnitudeDbAt(ir, hz, 48000.0));
    EXPECT_NEAR(best, 9.0, 0.05) << "band shelf order " << slope + 1;
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 20.0, 48000.0), 0.0, 0.1) << slope;
  }
}

// A low shelf at 20 kHz with slope 4 is the order-6 shelf designed at 18000 x 1.15 Hz.
TEST(BandEq, lowShelfAt20kHzDesignsAt20700) {
  BandSections band;
  designBandSections(band, 96000.0f, kBandLowShelf, 4, 6.0f, 20000.0f, 1.0f);
  dspfilters::Cascade c;
  // For these settings the expression comes to about 1.080.
  const double shape = 1.0 + 0.19 * std::pow((1.0 - 0.707) * 0.10760787, 0.25);  // Q 1, slope 4
  dspfilters::butterworthLowShelf(c, 6, 96000.0, 20700.0, 6.0, shape);
  // Order 6 makes three second-order stages, compared one by one, so their sequence has to match
  // as well.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(band.s[i].b0, c.stages[i].b0, 1e-6) << i;
    // The band keeps a1 with the opposite sign to the cascade, hence the minus. Code that moves
    // coefficients between the two has to flip it.
    EXPECT_NEAR(band.s[i].a1, -c.stages[i].a1, 1e-6) << i;
  }
}

// The plan depends on the type as well as the slope. The bell's band shelf of order 6 has twelve
// poles and takes 6 sections, the low shelf of order 8 takes 4, and the notch goes the other way,
// from 6 at slope 0 to 1 at slope 5.
TEST(BandEq, sectionPlans) {
  EXPECT_EQ(bandPlan(kBandNotch, 0).sections, 6);
  EXPECT_EQ(bandPlan(kBandNotch, 5).sections, 1);
  EXPECT_EQ(bandPlan(kBandBandPass, 2).sections, 3);
  EXPECT_EQ(bandPlan(kBandBell, 5).sections, 6);
  EXPECT_TRUE(bandPlan(kBandHighPass, 2).firstOrder);
  EXPECT_EQ(bandPlan(kBandLowShelf, 5).sections, 4);
  auto fx = oneBand(48000.0f, kBandNotch, 0, 0.0f, 1000.0f, 1.0f);
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  EXPECT_LT(testsupport::magnitudeDbAt(ir, 1000.0, 48000.0), -80.0);
}

// The first soloed band stays the one heard: its band-pass at the target, +3 dB.
TEST(BandEq, lowestSoloWins) {
  BandEqEffect fx;
  fx.setSampleRate(48000.0f, 1, 1);
  fx.setParameter(3 * 13 + 2, 500.0f, 0);
  fx.setParameter(3 * 13 + 11, 1.0f, 0);
  // Band 7 is soloed second and has the higher index, so the expected 3 shows that a later solo
  // does not displace band 3.
  fx.setParameter(7 * 13 + 11, 1.0f, 0);
  EXPECT_EQ(fx.soloedBand, 3);
  fx.reset();
  const auto ir = eqtest::impulseResponse(fx, 1, 1 << 15);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 500.0, 48000.0), 3.0, 0.01);
  EXPECT_LT(testsupport::magnitudeDbAt(ir, 50.0, 48000.0), -15.0);
}

// A mono effect ignores the mid/side flags.
TEST(BandEq, monoIgnoresMidSide) {
  auto a = oneBand(44100.0f, kBandBell, 0, 9.0f, 800.0f, 1.0f);
  auto b = oneBand(44100.0f, kBandBell, 0, 9.0f, 800.0f, 1.0f);
  // If either row had an effect in mono, b would leave a: nothing is settled after these calls,
  // and the comparison below asks for identical samples, not close ones.
  b->setParameter(10, 1.0f, 0);
  b->setParameter(6, -9.0f, 0);
  const auto x = testsupport::noise(4096);
  const auto ya = eqtest::run(*a, 1, x), yb = eqtest::run(*b, 1, x);
  for (int n = 0; n < 4096; ++n) ASSERT_EQ(ya[n], yb[n]) << n;
}

// Glide times: frequency x2 in about 139 frames, 12 dB in 600, Q 1 to 10 in 900.
TEST(BandEq, glideTimes) {
  BandEqEffect fx;
  fx.setSampleRate(48000.0f, 1, 1);
  fx.setParameter(2, 1280.0f, 0);
  fx.setParameter(1, 12.0f, 0);
  fx.setParameter(3, 10.0f, 0);
  int freqDone = 0, gainDone = 0, qDone = 0;
  // Advancing one frame per pass gives the count its resolution. Starting at 1 leaves 0 free to
  // mean that a glide has not finished yet.
  for (int f = 1; f <= 1000; ++f) {
    eqtest::settle(fx, 1, 1);
    if (!freqDone && !fx.main[0].freq.active) freqDone = f;
    if (!gainDone && !fx.main[0].gain.active) gainDone = f;
    if (!qDone && !fx.main[0].q.active) qDone = f;
  }
  // 139 frames match a factor of 1.005 per frame, as ln 2 / ln 1.005 is 138.98. The others average
  // 12 / 600 = 0.02 dB and 9 / 900 = 0.01 of Q per frame.
  EXPECT_NEAR(freqDone, 139, 1);
  EXPECT_NEAR(gainDone, 600, 2);
  EXPECT_NEAR(qDone, 900, 2);
}

// Display: the product of the unbypassed main bands from their targets.
TEST(BandEq, displayCurve) {
  auto fx = oneBand(48000.0f, kBandBell, 0, 6.0f, 2000.0f, 1.0f);
  fx->setParameter(13 + 0, kBandHighShelf, 0);
  fx->setParameter(13 + 4, 1, 0);
  fx->setParameter(13 + 1, -6.0f, 0);
  fx->setParameter(13 + 2, 8000.0f, 0);
  eqtest::settle(*fx, 1, 2000);
  fx->reset();
  // The first element carries the number of points into the call and comes back as the first
  // frequency. It must be written again before each further call, as is done below.
  float curve[2 * 64] = {64.0f};
  fx->getDisplayData(0, 0, curve);
  EXPECT_EQ(curve[0], 20.0f);
  EXPECT_FLOAT_EQ(curve[126], 20000.0f);
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  for (int i = 0; i < 64; i += 7)
    EXPECT_NEAR(curve[2 * i + 1], testsupport::magnitudeDbAt(ir, curve[2 * i], 48000.0), 0.02) << curve[2 * i];
  fx->setParameter(12, 1.0f, 0);  // band 0 bypassed: it leaves the curve
  curve[0] = 64.0f;
  fx->getDisplayData(0, 0, curve);
  // Point 20 has its frequency in curve[40] and its level in curve[41]. With band 0 out, the curve
  // must equal band 1 alone; the test for a positive magnitude keeps log10 away from zero.
  EXPECT_NEAR(curve[2 * 20 + 1], fx->main[1].displayMagnitude(curve[40]) > 0
                                     ? 20 * std::log10(fx->main[1].displayMagnitude(curve[40]))
                                     : 0.0,
              1e-4);
}

TEST(BandEq, processAndParametersDoNotAllocate) {
  BandEqEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  float curve[2 * 32] = {32.0f};
  testsupport::AllocationScope scope;
  // The counting scope opens after construction and rate setup, so allocations made there do not
  // count. Changing a row before each block also covers the redesign that a new value brings
  // about.
  for (int r = 0; r < BandEqEffect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.6f, 0);
    fx.process(out, in, 0);
  }
  fx.getDisplayData(0, 0, curve);
  EXPECT_EQ(scope.count(), 0u);
}

TEST(BandEq, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBandEq); }), "");
}

}  // namespace
