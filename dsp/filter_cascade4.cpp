/*
 * Runs four filter sections as the lanes of one vector, one step per sample, and a FIR filter over
 * whole frames. The cascades copy coefficients and state into a local run object, step it through
 * the frame and store the state back, so filtering continues across frames. The pair versions do
 * this for two channels together, optionally with a biquad and a gain after each. The FIR keeps
 * its past samples in a buffer that it shifts after each frame.
 */
#include "dsp/filter_cascade4.h"

#include <cmath>
#include <cstring>

#include "dsp/channel_pair.h"


using cascade_detail::feed;
using cascade_detail::Lanes;
using cascade_detail::splat;

OnePoleCascade4::OnePoleCascade4() noexcept
    : b0(splat(1.0f)), b1(splat(0.0f)), a1(splat(0.0f)), stageIn(splat(0.0f)), stageOut(splat(0.0f)) {}

// Lane 3 is first in the signal path and lane 0 last. The recursion adds a1, so the coefficient
// must already carry its sign. An index outside 0 to 3 is ignored, and the filter state is kept.
void OnePoleCascade4::setStage(int i, const OnePole& c) noexcept {
  if (i < 0 || i > 3) return;
  b0[i] = c.b0;
  b1[i] = c.b1;
  a1[i] = c.a1;
}

void OnePoleCascade4::reset() noexcept {
  stageIn = splat(0.0f);
  stageOut = splat(0.0f);
}

namespace {
// One cascade's coefficients and state in locals: stores through a frame could otherwise
// alias the members and force reloads. step() is one sample of process().
struct OnePoleRun {
  const Lanes c0, c1, d1;
  Lanes in, out;
  explicit OnePoleRun(const OnePoleCascade4& c) noexcept
      : c0(c.b0), c1(c.b1), d1(c.a1), in(c.stageIn), out(c.stageOut) {}
  float step(float x) noexcept {
    // feed must read the previous outputs before out is replaced. A sample entering lane 3 at step
    // n reaches lane 0 at step n + 3, even through pass-through stages.
    const Lanes v = feed(out, x);
    out = d1 * out + c1 * in + c0 * v;
    in = v;
    return out[0];
  }
  void store(OnePoleCascade4& c) const noexcept {
    c.stageIn = in;
    c.stageOut = out;
  }
};
}  // namespace

void OnePoleCascade4::process(float* frame) noexcept {
  OnePoleRun run(*this);
  for (int n = 0; n < kFrameSize; ++n) frame[n] = run.step(frame[n]);
  run.store(*this);
}

// c0 and c1 must be different objects: given the same one twice, the second store would overwrite
// the state of the first.
void OnePoleCascade4::processPair(OnePoleCascade4& c0, float* f0, OnePoleCascade4& c1, float* f1) noexcept {
  OnePoleRun r0(c0), r1(c1);
  channel_pair::run(f0, f1, kFrameSize, [&r0](float x) { return r0.step(x); }, [&r1](float x) { return r1.step(x); });
  r0.store(c0);
  r1.store(c1);
}

BiquadCascade4::BiquadCascade4() noexcept
    : b0(splat(1.0f)),
      b1(splat(0.0f)),
      b2(splat(0.0f)),
      a1(splat(0.0f)),
      a2(splat(0.0f)),
      x1(splat(0.0f)),
      x2(splat(0.0f)),
      y1(splat(0.0f)),
      y2(splat(0.0f)) {}

void BiquadCascade4::load(int i, float c0, float c1, float c2, float d1, float d2) noexcept {
  if (i < 0 || i > 3) return;
  b0[i] = c0;
  b1[i] = c1;
  b2[i] = c2;
  a1[i] = d1;
  a2[i] = d2;
}

// Both recursions add a1, so its sign is kept; zero second-order terms turn the biquad into a
// first-order section.
void BiquadCascade4::setStageFirstOrder(int i, const OnePole& c) noexcept { load(i, c.b0, c.b1, 0.0f, c.a1, 0.0f); }

void BiquadCascade4::setStage(int i, const Biquad& c) noexcept { load(i, c.b0, c.b1, c.b2, c.a1, c.a2); }

void BiquadCascade4::reset() noexcept { x1 = x2 = y1 = y2 = splat(0.0f); }

void BiquadCascade4::process(float* frame) noexcept {
  cascade_detail::CascadeRun run(*this);
  for (int n = 0; n < kFrameSize; ++n) frame[n] = run.step(frame[n]);
  run.store(*this);
}

void BiquadCascade4::processPair(BiquadCascade4& c0, float* f0, BiquadCascade4& c1, float* f1) noexcept {
  cascade_detail::CascadeRun r0(c0), r1(c1);
  channel_pair::run(f0, f1, kFrameSize, [&r0](float x) { return r0.step(x); }, [&r1](float x) { return r1.step(x); });
  r0.store(c0);
  r1.store(c1);
}

#if defined(__SSE2__)
namespace {

// Two biquads in lanes 0 and 1 of one vector (lanes 2 and 3 idle), each lane with the
// arithmetic of Biquad::tick in its order.
struct BiquadLanePair {
  __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;

  static __m128 pair(float a, float b) { return _mm_setr_ps(a, b, 0.0f, 0.0f); }
  BiquadLanePair(const Biquad& s, const Biquad& t)
      : b0(pair(s.b0, t.b0)),
        b1(pair(s.b1, t.b1)),
        b2(pair(s.b2, t.b2)),
        a1(pair(s.a1, t.a1)),
        a2(pair(s.a2, t.a2)),
        x1(pair(s.x1, t.x1)),
        x2(pair(s.x2, t.x2)),
        y1(pair(s.y1, t.y1)),
        y2(pair(s.y2, t.y2)) {}
  __m128 tick(__m128 x) {
    // Float rounding depends on this grouping of the additions; regrouping could make a lane
    // differ from the scalar section.
    const __m128 y = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2)), _mm_mul_ps(a1, y1)),
        _mm_mul_ps(a2, y2));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  void store(Biquad& s, Biquad& t) const {
    alignas(16) float v[4][4];
    _mm_store_ps(v[0], x1);
    _mm_store_ps(v[1], x2);
    _mm_store_ps(v[2], y1);
    _mm_store_ps(v[3], y2);
    s.x1 = v[0][0], s.x2 = v[1][0], s.y1 = v[2][0], s.y2 = v[3][0];
    t.x1 = v[0][1], t.x2 = v[1][1], t.y1 = v[2][1], t.y2 = v[3][1];
  }
};

// The body of processPairThenBiquad, compiled once for the baseline and once in AVX
// encoding. Each sample's two biquad outputs are kept side by side and the frames are
// written in one pass at the end, so f0 and f1 are read before they are written.
[[gnu::always_inline]] inline void pairThenBiquad(BiquadCascade4& c0, float* f0, Biquad& s0, float g0,
                                                  BiquadCascade4& c1, float* f1, Biquad& s1, float g1) noexcept {
  cascade_detail::CascadeRun r0(c0), r1(c1);
  BiquadLanePair band(s0, s1);
  alignas(16) float pairs[2 * kFrameSize];
  for (int n = 0; n < kFrameSize; ++n) {
    // The return value is not needed, because step also leaves it in lane 0 of sy1, which is read
    // below as a vector.
    r0.step(f0[n]);
    r1.step(f1[n]);
    // The two cascades' outputs (lane 0 of each) into lanes 0 and 1; what the idle lanes
    // receive is never read.
    const __m128 y = _mm_unpacklo_ps(reinterpret_cast<__m128>(r0.sy1), reinterpret_cast<__m128>(r1.sy1));
    _mm_storel_pi(reinterpret_cast<__m64*>(pairs + 2 * n), band.tick(y));
  }
  const __m128 gains = _mm_setr_ps(g0, g1, g0, g1);
  // Each turn handles four samples, so kFrameSize must be a multiple of 4. lo holds a0 b0 a1 b1
  // and hi holds a2 b2 a3 b3; the shuffles pick the even lanes for f0 and the odd lanes for f1.
  for (int n = 0; n < kFrameSize; n += 4) {
    const __m128 lo = _mm_mul_ps(_mm_load_ps(pairs + 2 * n), gains);
    const __m128 hi = _mm_mul_ps(_mm_load_ps(pairs + 2 * n + 4), gains);
    _mm_storeu_ps(f0 + n, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f1 + n, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  r0.store(c0);
  r1.store(c1);
  band.store(s0, s1);
}

void pairThenBiquadBaseline(BiquadCascade4& c0, float* f0, Biquad& s0, float g0, BiquadCascade4& c1, float* f1,
                            Biquad& s1, float g1) noexcept {
  pairThenBiquad(c0, f0, s0, g0, c1, f1, s1, g1);
}

// Needs a processor with AVX2. The target does not name FMA: a fused multiply-add rounds once
// instead of twice and could change the results.
__attribute__((target("avx2"))) void pairThenBiquadWide(BiquadCascade4& c0, float* f0, Biquad& s0, float g0,
                                                         BiquadCascade4& c1, float* f1, Biquad& s1,
                                                         float g1) noexcept {
  pairThenBiquad(c0, f0, s0, g0, c1, f1, s1, g1);
}

}  // namespace

void BiquadCascade4::processPairThenBiquad(BiquadCascade4& c0, float* f0, Biquad& s0, float g0, BiquadCascade4& c1,
                                           float* f1, Biquad& s1, float g1, bool wide) noexcept {
  if (wide)
    pairThenBiquadWide(c0, f0, s0, g0, c1, f1, s1, g1);
  else
    pairThenBiquadBaseline(c0, f0, s0, g0, c1, f1, s1, g1);
}
#else
void BiquadCascade4::processPairThenBiquad(BiquadCascade4& c0, float* f0, Biquad& s0, float g0, BiquadCascade4& c1,
                                           float* f1, Biquad& s1, float g1, bool) noexcept {
  processPairThen(c0, f0, s0, c1, f1, s1);
  for (int n = 0; n < kFrameSize; ++n) {
    f0[n] *= g0;
    f1[n] *= g1;
  }
}
#endif

// ---------------------------------------------------------------------------------------

namespace {
float* allocFloats(int n) {
  auto* p = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<size_t>(n), 16));
  if (p) std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
  return p;
}
}  // namespace

WindowedFir::WindowedFir() {
  // Room for length - 1 past samples and a new frame: 15 + 16 = 31 of the 32 floats at the first
  // length.
  history = allocFloats(length + 16);
  coefficients = allocFloats(length);
  window = allocFloats(length);
  if (!history || !coefficients || !window) throw std::bad_alloc();
  // Built here as well, so a crossfade at the first length is not silent.
  buildWindow();
}

WindowedFir::~WindowedFir() {
  alignedFree(history);
  alignedFree(coefficients);
  alignedFree(window);
}

void WindowedFir::buildWindow() noexcept {
  for (int i = 0; i < length; ++i) window[i] = 1.0f;
  // The middle stays at 1 and the outer quarters taper. For length 16, q is 4: j = 0 puts 1 at
  // indices 3 and 12, and j = 3 puts about 0.146 at 0 and 15. Below length 4, q is 0 and the
  // window is all ones.
  const int q = length / 4;
  for (int j = 0; j < q; ++j) {
    const float w = 0.5f * (1.0f + std::cos(3.1415f * static_cast<float>(j) / static_cast<float>(q)));
    window[q - 1 - j] = w;
    window[3 * q + j] = w;
  }
}

void WindowedFir::setCoefficients(int newLength, const float* src) {
  if (newLength < 1 || !src) return;
  if (newLength != length) {
    // All three buffers are obtained before the old ones are freed, so a failure leaves the filter
    // as it was. The new history is zeroed, so a length change drops the past samples, while an
    // equal length keeps them.
    float* h = allocFloats(newLength + 16);
    float* c = allocFloats(newLength);
    float* w = allocFloats(newLength);
    if (!h || !c || !w) {
      alignedFree(h);
      alignedFree(c);
      alignedFree(w);
      return;
    }
    alignedFree(history);
    alignedFree(coefficients);
    alignedFree(window);
    history = h;
    coefficients = c;
    window = w;
    length = newLength;
    buildWindow();
  }
  // Reversed so that src[0] weights the newest sample while run walks from oldest to newest. src
  // must not point into this filter's own coefficients, which a length change has just freed.
  for (int i = 0; i < length; ++i) coefficients[i] = src[length - 1 - i];
}

// This covers the length - 1 past samples; the next frame overwrites the rest before it is read.
void WindowedFir::clear() noexcept { std::memset(history, 0, sizeof(float) * static_cast<size_t>(length)); }

template <typename Coef>
void WindowedFir::run(float* out, const float* in, Coef coef) noexcept {
  // The whole input is copied before any output is written, so out may be the same buffer as in.
  // The newest value for sample i is then history[i + length - 1], which is in[i].
  std::memcpy(history + length - 1, in, sizeof(float) * kFrameSize);
  for (int i = 0; i < kFrameSize; ++i) {
    float acc = 0.0f;
    for (int k = 0; k < length; ++k) acc += coef(i, k) * history[i + k];
    out[i] = acc;
  }
  // Keeps the last length - 1 samples for the next frame. The ranges overlap in long filters,
  // which memcpy would not allow.
  std::memmove(history, history + kFrameSize, sizeof(float) * static_cast<size_t>(length - 1));
}

void WindowedFir::process(float* out, const float* in) noexcept {
  const float* c = coefficients;
  run(out, in, [c](int, int k) { return c[k]; });
}

void WindowedFir::processWith(float* out, const float* in, const float* coefs) noexcept {
  const int last = length - 1;
  // Flipping the index gives the same result as setCoefficients and process without storing the
  // set; coefs must hold length values.
  run(out, in, [coefs, last](int, int k) { return coefs[last - k]; });
}

void WindowedFir::processCrossfade(float* out, const float* in, const float* oldCoefs, const float* newCoefs) noexcept {
  const float* w = window;
  run(out, in, [=](int i, int k) {
    // a runs from 0 to 15/16, so the first sample uses only the old set and the new set never
    // counts in full within this frame; at i = 8 each counts half. The window weights both sets
    // here, while process and processWith do not use it.
    const float a = static_cast<float>(i) / 16.0f;
    return ((1.0f - a) * oldCoefs[k] + a * newCoefs[k]) * w[k];
  });
}
