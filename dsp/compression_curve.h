#pragma once
// Helpers shared by the dynamics effects: the 120-pair transfer curve
// for the editor's graph, held input peaks, gain readings in dB that never return minus
// infinity, and the mid-side wrapper's two ends.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/effect.h"
#include "dsp/frame.h"

constexpr int32_t kCurvePairs = 120;       // inputs -96 .. +23 dB in 1 dB steps
constexpr float kMeterFloorDb = -1000.0f;  // a zero envelope reads as this
constexpr float kPeakFloorDb = -10000.0f;  // a held peak below 1e-4 reads as this

// 20·log10(v), with kMeterFloorDb for zero, negative or NaN v.
inline float gainToDbFloored(float v) {
  if (!(v > 0.0f)) return kMeterFloorDb;
  return std::max(20.0f * std::log10(v), kMeterFloorDb);
}

// Writes 120 pairs (input dB, output dB) for inputs -96 .. +23 dB; each output is the
// mean of the static curve at five inputs from 2 dB below to 2 dB above.
template <typename Curve>
void writeCompressionCurve(float* xy, Curve&& curve) {
  float values[kCurvePairs + 4];
  for (int j = 0; j < kCurvePairs + 4; ++j) values[j] = curve(static_cast<float>(j - 98));
  for (int j = 0; j < kCurvePairs; ++j) {
    xy[2 * j] = static_cast<float>(j - 96);
    xy[2 * j + 1] = (values[j] + values[j + 1] + values[j + 2] + values[j + 3] + values[j + 4]) / 5.0f;
  }
}

// A held input peak that a read clears.
struct DynamicsHeldPeak {
  float peak = 0.0f;
  void feed(const float* frame) { peak = std::max(peak, framePeak(frame)); }
  float readDb() {
    const float p = peak;
    peak = 0.0f;
    return p >= 1e-4f ? 20.0f * std::log10(p) : kPeakFloorDb;
  }
};

// The mid-side wrapper's two ends over 16 samples.
inline void splitMidSide(float* m, float* s, const float* l, const float* r) {
  for (int i = 0; i < kFrameSize; ++i) {
    m[i] = (l[i] + r[i]) * 0.5f;
    s[i] = (l[i] - r[i]) * 0.5f;
  }
}
inline void joinMidSide(float* l, float* r, const float* m, const float* s) {
  for (int i = 0; i < kFrameSize; ++i) {
    l[i] = m[i] + s[i];
    r[i] = m[i] - s[i];
  }
}
