#pragma once
// A frame through a first-order section without the per-sample feedback chain:
//   y[n] = b0 x[n] + b1 x[n-1] + a1 y[n-1]
// The feed-forward part is formed four samples at a time, the feedback is resolved
// within each group of four by two shifted multiply-adds, and only one multiply-add per
// group links it to the group before. Two sections run side by side so their chains
// overlap. The result equals the sample-by-sample recursion up to rounding (a few units
// in the last place of the state; the error decays with the section's own time constant).
//
// Works on any section type with float members x1, y1, b0, b1, a1 (the OnePole layout).
// SSE2 where present; otherwise the same arithmetic lane by lane, so both paths give the
// same numbers.

#include <cstring>

#include "dsp/frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pole_scan_detail {

#if defined(__SSE2__)
struct Quad {
  __m128 v;
  static Quad load(const float* p) { return {_mm_loadu_ps(p)}; }
  static Quad all(float k) { return {_mm_set1_ps(k)}; }
  static Quad set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
  void store(float* p) const { _mm_storeu_ps(p, v); }
  // Lanes moved up by n (n = 1, 2), zeros in the low lanes.
  Quad up1() const { return {_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4))}; }
  Quad up2() const { return {_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8))}; }
  // Lanes moved up by one with `low`'s lane 0 in lane 0.
  Quad up1With(Quad low) const { return {_mm_move_ss(up1().v, low.v)}; }
  Quad lastEverywhere() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))}; }
  float last() const { return _mm_cvtss_f32(lastEverywhere().v); }
  Quad operator+(Quad o) const { return {_mm_add_ps(v, o.v)}; }
  Quad operator*(Quad o) const { return {_mm_mul_ps(v, o.v)}; }
};
#else
struct Quad {
  float v[4];
  static Quad load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static Quad all(float k) { return {{k, k, k, k}}; }
  static Quad set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
  void store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = v[i];
  }
  Quad up1() const { return {{0.0f, v[0], v[1], v[2]}}; }
  Quad up2() const { return {{0.0f, 0.0f, v[0], v[1]}}; }
  Quad up1With(Quad low) const { return {{low.v[0], v[0], v[1], v[2]}}; }
  Quad lastEverywhere() const { return all(v[3]); }
  float last() const { return v[3]; }
  Quad operator+(Quad o) const { return {{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3]}}; }
  Quad operator*(Quad o) const { return {{v[0] * o.v[0], v[1] * o.v[1], v[2] * o.v[2], v[3] * o.v[3]}}; }
};
#endif

// One section's coefficients spread for the scan. An owner that runs many frames on the
// same coefficients may keep one (SpreadCache) instead of spreading them on every frame.
struct Spread {
  Quad b0, b1, a, a2, powers;  // powers: a, a^2, a^3, a^4

  Spread() = default;
  template <class Section>
  explicit Spread(const Section& s)
      : b0(Quad::all(s.b0)),
        b1(Quad::all(s.b1)),
        a(Quad::all(s.a1)),
        a2(Quad::all(s.a1 * s.a1)),
        powers(Quad::set(s.a1, s.a1 * s.a1, s.a1 * s.a1 * s.a1, (s.a1 * s.a1) * (s.a1 * s.a1))) {}
};

// The spread of a section's coefficients, formed again whenever they differ (bit for
// bit) from those it was formed from.
class SpreadCache {
 public:
  template <class Section>
  const Spread& of(const Section& s) noexcept {
    const float now[3] = {s.b0, s.b1, s.a1};
    if (!valid || std::memcmp(now, from, sizeof now) != 0) {
      spread = Spread(s);
      std::memcpy(from, now, sizeof now);
      valid = true;
    }
    return spread;
  }

 private:
  Spread spread;
  float from[3] = {};
  bool valid = false;
};

// One section's spread coefficients and its running state.
struct Lane : Spread {
  Quad xPrev, yPrev;  // the previous input and output in every lane

  template <class Section>
  explicit Lane(const Section& s) : Lane(Spread(s), s) {}
  // With coefficients spread before (from a section with the same coefficients as s).
  template <class Section>
  Lane(const Spread& c, const Section& s) : Spread(c), xPrev(Quad::all(s.x1)), yPrev(Quad::all(s.y1)) {}

  Quad step(Quad x) {
    const Quad v = b0 * x + b1 * x.up1With(xPrev);
    const Quad t = v + a * v.up1();
    const Quad w = t + a2 * t.up2();
    const Quad y = w + powers * yPrev;
    xPrev = x.lastEverywhere();
    yPrev = y.lastEverywhere();
    return y;
  }
  void step(float* p) { step(Quad::load(p)).store(p); }
  template <class Section>
  void storeState(Section& s) const {
    s.x1 = xPrev.last();
    s.y1 = yPrev.last();
  }
};

}  // namespace pole_scan_detail

// One 16-sample frame through section s, in place.
template <class Section>
inline void onePoleScanFrame(Section& s, float* frame) noexcept {
  pole_scan_detail::Lane lane(s);
  for (int i = 0; i < kFrameSize; i += 4) lane.step(frame + i);
  lane.storeState(s);
}

// Two frames through two sections (say the left and right channel), in place.
template <class Section>
inline void onePoleScanFramePair(Section& s0, float* frame0, Section& s1, float* frame1) noexcept {
  pole_scan_detail::Lane l0(s0), l1(s1);
  for (int i = 0; i < kFrameSize; i += 4) {
    l0.step(frame0 + i);
    l1.step(frame1 + i);
  }
  l0.storeState(s0);
  l1.storeState(s1);
}
