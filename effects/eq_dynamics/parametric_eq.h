#pragma once
// Fixed-band equalisers on four-lane biquad cascades (3 samples of latency): the
// three-band equaliser (type 181).

#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/control_rate.h"
#include "engine/dsp/effect.h"
#include "engine/dsp/filter_cascade4.h"

constexpr int kTypeThreeBandEq = 181;

// Band modes of the equalisers' outer bands.
enum EqBandMode : int32_t { kBandPeak = 0, kBandShelf = 1, kBandCut = 2 };

class ThreeBandEqEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[12];
  static constexpr int32_t kRows = 12;

  ThreeBandEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void redesign();

  SmoothedGain gain{1.0f};
  Biquad design;
  BiquadCascade4 cascades[2];
  int32_t lowMode = kBandShelf;
  int32_t highMode = kBandShelf;
  float lowGain = 0.0f, lowFreq = 100.0f, lowQ = 1.0f;
  float midFreq = 1000.0f, midGain = 0.0f, midQ = 1.0f;
  float highFreq = 6000.0f, highGain = 0.0f, highQ = 1.0f;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createThreeBandEqEffect();
