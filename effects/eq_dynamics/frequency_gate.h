#pragma once
// Gate and downward expander (type 187) whose detector listens through a band-pass side
// chain (a high-pass at Low Cut, a low-pass at High Cut); the gain element is the
// engine's NoiseGateBlock.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/effect.h"
#include "dsp/noise_gate_block.h"

constexpr int kTypeFrequencyGate = 187;

class FrequencyGateEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGateThresh = 0, kExpThresh, kAttack, kHold, kRelease, kRatio, kLowCut, kHighCut, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kHoldOffset = 0.002f;  // added to Hold: a 0 s hold still spans frames

  FrequencyGateEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  float getValue(int32_t which) override;

  void redesign();

  NoiseGateBlock gate;
  int32_t channels = 2;
  float sampleRate = 44100.0f;
  AlignedBlock16 detector;
  AlignedBlock16 gains;
  Biquad highPass;
  Biquad lowPass;
  float lowCut = 20.0f;
  float highCut = 20000.0f;
};

DspEffect* createFrequencyGateEffect();
