#include "dsp/tone_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/analog_filter.h"
#include "dsp/poly_roots.h"
#include "tests/support/alloc_counter.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

Complex section(const float* c, Complex s) {  // (N2, N1, N0, D2, D1, D0)
  return (Complex(c[0]) * s * s + Complex(c[1]) * s + Complex(c[2])) / (Complex(c[3]) * s * s + Complex(c[4]) * s + Complex(c[5]));
}
Complex firstOrder(const float* c, Complex s) {  // (num1, num0, den1, den0)
  return (Complex(c[0]) * s + Complex(c[1])) / (Complex(c[2]) * s + Complex(c[3]));
}

struct Stack {
  double Rs, R1a, C1, R4, R1b, C2, R2, C3, R3, RL;
};

// V(W)/V(source) of the network by nodal analysis (nodes In, T, W, B, X, M).
Complex networkResponse(const Stack& n, Complex s) {
  enum { In, T, W, B, X, M, N };
  Complex Y[N][N] = {};
  Complex I[N] = {};
  const auto link = [&](int a, int b, Complex y) {
    Y[a][a] += y;
    if (b >= 0) {
      Y[b][b] += y;
      Y[a][b] -= y;
      Y[b][a] -= y;
    }
  };
  // A zero resistance (a potentiometer at its end) is a milliohm: close enough to a
  // short, and the nodal matrix stays well conditioned.
  const auto g = [](double r) { return r > 0.0 ? 1.0 / r : 1e3; };
  link(In, -1, 1.0 / n.Rs);
  I[In] = 1.0 / n.Rs;  // unit source through Rs
  link(In, T, s * n.C1);
  link(T, W, g(n.R1a));
  link(W, B, g(n.R1b));
  link(In, X, g(n.R4));
  link(X, B, s * n.C2);
  link(X, M, s * n.C3);
  link(B, M, g(n.R2));
  link(M, -1, g(n.R3));
  link(W, -1, g(n.RL));
  for (int c = 0; c < N; ++c) {  // Gaussian elimination with partial pivoting
    int p = c;
    for (int r = c + 1; r < N; ++r)
      if (std::abs(Y[r][c]) > std::abs(Y[p][c])) p = r;
    std::swap(Y[c], Y[p]);
    std::swap(I[c], I[p]);
    for (int r = c + 1; r < N; ++r) {
      const Complex f = Y[r][c] / Y[c][c];
      for (int k = c; k < N; ++k) Y[r][k] -= f * Y[c][k];
      I[r] -= f * I[c];
    }
  }
  Complex v[N];
  for (int r = N - 1; r >= 0; --r) {
    Complex sum = I[r];
    for (int k = r + 1; k < N; ++k) sum -= Y[r][k] * v[k];
    v[r] = sum / Y[r][r];
  }
  return v[W];
}

TEST(ToneStack, sectionsMultiplyToTheNetworkResponse) {
  const Stack stacks[] = {
      {1000, 110000, 4.7e-10, 33000, 110000, 2.2e-8, 511000, 2.2e-8, 11000, 940000},
      {1000, 220000 * 0.2, 2.5e-10, 56000, 220000 * 0.8, 2.2e-8, 1e6 + 25000 * 0.5, 2.2e-8, 25000 * 0.5, 1e6},
      {38000, 1000, 4.7e-10, 100000, 249000, 4.7e-8, 500, 2.2e-8, 24500, 470000},
      {1000, 220000, 4.7e-10, 33000, 0.0, 2.2e-8, 511000, 2.2e-8, 0.0, 940000},  // numerator of degree 2
  };
  for (const Stack& n : stacks) {
    const ToneStackSections s = toneStackAnalog(n.Rs, n.R1a, n.C1, n.R4, n.R1b, n.C2, n.R2, n.C3, n.R3, n.RL);
    EXPECT_EQ(firstOrder(s.onePole, 0.0) * section(s.biquad, 0.0), Complex(0.0)) << "blocks DC";
    for (double hz = 10.0; hz < 40000.0; hz *= 1.5) {
      const Complex jw(0.0, 2.0 * kPi * hz);
      const Complex expected = networkResponse(n, jw);
      const Complex got = firstOrder(s.onePole, jw) * section(s.biquad, jw);
      EXPECT_LT(std::abs(got - expected), 2e-5 * std::abs(expected)) << "R1a " << n.R1a << " at " << hz << " Hz: " << got << " expected " << expected;
    }
    // The digital pair follows the network where warping is small (0.05 dB).
    Biquad bq;
    OnePole op;
    bq.sampleRate = op.sampleRate = 96000.0f;
    {
      testsupport::AllocationScope scope;  // knob moves may redesign on the audio thread
      designToneStack(n.Rs, n.R1a, n.C1, n.R4, n.R1b, n.C2, n.R2, n.C3, n.R3, n.RL, bq, op);
      EXPECT_EQ(scope.count(), 0u);
    }
    for (double hz : {50.0, 200.0, 1000.0, 3000.0}) {
      const double expected = 20 * std::log10(std::abs(networkResponse(n, Complex(0.0, 2.0 * kPi * hz))));
      const double got = 20 * std::log10(bq.magnitudeAt(static_cast<float>(hz)) * op.magnitudeAt(static_cast<float>(hz)));
      EXPECT_NEAR(got, expected, 0.05) << "R1a " << n.R1a << " digital at " << hz << " Hz";
    }
  }
}

Polynomial fromRoots(std::initializer_list<double> realRoots, double pairRe = 0.0, double pairIm = 0.0) {
  Polynomial p;
  p.set(1.0f);
  for (double r : realRoots) {
    Polynomial f;
    f.set(1.0f, static_cast<float>(-r));
    Polynomial::multiply(p, p, f);
  }
  if (pairIm != 0.0) {
    Polynomial q;
    q.set(1.0f, static_cast<float>(-2 * pairRe), static_cast<float>(pairRe * pairRe + pairIm * pairIm));
    Polynomial::multiply(p, p, q);
  }
  return p;
}

TEST(ToneStack, rootsGoToTheOnePoleByTheirKind) {
  Polynomial one;
  one.set(1.0f);
  // Three real roots: the first one returned goes to the one-pole.
  const Polynomial realDen = fromRoots({-100.0, -2000.0, -30000.0});
  double re[3], im[3];
  findRoots(realDen, re, im);
  ToneStackSections s = toneStackSplitAnalog(one, one, realDen, one);
  EXPECT_FLOAT_EQ(s.onePole[3], static_cast<float>(-re[0]));
  // A complex pair: the real root goes to the one-pole wherever it stands.
  const Polynomial complexDen = fromRoots({-700.0}, -3000.0, 4000.0);
  s = toneStackSplitAnalog(one, one, complexDen, one);
  EXPECT_NEAR(s.onePole[3], 700.0f, 1e-2f);
  EXPECT_NEAR(s.biquad[4] / s.biquad[3], 6000.0f, 0.1f);
  EXPECT_NEAR(s.biquad[5] / s.biquad[3], 2.5e7f, 10.0f);
  // Numerators of degree 0 .. 3 keep the product gn N / (gd D).
  const Polynomial nums[] = {one, fromRoots({-50.0}), fromRoots({-50.0, -9000.0}), fromRoots({-5.0}, -400.0, 800.0)};
  for (const Polynomial& num : nums)
    for (const Polynomial* den : {&realDen, &complexDen}) {
      Polynomial scaledNum = num, scaledDen = *den;
      for (int i = 0; i < scaledNum.count; ++i) scaledNum.c[i] *= 3.0f;
      for (int i = 0; i < scaledDen.count; ++i) scaledDen.c[i] *= 0.5f;
      s = toneStackSplitAnalog(scaledNum, one, scaledDen, one);
      for (double w : {10.0, 1000.0, 1e5}) {
        const Complex jw(0.0, w);
        Complex n = 0, d = 0, p = 1;
        for (int i = 0; i < 8; ++i, p *= jw) {
          if (i < scaledNum.count) n += Complex(scaledNum.c[i]) * p;
          if (i < scaledDen.count) d += Complex(scaledDen.c[i]) * p;
        }
        const Complex got = firstOrder(s.onePole, jw) * section(s.biquad, jw);
        EXPECT_LT(std::abs(got - n / d), 1e-5 * std::abs(n / d)) << "numerator degree " << num.count - 1 << " at " << w;
      }
    }
}

TEST(ToneStack, fourthOrderSplitPairsRootsAndCarriesTheGain) {
  Polynomial one;
  one.set(1.0f);
  Polynomial num = fromRoots({-300.0, -40.0});
  for (float& c : num.c) c *= 2.0f;
  Polynomial den = fromRoots({-100.0, -20000.0}, -5000.0, 9000.0);
  for (float& c : den.c) c *= 4.0f;
  const FourthOrderSections s = splitFourthOrderAnalog(num, one, den, one, false);
  // Numerator of degree 2: the second section's numerator is the constant g = 2 / 4.
  EXPECT_EQ(s.second[0], 0.0f);
  EXPECT_EQ(s.second[1], 0.0f);
  EXPECT_FLOAT_EQ(s.second[2], 0.5f);
  Biquad first, second;
  first.sampleRate = second.sampleRate = 48000.0f;
  splitFourthOrder(first, second, num, one, den, one);
  for (double hz : {30.0, 300.0, 3000.0, 15000.0}) {
    const Complex jw(0.0, 2.0 * kPi * hz);
    Complex n = 0, d = 0, p = 1;
    for (int i = 0; i < 8; ++i, p *= jw) {
      if (i < num.count) n += Complex(num.c[i]) * p;
      if (i < den.count) d += Complex(den.c[i]) * p;
    }
    EXPECT_LT(std::abs(section(s.first, jw) * section(s.second, jw) - n / d), 1e-5 * std::abs(n / d)) << hz << " Hz";
    // Plain bilinear: the digital pair equals the analog product at the warped frequency
    // (0.01 dB: single-precision coefficients of poles close to z = 1).
    const Complex warped(0.0, 2.0 * 48000.0 * std::tan(kPi * hz / 48000.0));
    const double expected = std::abs(section(s.first, warped) * section(s.second, warped));
    EXPECT_NEAR(first.magnitudeAt(static_cast<float>(hz)) * second.magnitudeAt(static_cast<float>(hz)) / expected, 1.0, 1.2e-3)
        << hz << " Hz digital";
  }
  // Sorted by real part (-20000, the pair at -5000, -100): the first real root pairs
  // with the next real one, the complex pair goes to the second section.
  const FourthOrderSections m = splitFourthOrderAnalog(num, one, den, one, true);
  EXPECT_NEAR(m.first[5], 20000.0f * 100.0f, 1.0f);
  EXPECT_NEAR(m.first[4], 20100.0f, 0.01f);
  EXPECT_NEAR(m.second[5], 5000.0f * 5000.0f + 9000.0f * 9000.0f, 100.0f);
}

TEST(ToneStack, analogMatchedLoadsTheCorrectedSectionWithoutAllocating) {
  const float fs = 48000.0f;
  const double w = 2.0 * kPi * 2000.0;
  Biquad bq;
  bq.sampleRate = fs;
  {
    testsupport::AllocationScope scope;
    bq.setAnalogMatched(fs, 1.0f, static_cast<float>(2.0 * w / 2.0), static_cast<float>(w * w), 1.0f,
                        static_cast<float>(w / 2.0), static_cast<float>(w * w));
    EXPECT_EQ(scope.count(), 0u);
  }
  AnalogBiquad ref;
  ref.numerator[0] = static_cast<float>(w * w), ref.numerator[1] = static_cast<float>(w), ref.numerator[2] = 1.0f;
  ref.denominator[0] = static_cast<float>(w * w), ref.denominator[1] = static_cast<float>(w / 2.0), ref.denominator[2] = 1.0f;
  ref.designDigital(fs, 2, true);
  EXPECT_FLOAT_EQ(bq.b0, static_cast<float>(ref.digitalNumerator[0]));
  EXPECT_FLOAT_EQ(bq.b2, static_cast<float>(ref.digitalNumerator[2]));
  EXPECT_FLOAT_EQ(bq.a1, static_cast<float>(-ref.digitalDenominator[1]));
  EXPECT_FLOAT_EQ(bq.a2, static_cast<float>(-ref.digitalDenominator[2]));
  // A +6 dB peak at 2 kHz: the matched section keeps the analog peak gain.
  EXPECT_NEAR(20 * std::log10(bq.magnitudeAt(2000.0f)), 20 * std::log10(2.0), 0.1);
  OnePole op;
  Polynomial num, den;
  num.set(1.0f, 0.0f, static_cast<float>(w * w));
  den.set(1.0f, static_cast<float>(w / 2.0), static_cast<float>(w * w));
  Polynomial cubic;
  Polynomial pole;
  pole.set(1.0f, 100.0f);
  Polynomial::multiply(cubic, den, pole);
  testsupport::AllocationScope scope;
  bq.setFromPolynomials(op, num, cubic, true);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
