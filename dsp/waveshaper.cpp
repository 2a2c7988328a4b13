/*
 * Turns a few level and knee settings into curve coefficients, then runs samples through the
 * chosen curve. configure() stores the type and just the fields which that type's curve reads, so
 * it must run before shaping, and leftovers from an earlier type do no harm. The buffer loops pick
 * the curve once per call and pass it to a template, while shape() picks it again for each sample.
 * The measuring loops also add up how far each sample moved.
 */
#include "dsp/waveshaper.h"

#include <cmath>

#include "dsp/soft_clip_quads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// A NaN fails both comparisons and comes out unchanged.
inline float hardClip(const Waveshaper& s, float x) {
  return x > s.upperKnee ? s.upperKnee : (x < s.lowerKnee ? s.lowerKnee : x);
}
// With a = 1 and c = 0.5 the upper arc is 0.5 + 0.5 sin((x - 0.5) / 0.5): slope 1 at the knee, and
// level 1 a quarter turn later at x = 1.2854.
inline float sineKnee(const Waveshaper& s, float x) {
  if (x > s.upperKnee)
    return x >= s.upperEnd ? s.upperLevel : std::sin((x - s.upperC1) * s.upperC2) * s.upperC0 + s.upperC1;
  if (x < s.lowerKnee)
    return x <= s.lowerEnd ? s.lowerLevel : std::sin((x - s.lowerC1) * s.lowerC2) * s.lowerC0 + s.lowerC1;
  return x;
}
// Returns a factor to multiply by, not a shaped sample: with a = 1 and c = 0.5, x = 2 gives 1 / 2
// = 0.5. Between the knees the factor is 1, which also keeps x = 0 away from the division as long
// as the knees enclose zero.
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
      // For a = 1, c = 0.5: e = 1.5, f = -0.5, so the curve is -0.5 x^2 + 1.5 x - 0.125, giving
      // 0.5 at the knee and 1 at e. If a equals c, f is infinite but never used, because e then
      // equals the knee and the flat level takes over at once.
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
      // This type has no lower side, so the knee's coefficients sit in the lower fields, where
      // SoftKnee::apply reads them; b and d have no effect on it.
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
void softClipQuads(const Waveshaper& s, float* buf, int count) {
  const SoftClipQuads clip(s);
  if (clip.symmetric)
    for (int i = 0; i + 4 <= count; i += 4) _mm_storeu_ps(buf + i, clip.odd(_mm_loadu_ps(buf + i)));
  else
    for (int i = 0; i + 4 <= count; i += 4) _mm_storeu_ps(buf + i, clip(_mm_loadu_ps(buf + i)));
  // Finishes the samples left over after the groups of four: for count = 10 the vector loop covers
  // 0 to 7 and this one 8 and 9.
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

// Type 4 is refused because shape() would return a gain to be added to the signal, and an unknown
// type because shape() would return the driven input itself.
void waveshapeScaled(const Waveshaper& shaper, float* buffer, float drive, int count) noexcept {
  if (shaper.type < 0 || shaper.type > 3) return;
  for (int i = 0; i < count; ++i) buffer[i] = buffer[i] + shaper.shape(drive * buffer[i]);
}
