#pragma once
// Response curves for the editor: the caller puts the number of points N in data[0] and
// receives N pairs (frequency, dB) from data[0] on, logarithmic from 20 Hz to 20 kHz.
// N is bounded: NaN, negative and zero write nothing, one point is 20 Hz alone, and at
// most kMaxDisplayPoints pairs are written (the editor's buffers hold that many).

#include <cmath>
#include <cstdint>

constexpr int32_t kMaxDisplayPoints = 1024;

inline int32_t displayPointCount(const float* data) {
  const float n = data[0];
  if (!(n >= 1.0f)) return 0;  // also NaN
  if (n >= static_cast<float>(kMaxDisplayPoints)) return kMaxDisplayPoints;
  return static_cast<int32_t>(n);
}

// 20 x 1000^(i/(n-1)) Hz; 20 Hz when there is one point.
inline float displayFrequency(int32_t i, int32_t n) {
  if (n < 2) return 20.0f;
  return 20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(n - 1));
}
