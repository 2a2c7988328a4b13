#pragma once
// The 2x-oversampled stretch in which the amplifier models run their tube stages: per
// channel a 32-sample work buffer, the up-sampler's history and the decimator.

#include "dsp/frame.h"
#include "dsp/oversampler.h"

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

}  // namespace amp
