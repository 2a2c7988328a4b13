#pragma once
// Knob tapers and the frame-rate gain glide shared by the amplifier models. Tapers keep a
// pot share away from 0 so no circuit value vanishes.

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/polynomial.h"

namespace amp {

inline float lin(float k) { return 0.98f * k + 0.01f; }
inline float lin99(float k) { return 0.99f * k + 0.01f; }
inline float logTaper(float base, float k) { return 0.98f * (std::pow(base, k) - 1.0f) / (base - 1.0f) + 0.01f; }
inline float log15(float k) { return logTaper(15.0f, k); }
inline float log30(float k) { return logTaper(30.0f, k); }
inline float log70(float k) { return logTaper(70.0f, k); }
// Reaches only 0.71 at k = 1: the divisor is 7, not 5.
inline float log6(float k) { return 0.98f * (std::pow(6.0f, k) - 1.0f) / 7.0f + 0.01f; }
inline float log100(float k) { return std::pow(100.0f, k); }

// The gain glide of the amplifier models snaps to 0 below 1e-6.
using Glide = SnappedGlide;

// Coefficients by rising power of s.
inline Polynomial rising(std::initializer_list<double> c) {
  Polynomial p;
  int n = 0;
  for (double v : c)
    if (n < 8) p.c[n++] = static_cast<float>(v);
  p.count = n > 0 ? n : 1;
  p.trimDegree();
  return p;
}

// A second-order analog section computed in double and scaled by its constant
// denominator term, so products of large resistances stay within float range.
inline void setAnalogScaled(Biquad& bq, double n2, double n1, double n0, double d2, double d1, double d0) {
  const double s = d0 != 0.0 ? 1.0 / d0 : 1.0;
  bq.setAnalog(static_cast<float>(n2 * s), static_cast<float>(n1 * s), static_cast<float>(n0 * s),
               static_cast<float>(d2 * s), static_cast<float>(d1 * s), static_cast<float>(d0 * s));
}

}  // namespace amp
