#pragma once
// Tape simulator: drive into pre-emphasis, a soft saturator and a de-emphasis whose
// corner follows the tape speed and a wow oscillator, with band-limited hiss that
// rises at low speed.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/lfo.h"
#include "dsp/waveshaper.h"

constexpr int kTypeTapeSimulator = 189;

class TapeSimulatorEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDrive = 0, kBias, kSpeed, kNoise, kWow, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kEmphasisHz = 2700.0f;

  TapeSimulatorEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  int32_t channels = 2;
  float sampleRate = 44100.0f;
  SmoothedGain drive{1.0f};
  SmoothedGain noiseLevel{0.0f};
  SmoothedGain level{1.0f};
  float emphasis = 1.0f;
  float inverseEmphasis = 1.0f;
  float speed = 1.0f;  // s, 0.5 .. 1
  float wowDepth = 0.0f;
  OnePole preEmphasis[2];
  OnePole deEmphasis[2];
  Biquad hiss[2];
  AlignedBlock16 noise;
  Waveshaper saturator;
  Lfo hissOscillator;
  Lfo wowOscillator;

 private:
  void designPreEmphasis() noexcept;
};

DspEffect* createTapeSimulatorEffect();
