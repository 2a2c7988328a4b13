#include "dsp/frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

uint32_t dspRandomState = 1;

float dspRandom() {
  dspRandomState = dspRandomState * 1103515245u + 12345u;
  return static_cast<float>(dspRandomState & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
}

namespace {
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
}  // namespace

void frameAdd(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] + b[i];
}
void frameSubtract(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] - b[i];
}
void frameSubtractInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] -= src[i];
}
void frameMultiply(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = a[i] * b[i];
}
void frameMultiplyInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] *= src[i];
}
void frameScale(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = src[i] * k;
}
void frameScaleInPlace(float* dst, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] *= k;
}
void frameScaleAdd(float* dst, const float* addend, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = src[i] * k + addend[i];
}
void frameAccumulate(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += src[i];
}
void frameAccumulateScaled(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += src[i] * k;
}
void frameLerpInPlace(float* dst, const float* src, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += (src[i] - dst[i]) * k;
}
void frameAddConstant(float* dst, float k) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] += k;
}
void frameAbs(float* dst) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = absBits(dst[i]);
}
void frameMaxAbs(float* dst, const float* a, const float* b) {
  for (int i = 0; i < kFrameSize; ++i) {
    float x = absBits(a[i]), y = absBits(b[i]);
    dst[i] = x > y ? x : y;
  }
}
void frameMaxAbsInPlace(float* dst, const float* src) {
  for (int i = 0; i < kFrameSize; ++i) {
    float x = absBits(dst[i]), y = absBits(src[i]);
    dst[i] = x > y ? x : y;
  }
}

void frameClip(float* dst) {
  const float bound = floatOf(0x3F7FFCB9u);  // nearest float to 0.99995
  for (int i = 0; i < kFrameSize; ++i) {
    float x = dst[i];
    if (absBits(x) > bound) dst[i] = x > 0.0f ? bound : -bound;  // NaN compares false: kept
  }
}

void frameGainSlide(float* dst, float from, float to) {
  const float step = (to - from) * 0.0625f;
  float g = from;
  for (int i = 0; i < kFrameSize; ++i) {
    dst[i] *= g;
    g += step;
  }
}

void frameGainRamp(float* dst, float to, float from) { frameGainSlide(dst, from, to); }

float framePeak(const float* src) {
  // Lane-wise maxima first, then across the lanes, starting from 0.
  float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kFrameSize; ++i) {
    float a = absBits(src[i]);
    if (a > lane[i & 3]) lane[i & 3] = a;
  }
  float p = lane[0];
  for (int l = 1; l < 4; ++l)
    if (lane[l] > p) p = lane[l];
  return p;
}

float frameEnergy(const float* src) {
  float s = 0.0f;
  for (int i = 0; i < kFrameSize; ++i) s += src[i] * src[i];
  return s;
}

void frameFromInt32(float* dst) {
  for (int i = 0; i < kFrameSize; ++i) {
    int32_t v;
    std::memcpy(&v, dst + i, 4);
    dst[i] = static_cast<float>(v) * (1.0f / 32768.0f);
  }
}

void frameFromInt16(float* dst, const int16_t* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = static_cast<float>(src[i]) * (1.0f / 32768.0f);
}

void AlignedBlock16::copyFrom(const AlignedBlock16& other) noexcept {
  if (&other != this) std::memcpy(data, other.data, sizeof(float) * kFrameSize);
}

void AlignedBlock16::load(const float* src) noexcept {
  std::memcpy(data, src, sizeof(float) * kFrameSize);
}

void AlignedBlock16::fill(int mode) noexcept {
  if (mode == 1) {
    for (int i = 0; i < kFrameSize; ++i) data[i] = 1.0f;
  } else if (mode == 2) {
    for (int i = 0; i < kFrameSize; ++i) data[i] = dspRandom();
  } else {
    for (int i = 0; i < kFrameSize; ++i) data[i] = 0.0f;
  }
}

bool AlignedBlock16::hasDenormal() const noexcept {
  for (int i = 0; i < kFrameSize; ++i) {
    uint32_t u = bitsOf(data[i]);
    if ((u & 0x7F800000u) == 0 && (u & 0x007FFFFFu) != 0) return true;
  }
  return false;
}

AlignedBlock16& AlignedBlock16::abs() noexcept {
  frameAbs(data);
  return *this;
}

AlignedBlock16& AlignedBlock16::operator=(const BlockSum& e) noexcept {
  frameAdd(data, e.a.data, e.b.data);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator=(const BlockDifference& e) noexcept {
  frameSubtract(data, e.a.data, e.b.data);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator=(const BlockProduct& e) noexcept {
  frameMultiply(data, e.a.data, e.b.data);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator=(const BlockScaled& e) noexcept {
  frameScale(data, e.a.data, e.k);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator*=(const AlignedBlock16& b) noexcept {
  frameMultiplyInPlace(data, b.data);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator*=(float k) noexcept {
  frameScaleInPlace(data, k);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator+=(const AlignedBlock16& b) noexcept {
  frameAccumulate(data, b.data);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator+=(const BlockScaled& e) noexcept {
  frameAccumulateScaled(data, e.a.data, e.k);
  return *this;
}
AlignedBlock16& AlignedBlock16::operator-=(const AlignedBlock16& b) noexcept {
  frameSubtractInPlace(data, b.data);
  return *this;
}

namespace {
AlignedBlock16 makeDenormalNoise() {
  AlignedBlock16 b;
  b.fill(2);
  frameScaleInPlace(b.data, 1e-10f);
  return b;
}
}  // namespace

// Constructed during static initialisation, before any engine object exists; this is
// the generator's first use in the process.
AlignedBlock16 denormalNoise = makeDenormalNoise();

void* alignedAlloc(size_t size, size_t align) {
  auto* raw = static_cast<unsigned char*>(std::malloc(size + align + 8));
  if (!raw) return nullptr;
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 8) & ~(uintptr_t(align) - 1);
  p += align;
  reinterpret_cast<void**>(p)[-1] = raw;
  return reinterpret_cast<void*>(p);
}

void alignedFree(void* p) {
  if (p) std::free(reinterpret_cast<void**>(p)[-1]);
}
