#pragma once
// Dual-voice bass drive: one 2x up-sampled signal feeds two parallel clipping voices
// with their own voicing filters; Mod cross-fades the voices, Blend mixes the result
// with a delay-matched dry path, Growl and Bite voice the signal in front of the
// clippers and a three-band equaliser closes the chain.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/output_coupling.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"

constexpr int kTypeAlphaOmega = 506;

class AlphaOmegaEffect final : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDrive = 0, kBlend, kGrowl, kBite, kMod, kBass, kMid, kTreble, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  AlphaOmegaEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  float sampleRate = 1.0f;
  int32_t channels = 1;
  float drive = 0.5f, bass = 0.5f, mid = 0.5f, treble = 0.5f;
  bool growl = false, bite = false;
  SmoothedGain driveGain{1.0f};
  SmoothedGain level{1.0f};
  SmoothedGain blend{0.0f};
  SmoothedGain mod{0.0f};
  Biquad driveHighpass[2], biteBoost[2], voiceALowpass[2], voiceANotch[2], voiceBLowpass[2], voiceBLowBoost[2],
      voiceBMidCut[2], bassTrebleShelf[2], midPeak[2];
  OnePole growlShelf[2], voiceAHighCut[2];
  OutputCoupling outputCoupling;
  Waveshaper voiceAShaper, voiceBShaper;
  Oversampler voiceA[2], voiceB[2];
  AlignedBlock16 workFrame;
  alignas(16) float upA[2 * kFrameSize] = {};
  alignas(16) float upB[2 * kFrameSize] = {};

 private:
  void setDrive() noexcept;
  void setTone() noexcept;
};

DspEffect* createAlphaOmegaEffect();
