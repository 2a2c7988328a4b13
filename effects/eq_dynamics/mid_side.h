#pragma once
// The mid-side wrapper of the equaliser effects: M = (L + R)/2 and S = (L - R)/2 run
// through two inner one-channel effects, then L = M' + S' and R = M' - S'. With one
// channel only the mid effect runs. The filters are linear, so equal mid and side
// settings give exactly the plain stereo result up to float rounding.

#include "engine/dsp/effect.h"

inline void processMidSide(DspEffect& mid, DspEffect& side, int channels, AlignedBlock16* out,
                           const AlignedBlock16* in) {
  if (channels < 2) {
    mid.process(out, in, 0);
    return;
  }
  for (int i = 0; i < kFrameSize; ++i) {
    const float l = in[0][i], r = in[1][i];
    out[0][i] = (l + r) * 0.5f;
    out[1][i] = (l - r) * 0.5f;
  }
  AlignedBlock16 a, b;
  mid.process(&a, &out[0], 0);
  side.process(&b, &out[1], 0);
  out[0] = a + b;
  out[1] = a - b;
}
