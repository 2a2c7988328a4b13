#pragma once
// The high-cut corner of the vintage digital unit's echo and non-linear programs: its
// ten-step table, interpolated for a High setting of -9 (1000 Hz) to 0 (18000 Hz).

constexpr int kRmxToneSteps = 10;
extern const float kRmxToneCornerHz[kRmxToneSteps];

float rmxToneCornerHz(float high) noexcept;
