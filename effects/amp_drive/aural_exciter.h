/*
 * Each frame is high-passed into the output block, where the circuit's current is added in
 * proportion to harmonics; the sum is scaled by mix, high-passed again and added to the input.
 */
#pragma once
// Aural exciter: harmonics from a diode-and-capacitor circuit model, driven by a
// high-passed copy of the input, mixed back onto the input.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"

constexpr int kTypeAuralExciter = 288;

class AuralExciterEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kTune = 0, kHarmonics, kThreshold, kMix, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  AuralExciterEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  // The input is read again at the end, so out must not overlap it.
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  int32_t channels = 1;
  // Starts at 0 so that the constructor's setSampleRate gets past its same-rate exit.
  float sampleRate = 0.0f;
  float tune = 2000.0f;
  Biquad tuneFilters[2];
  OnePole outputFilters[2];
  float capacitor[2] = {0.0f, 0.0f};
  float harmonics = 1.0f;
  float threshold = 0.5f;
  float thresholdTarget = 0.5f;
  SmoothedGain mix{1.0f};

 private:
  void designTune() noexcept;
};

DspEffect* createAuralExciterEffect();
