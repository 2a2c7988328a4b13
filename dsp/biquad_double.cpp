/*
 * Turns analog transfer functions in s into coefficients for the double-precision recursions, and
 * computes the gain they give at a frequency. The factored second-order design splits into two
 * matched first-order sections, each of which ends in the plain bilinear transform. Feedback
 * coefficients carry the sign with which tick() adds them, so the digital denominator is 1 - a1/z
 * - a2/z². The designs read sampleRate, so set it first; they leave the delayed samples alone.
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>

template <>
void OnePoleD::setAnalog(double num1, double num0, double den1, double den0) noexcept {
  if (den1 == 0.0 || std::isnan(den1)) {
    setIdentity();
    return;
  }
  const double k = 2.0 * static_cast<double>(sampleRate);
  const double d = den0 + den1 * k;
  b0 = (num0 + num1 * k) / d;
  b1 = (num0 - num1 * k) / d;
  a1 = (den1 * k - den0) / d;
}

template <>
void OnePoleD::setAnalogMatched(double num1, double num0, double den1, double den0) noexcept {
  const double nyquist = static_cast<double>(sampleRate) * 3.1415927410125732;
  // Analog gain at Nyquist. The bilinear transform maps infinite frequency to Nyquist, so r as the
  // numerator's s coefficient over s + d0 becomes the digital gain there.
  const double r = std::sqrt((num0 * num0 + (nyquist * num1) * (nyquist * num1)) /
                             (den0 * den0 + (nyquist * den1) * (nyquist * den1)));
  const double n1s = std::fabs(num1) >= 1e-9 ? num1 : 1e-9;
  const double m = num0 / n1s;
  const double p = den0 / den1;
  const double h = num0 / den0;
  double n1, n0, d0;
  if (m < 1e-6) {
    const double u = std::max(1.0 - 0.075 * p / nyquist, 0.75);
    n1 = u * r;
    n0 = 0.0;
    d0 = u * r * p;
  } else if (m < p) {
    n1 = r;
    n0 = m * r;
    // Keeps the DC gain: for (s + 100)/(s + 1000), h = 0.1 and n0 / d0 = 100 r / (1000 r).
    d0 = m * r / h;
  } else {
    const double u = std::max(1.0 - 0.13 * p / nyquist, 0.35);
    n1 = r;
    n0 = h * p * u;
    d0 = u * p;
  }
  setAnalog(n1, n0, 1.0, d0);
}

template <>
double OnePoleD::magnitudeAt(double hz) const noexcept {
  const double c = std::cos(hz * 6.2831854820251465 / sampleRate);
  return std::sqrt((b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * c) / (1.0 + a1 * a1 - 2.0 * a1 * c));
}

template <>
void BiquadD::setAnalog(double n2, double n1, double n0, double d2, double d1, double d0) noexcept {
  const double k = 2.0 * sampleRate;
  const double kk = k * k;
  const double d = d2 * kk + d1 * k + d0;
  b0 = (n2 * kk + n1 * k + n0) / d;
  b1 = 2.0 * (n0 - n2 * kk) / d;
  b2 = (n2 * kk - n1 * k + n0) / d;
  a1 = -2.0 * (d0 - d2 * kk) / d;
  a2 = (d1 * k - d0 - d2 * kk) / d;
}

template <>
void BiquadD::setFromTwoMatched(double p1, double p0, double q1, double q0, double r1, double r0,
                                double t1, double t0) noexcept {
  OnePoleD first, second;
  first.sampleRate = second.sampleRate = static_cast<float>(sampleRate);
  first.setAnalogMatched(p1, p0, q1, q0);
  second.setAnalogMatched(r1, r0, t1, t0);
  b0 = first.b0 * second.b0;
  b1 = first.b0 * second.b1 + first.b1 * second.b0;
  b2 = first.b1 * second.b1;
  a1 = first.a1 + second.a1;
  // Minus because (1 - p/z)(1 - q/z) ends in +pq/z²: poles 0.5 and 0.25 give a1 = 0.75, a2 =
  // -0.125.
  a2 = -first.a1 * second.a1;
}

template <>
void BiquadD::setAnalogFactored(double a, double b, double c, double d, double e, double f) noexcept {
  const double g = b * b - 4.0 * a * c;
  const double h = e * e - 4.0 * d * f;
  if (g < 0.0 || h < 0.0) {
    setAnalog(a, b, c, d, e, f);
    return;
  }
  // Negated roots: s² + 3s + 2 gives 2 and 1, for (s + 2)(s + 1).
  const double qPlus = (e + std::sqrt(h)) / (2.0 * d);
  const double qMinus = (e - std::sqrt(h)) / (2.0 * d);
  if (a != 0.0) {
    const double rPlus = (b + std::sqrt(g)) / (2.0 * a);
    const double rMinus = (b - std::sqrt(g)) / (2.0 * a);
    setFromTwoMatched(a, a * rPlus, d, d * qPlus, 1.0, rMinus, 1.0, qMinus);
  } else {
    // With no s² term the second section is a low-pass of unity DC gain; dividing b and c by
    // qMinus cancels its numerator.
    setFromTwoMatched(b / qMinus, c / qMinus, d, d * qPlus, 0.0, qMinus, 1.0, qMinus);
  }
}

template <>
double BiquadD::magnitudeAt(double hz) const noexcept {
  const double w = hz * 6.2831854820251465 / sampleRate;
  const double c = std::cos(w), s = std::sin(w), c2 = std::cos(2.0 * w);
  // Both polynomials are multiplied by z², whose magnitude is 1 on the unit circle, so the ratio
  // is unchanged.
  const double reN = b0 * c2 + b1 * c + b2;
  const double imN = (2.0 * b0 * c + b1) * s;
  const double reD = c2 - a1 * c - a2;
  const double imD = (2.0 * c - a1) * s;
  return std::sqrt((reN * reN + imN * imN) / (reD * reD + imD * imD));
}
