#pragma once
// Overdrive pedals with a two-gang drive pot: one gang sets the gain network in front
// of a soft clipper, the other how much unclipped input is summed back behind it. The
// bass version adds a bass/treble tone network of its own; the guitar version has the
// single treble control.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/output_coupling.h"
#include "dsp/waveshaper.h"
#include "effects/amp_drive/amp_oversampling.h"

constexpr int kTypeKlonCentaurBass = 196;

class DualGangOverdriveEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDrive = 0, kTone, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kInputGain = 2.5f;
  // Both paths run through a four-lane cascade, which delays them by three samples, and
  // through the clipper's up- and down-sampling: all the delay a host must make up.
  static constexpr int32_t kCascadeDelay = 3;
  // The clipper runs at 88.2 kHz or more (twice the rate below 88.2 kHz), so that its
  // aliases stay 60 dB under a driven tone.
  static constexpr float kClipperRate = 88200.0f;
  // The circuit's own figure beside the latency (the engine does not read it).
  static constexpr int32_t kFurtherCount = 15;

  explicit DualGangOverdriveEffect(bool bass);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  const bool bassVersion;
  float sampleRate = 1.0f;  // any real rate counts as a change
  int32_t channels = 1;
  float drive = 0.5f, tone = 0.5f, level = 0.5f;
  SmoothedGain inputGain;
  SmoothedGain outputLevel;
  float cleanAmount = 0.0f;
  BiquadCascade4 driveNetwork[2];
  BiquadCascade4 cleanNetwork[2];
  Biquad sumSection1[2], sumSection2[2], toneSection[2], bassToneSection[2];
  OutputCoupling outputCoupling;
  Biquad designBiquad, designBiquad2;
  OnePole designOnePole;
  Waveshaper shaper;
  AlignedBlock16 cleanFrame;
  int32_t oversampling = 2;  // the clipper's factor at this rate
  // The clipper per channel, and the clean path through the same up- and down-sampling.
  amp::OversampledCurve clipper[2];
  amp::OversampledCurve cleanPath[2];

 private:
  void configure() noexcept;
  void setDrive() noexcept;
  void setTone() noexcept;
  void setLevel() noexcept;
};

// The bass version (engine type 196).
class KlonCentaurBassEffect final : public DualGangOverdriveEffect {
 public:
  KlonCentaurBassEffect() : DualGangOverdriveEffect(true) {}
};

// The guitar version; no engine type code creates it.
class OverdrivePedalEffect final : public DualGangOverdriveEffect {
 public:
  OverdrivePedalEffect() : DualGangOverdriveEffect(false) {}
};

DspEffect* createKlonCentaurBassEffect();
DspEffect* createOverdrivePedalEffect();
