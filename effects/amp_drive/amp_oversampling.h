#pragma once
// The 2x-oversampled stretch in which the amplifier models run their tube stages: per
// channel a 32-sample work buffer, the up-sampler's history and the decimator. And a
// static curve run at 1, 2 or 4 times the rate, for the stages whose own circuit leaves
// the anti-aliasing open.

#include "dsp/frame.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"

namespace amp {

struct OversampledPair {
  alignas(16) float work[2][32] = {};
  float upHistory[2][3] = {};
  Decimator2x decimator[2];

  void reset() noexcept {
    for (int c = 0; c < 2; ++c) {
      for (float& h : upHistory[c]) h = 0.0f;
      decimator[c].reset();
    }
  }
  // One frame of channel c up to the work buffer.
  void up(int c, const float* frame) noexcept { upsample2x(upHistory[c], work[c], frame, kFrameSize); }
  // The work buffers of n channels back down to the frames.
  void down(AlignedBlock16* out, int n) noexcept {
    if (n == 2) {
      Decimator2x::filterPair(decimator[0], out[0].data, work[0], decimator[1], out[1].data, work[1]);
      return;
    }
    for (int c = 0; c < n; ++c) decimator[c].filter(out[c].data, work[c]);
  }
};

// The smallest factor of 1, 2 and 4 that takes the rate fs to at least `rate` (4 at most).
inline int oversamplingFactor(float fs, float rate) noexcept { return fs * 2.0f < rate ? 4 : (fs < rate ? 2 : 1); }
// What the factor's path delays, rounded: 2.76 samples at 2x, 3.74 at 4x.
inline int oversamplingLatency(int factor) noexcept { return factor == 4 ? 4 : (factor == 2 ? 3 : 0); }

// One channel's frame through the curve at `factor` times the rate, or through the same
// up- and down-sampling without it (pass: a parallel path then keeps the same delay and
// response). The toolbox's interpolators up, its half-band decimators down.
struct OversampledCurve {
  Oversampler os;
  alignas(16) float up[4 * kFrameSize] = {};

  void reset() noexcept { os.reset(); }
  void process(const Waveshaper& curve, float* frame, int factor) noexcept {
    if (factor == 1) {
      curve.process(frame, kFrameSize);
      return;
    }
    upsample(frame, factor);
    curve.process(up, factor * kFrameSize);
    downsample(frame, factor);
  }
  void pass(float* frame, int factor) noexcept {
    if (factor == 1) return;
    upsample(frame, factor);
    downsample(frame, factor);
  }
  // process() of two channels, or process(a) and pass(b), in one go: both decimators run
  // in one loop, their recursions overlapping; the results are the same.
  static void processPair(const Waveshaper& curve, OversampledCurve& a, float* frameA, OversampledCurve& b,
                          float* frameB, int factor) noexcept {
    if (factor == 1) {
      curve.process(frameA, kFrameSize);
      curve.process(frameB, kFrameSize);
      return;
    }
    a.upsample(frameA, factor);
    b.upsample(frameB, factor);
    curve.process(a.up, factor * kFrameSize);
    curve.process(b.up, factor * kFrameSize);
    downsamplePair(a, frameA, b, frameB, factor);
  }
  static void processAndPass(const Waveshaper& curve, OversampledCurve& a, float* frameA, OversampledCurve& b,
                             float* frameB, int factor) noexcept {
    if (factor == 1) {
      curve.process(frameA, kFrameSize);
      return;
    }
    a.upsample(frameA, factor);
    b.upsample(frameB, factor);
    curve.process(a.up, factor * kFrameSize);
    downsamplePair(a, frameA, b, frameB, factor);
  }

 private:
  void upsample(const float* frame, int factor) noexcept {
    if (factor == 4)
      os.upsample4x(up, frame);
    else
      upsample2x(os.upHistory, up, frame, kFrameSize);
  }
  void downsample(float* frame, int factor) noexcept {
    if (factor == 4)
      os.decimator.process(frame, up);
    else
      os.decimator.filter(frame, up);
  }
  static void downsamplePair(OversampledCurve& a, float* frameA, OversampledCurve& b, float* frameB,
                             int factor) noexcept {
    if (factor == 4)
      Decimator2x::processPair(a.os.decimator, frameA, a.up, b.os.decimator, frameB, b.up);
    else
      Decimator2x::filterPair(a.os.decimator, frameA, a.up, b.os.decimator, frameB, b.up);
  }
};

}  // namespace amp
