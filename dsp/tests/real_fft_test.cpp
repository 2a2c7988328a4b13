/*
 * Checks the in-place real FFT against a direct DFT, known signals and circular convolution, and
 * checks that its divided forms give the same result as a whole transform. Spectra are packed into
 * n floats: index 0 holds the real DC bin, index 1 the real Nyquist bin, and from index 2 on come
 * real and imaginary pairs. The transform can also be run as numbered steps or as numbered units,
 * called in rising order on one buffer. Both forms must reproduce forward and inverse.
 */
#include "dsp/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {

// Direct DFT in double, in the packed layout and sign convention of the transform.
std::vector<double> packedDft(const std::vector<float>& a) {
  const int n = static_cast<int>(a.size());
  std::vector<double> out(n);
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (int j = 0; j < n; ++j) {
      const double ph = 2.0 * M_PI * double(j) * double(k) / n;
      // The imaginary part adds +sin, the opposite of the common e^(-i) convention, so a sine
      // gives a positive imaginary bin.
      re += a[j] * std::cos(ph);
      im += a[j] * std::sin(ph);
    }
    // The DC and Nyquist bins of real input have no imaginary part, which frees index 1 for the
    // Nyquist value. At n = 2 these are the only two bins.
    if (k == 0)
      out[0] = re;
    else if (k == n / 2)
      out[1] = re;
    else {
      out[2 * k] = re;
      out[2 * k + 1] = im;
    }
  }
  return out;
}

// Largest absolute difference over the length of a; b must be at least as long.
double maxAbsDiff(const std::vector<float>& a, const std::vector<double>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size(); ++i) e = std::max(e, std::abs(double(a[i]) - b[i]));
  return e;
}

const int kSizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

TEST(RealFft, forwardMatchesDirectDftAtEveryLength) {
  for (int n : kSizes) {
    if (n > 4096) continue;  // the direct DFT is quadratic
    auto x = testsupport::noise(n, 1.0f, 77u + n);
    auto ref = packedDft(x);
    RealFft fft(n);
    fft.forward(x.data());
    // Float round-off grows with log2(n) and the sqrt(n) size of the bins.
    const double tol = 2e-6 * std::sqrt(double(n)) * std::log2(double(n) + 1.0) + 1e-6;
    // At n = 4096 the tolerance is about 2e-6 * 64 * 12, or 0.0015.
    EXPECT_LT(maxAbsDiff(x, ref), tol) << "n = " << n;
  }
}

TEST(RealFft, impulseAndSineGivePackedLayout) {
  const int n = 64;
  RealFft fft(n);
  auto d = testsupport::impulse(n);
  fft.forward(d.data());
  for (int k = 0; k < n / 2; ++k) {
    EXPECT_NEAR(d[2 * k], 1.0f, 1e-6) << "real at bin " << k;  // index 1 is the Nyquist real
    if (k > 0) {
      EXPECT_NEAR(d[2 * k + 1], 0.0f, 1e-6) << "imag at bin " << k;
    }
  }
  std::vector<float> s(n);
  for (int j = 0; j < n; ++j) s[j] = float(std::sin(2.0 * M_PI * j / n));
  fft.forward(s.data());
  // Bin 1 has its imaginary part at index 2 * 1 + 1 = 3, and the squares of the sine over 64
  // samples add up to 32.
  EXPECT_NEAR(s[3], n / 2.0, 1e-4) << "I[1] takes +n/2 in this sign convention";
  for (int i = 0; i < n; ++i)
    if (i != 3) {
      EXPECT_NEAR(s[i], 0.0, 1e-4) << "index " << i;
    }
}

TEST(RealFft, inverseRestoresTheInputAndUnscaledBackwardGivesHalfN) {
  for (int n : kSizes) {
    const auto x = testsupport::noise(n, 1.0f, 5u + n);
    RealFft fft(n);
    auto y = x;
    fft.forward(y.data());
    auto z = y;
    fft.inverse(y.data());
    // The raw backward call leaves out the 2/n scaling that inverse applies, so at n = 8 the input
    // comes back four times as large. It shares the work tables of fft.
    realFft(n, -1, z.data(), fft.bitReverseWork, fft.table);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(y[i], x[i], 2e-6 * std::log2(double(n) + 1)) << "n = " << n << " i = " << i;
      ASSERT_NEAR(z[i], x[i] * n / 2.0, 2e-6 * n * std::log2(double(n) + 1)) << "n = " << n;
    }
  }
}

TEST(RealFft, stepwiseEqualsWholeTransformBothDirections) {
  const struct {
    int n;
    int steps;
  } cases[] = {{16, 2}, {64, 3}, {256, 4}, {2048, 5}, {4096, 6}, {8192, 6}, {16384, 7}, {32768, 7}, {65536, 8}};
  for (const auto& c : cases) {
    RealFft fft(c.n);
    ASSERT_EQ(fft.stepCount(), c.steps) << "n = " << c.n;
    const auto x = testsupport::noise(c.n, 1.0f, 9u);
    auto whole = x, stepped = x;
    fft.forward(whole.data());
    for (int s = 0; s < c.steps; ++s) fft.forwardStep(stepped.data(), s);
    for (int i = 0; i < c.n; ++i) ASSERT_EQ(whole[i], stepped[i]) << "forward n = " << c.n << " i = " << i;
    auto inv = whole;
    fft.inverse(inv.data());
    // Carries on in the buffer that the forward steps filled, so the last check below covers a
    // full round trip made only of steps.
    for (int s = 0; s < c.steps; ++s) fft.inverseStep(stepped.data(), s);
    for (int i = 0; i < c.n; ++i) {
      ASSERT_NEAR(inv[i], stepped[i], 1e-6f) << "inverse n = " << c.n << " i = " << i;
      ASSERT_NEAR(stepped[i], x[i], 1e-5f) << "round trip n = " << c.n << " i = " << i;
    }
  }
}

TEST(RealFft, tablesBuiltForALengthServeShorterOnes) {
  RealFft fft(4096);
  // The first two work entries record the sizes of the built tables, here 4096 / 4 = 1024 each. If
  // they stay the same after a shorter transform, that call has kept the larger tables.
  const int nw = fft.bitReverseWork[0], nc = fft.bitReverseWork[1];
  EXPECT_EQ(nw, 1024);
  EXPECT_EQ(nc, 1024);
  for (int n : {1024, 256, 16}) {
    auto x = testsupport::noise(n, 1.0f, 3u);
    auto ref = packedDft(x);
    realFft(n, 1, x.data(), fft.bitReverseWork, fft.table);
    EXPECT_LT(maxAbsDiff(x, ref), 1e-4) << "n = " << n;
    EXPECT_EQ(fft.bitReverseWork[0], nw) << "twiddles rebuilt for n = " << n;
    EXPECT_EQ(fft.bitReverseWork[1], nc) << "cosines rebuilt for n = " << n;
  }
}

TEST(RealFft, spectrumProductIsCircularConvolution) {
  const int n = 32;
  RealFft fft(n);
  auto a = testsupport::noise(n, 1.0f, 1u), b = testsupport::noise(n, 1.0f, 2u);
  std::vector<double> ref(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ref[(i + j) % n] += double(a[i]) * b[j];
  fft.forward(a.data());
  fft.forward(b.data());
  std::vector<float> p(n);
  // DC and Nyquist are two separate real values that share the first pair, so each is multiplied
  // on its own. The complex product used for the other bins would mix them.
  p[0] = a[0] * b[0];
  p[1] = a[1] * b[1];
  for (int k = 2; k < n; k += 2) {
    p[k] = a[k] * b[k] - a[k + 1] * b[k + 1];
    p[k + 1] = a[k] * b[k + 1] + a[k + 1] * b[k];
  }
  fft.inverse(p.data());
  EXPECT_LT(maxAbsDiff(p, ref), 1e-5);
}

}  // namespace

namespace {

TEST(RealFft, workUnitsEqualTheWholeTransformBothDirections) {
  for (int n : {16, 256, 4096, 8192, 16384, 32768, 65536}) {
    RealFft fft(n);
    const auto x = testsupport::noise(n, 1.0f, 12u);
    auto whole = x, units = x;
    fft.forward(whole.data());
    // The unit count is asked for per direction: false for forward, true for inverse.
    for (int u = 0; u < fft.unitCount(false); ++u) fft.forwardUnit(units.data(), u);
    for (int i = 0; i < n; ++i) ASSERT_EQ(whole[i], units[i]) << "forward n = " << n << " i = " << i;
    fft.inverse(whole.data());
    // Both buffers hold identical spectra at this point, so the inverse results can be compared
    // for exact equality too.
    for (int u = 0; u < fft.unitCount(true); ++u) fft.inverseUnit(units.data(), u);
    for (int i = 0; i < n; ++i) ASSERT_EQ(whole[i], units[i]) << "inverse n = " << n << " i = " << i;
  }
}

}  // namespace
