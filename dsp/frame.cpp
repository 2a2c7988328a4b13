/*
 * Holds the shared random generator, integer-to-float conversion, frame filling and checking, and
 * aligned allocation. Each noise fill takes sixteen steps from the one global generator state, so
 * the order of calls decides the values that later callers draw.
 */
#include "dsp/frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

uint32_t dspRandomState = 1;

float dspRandom() {
  dspRandomState = dspRandomState * 1103515245u + 12345u;
  // The low 30 bits are scaled by 2^-29, so 0 gives -1 and 536870912 gives 0.
  return static_cast<float>(dspRandomState & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
}

float frameEnergy(const float* src) {
  float s = 0.0f;
  for (int i = 0; i < kFrameSize; ++i) s += src[i] * src[i];
  return s;
}

void frameFromInt32(float* dst) {
  for (int i = 0; i < kFrameSize; ++i) {
    int32_t v;
    // On entry dst holds integer bits in its float slots; memcpy reads them without breaking
    // aliasing rules, and 16384 becomes 0.5 in place.
    std::memcpy(&v, dst + i, 4);
    dst[i] = static_cast<float>(v) * (1.0f / 32768.0f);
  }
}

void frameFromInt16(float* dst, const int16_t* src) {
  for (int i = 0; i < kFrameSize; ++i) dst[i] = static_cast<float>(src[i]) * (1.0f / 32768.0f);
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
    uint32_t u = frame_detail::bitsOf(data[i]);
    // A zero exponent alone would also match +0 and -0, hence the mantissa test.
    if ((u & 0x7F800000u) == 0 && (u & 0x007FFFFFu) != 0) return true;
  }
  return false;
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
  // Rounding down and then adding align (a power of two) leaves more than 8 bytes before p, where
  // alignedFree finds the malloc pointer: raw 0x1010 with align 16 gives p 0x1020.
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 8) & ~(uintptr_t(align) - 1);
  p += align;
  reinterpret_cast<void**>(p)[-1] = raw;
  return reinterpret_cast<void*>(p);
}

void alignedFree(void* p) {
  if (p) std::free(reinterpret_cast<void**>(p)[-1]);
}
