#pragma once
// Pedal limiter model (type 320): a high-gain stage steered by a control voltage, a soft
// clip at its output, and a side chain of two capacitors charged and discharged through
// diodes and the Attack and Release pots. With Stereo Link one stage drives both
// channels from the louder output; without it each channel has its own stage.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

constexpr int kTypeLimiter143 = 320;

// The log taper of the pots: knob position 0..1 to a pot share 0.01..0.99.
float limiter143Taper(float n);

struct Limiter143Stage {
  int32_t channels = 1;
  float v1 = 0.0f;  // release capacitor, volts
  float v2 = 0.0f;  // control capacitor, volts
  float attackConductance = 0.0f;
  float releaseConductance = 0.0f;
  float k1 = 0.0f;  // 1/(rate·10 µF)
  float k2 = 0.0f;  // 1/(rate·4.7 µF)
  float drive = 0.5f;
  OnePole controlFilter;
  Waveshaper outputClip;
  float gainMeter = 1.0f;

  Limiter143Stage();
  void setSampleRate(float fs);
  void setAttack(float n);
  void setRelease(float n);
  void reset();
  // The stage's gain for a filtered control voltage v.
  float gainFor(float v) const;
  // One frame of `channels` channels; key (may be null) replaces the detector.
  void process(AlignedBlock16* out, const AlignedBlock16* in, const AlignedBlock16* key);
};

class Limiter143Effect : public DspTableEffect {
 public:
  enum Row : int32_t {
    kSensitivity = 0, kAttack, kRelease, kLevel, kStereoLink, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;

  Limiter143Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  float getValue(int32_t which) override;

  Limiter143Stage linked;
  Limiter143Stage left;
  Limiter143Stage right;
  int32_t channels = 2;
  SmoothedGain level{0.3f};
  bool stereoLink = true;
};

// Allocates and constructs the effect; null when the allocation fails.
DspEffect* createLimiter143Effect();
