#pragma once
// Rendering helpers for the delay and convolution tests: runs an effect over whole
// signals frame by frame.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/effect_render.h"

namespace delaytest {

using Signal = std::vector<float>;

// Processes input (one signal per input channel, equal lengths rounded up to frames)
// and returns outChannels output signals.
inline std::vector<Signal> render(DspEffect& fx, const std::vector<Signal>& input, int outChannels) {
  // Two input channels; a single signal feeds both.
  return testsupport::renderFrames(fx, {input[0], input[std::min<size_t>(1, input.size() - 1)]}, outChannels);
}

// Runs silent frames (to let gains and delay smoothers settle).
inline void idleFrames(DspEffect& fx, int frames) { testsupport::renderSilence(fx, frames); }

// Index of the largest |x| in [from, to).
inline int peakIndex(const Signal& x, int from, int to) {
  int best = from;
  for (int i = from; i < to && i < static_cast<int>(x.size()); ++i)
    if (std::abs(x[i]) > std::abs(x[best])) best = i;
  return best;
}

// First index in [from, to) whose |x| reaches fraction x the largest |x| there: the
// onset of an echo that the loop's filters have smeared.
inline int onsetIndex(const Signal& x, int from, int to, float fraction = 0.25f) {
  const float top = std::abs(x[static_cast<size_t>(peakIndex(x, from, to))]);
  for (int i = from; i < to; ++i)
    if (std::abs(x[static_cast<size_t>(i)]) >= fraction * top) return i;
  return to;
}

inline Signal impulseAt(int length, int at, float amplitude = 1.0f) {
  Signal s(static_cast<size_t>(length), 0.0f);
  s[static_cast<size_t>(at)] = amplitude;
  return s;
}

}  // namespace delaytest
