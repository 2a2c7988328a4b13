#pragma once
// Once-per-frame guards for recursive sections: a state that has decayed below 1e-15
// (300 dB under full scale) is cleared, so that silence never drifts into subnormal
// numbers. Signals above the threshold are untouched, so exact pass-through and delay
// cases keep their exact output.

#include <cmath>

#include "dsp/biquad.h"

constexpr float kTinyState = 1e-15f;

inline bool isTiny(float v) { return std::fabs(v) < kTinyState; }

inline void flushTiny(Biquad& s) {
  if (isTiny(s.y1) && isTiny(s.y2) && isTiny(s.x1) && isTiny(s.x2)) s.clearState();
}

inline void flushTiny(OnePole& s) {
  if (isTiny(s.y1) && isTiny(s.x1)) s.clearState();
}

inline void flushTiny(float& v) {
  if (isTiny(v)) v = 0.0f;
}

#include "dsp/filter_cascade4.h"

inline bool isTiny(const cascade_detail::Lanes& v) {
  for (int i = 0; i < 4; ++i)
    if (!isTiny(v[i])) return false;
  return true;
}

inline void flushTiny(BiquadCascade4& c) {
  if (isTiny(c.y1) && isTiny(c.y2) && isTiny(c.x1) && isTiny(c.x2)) c.reset();
}
