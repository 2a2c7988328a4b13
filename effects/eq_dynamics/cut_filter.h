#pragma once
// Low-pass and high-pass pair with 12, 18 or 24 dB per octave each, on/off and solo
// switches, then a gentle saturation (type 180), and its mid-side form (type 310).

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/small_blocks.h"
#include "dsp/waveshaper.h"
#include "effects/eq_dynamics/mid_side.h"

constexpr int kTypeLowHighPass = 180;
constexpr int kTypeLowHighPassMs = 310;

class LowHighPassEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kLPFFreq = 0, kLPFOrder, kHPFFreq, kHPFOrder, kLPFFreq2, kLPFOrder2, kHPFFreq2, kHPFOrder2, kLPFOnOff,
    kHPFOnOff, kLPFSolo, kHPFSolo, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  enum Filter { kLowPass = 0, kHighPass = 1 };

  LowHighPassEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void redesign();

  Biquad design;
  OnePole firstOrder;
  BiquadCascade4 cascades[2];
  Waveshaper saturation;
  int32_t lowPassOrder = 0;   // 0, 1, 2: 12, 18, 24 dB/oct
  int32_t highPassOrder = 0;
  GlideValue lowPassFreq;
  GlideValue highPassFreq;
  BandFlags flags{2};
  float sampleRate = 44100.0f;
  int32_t channels = 2;

 private:
  void loadLane(int lane);
  void loadLaneFirstOrder(int lane);
  void loadIdentity(int lane);
};

// Rows 0-3 to the mid filter, 4-7 to the side one (as 0-3), 8-11 to both.
struct LowHighPassMsRouting {
  static int32_t target(int32_t index, int32_t& inner) {
    if (index < 0 || index > 11) return -1;
    if (index < 4) return 0;
    if (index < 8) {
      inner = index - 4;
      return 1;
    }
    return 2;
  }
};

class LowHighPassMsEffect : public MidSideEffect<LowHighPassEffect, LowHighPassMsRouting> {};

DspEffect* createLowHighPassEffect();
DspEffect* createLowHighPassMsEffect();
