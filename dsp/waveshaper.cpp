#include "dsp/waveshaper.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
inline float hardClip(const Waveshaper& s, float x) {
  return x > s.upperKnee ? s.upperKnee : (x < s.lowerKnee ? s.lowerKnee : x);
}
inline float sineKnee(const Waveshaper& s, float x) {
  if (x > s.upperKnee)
    return x >= s.upperEnd ? s.upperLevel : std::sin((x - s.upperC1) * s.upperC2) * s.upperC0 + s.upperC1;
  if (x < s.lowerKnee)
    return x <= s.lowerEnd ? s.lowerLevel : std::sin((x - s.lowerC1) * s.lowerC2) * s.lowerC0 + s.lowerC1;
  return x;
}
inline float gainForm(const Waveshaper& s, float x) {
  return (x > s.upperKnee || x < s.lowerKnee) ? SoftClipper::shape(s, x) / x : 1.0f;
}
}  // namespace

void Waveshaper::configure(int32_t t, float a, float b, float c, float d) noexcept {
  type = t;
  const float e = 2.0f * a - c;
  const float h = 2.0f * b - d;
  switch (t) {
    case 0:
      upperKnee = a;
      lowerKnee = b;
      break;
    case 1:
    case 4: {
      // a - (x - e)^2 / (4 (a - c)): from (c, c) with slope 1 to (e, a) with slope 0.
      upperKnee = c;
      upperEnd = e;
      upperLevel = a;
      lowerKnee = d;
      lowerEnd = h;
      lowerLevel = b;
      const float f = -0.25f / (a - c);
      upperC0 = f;
      upperC1 = -2.0f * e * f;
      upperC2 = c * c * f;
      const float g = -0.25f / (b - d);
      lowerC0 = g;
      lowerC1 = -2.0f * h * g;
      lowerC2 = d * d * g;
      break;
    }
    case 2:
      upperKnee = c;
      upperLevel = a;
      upperC0 = a - c;
      upperC1 = c;
      upperC2 = 1.0f / (a - c);
      upperEnd = (a - c) * 1.5707964f + c;
      lowerKnee = d;
      lowerLevel = b;
      lowerC0 = b - d;
      lowerC1 = d;
      lowerC2 = 1.0f / (b - d);
      lowerEnd = (b - d) * 1.5707964f + d;
      break;
    case 3: {
      // f (x - c)^2 up to e = 2a - c, where it meets x - a with slope 1.
      upperKnee = c;
      upperEnd = e;
      upperLevel = a;
      const float f = 1.0f / (4.0f * (a - c));
      lowerC0 = f;
      lowerC1 = -2.0f * c * f;
      lowerC2 = c * c * f;
      break;
    }
    default:
      break;
  }
}

float Waveshaper::shape(float x) const noexcept {
  switch (type) {
    case 0: return hardClip(*this, x);
    case 1: return SoftClipper::shape(*this, x);
    case 2: return sineKnee(*this, x);
    case 3: return SoftKnee::apply(*this, x);
    case 4: return gainForm(*this, x);
    default: return x;
  }
}

namespace {
template <typename Curve>
void shapeAll(float* buf, int count, Curve curve) {
  for (int i = 0; i < count; ++i) buf[i] = curve(buf[i]);
}
template <typename Curve>
float shapeMeasured(float* buf, int count, Curve curve) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float y = curve(buf[i]);
    sum += std::fabs(buf[i] - y);
    buf[i] = y;
  }
  return sum;
}
}  // namespace

#if defined(__SSE2__)
namespace {
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The quadratic knee four samples at a time without branches (the branches of the
// scalar form follow the signal and are mispredicted on noise); the same arithmetic per
// sample, so the same result.
void softClipQuads(const Waveshaper& s, float* buf, int count) {
  const __m128 uk = _mm_set1_ps(s.upperKnee), ue = _mm_set1_ps(s.upperEnd), ul = _mm_set1_ps(s.upperLevel);
  const __m128 u0 = _mm_set1_ps(s.upperC0), u1 = _mm_set1_ps(s.upperC1), u2 = _mm_set1_ps(s.upperC2);
  const __m128 lk = _mm_set1_ps(s.lowerKnee), le = _mm_set1_ps(s.lowerEnd), ll = _mm_set1_ps(s.lowerLevel);
  const __m128 l0 = _mm_set1_ps(s.lowerC0), l1 = _mm_set1_ps(s.lowerC1), l2 = _mm_set1_ps(s.lowerC2);
  for (int i = 0; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(buf + i);
    const __m128 up = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u0, x), u1), x), u2);
    const __m128 lo = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(l0, x), l1), x), l2);
    const __m128 upper = select(_mm_cmpge_ps(x, ue), ul, up);
    const __m128 lower = select(_mm_cmple_ps(x, le), ll, lo);
    _mm_storeu_ps(buf + i, select(_mm_cmpgt_ps(x, uk), upper, select(_mm_cmplt_ps(x, lk), lower, x)));
  }
  for (int i = count & ~3; i < count; ++i) buf[i] = SoftClipper::shape(s, buf[i]);
}
}  // namespace
#endif

void Waveshaper::process(float* buffer, int count) const noexcept {
  const Waveshaper& s = *this;
  switch (type) {
    case 0: shapeAll(buffer, count, [&s](float x) { return hardClip(s, x); }); break;
#if defined(__SSE2__)
    case 1: softClipQuads(s, buffer, count); break;
#else
    case 1: shapeAll(buffer, count, [&s](float x) { return SoftClipper::shape(s, x); }); break;
#endif
    case 2: shapeAll(buffer, count, [&s](float x) { return sineKnee(s, x); }); break;
    case 3: shapeAll(buffer, count, [&s](float x) { return SoftKnee::apply(s, x); }); break;
    case 4: shapeAll(buffer, count, [&s](float x) { return gainForm(s, x); }); break;
    default: break;
  }
}

float Waveshaper::processMeasured(float* buffer, int count) const noexcept {
  const Waveshaper& s = *this;
  switch (type) {
    case 0: return shapeMeasured(buffer, count, [&s](float x) { return hardClip(s, x); });
    case 1: return shapeMeasured(buffer, count, [&s](float x) { return SoftClipper::shape(s, x); });
    case 2: return shapeMeasured(buffer, count, [&s](float x) { return sineKnee(s, x); });
    case 3: return shapeMeasured(buffer, count, [&s](float x) { return SoftKnee::apply(s, x); });
    case 4: return shapeMeasured(buffer, count, [&s](float x) { return gainForm(s, x); });
    default: return 0.0f;
  }
}

void waveshapeScaled(const Waveshaper& shaper, float* buffer, float drive, int count) noexcept {
  if (shaper.type < 0 || shaper.type > 3) return;
  for (int i = 0; i < count; ++i) buffer[i] = buffer[i] + shaper.shape(drive * buffer[i]);
}
