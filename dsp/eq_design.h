#pragma once
// Design helpers shared by the equalisers.

#include <algorithm>

#include "dsp/biquad.h"

// Prewarped designs may not reach Nyquist: the tangent runs away (and turns negative
// above it) at host rates under 40 kHz, which would give unstable sections.
constexpr float kMaxPrewarpFraction = 0.45f;

inline float limitBelowNyquist(float hz, float fs) { return std::min(hz, kMaxPrewarpFraction * fs); }

// tan(pi f / fs) fs / pi of the limited frequency.
inline float prewarpLimited(float hz, float fs) { return prewarpHz(limitBelowNyquist(hz, fs), fs); }
