#pragma once
// Four-point third-order Hermite (Catmull-Rom) interpolation between y1 (t = 0) and y2
// (t = 1), with the outer points y0 and y3.

inline float catmullRom(float y0, float y1, float y2, float y3, float t) noexcept {
  return ((((y3 - y0) * 0.5f + (y1 - y2) * 1.5f) * t + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * t +
          (y2 - y0) * 0.5f) *
             t +
         y1;
}
