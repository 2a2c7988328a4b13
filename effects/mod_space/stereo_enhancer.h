#pragma once
// Stereo enhancer (type 285): widens, narrows, pans and tilts the image with a mid/side
// matrix; a shelving "shuffle" filter can lift the side signal's lows.

#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeStereoEnhancer = 285;

class StereoEnhancerEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kWidth = 0, kGain, kAsymmetry, kRotation, kShuffle, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  StereoEnhancerEffect();

  void reset() override { shuffleFilter.clearState(); }
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  AlignedBlock16 sum, difference;
  OnePole shuffleFilter;
  SmoothedParam midToLeft, sideToLeft, midToRight, sideToRight;
  float width = 1.0f;
  float gain = 1.0f;
  float asymmetry = 0.5f;
  float rotation = 0.5f;
  float shuffle = 0.0f;
  std::atomic<bool> shuffleChanged{false};  // redesigned by the audio thread at its next frame
  bool shuffleActive = false;                // the filter as last designed is not the identity
  float sampleRate = 44100.0f;
  int32_t inputChannels = 2;
  int32_t outputChannels = 2;

 private:
  void updateGains() noexcept;
  void updateShuffle() noexcept;
};

DspEffect* createStereoEnhancerEffect();
