#pragma once
// Arbitrary-ratio stream resampler with a kernel chosen by the ratio (input samples per
// output sample): Catmull-Rom cubic, linear, and two smoothing 4-tap kernels for
// down-sampling ratios.

#include <cstdint>

#include "dsp/frame.h"

// The position bookkeeping of a resampler, without history.
struct ResamplePosition {
  float position = 0.0f;
  float ratio = 1.0f;
  int32_t consumed = 0;

  // truncate(count x ratio + position), stored and returned.
  int32_t computeConsumed(int count) noexcept;
  int32_t computeConsumed16() noexcept { return computeConsumed(kFrameSize); }
};

struct Resampler {
  float position = 0.0f;  // fractional read position, 0 <= position < 1
  float ratio = 1.0f;
  float history[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t consumed = 0;
  // Size of the input buffers the owner hands in (floats, history included); 0 = not
  // declared. With it, ratios are clamped and reads never leave the buffer.
  int32_t inputCapacity = 0;
  float maxRatio = 1.0e9f;

  // Declares the input buffer size for calls of `count` outputs; the largest ratio that
  // fits is (floats - 4) / count.
  void setInputCapacity(int floats, int count) noexcept;
  // ratio = r, clamped to [0, maxRatio]; exactly 1 also resets the position.
  void setRatio(float r) noexcept;
  int32_t computeConsumed(int count) noexcept;
  int32_t computeConsumed16() noexcept { return computeConsumed(kFrameSize); }

  // `in` holds the input from the sample before the current position on (consumed + 4).
  void process(float* out, const float* in, int count) noexcept;
  // in[0..3] receive the history; the owner writes the new input from in[4] on and sets
  // `consumed` beforehand (computeConsumed).
  void processLinear(float* out, float* in, int count) noexcept;
  AlignedBlock16& process(AlignedBlock16& out, const float* in) noexcept {
    process(out.data, in, kFrameSize);
    return out;
  }
  AlignedBlock16& processLinear(AlignedBlock16& out, float* in) noexcept {
    processLinear(out.data, in, kFrameSize);
    return out;
  }

  // Largest input index a kernel may read (the last of its four taps), or -1 for no limit.
  int32_t readLimit() const noexcept { return inputCapacity > 0 ? inputCapacity - 4 : -1; }
};

// The kernels: each writes `count` outputs and advances `position`.
void resampleCubic(Resampler& r, float* out, const float* in, int count) noexcept;
void resampleLinear(Resampler& r, float* out, const float* in, int count) noexcept;
void resampleSmoothed(Resampler& r, float* out, const float* in, int count) noexcept;
void resampleSmoothedDouble(Resampler& r, float* out, const float* in, int count) noexcept;
