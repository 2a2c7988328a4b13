#include "dsp/oversampler.h"

#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {
// First-order all-pass (c + z^-1)/(1 + c z^-1) at the low rate: y = c x + s, then
// s = x - c y, written as s = (1 - c^2) x - c s so the recursion through s is one multiply
// and one subtraction long (the same filter; the rounding differs in the last bit).
inline float allpass(float c, float& s, float x) {
  const float y = c * x + s;
  s = (1.0f - c * c) * x - c * s;
  return y;
}

template <int NA, int NB>
void halfband(const float (&ca)[NA], const float (&cb)[NB], float* state, float* dst, const float* src,
              int count) {
  float* sa = state;      // branch A: up to three states
  float* sb = state + 3;  // branch B: up to two states
  float lastB = state[5];
  for (int i = 0; i < count; ++i) {
    float a = src[2 * i];
    for (int k = 0; k < NA; ++k) a = allpass(ca[k], sa[k], a);
    float b = src[2 * i + 1];
    for (int k = 0; k < NB; ++k) b = allpass(cb[k], sb[k], b);
    dst[i] = 0.5f * (a + lastB);
    lastB = b;
  }
  state[5] = lastB;
}

// halfband() over two channels in one loop, the states in locals, so that the two
// channels' all-pass recursions overlap; each result is exactly that of halfband() (the
// SSE2 form holds the channels in lanes 0 and 1 and does the same operations per lane).
#if defined(__SSE2__)
template <int NA, int NB>
void halfbandPair(const float (&ca)[NA], const float (&cb)[NB], float* state0, float* dst0, const float* src0,
                  float* state1, float* dst1, const float* src1, int count) {
  const auto lanes = [](float a, float b) { return _mm_setr_ps(a, b, 0.0f, 0.0f); };
  __m128 ka[NA], ga[NA], sa[NA], kb[NB], gb[NB], sb[NB];
  for (int k = 0; k < NA; ++k)
    ka[k] = _mm_set1_ps(ca[k]), ga[k] = _mm_set1_ps(1.0f - ca[k] * ca[k]), sa[k] = lanes(state0[k], state1[k]);
  for (int k = 0; k < NB; ++k)
    kb[k] = _mm_set1_ps(cb[k]), gb[k] = _mm_set1_ps(1.0f - cb[k] * cb[k]), sb[k] = lanes(state0[3 + k], state1[3 + k]);
  __m128 lastB = lanes(state0[5], state1[5]);
  const auto allpass = [](__m128 c, __m128 g, __m128& st, __m128 x) {
    const __m128 y = _mm_add_ps(_mm_mul_ps(c, x), st);
    st = _mm_sub_ps(_mm_mul_ps(g, x), _mm_mul_ps(c, st));
    return y;
  };
  for (int i = 0; i < count; ++i) {
    __m128 a = _mm_unpacklo_ps(_mm_load_ss(src0 + 2 * i), _mm_load_ss(src1 + 2 * i));
    for (int k = 0; k < NA; ++k) a = allpass(ka[k], ga[k], sa[k], a);
    __m128 b = _mm_unpacklo_ps(_mm_load_ss(src0 + 2 * i + 1), _mm_load_ss(src1 + 2 * i + 1));
    for (int k = 0; k < NB; ++k) b = allpass(kb[k], gb[k], sb[k], b);
    const __m128 y = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(a, lastB));
    _mm_store_ss(dst0 + i, y);
    _mm_store_ss(dst1 + i, _mm_shuffle_ps(y, y, 1));
    lastB = b;
  }
  alignas(16) float v[4];
  const auto put = [&v](__m128 x, float& to0, float& to1) {
    _mm_store_ps(v, x);
    to0 = v[0];
    to1 = v[1];
  };
  for (int k = 0; k < NA; ++k) put(sa[k], state0[k], state1[k]);
  for (int k = 0; k < NB; ++k) put(sb[k], state0[3 + k], state1[3 + k]);
  put(lastB, state0[5], state1[5]);
}
#else
template <int NA, int NB>
void halfbandPair(const float (&ca)[NA], const float (&cb)[NB], float* state0, float* dst0, const float* src0,
                  float* state1, float* dst1, const float* src1, int count) {
  float sa0[NA], sb0[NB], sa1[NA], sb1[NB];
  for (int k = 0; k < NA; ++k) sa0[k] = state0[k], sa1[k] = state1[k];
  for (int k = 0; k < NB; ++k) sb0[k] = state0[3 + k], sb1[k] = state1[3 + k];
  float lastB0 = state0[5], lastB1 = state1[5];
  for (int i = 0; i < count; ++i) {
    float a0 = src0[2 * i], a1 = src1[2 * i];
    for (int k = 0; k < NA; ++k) {
      a0 = allpass(ca[k], sa0[k], a0);
      a1 = allpass(ca[k], sa1[k], a1);
    }
    float b0 = src0[2 * i + 1], b1 = src1[2 * i + 1];
    for (int k = 0; k < NB; ++k) {
      b0 = allpass(cb[k], sb0[k], b0);
      b1 = allpass(cb[k], sb1[k], b1);
    }
    dst0[i] = 0.5f * (a0 + lastB0);
    dst1[i] = 0.5f * (a1 + lastB1);
    lastB0 = b0;
    lastB1 = b1;
  }
  for (int k = 0; k < NA; ++k) state0[k] = sa0[k], state1[k] = sa1[k];
  for (int k = 0; k < NB; ++k) state0[3 + k] = sb0[k], state1[3 + k] = sb1[k];
  state0[5] = lastB0;
  state1[5] = lastB1;
}
#endif

constexpr float kA3[] = {0.098861881f, 0.74375463f};
constexpr float kB3[] = {0.36036366f};
constexpr float kA4[] = {0.070765950f, 0.51316756f};
constexpr float kB4[] = {0.25785309f, 0.81731737f};
constexpr float kA5[] = {0.074722983f, 0.48801798f, 0.89916646f};
constexpr float kB5[] = {0.26194635f, 0.70238298f};

// One decimator's registers for process(): the two stages' all-pass states and last outputs.
struct TwoStages {
  float a0, a1, b0, lastB1, c0, c1, c2, d0, d1, lastB2;
  explicit TwoStages(const Decimator2x& d) noexcept
      : a0(d.stage1[0]), a1(d.stage1[1]), b0(d.stage1[3]), lastB1(d.stage1[5]), c0(d.stage2[0]), c1(d.stage2[1]),
        c2(d.stage2[2]), d0(d.stage2[3]), d1(d.stage2[4]), lastB2(d.stage2[5]) {}
  void store(Decimator2x& d) const noexcept {
    d.stage1[0] = a0, d.stage1[1] = a1, d.stage1[3] = b0, d.stage1[5] = lastB1;
    d.stage2[0] = c0, d.stage2[1] = c1, d.stage2[2] = c2, d.stage2[3] = d0, d.stage2[4] = d1, d.stage2[5] = lastB2;
  }
  // Output i from four inputs, the operations of process() in its order.
  float step(const float* x, float* mid) noexcept {
    float a = allpass(kA3[1], a1, allpass(kA3[0], a0, x[0]));
    float b = allpass(kB3[0], b0, x[1]);
    mid[0] = 0.5f * (a + lastB1);
    lastB1 = b;
    a = allpass(kA3[1], a1, allpass(kA3[0], a0, x[2]));
    b = allpass(kB3[0], b0, x[3]);
    mid[1] = 0.5f * (a + lastB1);
    lastB1 = b;
    const float e = allpass(kA5[2], c2, allpass(kA5[1], c1, allpass(kA5[0], c0, mid[0])));
    const float o = allpass(kB5[1], d1, allpass(kB5[0], d0, mid[1]));
    const float y = 0.5f * (e + lastB2);
    lastB2 = o;
    return y;
  }
};

}  // namespace

void halfbandDecimate3(float* state, float* dst, const float* src, int count) noexcept {
  halfband(kA3, kB3, state, dst, src, count);
}
void halfbandDecimate4(float* state, float* dst, const float* src, int count) noexcept {
  halfband(kA4, kB4, state, dst, src, count);
}
void halfbandDecimate5(float* state, float* dst, const float* src, int count) noexcept {
  halfband(kA5, kB5, state, dst, src, count);
}

void clearHistory3(float* h) noexcept {
  for (int i = 0; i < 6; ++i) h[i] = 0.0f;
}

void upsample2x(float* h, float* out, const float* in, int count) noexcept {
  // Sliding window p, a, b, q = x(j-3), x(j-2), x(j-1), x(j).
  float p = h[0], a = h[1], b = h[2];
  for (int j = 0; j < count; ++j) {
    const float q = in[j];
    out[2 * j] = 0.5625f * (a + b) - 0.0625f * (p + q);
    out[2 * j + 1] = b;
    p = a;
    a = b;
    b = q;
  }
  h[0] = p;
  h[1] = a;
  h[2] = b;
}

void upsample4xLinear(float& last, float* out, const float* in) noexcept {
  float prev = last;
  for (int i = 0; i < kFrameSize; ++i) {
    const float d = in[i] - prev;
    out[4 * i] = prev;
    out[4 * i + 1] = prev + d * 0.25f;
    out[4 * i + 2] = prev + d * 0.5f;
    out[4 * i + 3] = prev + d * 0.75f;
    prev = in[i];
  }
  last = prev;
}

void Decimator2x::reset() noexcept {
  clearHistory3(stage1);
  clearHistory3(stage2);
}

void Decimator2x::process(float* dst, const float* src) noexcept {
  // Both stages in one pass (the same operations in the same order as running
  // halfbandDecimate3 into scratch and then halfbandDecimate5), so that the two stages'
  // recursions overlap instead of running one after the other.
  TwoStages st(*this);
  for (int i = 0; i < 16; ++i) dst[i] = st.step(src + 4 * i, scratch + 2 * i);
  st.store(*this);
}

void Decimator2x::processPair(Decimator2x& d0, float* dst0, const float* src0, Decimator2x& d1, float* dst1,
                              const float* src1) noexcept {
  TwoStages s0(d0), s1(d1);
  for (int i = 0; i < 16; ++i) {
    dst0[i] = s0.step(src0 + 4 * i, d0.scratch + 2 * i);
    dst1[i] = s1.step(src1 + 4 * i, d1.scratch + 2 * i);
  }
  s0.store(d0);
  s1.store(d1);
}

void Decimator2x::filter(float* dst, const float* src) noexcept { halfbandDecimate5(stage2, dst, src, 16); }

void Decimator2x::filterPair(Decimator2x& d0, float* dst0, const float* src0, Decimator2x& d1, float* dst1,
                             const float* src1) noexcept {
  halfbandPair(kA5, kB5, d0.stage2, dst0, src0, d1.stage2, dst1, src1, 16);
}

void Decimator2x::downsampleHalf(float* dst, const float* src) noexcept { halfbandDecimate5(stage2, dst, src, 8); }

void Oversampler::reset() noexcept {
  upHistory[0] = upHistory[1] = upHistory[2] = 0.0f;
  decimator.reset();
  for (int i = 0; i < 4; ++i) latencyRing[i] = bypassHistory[i] = 0.0f;
}

void Oversampler::upsample4x(float* out, const float* in) noexcept {
  // Catmull-Rom between y1 and y2 at t = 1/4, 1/2, 3/4 as fixed 4-tap weights (exact in
  // binary), so the loop vectorises.
  constexpr float w25[4] = {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f};
  constexpr float w50[4] = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
  constexpr float w75[4] = {-0.0234375f, 0.2265625f, 0.8671875f, -0.0703125f};
  float x[kFrameSize + 3];
  x[0] = upHistory[0];
  x[1] = upHistory[1];
  x[2] = upHistory[2];
  for (int i = 0; i < kFrameSize; ++i) x[i + 3] = in[i];
  for (int i = 0; i < kFrameSize; ++i) {
    const float y0 = x[i], y1 = x[i + 1], y2 = x[i + 2], y3 = x[i + 3];
    out[4 * i] = y1;
    out[4 * i + 1] = w25[0] * y0 + w25[1] * y1 + w25[2] * y2 + w25[3] * y3;
    out[4 * i + 2] = w50[0] * y0 + w50[1] * y1 + w50[2] * y2 + w50[3] * y3;
    out[4 * i + 3] = w75[0] * y0 + w75[1] * y1 + w75[2] * y2 + w75[3] * y3;
  }
  upHistory[0] = in[13];
  upHistory[1] = in[14];
  upHistory[2] = in[15];
}

void Oversampler::processBypassed(float* out, const float* in) noexcept {
  // bypassHistory holds the previous frame's last four samples, so either latency works
  // from the same history.
  const int lat = effectiveLatency();
  float held[4];
  std::memcpy(held, bypassHistory, sizeof held);
  std::memcpy(bypassHistory, in + 12, sizeof bypassHistory);
  for (int i = kFrameSize - 1; i >= lat; --i) out[i] = in[i - lat];
  for (int i = 0; i < lat; ++i) out[i] = held[4 - lat + i];
  upHistory[0] = upHistory[1] = upHistory[2] = 0.0f;
  decimator.reset();
  for (float& v : latencyRing) v = 0.0f;
}

void interpolate4(Oversampler& os, float* frame) noexcept {
  const int lat = os.effectiveLatency();
  if (lat == 0) return;
  for (int i = 0; i < kFrameSize; ++i) {
    const float y = os.latencyRing[i & 3];
    os.latencyRing[(i + lat) & 3] = frame[i];
    frame[i] = y;
  }
}
