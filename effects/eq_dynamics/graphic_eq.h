#pragma once
// Graphic equaliser circuit models: a five-band layout on 50 kOhm pots and two
// seven-band layouts on 10 kOhm pots (six resonant bands and a first-order top band).
// Offered by the engine; no catalog entry reaches them.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"

class GraphicEqEffect : public DspTableEffect {
 public:
  static constexpr int32_t kMaxBands = 7;
  // The bands from the lowest, then the level: five bands on layout 0, seven on the others.
  enum Row : int32_t {
    kBand1 = 0, kFiveBandLevel = 5, kFiveBandRowCount, kSevenBandLevel = kMaxBands, kSevenBandRowCount
  };
  static const DspParamDesc kParams5[];
  static const DspParamDesc kParams7[];
  static const DspParamDesc kParams7b[];

  explicit GraphicEqEffect(int32_t layout);
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void designBand(int32_t band);
  int32_t levelRow() const { return bandCount; }

  int32_t layout;
  int32_t bandCount;
  float knobs[kMaxBands] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  Biquad bands[2][kMaxBands];
  OnePole scratch;
  SmoothedGain level{1.0f};
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createGraphicEqEffect(int32_t layout);
