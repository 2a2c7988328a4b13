#include "dsp/analog_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// |N(jw)/D(jw)| of ascending analog coefficient arrays.
double analogMagnitude(const double* num, const double* den, int order, double w) {
  Complex n = 0.0, d = 0.0, s(0.0, w), p = 1.0;
  for (int i = 0; i <= order; ++i, p *= s) {
    n += num[i] * p;
    d += den[i] * p;
  }
  return std::abs(n / d);
}

// Impulse response of the digital section, and its transform at f (Hz).
std::vector<double> impulseResponse(AnalogFilter& f, int length) {
  f.clearState();
  std::vector<double> h(length);
  for (int i = 0; i < length; ++i) h[i] = f.processSample(i == 0 ? 1.0 : 0.0);
  return h;
}
double responseDb(const std::vector<double>& h, double hz, double fs) {
  // The real and imaginary sums of h[n] e^(-jwn), term by term as the complex type forms
  // them, without its calls for every term in unoptimised builds.
  double re = 0.0, im = 0.0;
  const double w = 2.0 * kPi * hz / fs;
  const double* taps = h.data();
  const size_t count = h.size();
  for (size_t n = 0; n < count; ++n) {
    const double phase = -w * static_cast<double>(n);
    re += taps[n] * std::cos(phase);
    im += taps[n] * std::sin(phase);
  }
  return 20.0 * std::log10(std::abs(Complex(re, im)));
}

TEST(AnalogFilter, numeratorFormsByZeroPattern) {
  struct Case {
    double n0, n1, n2;
    int form;
  } cases[] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 2}, {1, 0, 1, 3}, {1, 1, 1, 6},
               {1, 1, 0, 7}, {0, 1, 1, 8}, {0, 0, 0, 9}, {4e6, 2e3 * 1.5, 1, 6}};  // last: a peak
  for (const Case& c : cases) {
    AnalogBiquad b;
    b.numerator[0] = c.n0, b.numerator[1] = c.n1, b.numerator[2] = c.n2;
    b.denominator[0] = 4e6, b.denominator[1] = 2e3, b.denominator[2] = 1.0;
    EXPECT_EQ(b.numeratorForm(), c.form) << c.n0 << " " << c.n1 << " " << c.n2;
  }
}

TEST(AnalogFilter, bilinearOrderTwoIsTheClassicBiquadAndOrderFourTheExpansion) {
  const double fs = 48000.0, K = 2.0 * fs;
  const double num[] = {3.0e7, 1.5e3, 0.7}, den[] = {4.0e8, 9.0e3, 1.2};
  double dz[6], nz[6];
  AnalogFilter::bilinearTransform(fs, den, num, dz, nz, 2, true);
  const double D = den[2] * K * K + den[1] * K + den[0];
  EXPECT_DOUBLE_EQ(dz[0], 1.0);
  EXPECT_NEAR(nz[0], (num[2] * K * K + num[1] * K + num[0]) / D, 1e-15);
  EXPECT_NEAR(nz[1], 2.0 * (num[0] - num[2] * K * K) / D, 1e-15);
  EXPECT_NEAR(nz[2], (num[2] * K * K - num[1] * K + num[0]) / D, 1e-15);
  EXPECT_NEAR(dz[1], 2.0 * (den[0] - den[2] * K * K) / D, 1e-15);
  EXPECT_NEAR(dz[2], (den[2] * K * K - den[1] * K + den[0]) / D, 1e-15);

  const double c[] = {1.0, 2e-4, 3e-8, 4e-12, 5e-16};
  const double K2 = K * K, K3 = K2 * K, K4 = K3 * K;
  const double expected[] = {c[0] + K * c[1] + K2 * c[2] + K3 * c[3] + K4 * c[4],
                             4 * c[0] + 2 * K * c[1] - 2 * K3 * c[3] - 4 * K4 * c[4],
                             6 * c[0] - 2 * K2 * c[2] + 6 * K4 * c[4],
                             4 * c[0] - 2 * K * c[1] + 2 * K3 * c[3] - 4 * K4 * c[4],
                             c[0] - K * c[1] + K2 * c[2] - K3 * c[3] + K4 * c[4]};
  AnalogFilter::bilinearTransform(fs, c, c, dz, nz, 4, false);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(dz[k], expected[k], 1e-12 * std::fabs(expected[0])) << "z^-" << k;
}

TEST(AnalogFilter, matchedFirstOrderLowpassKeepsDcGainAndGainsANyquistTerm) {
  const double fs = 48000.0, w = 2.0 * kPi * 5000.0, wN = kPi * fs;
  AnalogBiquad f;  // any order-1 use goes through the first-order rule
  f.numerator[0] = 2.0 * w, f.numerator[1] = 0.0;
  f.denominator[0] = w, f.denominator[1] = 1.0;
  f.matchFirstOrder(fs);
  EXPECT_NEAR(f.numerator[0] / f.denominator[0], 2.0, 1e-12) << "DC gain";
  // e = 2 (the DC gain), g = |H(j wN)| of the normalised section.
  const double g = w / std::sqrt(w * w + wN * wN);
  EXPECT_NEAR(f.numerator[1], g * 2.0, 1e-12);
  EXPECT_EQ(f.denominator[1], 1.0);
}

TEST(AnalogFilter, correctionIsNearOneAtLowFrequency) {
  ASSERT_TRUE(correctionTablesLoaded());
  CorrectionFactors f;
  // Low-pass at fs/1000 (F = 0) with invQ 0.1 (D = 0): the w0 factor is 0.9993 within
  // 0.001 (the fitted tables place it at 1.0000).
  ASSERT_TRUE(correctionLookup(1, 0.0, 0.0, 0.0, 0.0, f));
  EXPECT_NEAR(f.w0, 0.9993, 1e-3);
  ASSERT_TRUE(correctionLookup(0, 0.0, 0.0, 0.0, 0.0, f));
  EXPECT_NEAR(f.w0, 1.0, 2e-3);
  EXPECT_NEAR(f.invQ, 1.0, 2e-3);
  EXPECT_FALSE(correctionLookup(9, 0.0, 0.0, 0.0, 0.0, f));

  // The same through a section: w0 changes by that factor.
  const double fs = 48000.0, w0 = 2.0 * kPi * fs / 1000.0;
  AnalogBiquad b;
  b.numerator[0] = w0 * w0;
  b.denominator[0] = w0 * w0, b.denominator[1] = 0.1 * w0, b.denominator[2] = 1.0;
  b.matchSecondOrder(fs);
  EXPECT_NEAR(std::sqrt(b.denominator[0]) / w0, 0.9993, 1e-3);
}

struct Section {
  const char* kind;
  double num[3];
  double den[3];
};

Section makeSection(const char* kind, double hz, double invQ, double peakDb) {
  const double w = 2.0 * kPi * hz;
  Section s{kind, {0, 0, 0}, {w * w, invQ * w, 1.0}};
  const std::string k = kind;
  if (k == "low-pass") s.num[0] = w * w;
  if (k == "high-pass") s.num[2] = 1.0;
  if (k == "band-pass") s.num[1] = invQ * w;
  if (k == "peak") {
    // A cut is the inverse of the boost of opposite gain, as the equaliser designs make it.
    const double G = std::pow(10.0, std::fabs(peakDb) / 20.0);
    s.num[0] = w * w, s.num[1] = invQ * w, s.num[2] = 1.0;
    (peakDb > 0 ? s.num[1] : s.den[1]) *= G;
  }
  return s;
}

struct Worst {
  double db = 0.0;
  double hz = 0.0;
};

// Largest |digital - analog| in dB at frequencies up to each band edge (fractions of
// fs), at levels within 60 dB of the section's largest level, measured from the
// impulse response; the analog magnitude is evaluated from the prototype directly.
void worstErrors(const Section& s, double fs, const double* edges, Worst* out, int bands) {
  AnalogBiquad b;
  std::copy(s.num, s.num + 3, b.numerator);
  std::copy(s.den, s.den + 3, b.denominator);
  b.designDigital(fs, 2, true);
  const double w0 = std::sqrt(s.den[0]) / fs;  // rad per sample
  const double invQ = s.den[1] / std::sqrt(s.den[0]);
  const double tau = std::max(2.0 / (invQ * w0), invQ / w0);  // slowest decay, in samples
  const int length = std::clamp(static_cast<int>(14.0 * tau), 4096, 1 << 18);
  const std::vector<double> h = impulseResponse(b, length);
  std::vector<double> hz, ref;
  const double f0 = std::sqrt(s.den[0]) / (2 * kPi);
  for (int i = 0; i < 100; ++i) hz.push_back(fs * 1e-4 * std::pow(0.45 / 1e-4, i / 99.0));
  for (int i = -8; i <= 8; ++i) hz.push_back(f0 * (1 + 0.03 * i));
  double top = -1e9;
  for (double f : hz) {
    ref.push_back(20.0 * std::log10(analogMagnitude(s.num, s.den, 2, 2.0 * kPi * f)));
    top = std::max(top, ref.back());
  }
  for (size_t i = 0; i < hz.size(); ++i) {
    if (ref[i] < top - 60.0 || hz[i] > 0.45 * fs) continue;
    const double e = std::fabs(responseDb(h, hz[i], fs) - ref[i]);
    for (int k = 0; k < bands; ++k)
      if (hz[i] <= edges[k] * fs && e > out[k].db) out[k] = {e, hz[i]};
  }
}

// Sections inside the grids' ranges with natural frequencies up to 9 kHz at 48 kHz.
// The rebuilt section carries the analog Nyquist gain and one shape value, which
// cannot follow a two-pole slope closer than about 0.7 dB near 0.4 fs (the fit's
// optimum at F = 0), so the bounds are 0.8 dB up to 0.3 fs and 1 dB up to 0.45 fs
// (measured 0.79 and 0.95).
TEST(AnalogFilter, matchedSectionsFollowTheAnalogMagnitude) {
  const double fs = 48000.0;
  const double edges[] = {0.3, 0.45};
  const double bounds[] = {0.8, 1.0};
  struct Kind {
    const char* name;
    double maxInvQ;
  } kinds[] = {{"low-pass", 30.0}, {"high-pass", 25.0}, {"band-pass", 10.0}, {"peak", 6.0}};
  Worst overall[2];
  for (const Kind& k : kinds)
    for (double hz : {48.0, 200.0, 1000.0, 3000.0, 6000.0, 9000.0})
      for (double invQ : {0.1, 0.3, 0.707, 1.414, 4.0, k.maxInvQ})
        for (double peakDb : {12.0, -12.0}) {
          if (std::string(k.name) != "peak" && peakDb < 0) continue;
          Worst w[2];
          worstErrors(makeSection(k.name, hz, invQ, peakDb), fs, edges, w, 2);
          for (int b = 0; b < 2; ++b) {
            EXPECT_LE(w[b].db, bounds[b]) << k.name << " f0 " << hz << " invQ " << invQ << " gain " << peakDb
                                          << " dB: error at " << w[b].hz << " Hz (band to " << edges[b] << " fs)";
            overall[b].db = std::max(overall[b].db, w[b].db);
          }
        }
  std::printf("largest error: %.3f dB up to 0.3 fs, %.3f dB up to 0.45 fs\n", overall[0].db, overall[1].db);
}

TEST(AnalogFilter, sectionsOutsideTheTablesStayFinite) {
  // Knob-driven values far outside the grids (and degenerate ones) use the table edges.
  const double fs = 44100.0;
  const Section cases[] = {makeSection("low-pass", 0.5, 0.01, 0), makeSection("high-pass", 40000.0, 500.0, 0),
                           makeSection("peak", 15000.0, 80.0, 30.0), makeSection("band-pass", 1e-3, 1e-4, 0)};
  for (const Section& s : cases) {
    AnalogBiquad b;
    std::copy(s.num, s.num + 3, b.numerator);
    std::copy(s.den, s.den + 3, b.denominator);
    b.designDigital(fs, 2, true);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(b.digitalNumerator[k])) << s.kind << " b" << k;
      EXPECT_TRUE(std::isfinite(b.digitalDenominator[k])) << s.kind << " a" << k;
    }
  }
}

}  // namespace
