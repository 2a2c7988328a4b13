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

// The mid-side form of a one-channel effect: two inner effects run as mono, the entering
// channel count kept. `Routing::target(index, inner)` says where a row goes (0 the mid
// effect, 1 the side effect, 2 both, -1 nowhere) and sets the inner row; a row for both
// answers the side effect's value (both compute it from the same row).
template <typename Inner, typename Routing>
class MidSideEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW

  void reset() override {
    mid.reset();
    side.reset();
  }
  void setSampleRate(float fs, int32_t inChannels, int32_t) override {
    channels = inChannels;
    mid.setSampleRate(fs, 1, 1);
    side.setSampleRate(fs, 1, 1);
  }
  int32_t getInfo(DspEffectInfo* info) override { return mid.getInfo(info); }
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override {
    return route(index, [&](Inner& fx, int32_t i) { return fx.setParameterNormalised(i, normalised, convertOnly); });
  }
  float setParameter(int32_t index, float native, int32_t convertOnly) override {
    return route(index, [&](Inner& fx, int32_t i) { return fx.setParameter(i, native, convertOnly); });
  }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    processMidSide(mid, side, channels, out, in);
  }

  Inner mid;
  Inner side;
  int32_t channels = 1;

 private:
  template <typename Call>
  float route(int32_t index, Call call) {
    int32_t inner = index;
    switch (Routing::target(index, inner)) {
      case 0:
        return call(mid, inner);
      case 1:
        return call(side, inner);
      case 2:
        call(mid, inner);
        return call(side, inner);
      default:
        return 0.0f;
    }
  }
};
