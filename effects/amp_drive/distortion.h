#pragma once
// Distortion pedal in two circuit versions: "Old" (a fixed high-pass into a heavily
// driven clipper) and "Tube Screamer" (an op-amp clipper whose drive resistance also
// sets its feedback low-pass, clean signal added to the clipped one), then a tone
// circuit and the level. At host rates up to 48 kHz the clipper runs at twice the rate.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"

constexpr int kTypeDistortion = 16;

class DistortionEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDrive = 0, kTone, kLevel, kMode, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kOversampleLimit = 48001.0f;

  DistortionEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  // Works on positions: stores the normalised value and runs that parameter's law.
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  bool tubeScreamer() const { return modePosition >= 0.5f; }

  int32_t channels = 1;
  float sampleRate = 0.0f;
  bool oversampling = true;
  SmoothedGain driveGain;
  SmoothedGain level;
  float drivePosition = 0.5f;
  float tonePosition = 0.5f;
  float levelPosition = 0.5f;
  float modePosition = 0.5f;
  Waveshaper clipper;
  OnePole designOnePole;
  Biquad designBiquad;
  BiquadCascade4 inputCascade[2];
  BiquadCascade4 toneCascade[2];
  float spareDelay[2][3] = {};  // the spare section: unity stages, a 3-sample delay
  float upHistory[2][3] = {};
  Decimator2x decimators[2];
  alignas(16) float up[2 * kFrameSize] = {};
  alignas(16) float clean[2 * kFrameSize] = {};

 private:
  void setUpFilters() noexcept;
  void driveLaw() noexcept;
  void toneLaw() noexcept;
  void levelLaw() noexcept;
};

DspEffect* createDistortionEffect();
