#pragma once
// Bass-cabinet simulations: a short multi-tap echo (the box and the microphone
// distance) into two fixed filter cascades (speaker band limits and resonances),
// switched by the microphone position and the tweeter. Two models share one design.

#include <cstdint>

#include "dsp/amp_support.h"
#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"

constexpr int kTypeBassCab8x10 = 282;
constexpr int kTypeBassCab1x15 = 284;

// The constants that tell the two cabinets apart.
struct BassCabModel {
  int tapUnits[6];  // delays in 1/88200 s
  float highpassHz;
  float lowCutHz[2];       // cascade A lane 1 with Zpos 0 / 1
  float lowCutDamping[2];
  float boxHz;             // cascade B lane 0
  float presenceHz;        // cascade B lane 1
  float resonanceHz;       // cascade B lane 2
  float topHz;             // cascade B lane 3; 0: pass-through
};

class BassCabEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kXPos = 0, kZPos, kTweeter, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;
  static constexpr int kTaps = 6;
  static const BassCabModel k8x10;
  static const BassCabModel k1x15;

  explicit BassCabEffect(const BassCabModel& model);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void design() noexcept;
  // Tap delays in samples at the current rate.
  void tapDelays(int* delays) const noexcept;

  const BassCabModel& model;
  MultiTapDelay taps[2];
  BiquadCascade4 cascadeA[2];
  BiquadCascade4 cascadeB[2];
  Biquad scratch;
  int32_t xpos = 0;
  int32_t zpos = 0;
  int32_t tweeter = 0;
  float sampleRate = 44100.0f;
  int32_t channels = 1;
};

DspEffect* createBassCab8x10Effect();
DspEffect* createBassCab1x15Effect();

class BassCab8x10Effect final : public BassCabEffect {
 public:
  BassCab8x10Effect() : BassCabEffect(k8x10) {}
};

class BassCab1x15Effect final : public BassCabEffect {
 public:
  BassCab1x15Effect() : BassCabEffect(k1x15) {}
};
