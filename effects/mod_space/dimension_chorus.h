#pragma once
// Dimension chorus (type 327): one triangle LFO moves two glide-read lines in opposite
// directions; each wet signal gets a little even-order colour and fixed band-limiting,
// and each output is the dry input plus the other side's wet minus a share of its own.
// Four buttons choose the rate, base delay and sweep.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/lfo.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeDimensionD = 327;

class DimensionDEffect : public ModulationEffectBase<DimensionDEffect, 6, 0> {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kSwitch1 = 0, kSwitch2, kSwitch3, kSwitch4, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr float kCrossGain = 0.75f;
  static constexpr float kOwnGain = -0.2f;
  static constexpr float kOwnGainSwitch4 = -0.56f;
  static constexpr float kOutputGain = 0.92f;

  DimensionDEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;
  // The first matching button row sets the LFO rate, base delay and sweep.
  void applySwitches() noexcept;

  float sampleRate = 0.0f;
  int32_t inputChannels = 2;
  int32_t outputChannels = 2;
  Lfo lfo;
  GlideDelay lines[2];
  Biquad wetHighpass[2], wetLowpass1[2], wetLowpass2[2];
  int32_t switches[4] = {};
  float baseDelay = 0.0f;
  float sweepDelay = 0.0f;

 private:
  void wetPath(int line, AlignedBlock16& wet, const AlignedBlock16& in, float delaySeconds, float colour) noexcept;
};

DspEffect* createDimensionDEffect();
