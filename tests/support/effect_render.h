#pragma once
// Whole signals through an effect frame by frame, as the engine drives it: the one render
// loop of the effect tests and what they build on it (one output channel of a signal
// fed to every input, a stereo pair, an impulse response, silence to settle, the
// allocations of setting every row and running). Header-only beside the allocation
// counter.
//
//   auto y = testsupport::renderFrames(fx, {left, right}, 2);

#include <algorithm>
#include <cstddef>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/alloc_counter.h"

namespace testsupport {

// Input channel c carries inputs[c] (channels past the list carry silence, and so does a
// signal past its end); the first outChannels outputs come back, each frames x 16 samples
// long. The run covers the first input rounded up to whole frames, or with
// wholeFramesOnly its whole frames alone. The frames the effect reads and writes are
// never fewer than two more than the channels asked for, so an effect that touches a
// channel beyond them finds memory of its own.
inline std::vector<std::vector<float>> renderFrames(DspEffect& fx, const std::vector<std::vector<float>>& inputs,
                                                    int outChannels, bool wholeFramesOnly = false) {
  const size_t length = inputs.empty() ? 0 : inputs[0].size();
  const size_t frames = wholeFramesOnly ? length / kFrameSize : (length + kFrameSize - 1) / kFrameSize;
  const size_t blocks = std::max(inputs.size(), static_cast<size_t>(outChannels)) + 2;
  std::vector<AlignedBlock16> in(blocks), out(blocks);
  std::vector<std::vector<float>> y(static_cast<size_t>(outChannels), std::vector<float>(frames * kFrameSize, 0.0f));
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < inputs.size(); ++c)
      for (int i = 0; i < kFrameSize; ++i) {
        const size_t n = f * kFrameSize + i;
        in[c][i] = n < inputs[c].size() ? inputs[c][n] : 0.0f;
      }
    fx.process(out.data(), in.data(), 0);
    for (int c = 0; c < outChannels; ++c)
      for (int i = 0; i < kFrameSize; ++i) y[c][f * kFrameSize + i] = out[c][i];
  }
  return y;
}

// Frames of silence, so that glides, fades and smoothed values settle. Allocates nothing,
// so it may run inside an allocation count; up to six channels.
inline void renderSilence(DspEffect& fx, int frames) {
  AlignedBlock16 in[8], out[8];
  for (int f = 0; f < frames; ++f) fx.process(out, in, 0);
}

// The forms the effect tests call.
namespace effectrun {

// Runs `frames` frames of silence (the effect's glides and smoothed values settle).
inline void settle(DspEffect& fx, int, int frames) { renderSilence(fx, frames); }

// The signal x on every input channel; returns output channel `channel`.
inline std::vector<float> run(DspEffect& fx, int channels, const std::vector<float>& x, int channel = 0) {
  std::vector<float> y = renderFrames(fx, std::vector<std::vector<float>>(channels, x), channel + 1)[channel];
  y.resize(x.size());
  return y;
}

// Separate signals per channel (a and b); returns both outputs.
inline void runStereo(DspEffect& fx, const std::vector<float>& a, const std::vector<float>& b,
                      std::vector<float>& ya, std::vector<float>& yb) {
  auto y = renderFrames(fx, {a, b}, 2);
  ya = std::move(y[0]);
  yb = std::move(y[1]);
  ya.resize(a.size());
  yb.resize(a.size());
}

// Response to an impulse of `amplitude`, divided by it.
inline std::vector<float> impulseResponse(DspEffect& fx, int channels, int length, int channel = 0,
                                          float amplitude = 1.0f) {
  std::vector<float> x(length, 0.0f);
  x[0] = amplitude;
  std::vector<float> y = run(fx, channels, x, channel);
  for (auto& v : y) v /= amplitude;
  return y;
}

// Allocations while every row is set (normalised 0.8) and 64 frames run with an impulse.
inline size_t allocationsSettingAndRunning(DspEffect& fx, int rows) {
  AlignedBlock16 in[2], out[2];
  for (auto& b : in) b.clear();
  in[0][0] = 0.5f;
  AllocationScope scope;
  for (int r = 0; r < rows; ++r) fx.setParameterNormalised(r, 0.8f, 0);
  for (int f = 0; f < 64; ++f) fx.process(out, in, 0);
  return scope.count();
}

}  // namespace effectrun

}  // namespace testsupport
