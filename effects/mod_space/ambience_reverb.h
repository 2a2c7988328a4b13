#pragma once
// Ambience reverb: a small Schroeder reverb offered as a component (no type code). Per
// channel a band-pass, six parallel feedback combs and two series all-passes, with Mix.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "effects/mod_space/reverb_blocks.h"
#include "effects/mod_space/smoothed_param.h"

class AmbienceReverbEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kTime = 0, kSize = 1, kDiffusion = 2, kColor = 3, kRinging = 4, kMix = 5, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x184000;
  static constexpr int32_t kCombs = 6;

  AmbienceReverbEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Delay of comb j in seconds at the current settings.
  float combSeconds(int j) const noexcept;

  struct Channel {
    Biquad highpass, lowpass;
    ReverbPredelayLine combs[kCombs] = {ReverbPredelayLine(32768), ReverbPredelayLine(32768),
                                        ReverbPredelayLine(32768), ReverbPredelayLine(32768),
                                        ReverbPredelayLine(32768), ReverbPredelayLine(32768)};
    ReverbAllpassLine allpass[2] = {ReverbAllpassLine(1024), ReverbAllpassLine(1024)};
  };
  Channel channels[2];

  float sampleRate = 0.0f;
  int32_t channelCount = 2;
  float time = 2.1f;
  float sizeFactor = 1.0f;
  float diffusion = 0.7f;
  float color = 1000.0f;
  float ringing = 0.5f;
  SmoothedParam mixGain{0.5f};

 private:
  void applyCombs() noexcept;
  void applyFilters() noexcept;
};

DspEffect* createAmbienceReverbEffect();
