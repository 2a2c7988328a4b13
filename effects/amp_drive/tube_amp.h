#pragma once
// Multi-model tube guitar amplifier (type 71): pre filters, two tube stages at twice
// the rate with interstage filters, post filters, a graphic equaliser and a sagging
// power amp; a voicing object per amp channel writes the chain's designs. Also its
// embedded graphic equaliser and output gate.

#include <cstdint>

#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/amp_oversampling.h"
#include "dsp/amp_support.h"
#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/noise_gate_block.h"
#include "dsp/oversampler.h"
#include "dsp/tube_stage.h"

constexpr int kTypeAmpModel = 71;

// Parallel graphic-EQ bands designed from their analog components, added to the dry
// signal, then an output level.
class ModelGraphicEqEffect : public DspTableEffect {
 public:
  enum Row : int32_t {
    kModel = 0, kLevel, kBand0, kBand1, kBand2, kBand3, kBand4, kBand5, kBand6, kBand7, kBand8, kBand9, kBand10,
    kBand11, kBand12, kBand13, kBand14, kBand15, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  ModelGraphicEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void designBand(int band);

  AlignedBlock16 scratch;
  Biquad bands[2][16];
  float values[16];
  int32_t channels = 1;
  float sampleRate = 44100.0f;
  int32_t model = 0;
  int32_t bandCount = 5;
  amp::Glide level;
};

// Gate and expander over the amp's output: one channel by itself, two by their mean.
class AmpGateEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGateThresh = 0, kExpThresh, kRatio, kRelease, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  AmpGateEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // Selector 0: the detected level in dB (-1000 below 1e-5); others 0.
  float getValue(int32_t which) override;

  NoiseGateBlock gate;
  float detectedLevel = 0.0f;
  int32_t channels = 1;
  AlignedBlock16 scratch;
};

class AmpModelEffect;

class AmpModelVoicing {
 public:
  explicit AmpModelVoicing(AmpModelEffect* o) : owner(o) {}
  virtual ~AmpModelVoicing() = default;
  virtual void setup() {}
  virtual void setTone() {}
  virtual void setDrive() {}
  virtual void setVolume() {}
  virtual void setPresence() {}
  virtual void setMode() {}
  virtual void unused() {}
  AmpModelEffect* owner;
  float k = 1.0f;
};

class AmpModelEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kAmpModel = 0, kAmpChannel, kDrive, kBass, kMid, kMidFreq, kTreble, kDensity, kPresence, kVolume, kBoost,
    kMode1, kMode2, kMode3, kMode4, kMode5, kLevel, kEQ0, kEQ1, kEQ2, kEQ3, kEQ4, kEQ5, kEQ6, kEQ7, kModel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kChannelRows[11];
  static constexpr int32_t kLatency = 18;
  static constexpr int kVoicings = 39;

  AmpModelEffect();
  ~AmpModelEffect() override;
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // Selector 0: the gate's level as a linear factor.
  float getValue(int32_t which) override;

  void selectVoicing(int number);
  void selectModel();
  void commit();
  const DspParamDesc& rowOf(int32_t index) const;
  void setPowerDrive(float d, float inverse);
  void equaliserOn();

  Biquad B[12];
  OnePole F[12];
  OnePoleCascade4 preFirst[2];
  BiquadCascade4 preBiquads[2];
  OnePoleCascade4 interFirst[2];
  BiquadCascade4 interBiquads[2];
  BiquadCascade4 post1[2];
  BiquadCascade4 post2[2];
  amp::OversampledPair oversampled;
  TubeStage stageA;
  TubeStage stageB;
  SagEnvelope powerAmp[2];
  amp::Glide inputGain, interstageGain, powerAmpGain, level;
  AmpModelVoicing* voicings[kVoicings] = {};
  AmpModelVoicing* current = nullptr;
  float drive = 0.5f, bass = 0.5f, mid = 0.5f, midFreq = 0.5f, treble = 0.5f, presence = 0.5f, density = 0.5f;
  float volume = 0.8f, boost = 0.0f;
  int32_t modes[5] = {};
  int32_t ampModel = 7, ampChannel = 0;
  float fadeIn = 1.0f;
  // Armed by reset: the gains start at the values set since, not the voicing's start values.
  GlideStart glideStart;
  float sampleRate = 0.0f;
  int32_t channels = 0;
  ModelGraphicEqEffect equaliser;
  int32_t equaliserFlag = 0;
  AmpGateEffect gate;
  int32_t gateFlag = 0;
  AlignedBlock16 scratch[2];
};

DspEffect* createAmpModelEffect();
