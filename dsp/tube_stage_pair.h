#pragma once
// TubeStage::process for two channels in one loop: each sample of both channels in
// turn, so the two bias and coupling recursions overlap. The arithmetic per channel is
// the stage's own, in the same order: the same bits.

#include <algorithm>
#include <cmath>

#include "dsp/tube_stage.h"

namespace tube_pair_detail {
inline float curveOf(const TubeStage& st, float v) noexcept {
  const float u = 2.0f * v * st.inverseRange;
  const float t = std::clamp((u + 7.36f) * 8.695652f, -1024.0f, 1024.0f);  // NaN-safe below
  const int s = st.column + static_cast<int>(t == t ? t : 0.0f);
  if (s < 0) return -st.restOffset;
  if (s > 127) return 1.0f - st.restOffset;
  const float* c = st.segments[s];
  return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}
inline float flushBias(float b) noexcept { return std::fabs(b) < 1e-8f ? 0.0f : b; }
}  // namespace tube_pair_detail

inline void processTubeStagePair(TubeStage& st, float* ch0, float* ch1, int count) noexcept {
  using tube_pair_detail::curveOf;
  float b0 = st.bias[0], b1 = st.bias[1];
  float p0 = st.previousOutput[0], p1 = st.previousOutput[1];
  float s0 = st.couplingState[0], s1 = st.couplingState[1];
  const float charge = st.chargeRate, decay = st.biasDecay, scale = st.outputScale, pole = st.couplingPole;
  for (int i = 0; i < count; ++i) {
    const float v0 = ch0[i] - b0, v1 = ch1[i] - b1;
    b0 = (std::max(v0 - 150.0f, 0.0f) * charge + b0) * decay;
    b1 = (std::max(v1 - 150.0f, 0.0f) * charge + b1) * decay;
    const float y0 = curveOf(st, v0) * scale, y1 = curveOf(st, v1) * scale;
    s0 = s0 * pole + (y0 - p0);
    p0 = y0;
    s1 = s1 * pole + (y1 - p1);
    p1 = y1;
    ch0[i] = s0;
    ch1[i] = s1;
  }
  st.bias[0] = tube_pair_detail::flushBias(b0);
  st.bias[1] = tube_pair_detail::flushBias(b1);
  st.previousOutput[0] = p0;
  st.previousOutput[1] = p1;
  st.couplingState[0] = s0;
  st.couplingState[1] = s1;
}
