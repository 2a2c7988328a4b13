/*
 * Checks the two outputs of a stereo band splitter against analytic filter responses, known gains
 * and parameter return values. Most tests build a configured splitter with one helper and push a
 * test signal through it frame by frame with another, which collects the left channel of both
 * outputs. Filter state carries over from one run to the next on the same splitter, so a second
 * measurement needs a reset first.
 */
#include "engine/band_splitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

struct Outputs {
  std::vector<float> a, b;  // left channel
};

// The signal length must be a multiple of 16, since whole frames are read and written. a is both
// the input and the first output, so it is refilled before each call. Both channels get the same
// samples and must then match exactly.
Outputs run(BandSplitter& s, const std::vector<float>& x) {
  Outputs y{std::vector<float>(x.size()), std::vector<float>(x.size())};
  AlignedBlock16 a[2], b[2];
  for (size_t f = 0; f * 16 < x.size(); ++f) {
    for (int k = 0; k < 16; ++k) a[0][k] = a[1][k] = x[f * 16 + k];
    s.process(a, b);
    for (int k = 0; k < 16; ++k) {
      y.a[f * 16 + k] = a[0][k];
      y.b[f * 16 + k] = b[0][k];
      EXPECT_EQ(a[1][k], a[0][k]);
      EXPECT_EQ(b[1][k], b[0][k]);
    }
  }
  return y;
}

BandSplitter splitter(int mode, float hz, float q = 1.0f, bool swap = false) {
  BandSplitter s;
  s.setSampleRate(kFs, 2);
  s.setParameter(1, hz, 0);
  s.setParameter(2, q, 0);
  s.setParameter(3, static_cast<float>(mode), 0);
  s.setParameter(4, swap ? 1.0f : 0.0f, 0);
  return s;
}

// The analog frequency the bilinear transform (K = 2 fs, no prewarping) maps to f.
double warped(double f) { return 2.0 * kFs * std::tan(M_PI * f / kFs); }

// Mode 1: -LP and HP of a second-order crossover with coincident poles (damping 2): each
// falls 12 dB per octave beyond the corner, both sit at -6 dB there, and their sum is an
// all-pass, flat in magnitude.
TEST(BandSplitter, crossoverSlopesAndFlatSum) {
  const float fc = 1000.0f;
  for (bool swap : {false, true}) {
    BandSplitter s = splitter(1, fc, 1.0f, swap);
    const Outputs y = run(s, testsupport::impulse(8192));
    std::vector<float> sum(y.a.size());
    for (size_t i = 0; i < sum.size(); ++i) sum[i] = y.a[i] + y.b[i];
    const std::vector<float>& lp = swap ? y.b : y.a;
    const std::vector<float>& hp = swap ? y.a : y.b;
    for (double ratio : {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
      const double f = fc * ratio;
      // Frequency relative to the corner on the analog axis. The corner itself is not prewarped,
      // so 8000 Hz gives 8.82 rather than 8, and the expected low band is -37.9 dB instead of
      // -36.3 dB.
      const std::complex<double> s1(0.0, warped(f) / (6.2831855 * fc));
      const double lpDb = 20 * std::log10(std::abs(1.0 / ((s1 + 1.0) * (s1 + 1.0))));
      const double hpDb = 20 * std::log10(std::abs(s1 * s1 / ((s1 + 1.0) * (s1 + 1.0))));
      EXPECT_NEAR(testsupport::magnitudeDbAt(lp, f, kFs), lpDb, 0.02) << "low band at " << f << " Hz, swap " << swap;
      EXPECT_NEAR(testsupport::magnitudeDbAt(hp, f, kFs), hpDb, 0.02) << "high band at " << f << " Hz, swap " << swap;
      EXPECT_NEAR(testsupport::magnitudeDbAt(sum, f, kFs), 0.0, 0.02) << "sum at " << f << " Hz";
    }
    EXPECT_NEAR(testsupport::magnitudeDbAt(lp, fc, kFs), -6.02, 0.1);
    // Magnitudes cannot show the sign, so the real part is tested near DC. The inversion is what
    // makes the sum flat: (s² - 1) / (s + 1)² reduces to (s - 1) / (s + 1).
    EXPECT_LT(testsupport::responseAt(lp, 20.0, kFs).real(), -0.99) << "low band inverted";
  }
}

// Mode 2: band-pass and band-stop share one denominator, so the two outputs sum to the
// input sample for sample.
TEST(BandSplitter, bandPassAndBandStopSumToTheInput) {
  for (float q : {0.2f, 1.0f, 18.0f}) {
    BandSplitter s = splitter(2, 2000.0f, q);
    const auto x = testsupport::noise(4096, 0.5f, 11);
    const Outputs y = run(s, x);
    double err = 0;
    for (size_t i = 0; i < x.size(); ++i) err = std::max(err, std::fabs(double(y.a[i]) + y.b[i] - x[i]));
    // The 1e-30 keeps the logarithm finite if the sum is exact.
    EXPECT_LT(20 * std::log10(err / 0.5 + 1e-30), -100.0) << "Q " << q;
    // Clears what the noise left in the filters, which would otherwise add to the impulse
    // response.
    s.reset();
    const Outputs ir = run(s, testsupport::impulse(16384));
    const double centre = 6.283 * 2000.0 / (2 * M_PI);
    // Centre of the band where the warped frequency meets the design's.
    const double fd = kFs / M_PI * std::atan(2 * M_PI * centre / (2.0 * kFs));
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir.a, fd, kFs), 0.0, 0.01) << "band-pass peak, Q " << q;
    EXPECT_LT(testsupport::magnitudeDbAt(ir.b, fd, kFs), -60.0) << "band-stop notch, Q " << q;
  }
}

// Up to 50 the first output stays at 1 and the second gets balance / 50; above 50 the second stays
// at 1 and the first gets (100 - balance) / 50, so 90 gives 0.2. Only the last of 6400 samples is
// compared, leaving the gains time to settle.
TEST(BandSplitter, balanceWeightsTheOutputs) {
  struct Case {
    float balance, gainA, gainB;
  } cases[] = {{50, 1, 1}, {0, 1, 0}, {25, 1, 0.5f}, {75, 0.5f, 1}, {100, 0, 1}, {90, 0.2f, 1}};
  for (const Case& c : cases) {
    BandSplitter s = splitter(0, 1000.0f);
    EXPECT_FLOAT_EQ(s.setParameter(0, c.balance, 0), c.balance / 100.0f);
    const Outputs y = run(s, testsupport::constant(16 * 400, 1.0f));
    EXPECT_NEAR(y.a.back(), c.gainA, 1e-5f) << "balance " << c.balance;
    EXPECT_NEAR(y.b.back(), c.gainB, 1e-5f) << "balance " << c.balance;
  }
}

TEST(BandSplitter, parameterConversions) {
  BandSplitter s;
  EXPECT_FLOAT_EQ(s.setParameterNormalised(1, 0.0f, 1), 100.0f);
  EXPECT_FLOAT_EQ(s.setParameterNormalised(1, 1.0f, 1), 20000.0f);
  EXPECT_FLOAT_EQ(s.crossoverHz, 1000.0f) << "convert-only changes nothing";
  EXPECT_FLOAT_EQ(s.setParameterNormalised(3, 1.0f, 0), 2.0f);
  EXPECT_EQ(s.mode, 2);
  // The return value is 0 although the field takes the 7.
  EXPECT_EQ(s.setParameter(5, 7, 0), 0.0f);
  EXPECT_EQ(s.modelA, 7);
  EXPECT_EQ(s.setParameter(6, 1, 0), 0.0f);
}

TEST(BandSplitter, processingAllocatesNothing) {
  BandSplitter s = splitter(1, 500.0f);
  AlignedBlock16 a[2], b[2];
  a[0].fill(1), a[1].fill(1);
  // Counting starts after the setup, so only process is held to zero allocations.
  testsupport::AllocationScope scope;
  for (int f = 0; f < 32; ++f) s.process(a, b);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
