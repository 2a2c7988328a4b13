#pragma once
// The gliding cubic reads of a DelayLine (readModulated12, readModulated16) four samples
// at a time: the same positions, taps and Catmull-Rom arithmetic in the same order, so
// the same bits, with the interpolation in four lanes and no call per sample.

#include <cstdint>

#include "dsp/catmull_rom.h"
#include "dsp/delay_line.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cubic_glide_detail {
// The line's own clamp of a target delay to fixed-point units.
struct Units : DelayLine {
  static int64_t of(const DelayLine& line, float targetDelay, int shift) noexcept {
    constexpr auto units = &Units::targetUnits;
    return (line.*units)(targetDelay, shift);
  }
};
}  // namespace cubic_glide_detail

// Shift 12: readModulated12 (dst = v gain); Shift 16: readModulated16 (dst += v gain).
template <int Shift, bool Add>
int32_t glideCubic(const DelayLine& line, float* dst, int32_t startPos, float targetDelay, float gain) noexcept {
  constexpr int64_t kFracMask = (int64_t{1} << Shift) - 1;
  constexpr float kUnit = 1.0f / static_cast<float>(int64_t{1} << Shift);
  const int64_t step = (cubic_glide_detail::Units::of(line, targetDelay, Shift) - startPos) / kFrameSize;
  const float* b = line.buffer;
  const int32_t m = line.mask;
  alignas(16) float y0[kFrameSize], y1[kFrameSize], y2[kFrameSize], y3[kFrameSize], t[kFrameSize];
  for (int k = 0; k < kFrameSize; ++k) {
    const int64_t p = startPos + k * step;
    const int32_t i = line.writeIndex - 19 + k - static_cast<int32_t>(p >> Shift);
    t[k] = static_cast<float>(p & kFracMask) * kUnit;
    y0[k] = b[(i + 1) & m];
    y1[k] = b[i & m];
    y2[k] = b[(i - 1) & m];
    y3[k] = b[(i - 2) & m];
  }
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), oneHalf = _mm_set1_ps(1.5f), twoHalf = _mm_set1_ps(2.5f),
               two = _mm_set1_ps(2.0f), g = _mm_set1_ps(gain);
  for (int k = 0; k < kFrameSize; k += 4) {
    const __m128 a0 = _mm_load_ps(y0 + k), a1 = _mm_load_ps(y1 + k), a2 = _mm_load_ps(y2 + k),
                 a3 = _mm_load_ps(y3 + k), tt = _mm_load_ps(t + k);
    const __m128 c3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a3, a0), half), _mm_mul_ps(_mm_sub_ps(a1, a2), oneHalf));
    const __m128 c2 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(a0, _mm_mul_ps(twoHalf, a1)), _mm_mul_ps(two, a2)),
                                 _mm_mul_ps(half, a3));
    const __m128 c1 = _mm_mul_ps(_mm_sub_ps(a2, a0), half);
    const __m128 v =
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, tt), c2), tt), c1), tt), a1);
    const __m128 w = _mm_mul_ps(v, g);
    _mm_store_ps(dst + k, Add ? _mm_add_ps(_mm_load_ps(dst + k), w) : w);
  }
#else
  for (int k = 0; k < kFrameSize; ++k) {
    const float v = catmullRom(y0[k], y1[k], y2[k], y3[k], t[k]);
    dst[k] = Add ? dst[k] + v * gain : v * gain;
  }
#endif
  return static_cast<int32_t>(startPos + kFrameSize * step);
}
