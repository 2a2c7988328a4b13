#pragma once
// Static transfer curves: hard clip (type 0), soft clip with a quadratic knee (1) or a
// sine knee (2), a soft threshold passing only the excess over a knee (3), and the gain
// form of the quadratic soft clip (4). Upper and lower sides are independent.

#include <cstdint>

#include "dsp/frame.h"

struct Waveshaper {
  int32_t type = 0;
  float upperKnee = 1.0f;
  float lowerKnee = -1.0f;
  float upperEnd = 1.0f;
  float lowerEnd = -1.0f;
  float upperLevel = 1.0f;
  float lowerLevel = -1.0f;
  float lowerC0 = 0.0f;
  float lowerC1 = 0.0f;
  float lowerC2 = 0.0f;
  float upperC0 = 0.0f;
  float upperC1 = 0.0f;
  float upperC2 = 0.0f;

  // a, b: upper and lower levels (type 0: clip bounds); c, d: upper and lower knees.
  void configure(int32_t type, float a, float b, float c, float d) noexcept;
  // Shapes in place; a type outside 0..4 leaves the buffer.
  void process(float* buffer, int count) const noexcept;
  // The same, returning the sum of |input - output| (type 4: |input - gain|).
  float processMeasured(float* buffer, int count) const noexcept;
  AlignedBlock16& process(AlignedBlock16& frame) const noexcept {
    process(frame.data, kFrameSize);
    return frame;
  }
  float processMeasured(AlignedBlock16& frame) const noexcept { return processMeasured(frame.data, kFrameSize); }

  // One sample through the configured curve (x itself for an unknown type).
  float shape(float x) const noexcept;
};

// Each sample x becomes x + shape(drive x), for types 0 to 3.
void waveshapeScaled(const Waveshaper& shaper, float* buffer, float drive, int count) noexcept;
inline AlignedBlock16& waveshapeScaled(const Waveshaper& shaper, AlignedBlock16& frame, float drive) noexcept {
  waveshapeScaled(shaper, frame.data, drive, kFrameSize);
  return frame;
}

// The quadratic-knee curve (type 1) of one sample.
struct SoftClipper {
  static float shape(const Waveshaper& s, float x) noexcept {
    if (x > s.upperKnee) return x >= s.upperEnd ? s.upperLevel : (s.upperC0 * x + s.upperC1) * x + s.upperC2;
    if (x < s.lowerKnee) return x <= s.lowerEnd ? s.lowerLevel : (s.lowerC0 * x + s.lowerC1) * x + s.lowerC2;
    return x;
  }
};

// The soft-threshold curve (type 3) of one sample.
struct SoftKnee {
  static float apply(const Waveshaper& s, float x) noexcept {
    if (x > s.upperEnd) return x - s.upperLevel;
    if (x > s.upperKnee) return (s.lowerC0 * x + s.lowerC1) * x + s.lowerC2;
    return 0.0f;
  }
};
