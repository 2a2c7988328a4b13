#pragma once
// The engine's 16-sample frame, frame arithmetic, the shared random generator,
// the denormal-protection noise frame and aligned allocation.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int kFrameSize = 16;

// Process-wide generator: every noise source of the engine draws from it, so a run
// is reproducible. Never reseeded.
extern uint32_t dspRandomState;
float dspRandom();  // one step: uniform in [-1, 1)

// Frame functions: every pointer is 16-byte aligned and covers 16 floats. Defined here
// so that they inline into the effects' frame loops (a call per frame costs more than
// the arithmetic).
namespace frame_detail {
inline uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float floatOf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// |x| by clearing the sign bit, as the four-lane mask does.
inline float absBits(float x) { return floatOf(bitsOf(x) & 0x7FFFFFFFu); }
}  // namespace frame_detail

#if defined(__SSE2__)
namespace frame_detail {
// dst = op(lanes of the sources), all 16 samples read before any is written, so dst may
// be one of the sources.
template <class Op>
inline void quads(float* dst, const float* a, Op op) {
  __m128 r[4];
  for (int q = 0; q < 4; ++q) r[q] = op(_mm_loadu_ps(a + 4 * q));
  for (int q = 0; q < 4; ++q) _mm_storeu_ps(dst + 4 * q, r[q]);
}
template <class Op>
inline void quads(float* dst, const float* a, const float* b, Op op) {
  __m128 r[4];
  for (int q = 0; q < 4; ++q) r[q] = op(_mm_loadu_ps(a + 4 * q), _mm_loadu_ps(b + 4 * q));
  for (int q = 0; q < 4; ++q) _mm_storeu_ps(dst + 4 * q, r[q]);
}
inline __m128 absMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)); }
}  // namespace frame_detail

inline void frameAdd(float* dst, const float* a, const float* b) {
  frame_detail::quads(dst, a, b, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); });
}
inline void frameSubtract(float* dst, const float* a, const float* b) {
  frame_detail::quads(dst, a, b, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); });
}
inline void frameSubtractInPlace(float* dst, const float* src) { frameSubtract(dst, dst, src); }
inline void frameMultiply(float* dst, const float* a, const float* b) {
  frame_detail::quads(dst, a, b, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); });
}
inline void frameMultiplyInPlace(float* dst, const float* src) { frameMultiply(dst, dst, src); }
inline void frameScale(float* dst, const float* src, float k) {
  const __m128 kk = _mm_set1_ps(k);
  frame_detail::quads(dst, src, [kk](__m128 x) { return _mm_mul_ps(x, kk); });
}
inline void frameScaleInPlace(float* dst, float k) { frameScale(dst, dst, k); }
inline void frameScaleAdd(float* dst, const float* addend, const float* src, float k) {
  const __m128 kk = _mm_set1_ps(k);
  frame_detail::quads(dst, src, addend, [kk](__m128 x, __m128 y) { return _mm_add_ps(_mm_mul_ps(x, kk), y); });
}
inline void frameAccumulate(float* dst, const float* src) { frameAdd(dst, dst, src); }
inline void frameAccumulateScaled(float* dst, const float* src, float k) {
  const __m128 kk = _mm_set1_ps(k);
  frame_detail::quads(dst, dst, src, [kk](__m128 d, __m128 x) { return _mm_add_ps(d, _mm_mul_ps(x, kk)); });
}
inline void frameLerpInPlace(float* dst, const float* src, float k) {
  const __m128 kk = _mm_set1_ps(k);
  frame_detail::quads(dst, dst, src, [kk](__m128 d, __m128 x) { return _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(x, d), kk)); });
}
inline void frameAddConstant(float* dst, float k) {
  const __m128 kk = _mm_set1_ps(k);
  frame_detail::quads(dst, dst, [kk](__m128 x) { return _mm_add_ps(x, kk); });
}
inline void frameAbs(float* dst) {
  const __m128 m = frame_detail::absMask();
  frame_detail::quads(dst, dst, [m](__m128 x) { return _mm_and_ps(x, m); });
}
// max(x, y) keeps y unless x > y, as the comparison below does (a NaN x is passed over).
inline void frameMaxAbs(float* dst, const float* a, const float* b) {
  const __m128 m = frame_detail::absMask();
  frame_detail::quads(dst, a, b, [m](__m128 x, __m128 y) { return _mm_max_ps(_mm_and_ps(x, m), _mm_and_ps(y, m)); });
}
inline void frameMaxAbsInPlace(float* dst, const float* src) { frameMaxAbs(dst, dst, src); }
#else
inline void frameAdd(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] + b[i];
}
inline void frameSubtract(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] - b[i];
}
inline void frameSubtractInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] -= src[i];
}
inline void frameMultiply(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] * b[i];
}
inline void frameMultiplyInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] *= src[i];
}
inline void frameScale(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = src[i] * k;
}
inline void frameScaleInPlace(float* dst, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] *= k;
}
inline void frameScaleAdd(float* dst, const float* addend, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = src[i] * k + addend[i];
}
inline void frameAccumulate(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += src[i];
}
inline void frameAccumulateScaled(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += src[i] * k;
}
inline void frameLerpInPlace(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += (src[i] - dst[i]) * k;
}
inline void frameAddConstant(float* dst, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += k;
}
inline void frameAbs(float* dst) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = frame_detail::absBits(dst[i]);
}
inline void frameMaxAbs(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) {
    float x = frame_detail::absBits(a[i]), y = frame_detail::absBits(b[i]);
    dst[i] = x > y ? x : y;
  }
}
inline void frameMaxAbsInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) {
    float x = frame_detail::absBits(dst[i]), y = frame_detail::absBits(src[i]);
    dst[i] = x > y ? x : y;
  }
}

#endif

inline void frameClip(float* dst) {
  const float bound = frame_detail::floatOf(0x3F7FFCB9u);  // nearest float to 0.99995
  for (int i = 0; i < kFrameSize; ++i) {
    float x = dst[i];
    if (frame_detail::absBits(x) > bound) dst[i] = x > 0.0f ? bound : -bound;  // NaN compares false: kept
  }
}

inline void frameGainSlide(float* dst, float from, float to) {
  const float step = (to - from) * 0.0625f;
  float g = from;
  for (int i = 0; i < kFrameSize; ++i) {
    dst[i] *= g;
    g += step;
  }
}

inline void frameGainRamp(float* dst, float to, float from) { frameGainSlide(dst, from, to); }

inline float framePeak(const float* src) {
  // Lane-wise maxima first, then across the lanes, starting from 0 (a NaN sample never
  // wins a comparison, so it is passed over).
  alignas(16) float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
  const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 m = _mm_setzero_ps();
  for (int i = 0; i < kFrameSize; i += 4) m = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(src + i), mask), m);
  _mm_store_ps(lane, m);
#else
  for (int i = 0; i < kFrameSize; ++i) {
    float a = frame_detail::absBits(src[i]);
    if (a > lane[i & 3]) lane[i & 3] = a;
  }
#endif
  float p = lane[0];
  for (int l = 1; l < 4; ++l)
    if (lane[l] > p) p = lane[l];
  return p;
}
float frameEnergy(const float* src);
void frameFromInt32(float* dst);
void frameFromInt16(float* dst, const int16_t* src);

struct AlignedBlock16;

// Expression records: they hold references and compute on assignment, so block
// arithmetic needs no temporaries.
struct BlockSum { const AlignedBlock16& a; const AlignedBlock16& b; };
struct BlockDifference { const AlignedBlock16& a; const AlignedBlock16& b; };
struct BlockProduct { const AlignedBlock16& a; const AlignedBlock16& b; };
struct BlockScaled { const AlignedBlock16& a; float k; };

struct AlignedBlock16 {
  // The samples themselves, so reaching them costs no pointer load. Every allocation of a
  // frame (the stack, operator new, malloc, alignedAlloc) gives 16-byte alignment on
  // x86-64, and a copy is a plain copy of the samples.
  alignas(16) float data[kFrameSize];

  // A new frame is silent, so `frame = AlignedBlock16()` clears it.
  AlignedBlock16() noexcept : data{} {}
  AlignedBlock16(const AlignedBlock16& other) noexcept = default;
  AlignedBlock16& operator=(const AlignedBlock16& other) noexcept = default;

  float& operator[](int i) noexcept { return data[i]; }
  float operator[](int i) const noexcept { return data[i]; }

  void copyFrom(const AlignedBlock16& other) noexcept;
  void load(const float* src) noexcept;
  void fill(int mode) noexcept;
  void clear() noexcept { fill(0); }
  bool hasDenormal() const noexcept;
  AlignedBlock16& abs() noexcept;
  float peak() const noexcept { return framePeak(data); }
  float energy() const noexcept { return frameEnergy(data); }

  AlignedBlock16& operator=(const BlockSum& e) noexcept;
  AlignedBlock16& operator=(const BlockDifference& e) noexcept;
  AlignedBlock16& operator=(const BlockProduct& e) noexcept;
  AlignedBlock16& operator=(const BlockScaled& e) noexcept;
  AlignedBlock16& operator*=(const AlignedBlock16& b) noexcept;
  AlignedBlock16& operator*=(float k) noexcept;
  AlignedBlock16& operator+=(const AlignedBlock16& b) noexcept;
  AlignedBlock16& operator+=(const BlockScaled& e) noexcept;
  AlignedBlock16& operator-=(const AlignedBlock16& b) noexcept;

};

inline BlockSum operator+(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockDifference operator-(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockProduct operator*(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockScaled operator*(const AlignedBlock16& a, float k) { return {a, k}; }
inline BlockScaled operator*(float k, const AlignedBlock16& a) { return {a, k}; }

inline void AlignedBlock16::copyFrom(const AlignedBlock16& other) noexcept {
  if (&other != this) std::memcpy(data, other.data, sizeof(float) * kFrameSize);
}

inline void AlignedBlock16::load(const float* src) noexcept {
  std::memcpy(data, src, sizeof(float) * kFrameSize);
}

inline AlignedBlock16& AlignedBlock16::abs() noexcept {
  frameAbs(data);
  return *this;
}

inline AlignedBlock16& AlignedBlock16::operator=(const BlockSum& e) noexcept {
  frameAdd(data, e.a.data, e.b.data);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator=(const BlockDifference& e) noexcept {
  frameSubtract(data, e.a.data, e.b.data);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator=(const BlockProduct& e) noexcept {
  frameMultiply(data, e.a.data, e.b.data);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator=(const BlockScaled& e) noexcept {
  frameScale(data, e.a.data, e.k);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator*=(const AlignedBlock16& b) noexcept {
  frameMultiplyInPlace(data, b.data);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator*=(float k) noexcept {
  frameScaleInPlace(data, k);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator+=(const AlignedBlock16& b) noexcept {
  frameAccumulate(data, b.data);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator+=(const BlockScaled& e) noexcept {
  frameAccumulateScaled(data, e.a.data, e.k);
  return *this;
}
inline AlignedBlock16& AlignedBlock16::operator-=(const AlignedBlock16& b) noexcept {
  frameSubtractInPlace(data, b.data);
  return *this;
}

// Gain applied to the previous frame, so consecutive frames see one continuous ramp.
struct SlidingGain {
  float gain = 0.0f;
  void apply(AlignedBlock16& block, float target) noexcept {
    frameGainSlide(block.data, gain, target);
    gain = target;
  }
};

// Tiny noise added before recursive filters so decaying feedback never goes denormal.
extern AlignedBlock16 denormalNoise;

void* alignedAlloc(size_t size, size_t align);
void alignedFree(void* p);

// Class-level operators for engine objects that hold frames.
#define DSP_ALIGNED_NEW                                                              \
  static void* operator new(size_t n) {                                              \
    void* p = alignedAlloc(n, 16);                                                   \
    if (!p) throw std::bad_alloc();                                                  \
    return p;                                                                        \
  }                                                                                  \
  static void operator delete(void* p) noexcept { alignedFree(p); }                  \
  static void* operator new[](size_t n) {                                            \
    void* p = alignedAlloc(n, 16);                                                   \
    if (!p) throw std::bad_alloc();                                                  \
    return p;                                                                        \
  }                                                                                  \
  static void operator delete[](void* p) noexcept { alignedFree(p); }
