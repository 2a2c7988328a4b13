#pragma once
// The engine's 16-sample frame, frame arithmetic, the shared random generator,
// the denormal-protection noise frame and aligned allocation.

#include <cstddef>
#include <cstdint>
#include <new>

constexpr int kFrameSize = 16;

// Process-wide generator: every noise source of the engine draws from it, so a run
// is reproducible. Never reseeded.
extern uint32_t dspRandomState;
float dspRandom();  // one step: uniform in [-1, 1)

// Frame functions: every pointer is 16-byte aligned and covers 16 floats.
void frameAdd(float* dst, const float* a, const float* b);
void frameSubtract(float* dst, const float* a, const float* b);
void frameSubtractInPlace(float* dst, const float* src);
void frameMultiply(float* dst, const float* a, const float* b);
void frameMultiplyInPlace(float* dst, const float* src);
void frameScale(float* dst, const float* src, float k);
void frameScaleInPlace(float* dst, float k);
void frameScaleAdd(float* dst, const float* addend, const float* src, float k);
void frameAccumulate(float* dst, const float* src);
void frameAccumulateScaled(float* dst, const float* src, float k);
void frameLerpInPlace(float* dst, const float* src, float k);
void frameAddConstant(float* dst, float k);
void frameAbs(float* dst);
void frameMaxAbs(float* dst, const float* a, const float* b);
void frameMaxAbsInPlace(float* dst, const float* src);
void frameClip(float* dst);
void frameGainSlide(float* dst, float from, float to);
void frameGainRamp(float* dst, float to, float from);
float framePeak(const float* src);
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
  alignas(8) unsigned char storage[80];
  float* data;

  // A new frame is silent, so `frame = AlignedBlock16()` clears it.
  AlignedBlock16() noexcept : storage{}, data(alignedStart()) {}
  // A copy points into its own storage, never at the source's.
  AlignedBlock16(const AlignedBlock16& other) noexcept : data(alignedStart()) { copyFrom(other); }
  AlignedBlock16& operator=(const AlignedBlock16& other) noexcept {
    copyFrom(other);
    return *this;
  }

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

 private:
  float* alignedStart() noexcept {
    auto p = reinterpret_cast<uintptr_t>(storage);
    return reinterpret_cast<float*>((p + 16) & ~uintptr_t(15));
  }
};

inline BlockSum operator+(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockDifference operator-(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockProduct operator*(const AlignedBlock16& a, const AlignedBlock16& b) { return {a, b}; }
inline BlockScaled operator*(const AlignedBlock16& a, float k) { return {a, k}; }
inline BlockScaled operator*(float k, const AlignedBlock16& a) { return {a, k}; }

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
