#pragma once
// Two guitar-amplifier voicings (sides A and B) on one chain: pre filters, two table
// tube stages at twice the rate with interstage filters, post filters and a sagging
// power amp. Every section holds one design per side and Morph moves between them.
// Built only inside the guitar amp; it has no type code of its own.

#include <cstdint>
#include <memory>

#include "effects/amp_drive/amp_oversampling.h"
#include "dsp/amp_support.h"
#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/morph_filters.h"
#include "dsp/oversampler.h"
#include "dsp/tube_stage.h"

class DualAmpModelEffect;

// Writes one side's designs into its owner; the base does nothing.
class DualAmpVoicing {
 public:
  explicit DualAmpVoicing(DualAmpModelEffect* o) : owner(o) {}
  virtual ~DualAmpVoicing() = default;
  virtual void setup(int) {}
  virtual void setMode(int) {}
  virtual void setTone(int) {}
  virtual void setDrive(int) {}
  virtual void setVolume(int) {}
  virtual void setPresence(int) {}
  DualAmpModelEffect* owner;
  float k = 1.0f;  // stage gain product of the voicing's circuits
};

class DualAmpModelEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kModelA = 0, kModelB, kMorph, kDrive, kBass, kMid, kHigh, kPresence, kVolume, kMode1, kMode2, kLevel,
    kAmpA, kChannelA, kAmpB, kChannelB, kFireball, kFireballOnOff, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kLatency = 13;
  static constexpr int kModels = 23;
  // Amp and channel to model number.
  static const int8_t kAmpTable[17][3];

  DualAmpModelEffect();
  ~DualAmpModelEffect() override;
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void selectVoicing(int side, int model);
  void setMorph(float x);
  void refreshMorph();
  void applyVoicing(int side);
  int modeOf(int side) const { return side == 0 ? mode1 : mode2; }

  // Per channel.
  OnePoleCascade4 preCascade[2];
  OnePoleCascade4 interCascade[2];
  BiquadCascade4 preBiquads[2];
  BiquadCascade4 postBiquads[2];
  Biquad interBiquad[2];
  SecondOrderMorph B[5];
  FirstOrderMorph F[12];
  amp::OversampledPair oversampled;
  TubeTableStage stage1;
  TubeTableStage stage2;
  AsymmetricLowpass interstageLowpass;
  SagEnvelope powerAmp[2];
  OnePole shelf[2];

  DualAmpVoicing* voicings[25] = {};  // 0, 1: current of side A and B; 2 + model: owned
  float morph = 0.0f;
  float sampleRate = 0.0f;
  int32_t channels = 0;
  GainBlend inputGain, interstageGain, powerAmpGain, sagDrive;
  float drive = 0.5f, treble = 0.5f, bass = 0.5f, mid = 0.5f, volume = 0.8f, presence = 0.5f;
  int32_t mode1 = 0, mode2 = 0, ampA = 0, channelA = 0, ampB = 0, channelB = 0;
  float fadeIn = 1.0f;
  float level = 1.0f, levelTarget = 1.0f, levelFactor = 1.0f;
  float fireballGain = 1.0f;
  int32_t fireball = 0;
};
