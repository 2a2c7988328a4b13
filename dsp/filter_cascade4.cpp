#include "dsp/filter_cascade4.h"

#include <cmath>
#include <cstring>

#include "dsp/channel_pair.h"


using cascade_detail::feed;
using cascade_detail::Lanes;
using cascade_detail::splat;

OnePoleCascade4::OnePoleCascade4() noexcept
    : b0(splat(1.0f)), b1(splat(0.0f)), a1(splat(0.0f)), stageIn(splat(0.0f)), stageOut(splat(0.0f)) {}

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

// ---------------------------------------------------------------------------------------

namespace {
float* allocFloats(int n) {
  auto* p = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<size_t>(n), 16));
  if (p) std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
  return p;
}
}  // namespace

WindowedFir::WindowedFir() {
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
  for (int i = 0; i < length; ++i) coefficients[i] = src[length - 1 - i];
}

void WindowedFir::clear() noexcept { std::memset(history, 0, sizeof(float) * static_cast<size_t>(length)); }

template <typename Coef>
void WindowedFir::run(float* out, const float* in, Coef coef) noexcept {
  std::memcpy(history + length - 1, in, sizeof(float) * kFrameSize);
  for (int i = 0; i < kFrameSize; ++i) {
    float acc = 0.0f;
    for (int k = 0; k < length; ++k) acc += coef(i, k) * history[i + k];
    out[i] = acc;
  }
  std::memmove(history, history + kFrameSize, sizeof(float) * static_cast<size_t>(length - 1));
}

void WindowedFir::process(float* out, const float* in) noexcept {
  const float* c = coefficients;
  run(out, in, [c](int, int k) { return c[k]; });
}

void WindowedFir::processWith(float* out, const float* in, const float* coefs) noexcept {
  const int last = length - 1;
  run(out, in, [coefs, last](int, int k) { return coefs[last - k]; });
}

void WindowedFir::processCrossfade(float* out, const float* in, const float* oldCoefs, const float* newCoefs) noexcept {
  const float* w = window;
  run(out, in, [=](int i, int k) {
    const float a = static_cast<float>(i) / 16.0f;
    return ((1.0f - a) * oldCoefs[k] + a * newCoefs[k]) * w[k];
  });
}
