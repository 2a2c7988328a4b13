#pragma once
// Drive, fuzz and distortion pedals: fourteen circuit models (0 to 13) chosen once at
// construction. Each model is one circuit record (drive_pedal.cpp): the filters around
// the clipper (designed from the circuit's analog transfer functions), the clipper
// curve, whether the clean signal is mixed back, the bias-shift or octave-rectifier
// stages, and each knob's law with the parts it reads. At host rates up to 48 kHz the
// clipper runs at twice the rate.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"

// The four models the engine creates by type code (the code is the model number).
constexpr int kTypeTubeScreamerPedal = 0;
constexpr int kTypeMetalPlanet = 4;
constexpr int kTypeFuzzFace = 6;
constexpr int kTypeBigMuff = 9;

class DrivePedalEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static constexpr int kModels = 14;
  static const DspParamDesc kThreeRows[3];
  static const DspParamDesc kFiveRows[5];
  static const DspParamDesc kSustainRows[4];  // model 7
  // The control positions; the model names them (tone is "Low" on five-knob models).
  enum Row : int32_t { kDrive = 0, kTone, kLevel, kControl3, kControl4 };
  static constexpr float kOversampleLimit = 48001.0f;

  explicit DrivePedalEffect(int model);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  // Stores the normalised value (not the native one) and runs that knob's law.
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // The table values are converted with (it holds at least the reported rows).
  const DspParamDesc* conversionTable() const;
  // The table getInfo reports, and its rows: indices at or beyond them are ignored.
  const DspParamDesc* reportedTable() const;
  int32_t reportedRows() const;

  int model = 0;
  float sampleRate = 0.0f;
  int32_t channels = 1;
  bool cleanMix = false;
  bool biasShift = false;
  bool oversample = true;
  bool octave = false;
  float values[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  SmoothedGain driveGain;
  SmoothedGain outputGain;
  float biasState[2] = {0.0f, 0.0f};
  float biasCharge = 0.0f;  // k1
  float biasHold = 0.0f;    // k2
  BiquadCascade4 preFilter[2];
  BiquadCascade4 toneFilter[2];
  BiquadCascade4 eqFilter[2];
  OnePole inputHighpass[2];
  OnePole designOnePole;
  Biquad designBiquad;
  Waveshaper shaper;
  float upHistory[2][3] = {};
  Decimator2x decimators[2];
  AlignedBlock16 cleanFrames[2];
  alignas(16) float up[2 * kFrameSize] = {};

 private:
  void configureModel() noexcept;
  void setDrive(float x) noexcept;
  void setTone(float x) noexcept;
  void setLevel(float x) noexcept;
  void setControl3(float x) noexcept;
  void setControl4(float x) noexcept;
  void copyToChannel1() noexcept;
};

// Any of the fourteen models; null when allocation fails or the model is out of range.
DspEffect* createDrivePedalEffect(int model);
