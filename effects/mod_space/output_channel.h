#pragma once
// The Out channel's volume and pan stage (type 144), and a volume pedal with a
// minimum level.

#include <cstdint>

#include "effects/mod_space/smoothed_param.h"
#include "engine/dsp/effect.h"

constexpr int kTypeOutputChannel = 144;

class OutputChannelEffect : public DspEffect {
 public:
  static const DspParamDesc kParams[2];

  void reset() override {}
  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  int32_t inputChannels = 2;
  int32_t channels = -1;  // until the first sample-rate call
  SmoothedParam gainLeft{1.0f};
  SmoothedParam gainRight{1.0f};
  float volume = 1.0f;
  float pan = 0.5f;

 private:
  void updateGains();
};

class VolumePedalEffect : public DspEffect {
 public:
  static const DspParamDesc kParams[2];

  void reset() override {}
  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  int32_t channels = 2;
  SmoothedParam gain{0.0f};  // silent until a parameter arrives
  float pedal = 1.0f;
  float minVolume = -30.0f;

 private:
  void updateGain();
};

DspEffect* createOutputChannelEffect();
DspEffect* createVolumePedalEffect();
