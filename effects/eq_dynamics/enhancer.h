#pragma once
// Bass and width enhancer (type 315): synthesised bass from three resonant low bands
// with an envelope-shaped product, and a stereo width network on the side signal.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"

constexpr int kTypeSrsWow = 315;

class SrsWowEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kBassMode = 0, kTruBass, kWow, kVolume, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  SrsWowEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void designBassBands();
  void designAll();

  SmoothedGain truBass{0.0f};
  SmoothedGain wow{0.0f};
  SmoothedGain volume{1.0f};
  Biquad bassLowpass;
  Biquad bassBands[3];
  Biquad widthBiquad;
  OnePole widthPole;
  float follower = 0.0f;
  float rise = 0.0f;
  float fall = 0.0f;
  int32_t bassMode = 0;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createSrsWowEffect();
