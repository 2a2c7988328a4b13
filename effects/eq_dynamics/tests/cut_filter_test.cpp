// Low-pass and high-pass filter: slopes and corner gains measured against the analog
// laws, the saturation, the switches and the mid-side form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// Impulses stay below the saturation's knee (0.2), so the measured path is linear.
constexpr float kSmall = 0.1f;

std::unique_ptr<LowHighPassEffect> settledFilter(float fs, std::initializer_list<std::pair<int, float>> settings) {
  auto fx = std::make_unique<LowHighPassEffect>();
  fx->setSampleRate(fs, 1, 1);
  for (auto [row, v] : settings) fx->setParameter(row, v, 0);
  eqtest::settle(*fx, 1, 3000);
  fx->reset();
  return fx;
}

// |H| in dB of the analog cut filter of an order (0, 1, 2) at f for corner fc.
double analogDb(bool lowPass, int order, double fc, double f) {
  const std::complex<double> s(0.0, f / fc);  // normalised to the corner
  auto lp2 = [&](double d) { return 1.0 / (s * s + d * s + 1.0); };
  auto hp2 = [&](double d) { return s * s / (s * s + d * s + 1.0); };
  std::complex<double> h;
  if (lowPass)
    h = order == 0 ? lp2(2) : order == 1 ? lp2(1) / (s + 1.0) : lp2(2) * lp2(0.7);
  else
    h = order == 0 ? hp2(2) : order == 1 ? hp2(1.2) * s / (s + 1.0) : hp2(2) * hp2(0.8);
  return 20.0 * std::log10(std::abs(h));
}

struct CutCase {
  bool lowPass;
  int order;
  double dbPerOctave;
};
class CutFilterSlope : public ::testing::TestWithParam<std::tuple<CutCase, float>> {};

// The stopband falls 12, 18 or 24 dB per octave; corner and stopband follow the analog law.
TEST_P(CutFilterSlope, slopeAndCorner) {
  const auto [c, fs] = GetParam();
  const float fc = c.lowPass ? 300.0f : 2000.0f;  // well below Nyquist: unwarped designs
  // The other filter is switched off so that only one shapes the response.
  auto fx = settledFilter(fs, {{c.lowPass ? 0 : 2, fc}, {c.lowPass ? 1 : 3, float(c.order)}, {c.lowPass ? 9 : 8, 0.0f}});
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15, 0, kSmall);
  // The analog corner is 6.283 fc rad/s.
  const double corner = fc * 6.283 / (2 * M_PI);
  // Two and three octaves into the stopband (further up, the bilinear image and the float
  // noise floor take over).
  const double f1 = c.lowPass ? 4 * fc : fc / 4, f2 = c.lowPass ? 8 * fc : fc / 8;
  const double octave = testsupport::magnitudeDbAt(ir, f1, fs) - testsupport::magnitudeDbAt(ir, f2, fs);
  EXPECT_NEAR(octave, analogDb(c.lowPass, c.order, corner, f1) - analogDb(c.lowPass, c.order, corner, f2), 0.25)
      << (c.lowPass ? "low" : "high") << "-pass order " << c.order << " fs " << fs;
  EXPECT_NEAR(octave, c.dbPerOctave, 1.0);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, fc, fs), analogDb(c.lowPass, c.order, corner, fc), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Slopes, CutFilterSlope,
                         ::testing::Combine(::testing::Values(CutCase{true, 0, 12}, CutCase{true, 1, 18},
                                                              CutCase{true, 2, 24}, CutCase{false, 0, 12},
                                                              CutCase{false, 1, 18}, CutCase{false, 2, 24}),
                                            ::testing::Values(44100.0f, 48000.0f, 96000.0f)));

// Both filters off: the input, 3 samples late, through the saturation curve only.
TEST(CutFilter, bothOffIsDelayedSaturation) {
  auto fx = settledFilter(48000.0f, {{8, 0.0f}, {9, 0.0f}});
  std::vector<float> x = {1.0f, -1.0f, 0.1f, 0.2f, 0.5f, 11.8f, 20.0f, -3.0f};
  x.resize(64, 0.0f);
  const auto y = eqtest::run(*fx, 1, x);
  EXPECT_NEAR(y[3], 0.9724138f, 1e-6);  // 1 - 0.8^2 / 23.2
  EXPECT_NEAR(y[4], -0.9724138f, 1e-6);
  EXPECT_EQ(y[5], 0.1f);
  EXPECT_EQ(y[6], 0.2f);
  EXPECT_NEAR(y[7], 0.5f - 0.09f / 23.2f, 1e-6);
  EXPECT_EQ(y[8], 6.0f);
  EXPECT_EQ(y[9], 6.0f);
  for (int n : {0, 1, 2}) EXPECT_EQ(y[n], 0.0f);
}

// Solo of one filter makes the other a pass-through; soloing both keeps both.
TEST(CutFilter, soloRules) {
  LowHighPassEffect fx;
  fx.setParameter(10, 1.0f, 0);
  EXPECT_TRUE(fx.flags.isActive(0));
  EXPECT_FALSE(fx.flags.isActive(1));
  fx.setParameter(11, 1.0f, 0);
  EXPECT_TRUE(fx.flags.isActive(0) && fx.flags.isActive(1));
  fx.setParameter(10, 0.0f, 0);
  EXPECT_FALSE(fx.flags.isActive(0));
  EXPECT_TRUE(fx.flags.isActive(1));
}

// A corner change from 20 Hz to 20 kHz glides by 0.5 % per frame: about 1385 frames.
TEST(CutFilter, frequencyGlideFrom20To20000) {
  LowHighPassEffect fx;
  fx.setParameter(0, 20.0f, 0);
  eqtest::settle(fx, 1, 2000);
  fx.setParameter(0, 20000.0f, 0);
  int frames = 0;
  while (fx.lowPassFreq.active && frames < 5000) {
    eqtest::settle(fx, 1, 1);
    ++frames;
  }
  EXPECT_NEAR(frames, 1385, 2);
  EXPECT_EQ(fx.lowPassFreq.current, 20000.0f);
}

// In mono the mid filter runs alone; the side values change nothing.
TEST(CutFilterMs, monoIgnoresSide) {
  LowHighPassMsEffect a, b;
  a.setSampleRate(44100.0f, 1, 1);
  b.setSampleRate(44100.0f, 1, 1);
  b.setParameter(4, 200.0f, 0);
  b.setParameter(7, 2.0f, 0);
  const auto x = testsupport::noise(16 * 400, 0.1f);
  const auto ya = eqtest::run(a, 1, x), yb = eqtest::run(b, 1, x);
  for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(ya[n], yb[n]) << n;
}

// Equal mid and side settings: the plain filter's output, up to rounding.
TEST(CutFilterMs, equalSettingsEqualStereoForm) {
  LowHighPassEffect plain;
  LowHighPassMsEffect ms;
  plain.setSampleRate(48000.0f, 2, 2);
  ms.setSampleRate(48000.0f, 2, 2);
  for (auto [row, v] : {std::pair<int, float>{0, 6000}, {1, 2}, {2, 150}, {3, 1}}) {
    plain.setParameter(row, v, 0);
    ms.setParameter(row, v, 0);
    ms.setParameter(row + 4, v, 0);
  }
  // Small signals: the saturation is linear there, as the mid-side identity needs.
  const auto l = testsupport::noise(16 * 500, 0.05f, 3), r = testsupport::noise(16 * 500, 0.05f, 4);
  std::vector<float> pl, pr, ml, mr;
  eqtest::runStereo(plain, l, r, pl, pr);
  eqtest::runStereo(ms, l, r, ml, mr);
  // Rounding differs between the two forms; a routing fault would show near -40 dB.
  EXPECT_LT(eqtest::differenceDb(ml, pl), -80.0);
  EXPECT_LT(eqtest::differenceDb(mr, pr), -80.0);
}

TEST(CutFilter, createdByFactoryWithTableAndLatency) {
  for (int code : {kTypeLowHighPass, kTypeLowHighPassMs}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    ASSERT_TRUE(fx) << code;
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.paramCount, 12);
    EXPECT_EQ(info.group, 4);
    EXPECT_EQ(info.latency, 3);
    EXPECT_EQ(dspParamTable(code), LowHighPassEffect::kParams);
    EXPECT_STREQ(info.params[11].name, "HPF Solo");
    EXPECT_EQ(fx->setParameter(12, 1.0f, 0), 0.0f);
  }
}

TEST(CutFilter, processAndParametersDoNotAllocate) {
  LowHighPassMsEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  testsupport::AllocationScope scope;
  for (int r = 0; r < LowHighPassEffect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.3f, 0);
    fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(CutFilter, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLowHighPass); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLowHighPassMs); }), "");
}

}  // namespace
