#pragma once
// The mid-side wrapper of the equaliser effects: M = (L + R)/2 and S = (L - R)/2 run
// through two inner one-channel effects, then L = M' + S' and R = M' - S'. With one
// channel only the mid effect runs. The filters are linear, so equal mid and side
// settings give exactly the plain stereo result up to float rounding.

#include "dsp/compression_curve.h"
#include "dsp/effect.h"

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
// answers the side effect's value (both compute it from the same row). The inner effects
// are mono from construction on, so that each writes one frame even before the first rate.
template <typename Inner, typename Routing>
class MidSideEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW

  MidSideEffect() {
    mid.setSampleRate(44100.0f, 1, 1);
    side.setSampleRate(44100.0f, 1, 1);
  }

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

// The shared half of the mid-side dynamics effects: two one-channel inner effects (built
// as inner parts: no mix, no level of their own), the held input peaks of M and S, and
// the channel count the engine gives. The inner effects are mono from construction on,
// so a frame processed before the first rate arrives still writes one frame per inner
// effect.
template <typename Inner>
class MidSideDynamics : public DspTableEffect {
 public:
  explicit MidSideDynamics(const DspDescriptor& d) : DspTableEffect(d) {
    mid.setSampleRate(44100.0f, 1, 1);
    side.setSampleRate(44100.0f, 1, 1);
  }
  void reset() override {
    mid.reset();
    side.reset();
    meters[0].peak = meters[1].peak = 0.0f;
  }
  void setSampleRate(float fs, int32_t inChannels, int32_t) override {
    mid.setSampleRate(fs, 1, 1);
    side.setSampleRate(fs, 1, 1);
    channels = inChannels;
  }
  // Index 0 draws the mid curve, 1 the side curve.
  void getDisplayData(int32_t kind, int32_t index, float* data) override {
    if (index == 0) mid.getDisplayData(kind, 0, data);
    if (index == 1) side.getDisplayData(kind, 0, data);
  }
  // Kind 3: gain reduction of the inner effect; kind 4: its held input peak, cleared.
  float getMeter(int32_t kind, int32_t, int32_t index, int32_t) override {
    if (index != 0 && index != 1) return kind == 3 || kind == 4 ? 0.0f : -1.0f;
    if (kind == 4) return meters[index].readDb();
    if (kind == 3) return (index == 0 ? mid : side).getValue(0);
    return -1.0f;
  }

  Inner mid{true};
  Inner side{true};
  DynamicsHeldPeak meters[2];
  int32_t channels = 2;

 protected:
  // Meters M and S, runs them through the inner pair and rebuilds L and R into out
  // (mono: the input feeds the mid effect alone). Keys are not passed on.
  void processInner(AlignedBlock16* out, const AlignedBlock16* in) {
    if (channels < 2) {
      meters[0].feed(in[0].data);
      meters[1].feed(in[0].data);
      mid.process(out, in, 0);
      return;
    }
    AlignedBlock16 m, s, midOut, sideOut;
    splitMidSide(m.data, s.data, in[0].data, in[1].data);
    meters[0].feed(m.data);
    meters[1].feed(s.data);
    mid.process(&midOut, &m, 0);
    side.process(&sideOut, &s, 0);
    joinMidSide(out[0].data, out[1].data, midOut.data, sideOut.data);
  }
};
