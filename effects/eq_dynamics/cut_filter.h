#pragma once
// Low-pass and high-pass pair with 12, 18 or 24 dB per octave each, on/off and solo
// switches, then a gentle saturation (type 180), and its mid-side form (type 310).

#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/effect.h"
#include "engine/dsp/filter_cascade4.h"
#include "engine/dsp/small_blocks.h"
#include "engine/dsp/waveshaper.h"

constexpr int kTypeLowHighPass = 180;
constexpr int kTypeLowHighPassMs = 310;

class LowHighPassEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[12];
  static constexpr int32_t kRows = 12;
  enum Filter { kLowPass = 0, kHighPass = 1 };

  LowHighPassEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void redesign();

  Biquad design;
  OnePole firstOrder;
  BiquadCascade4 cascades[2];
  Waveshaper saturation;
  int32_t lowPassOrder = 0;   // 0, 1, 2: 12, 18, 24 dB/oct
  int32_t highPassOrder = 0;
  GlideValue lowPassFreq;
  GlideValue highPassFreq;
  BandFlags flags{2};
  float sampleRate = 44100.0f;
  int32_t channels = 2;

 private:
  void loadLane(int lane);
  void loadLaneFirstOrder(int lane);
  void loadIdentity(int lane);
};

class LowHighPassMsEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  LowHighPassEffect mid;
  LowHighPassEffect side;
  int32_t channels = 1;

 private:
  template <typename Call>
  float route(int32_t index, Call call);
};

DspEffect* createLowHighPassEffect();
DspEffect* createLowHighPassMsEffect();
