#pragma once
// String ensemble chorus (type 328): a fast and a slow square LFO shaped by fixed analog
// networks into three modulation signals that sum to zero, each clocking one
// bucket-brigade line per channel; the three delayed copies are summed, low-passed and
// mixed with the dry signal.

#include <cstdint>

#include "dsp/amp_support.h"
#include "dsp/biquad.h"
#include "dsp/lfo.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeSolinaEnsemble = 328;

// A third-order network run as its second- and first-order sections.
struct ThirdOrderNetwork {
  Biquad second;
  OnePole first;

  // numerator and denominator coefficients in ascending powers of s, at rate fs.
  void design(const float* num, int numCount, const float* den, float fs) noexcept;
  float tick(float x) noexcept { return first.tick(second.tick(x)); }
  void reset() noexcept {
    second.clearState();
    first.clearState();
  }
};

class SolinaEnsembleEffect : public ModulationEffectBase<SolinaEnsembleEffect, 6, 0> {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kModDepth = 0, kMix, kLevel, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kStages = 185;
  static constexpr float kClockScale[3] = {1000.0f, 1030.0f, 980.0f};

  SolinaEnsembleEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;

  // The frame's three modulation values, each within -1..1.
  void modulation(float m[3]) noexcept;
  // Clock (Hz) of line group j for modulation value m at the current depth.
  float clockHz(int j, float m) const noexcept;

  float sampleRate = 0.0f;
  int32_t inputChannels = 2;
  int32_t outputChannels = 2;
  Lfo lfoFast, lfoSlow;
  ThirdOrderNetwork fastShaper, slowShaper, phaseShaper;
  OnePole phaseLag1, phaseLag2, phaseLag3;
  Biquad toneLowpass1[2], toneLowpass2[2], bassPeak[2];
  ClockedDelay lines[6];
  float depth = 1.0f;
  SmoothedParam mix{1.0f};
  SmoothedParam level{1.0f};
};

DspEffect* createSolinaEnsembleEffect();
