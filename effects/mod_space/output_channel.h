#pragma once
// The Out channel's volume and pan stage (type 144), and a volume pedal with a
// minimum level.

#include <cstdint>

#include "effects/mod_space/smoothed_param.h"
#include "dsp/effect.h"

constexpr int kTypeOutputChannel = 144;

// What both gain stages share: a two-row table, its info record and the standard
// parameter entry points; Derived::apply(index, native, normalised) takes a value.
template <class Derived>
class TwoRowGainEffect : public DspTableEffect {
 public:
  static constexpr int kRows = 2;

  TwoRowGainEffect()
      : DspTableEffect(
            {.params = Derived::kParams, .rows = kRows, .group = 5, .stereoCapable = Derived::kStereoCapable}) {}
  void reset() override {}
  float setParameter(int32_t index, float v, int32_t convertOnly) override {
    const DspClamped c = clampRow(index, v);
    if (c.valid && !convertOnly) static_cast<Derived*>(this)->apply(index, c.value, c.normalised);
    return c.normalised;
  }
};

class OutputChannelEffect : public TwoRowGainEffect<OutputChannelEffect> {
 public:
  enum Row : int32_t { kVolume = 0, kPan, kRowCount };
  static const DspParamDesc kParams[];
  static constexpr uint8_t kStereoCapable = 1;

  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void apply(int32_t index, float native, float normalised);

  int32_t inputChannels = 2;
  int32_t channels = -1;  // until the first sample-rate call
  SmoothedParam gainLeft{1.0f};
  SmoothedParam gainRight{1.0f};
  float volume = 1.0f;
  float pan = 0.5f;
};

class VolumePedalEffect : public TwoRowGainEffect<VolumePedalEffect> {
 public:
  enum Row : int32_t { kVolume = 0, kMinVolume, kRowCount };
  static const DspParamDesc kParams[];
  static constexpr uint8_t kStereoCapable = 0;

  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void apply(int32_t index, float native, float normalised);

  int32_t channels = 2;
  SmoothedParam gain{0.0f};  // silent until a parameter arrives
  float pedal = 1.0f;
  float minVolume = -30.0f;
};

static_assert(OutputChannelEffect::kRowCount == OutputChannelEffect::kRows);
static_assert(VolumePedalEffect::kRowCount == VolumePedalEffect::kRows);

DspEffect* createOutputChannelEffect();
DspEffect* createVolumePedalEffect();
