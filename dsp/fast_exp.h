#pragma once
// exp for float on the audio path: Cody-Waite range reduction to |r| <= ln2/2 and a
// degree-7 polynomial, within 2 ulp of the exact value. The scalar form and the SSE2
// lanes run the same operations in the same order, so a lane gives the scalar's bits.
// Arguments below the smallest normal result (about -87.34) give 0 and so does NaN;
// arguments above 88.37 give exp(88.37), not infinity.

#include <cstdint>

#include "dsp/frame.h"

namespace fast_exp_detail {
constexpr float kMin = -87.33654f;  // exp(kMin) is FLT_MIN: no subnormal 2^n
constexpr float kMax = 88.37626f;   // round(kMax / ln2) = 127
constexpr float kLog2e = 1.44269504088896341f;
constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
constexpr float kLn2Hi = 0.693359375f;  // ln 2 = kLn2Hi + kLn2Lo; kLn2Hi * n is exact
constexpr float kLn2Lo = -2.12194440e-4f;
constexpr float kP0 = 1.9875691500e-4f, kP1 = 1.3981999507e-3f, kP2 = 8.3334519073e-3f;
constexpr float kP3 = 4.1665795894e-2f, kP4 = 1.6666665459e-1f, kP5 = 5.0000001201e-1f;

}  // namespace fast_exp_detail

inline float fastExp(float x) noexcept {
  using namespace fast_exp_detail;
  using frame_detail::bitsOf, frame_detail::floatOf;
  // The clamps as maxps/minps take them (the second operand when unordered).
  float c = x > kMin ? x : kMin;
  c = c < kMax ? c : kMax;
  const float t = c * kLog2e + kRound;
  const float n = t - kRound;
  float r = c - n * kLn2Hi;
  r = r - n * kLn2Lo;
  const float z = r * r;
  float p = kP0 * r + kP1;
  p = p * r + kP2;
  p = p * r + kP3;
  p = p * r + kP4;
  p = p * r + kP5;
  p = p * z + r + 1.0f;
  const float scale = floatOf((bitsOf(t) - bitsOf(kRound) + 127u) << 23);
  return x >= kMin ? p * scale : 0.0f;
}

#if defined(__SSE2__)
inline __m128 fastExp4(__m128 x) noexcept {
  using namespace fast_exp_detail;
  __m128 c = _mm_max_ps(x, _mm_set1_ps(kMin));
  c = _mm_min_ps(c, _mm_set1_ps(kMax));
  const __m128 round = _mm_set1_ps(kRound);
  const __m128 t = _mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(kLog2e)), round);
  const __m128 n = _mm_sub_ps(t, round);
  __m128 r = _mm_sub_ps(c, _mm_mul_ps(n, _mm_set1_ps(kLn2Hi)));
  r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(kLn2Lo)));
  const __m128 z = _mm_mul_ps(r, r);
  __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kP0), r), _mm_set1_ps(kP1));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(kP2));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(kP3));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(kP4));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(kP5));
  p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, z), r), _mm_set1_ps(1.0f));
  const __m128i e = _mm_add_epi32(_mm_sub_epi32(_mm_castps_si128(t), _mm_castps_si128(round)), _mm_set1_epi32(127));
  const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(e, 23));
  return _mm_and_ps(_mm_mul_ps(p, scale), _mm_cmpge_ps(x, _mm_set1_ps(kMin)));
}
#endif
