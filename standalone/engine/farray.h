#pragma once
// One channel of samples as the standalone engine keeps its click sounds: float samples,
// or samples held packed, with the loop and unity note the file gave. Every array counts
// its memory into a process-wide usage figure.

#include <cstdint>
#include <memory>

#include "standalone/engine/packed_array.h"

class Farray {
 public:
  // The longest array resampling makes: minutes of sound at any device rate, far beyond a
  // click, and a bound on the time and memory a load may take.
  static constexpr uint32_t kMaxResampledCount = uint32_t{1} << 24;

  Farray() = default;
  ~Farray();
  Farray(const Farray&) = delete;
  Farray& operator=(const Farray&) = delete;

  // Float samples of `count` values, zeroed; false when the memory cannot be had.
  bool allocate(uint32_t count);
  // Frees the float samples and the packed data.
  void release();
  // Shortens the array to `count` samples (a short read).
  void shrink(uint32_t count);
  // Resamples by ratio = source rate / target rate (see resampleFft). False, with the
  // array unchanged, when the result would be longer than kMaxResampledCount or its memory
  // cannot be had.
  bool resample(float ratio);
  // Takes over packed storage in place of float samples.
  void adoptPacked(std::unique_ptr<PackedArray> array);

  float operator[](uint32_t i) const { return samples[i]; }

  int32_t loopStart = 0;
  int32_t loopEnd = -1;
  uint32_t count = 0;
  float playbackRatio = 1.0f;
  float* samples = nullptr;
  float peak = 0.0f;
  float decayEnergy = 0.0f;
  uint8_t unityNote = 255;
  std::unique_ptr<PackedArray> packed;
  int32_t sampleRate = 44100;
  int32_t sourceBits = 16;
};

// The process-wide memory figure of all arrays, in 4-byte units.
int64_t farrayMemoryUsed();

// Band-limited resampling of `sourceCount` samples into `targetCount` (16-point DFT blocks
// every 8 samples, evaluated at the target positions). Mode bit 1: the smooth window.
void resampleFft(int sourceCount, const float* source, int targetCount, float* target, int mode);
