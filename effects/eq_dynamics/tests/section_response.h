#pragma once
// Magnitudes of designed digital sections (from their stored coefficients, evaluated in
// double: the float evaluation loses the low octaves to cancellation at high rates) and
// of analog sections, for comparing measured responses with designs and laws.

#include <cmath>
#include <cstdio>
#include <complex>
#include <string>

#include "effects/eq_dynamics/w495b_eq.h"
#include "dsp/biquad.h"

namespace eqtest {

using cd = std::complex<double>;

inline double dbOf(cd v) { return 20.0 * std::log10(std::abs(v)); }

inline double sectionDb(const Biquad& b, double hz) {
  const cd z1 = std::polar(1.0, -2.0 * M_PI * hz / b.sampleRate);
  return dbOf((double(b.b0) + double(b.b1) * z1 + double(b.b2) * z1 * z1) /
              (1.0 - double(b.a1) * z1 - double(b.a2) * z1 * z1));
}

inline double sectionDb(const OnePole& p, double hz) {
  const cd z1 = std::polar(1.0, -2.0 * M_PI * hz / p.sampleRate);
  return dbOf((double(p.b0) + double(p.b1) * z1) / (1.0 - double(p.a1) * z1));
}

// |H(j 2 pi hz)| of an analog section in dB (order 0: 0 dB).
inline double analogDb(const AnalogSection& s, double hz) {
  const cd j(0.0, 2.0 * M_PI * hz);
  if (s.order == 0) return 0.0;
  if (s.order == 1) return dbOf((s.n1 * j + s.n0) / (s.d1 * j + s.d0));
  return dbOf((s.n2 * j * j + s.n1 * j + s.n0) / (s.d2 * j * j + s.d1 * j + s.d0));
}

// The frequency whose plain bilinear image (K = 2 fs) lands at hz.
inline double bilinearImage(double hz, double fs) { return std::tan(M_PI * hz / fs) * fs / M_PI; }

// Worst |measured - expected| seen, printed by the tests so that their bounds stay
// measured figures.
struct WorstDeviation {
  double value = 0.0;
  std::string where;
  void add(double d, const std::string& at) {
    if (std::fabs(d) > value) value = std::fabs(d), where = at;
  }
};

// Law comparisons of warping-matched designs by band: below a tenth of the rate the
// design keeps the analog magnitude closely, toward 0.45 fs only to about 1 dB. Each test
// states its two bounds as measured, and prints its worst deviation in each band.
struct BandedDeviation {
  double edge;  // fraction of fs where the upper band starts
  WorstDeviation low, high;
  double bound(double hz, double fs, double lowDb, double highDb) const { return hz < edge * fs ? lowDb : highDb; }
  void add(double hz, double fs, double d, const std::string& at) { (hz < edge * fs ? low : high).add(d, at); }
  void print(const char* what) const {
    std::printf("worst deviation from %s: %.3f dB below %.2f fs (%s Hz), %.3f dB above (%s Hz)\n", what, low.value,
                edge, low.where.c_str(), high.value, high.where.c_str());
  }
};

}  // namespace eqtest
