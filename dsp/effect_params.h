#pragma once
// Small parameter helpers the effects share beside the prologue in dsp/effect.h.

#include <cmath>
#include <cstdint>

#include "dsp/effect.h"

// A choice row's clamped value as an integer, by truncation.
inline int32_t choiceOf(float clamped) { return static_cast<int32_t>(clamped); }

inline float dbToGain(float dB) { return std::pow(10.0f, dB / 20.0f); }
