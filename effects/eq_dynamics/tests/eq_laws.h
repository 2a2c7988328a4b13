#pragma once
// The analog design laws of the equaliser sections, evaluated at an (already prewarped)
// frequency: the expected magnitudes the measured digital responses are held to.

#include <cmath>
#include <complex>

namespace eqlaw {

using C = std::complex<double>;

inline double db(C h) { return 20.0 * std::log10(std::abs(h)); }

inline C quad(double a, double b, double c, double hz) {
  const C s(0.0, 2.0 * M_PI * hz);
  return a * s * s + b * s + c;
}

// Peak: boost (s^2 + A w/Q s + w^2)/(s^2 + w/Q s + w^2), cut its inverse.
inline double peakDb(double gainDb, double f0, double q, double hz) {
  const double w = 2 * M_PI * f0, a = std::pow(10.0, std::fabs(gainDb) / 20.0);
  const C num = quad(1, a * w / q, w * w, hz), den = quad(1, w / q, w * w, hz);
  return gainDb >= 0 ? db(num / den) : db(den / num);
}

inline double lowShelfDb(double gainDb, double f0, double q1, double q2, double hz) {
  const double a = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * f0;
  if (a >= 1) return db(quad(1, a * w / q1, a * a * w * w, hz) / quad(1, w / q2, w * w, hz));
  return db(quad(a * a, a * a * w / q2, a * a * w * w, hz) / quad(a * a, a * w / q1, w * w, hz));
}

inline double highShelfDb(double gainDb, double f0, double q1, double q2, double hz) {
  const double a = std::pow(10.0, gainDb / 40.0), w = 2 * M_PI * f0;
  if (a >= 1) return db(quad(a * a, a * w / q1, w * w, hz) / quad(1, w / q2, w * w, hz));
  return db(quad(a * a, a * a * w / q2, a * a * w * w, hz) / quad(1, a * w / q1, a * a * w * w, hz));
}

// The frequency whose bilinear image (K = 2 fs) lands at hz.
inline double prewarp(double hz, double fs) { return std::tan(M_PI * hz / fs) * fs / M_PI; }

}  // namespace eqlaw
