/*
 * Multiplies each frame by a factor that setParameter works out from decibels, so process needs no
 * conversion.
 */
#pragma once
// A plain gain stage (type 900): one row, its level in dB.

#include <cmath>
#include <cstdint>

#include "dsp/effect.h"

constexpr int kTypeScratchGain = 900;

class ScratchGainEffect : public DspTableEffect {
 public:
  enum Row : int32_t { kGain = 0, kRowCount };
  static constexpr DspParamDesc kParams[] = {{kScaleLinear, -24, 24, 0, "Gain", "dB"}};

  ScratchGainEffect() : DspTableEffect({.params = kParams, .rows = kRowCount, .group = 6}) {}
  void reset() override {}
  void setSampleRate(float, int32_t inChannels, int32_t) override { channels = inChannels; }
  float setParameter(int32_t index, float native, int32_t convertOnly) override {
    const DspClamped c = clampRow(index, native);
    // +6 dB gives 10^0.3, about 2; -24 dB gives about 0.063. A convert-only call leaves gain
    // alone.
    if (c.valid && !convertOnly) gain = std::pow(10.0f, c.value / 20.0f);
    return c.normalised;
  }
  // A new gain takes effect in one step, without a glide, and the input channel count sets how
  // many outputs are written.
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    for (int ch = 0; ch < channels; ++ch)
      for (int i = 0; i < kFrameSize; ++i) out[ch][i] = in[ch][i] * gain;
  }

  float gain = 1.0f;
  int32_t channels = 1;
};
static_assert(dspRowCountIs(ScratchGainEffect::kParams, ScratchGainEffect::kRowCount));

inline DspEffect* createScratchGainEffect() { return dspCreateOrNull<ScratchGainEffect>(); }
