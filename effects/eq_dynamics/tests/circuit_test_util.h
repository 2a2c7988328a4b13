#pragma once
// Reference integration for the circuit-model dynamics tests: the continuous-time
// detector equation dv/dt = f(v) integrated by RK4 in fine steps, independent of the
// models' one- or two-step-per-sample updates.

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "dsp/effect.h"
#include "engine/factory.h"

namespace circuittest {

// Seconds until v, starting at v0, first reaches `target` (or -1 within `limit` s).
inline double timeToReach(const std::function<double(double)>& dvdt, double v0, double target, double limit,
                          double dt = 1e-7) {
  double v = v0, t = 0.0;
  const bool rising = target > v0;
  while (t < limit) {
    const double k1 = dvdt(v), k2 = dvdt(v + 0.5 * dt * k1), k3 = dvdt(v + 0.5 * dt * k2),
                 k4 = dvdt(v + dt * k3);
    const double next = v + dt / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
    if (rising ? next >= target : next <= target) return t + dt * (target - v) / (next - v);
    v = next;
    t += dt;
  }
  return -1.0;
}

// Time (seconds) at which the per-frame samples `values` (value at the end of frame f)
// first reach `target`, interpolated linearly between frame ends; -1 if never.
inline double crossingTime(const std::vector<double>& values, double start, double target, double fs) {
  double prev = start;
  const bool rising = target > start;
  for (size_t f = 0; f < values.size(); ++f) {
    const double v = values[f];
    if (rising ? v >= target : v <= target) {
      const double frac = (target - prev) / (v - prev);
      return (static_cast<double>(f) + frac) * kFrameSize / fs;
    }
    prev = v;
  }
  return -1.0;
}

// Fills every frame of `frames` with the constant `value`.
inline void fillConstant(AlignedBlock16* frames, int count, float value) {
  for (int c = 0; c < count; ++c)
    for (int i = 0; i < kFrameSize; ++i) frames[c][i] = value;
}

// A creator for the sweep: the factory's effect with native values set, as a preset
// sets its catalog defaults.
inline std::function<DspEffect*()> withParams(int code, std::vector<std::pair<int, float>> params) {
  return [code, params] {
    DspEffect* fx = dspCreateEffect(code);
    if (fx)
      for (const auto& [index, value] : params) fx->setParameter(index, value, 0);
    return fx;
  };
}

}  // namespace circuittest
