// Bit crushers: quantising levels, the drive law, rate reduction and its band filter,
// and a target rate above the host rate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <set>

#include "effects/amp_drive/bit_crusher.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<BitCrusherEffect> make(float fs, bool wide = false) {
  auto fx = std::make_unique<BitCrusherEffect>(wide);
  fx->setSampleRate(fs, 1, 1);
  fx->reset();
  fx->setSampleRate(fs, 1, 1);
  return fx;
}

TEST(BitCrusher, interfaceFactsOfBothModels) {
  amptest::expectInterfaceFacts({kTypeBitCrusher, 4, 6, 0});
  amptest::expectInterfaceFacts({kTypeBitCrusher2, 4, 6, 0});
  EXPECT_EQ(dspParamTable(kTypeBitCrusher)[0].max, 6.0f);
  EXPECT_EQ(dspParamTable(kTypeBitCrusher2)[0].max, 23.0f);
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeBitCrusher2));
  EXPECT_NE(dynamic_cast<BitCrusher2Effect*>(fx.get()), nullptr);
}

TEST(BitCrusher, levelsOfEveryBitValue) {
  const struct {
    int value;
    float levels;
  } cases[] = {{0, 2},      {1, 8},       {2, 128},     {3, 2048},    {4, 32768},   {5, 8388608},
               {6, 0},      {7, 4},       {8, 16},      {9, 32},      {10, 64},     {11, 256},
               {12, 512},   {13, 1024},   {14, 4096},   {15, 8192},   {16, 16384},  {17, 65536},
               {18, 131072}, {19, 262144}, {20, 524288}, {21, 1048576}, {22, 2097152}, {23, 4194304}};
  for (const auto& c : cases) EXPECT_EQ(BitCrusherEffect::levelsFor(c.value), c.levels) << "value " << c.value;
  // "full" turns quantising off; an unlisted value changes nothing.
  BitCrusherEffect fx(true);
  fx.setParameter(0, 1, 0);
  EXPECT_TRUE(fx.quantise);
  fx.setParameter(0, 6, 0);
  EXPECT_FALSE(fx.quantise);
}

// Rate reduction at the host rate (ratio and step exactly 1) passes the clipped signal
// through unchanged, five samples late: two in the picker (it starts at the previous
// frame's last two samples) and three in the interpolator's four-sample history.
TEST(BitCrusher, targetAtTheHostRatePassesThroughFiveSamplesLate) {
  for (float fs : {44100.0f, 32000.0f}) {
    auto fx = make(fs);
    fx->setParameter(2, 0, 0);      // rate reduction
    fx->setParameter(1, 44100, 0);  // at 32 kHz limited to the host rate
    EXPECT_EQ(fx->targetRate(), fs);
    const auto x = testsupport::noise(2048, 0.19f);  // below the clipper's knee
    const auto y = amptest::run(*fx, 1, x);
    for (int n = 0; n < 2048; ++n) ASSERT_EQ(y[n], n >= 5 ? x[n - 5] : 0.0f) << fs << " Hz, sample " << n;
  }
}

// "Bit" "2": levels -1, -0.5, 0, 0.5, 1 for inputs within +-1.25, then the clipper's
// knee (0.2 .. 3.8 toward 2): 0.5 -> 0.4875, 1 -> 0.9111.
TEST(BitCrusher, twoBitsGiveFiveLevelsThroughTheClipper) {
  auto fx = make(44100.0f);
  fx->setParameter(2, 0, 0);
  fx->setParameter(1, 44100, 0);
  fx->setParameter(0, 0, 0);
  std::vector<float> x(4096);
  for (int n = 0; n < 4096; ++n) x[n] = -1.25f + 2.5f * static_cast<float>(n) / 4095.0f;
  const auto y = amptest::run(*fx, 1, x);
  const float levels[] = {-0.911111f, -0.4875f, 0.0f, 0.4875f, 0.911111f};
  std::set<int> seen;
  for (int n = 5; n < 4096; ++n) {
    int best = 0;
    for (int k = 1; k < 5; ++k)
      if (std::fabs(y[n] - levels[k]) < std::fabs(y[n] - levels[best])) best = k;
    ASSERT_NEAR(y[n], levels[best], 1e-6f) << "sample " << n;
    seen.insert(best);
  }
  EXPECT_EQ(seen.size(), 5u);
}

// Small signals gain 6 dB per Drive step of 1 (+36 dB before the clipper, -30 dB after
// at Drive 10); loud ones stop at twice the post-gain.
TEST(BitCrusher, driveLaw) {
  const struct {
    float drive, amplitude, expectedDb;
  } cases[] = {{0, 0.01f, 0.0f}, {5, 0.001f, 3.0f}, {10, 0.001f, 6.0f}};
  for (const auto& c : cases) {
    auto fx = make(44100.0f);
    fx->setParameter(2, 0, 0);
    fx->setParameter(1, 44100, 0);
    fx->setParameter(3, c.drive, 0);
    const auto x = testsupport::constant(256, c.amplitude);
    const auto y = amptest::run(*fx, 1, x);
    EXPECT_NEAR(testsupport::toDb(y[200] / c.amplitude), c.expectedDb, 1e-3) << "drive " << c.drive;
  }
  auto fx = make(44100.0f);
  fx->setParameter(2, 0, 0);
  fx->setParameter(1, 44100, 0);
  fx->setParameter(3, 10, 0);
  const auto y = amptest::run(*fx, 1, testsupport::constant(256, 1.0f));
  EXPECT_NEAR(y[200], 2.0f * std::pow(10.0f, -1.5f), 1e-6f);
}

// Three equal low-pass sections with damping 1.41 at (fs/pi) tan(0.46 pi T/fs): the
// digital response at f is the analog one at the warped frequency.
double bandFilterDb(double f, double t, double fs) {
  const double pi = 3.14159265358979;
  const double w0 = 2 * pi * fs / pi * std::tan(0.46 * pi * t / fs);
  const double wa = 2 * fs * std::tan(pi * f / fs);
  const std::complex<double> s(0.0, wa);
  const double h = std::abs(w0 * w0 / (s * s + 1.41 * w0 * s + w0 * w0));
  return 3 * 20 * std::log10(h);
}

TEST(BitCrusher, antialiasIsTheSteepLowPassAtTheTargetBand) {
  const struct {
    float fs, target;
  } cases[] = {{44100, 11025}, {48000, 22050}, {96000, 8000}, {32000, 44100}};
  for (const auto& c : cases) {
    auto fx = make(c.fs);
    fx->setParameter(1, c.target, 0);
    const double t = std::min(c.target, c.fs);
    // Small impulse: the clipper stays linear.
    const auto ir = amptest::impulseResponse(*fx, 1, 8192, 0, 0.1f);
    for (double f : {200.0, 1000.0, 0.3 * t, 0.45 * t}) {
      if (f >= 0.48 * c.fs) continue;
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, c.fs), bandFilterDb(f, t, c.fs), 0.02)
          << c.fs << " Hz host, target " << c.target << ", at " << f << " Hz";
    }
    for (float v : ir) ASSERT_TRUE(std::isfinite(v));
  }
}

// Rate reduction to 11025 Hz folds a 9 kHz tone down to 2025 Hz; the band filter
// removes that tone instead.
TEST(BitCrusher, rateReductionAliasesWhereTheBandFilterCuts) {
  const auto x = testsupport::sine(8192, 9000.0, 44100.0, 0.1f);
  auto reduced = make(44100.0f);
  reduced->setParameter(1, 11025, 0);
  reduced->setParameter(2, 0, 0);
  const auto yr = amptest::run(*reduced, 1, x);
  auto filtered = make(44100.0f);
  filtered->setParameter(1, 11025, 0);
  const auto yf = amptest::run(*filtered, 1, x);
  const std::vector<float> tailR(yr.begin() + 4096, yr.end()), tailF(yf.begin() + 4096, yf.end());
  const double alias = testsupport::magnitudeDbAt(tailR, 2025.0, 44100.0) - testsupport::toDb(0.1 * 2048);
  EXPECT_GT(alias, -20.0) << "alias of the reduced rate";
  EXPECT_NEAR(testsupport::rmsDb(tailF), testsupport::toDb(0.1 / std::sqrt(2.0)) + bandFilterDb(9000, 11025, 44100),
              0.1)
      << "band filter";
}

// Switching "Antialias" clears the band filters only when the value changes.
TEST(BitCrusher, antialiasSwitchClearsOnlyOnChange) {
  const auto x = testsupport::noise(1024, 0.1f);
  auto a = make(44100.0f), b = make(44100.0f);
  for (auto* fx : {a.get(), b.get()}) fx->setParameter(1, 8000, 0);
  amptest::run(*a, 1, x);
  amptest::run(*b, 1, x);
  b->setParameter(2, 1, 0);  // already on
  const auto ya = amptest::run(*a, 1, testsupport::constant(64, 0.0f));
  const auto yb = amptest::run(*b, 1, testsupport::constant(64, 0.0f));
  EXPECT_EQ(ya, yb);
  EXPECT_NE(testsupport::peak(yb), 0.0);  // the filters ring on
  b->setParameter(2, 0, 0);
  b->setParameter(2, 1, 0);
  const auto yc = amptest::run(*b, 1, testsupport::constant(64, 0.0f));
  EXPECT_LT(testsupport::peak(yc), 1e-9);  // cleared: only the denormal guard's noise is left
}

TEST(BitCrusher, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBitCrusher); }), "");
  testsupport::SweepOptions low;
  low.sampleRates = {22050.0f, 32000.0f};
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBitCrusher2); }, low), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeBitCrusher2); }), "");
}

}  // namespace
