#pragma once
// The quadratic-knee soft clip (Waveshaper type 1) four samples at a time without
// branches: the branches of the per-sample form follow the signal and are mispredicted
// on noise. The same arithmetic per sample as SoftClipper::shape, so the same result.
// The curve's constants are spread once, so a caller may apply it inside its own loop.
// A curve whose lower side mirrors its upper side (knees, ends, levels and coefficients
// negated) can take odd(): the upper side on |x| with x's sign put back, which is the
// same arithmetic with one quadratic instead of two.

#include "dsp/waveshaper.h"

#if defined(__SSE2__)
#include <emmintrin.h>

struct SoftClipQuads {
  __m128 uk, ue, ul, u0, u1, u2, lk, le, ll, l0, l1, l2;
  bool symmetric;

  explicit SoftClipQuads(const Waveshaper& s) noexcept
      : uk(_mm_set1_ps(s.upperKnee)), ue(_mm_set1_ps(s.upperEnd)), ul(_mm_set1_ps(s.upperLevel)),
        u0(_mm_set1_ps(s.upperC0)), u1(_mm_set1_ps(s.upperC1)), u2(_mm_set1_ps(s.upperC2)),
        lk(_mm_set1_ps(s.lowerKnee)), le(_mm_set1_ps(s.lowerEnd)), ll(_mm_set1_ps(s.lowerLevel)),
        l0(_mm_set1_ps(s.lowerC0)), l1(_mm_set1_ps(s.lowerC1)), l2(_mm_set1_ps(s.lowerC2)),
        symmetric(s.lowerKnee == -s.upperKnee && s.lowerEnd == -s.upperEnd && s.lowerLevel == -s.upperLevel &&
                  s.lowerC0 == -s.upperC0 && s.lowerC1 == s.upperC1 && s.lowerC2 == -s.upperC2) {}

  static __m128 select(__m128 mask, __m128 a, __m128 b) noexcept {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  __m128 operator()(__m128 x) const noexcept {
    const __m128 up = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u0, x), u1), x), u2);
    const __m128 lo = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(l0, x), l1), x), l2);
    const __m128 upper = select(_mm_cmpge_ps(x, ue), ul, up);
    const __m128 lower = select(_mm_cmple_ps(x, le), ll, lo);
    return select(_mm_cmpgt_ps(x, uk), upper, select(_mm_cmplt_ps(x, lk), lower, x));
  }
  // For a symmetric curve only. Negation is exact and rounding is symmetric, so this
  // equals operator() bit for bit.
  __m128 odd(__m128 x) const noexcept {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signBit);
    const __m128 m = _mm_andnot_ps(signBit, x);
    const __m128 up = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u0, m), u1), m), u2);
    const __m128 upper = select(_mm_cmpge_ps(m, ue), ul, up);
    return _mm_xor_ps(select(_mm_cmpgt_ps(m, uk), upper, m), sign);
  }
};
#endif
