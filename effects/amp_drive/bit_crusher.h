#pragma once
// Bit crushers: word-length reduction to 2^(bits - 1) levels per unit, a clipping drive
// stage, and either real rate reduction (picking samples at the target rate and
// interpolating back) or a steep low-pass at the target band.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/resampler.h"
#include "dsp/waveshaper.h"

constexpr int kTypeBitCrusher = 184;
constexpr int kTypeBitCrusher2 = 330;

class BitCrusherEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kBit = 0, kDownsample, kAntialias, kDrive, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static const DspParamDesc kParams2[];  // the second model's rows

  // wide: the "Bit" range of the second model (0..23).
  explicit BitCrusherEffect(bool wide = false);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Levels per unit of a "Bit" value, or 0 for "full" and unlisted values.
  static float levelsFor(int value) noexcept;
  // The target rate actually used: "Downsample", at most the host rate.
  float targetRate() const noexcept;

  const DspParamDesc* table;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
  bool quantise = false;
  float levels = 1.0f;
  float step = 1.0f;
  bool antialias = true;
  float halfTarget = 22050.0f;
  float preDrive = 1.0f;
  float postGain = 1.0f;
  Waveshaper clipper;
  Biquad design;
  BiquadCascade4 bandFilters[2];
  Resampler interpolators[2];
  float pickerAccumulator[2] = {0.0f, 0.0f};
  float pickerStep = 2.0f;
  float history[2][2 + kFrameSize] = {};  // two samples of the previous frame, then this one
  // Picked samples behind four of history: at most 16 picks at a ratio of at most 1,
  // with room to spare.
  alignas(16) float picked[4 + kFrameSize + 8] = {};

 private:
  void recomputeFilters() noexcept;
};

DspEffect* createBitCrusherEffect();
DspEffect* createBitCrusher2Effect();

class BitCrusher2Effect final : public BitCrusherEffect {
 public:
  BitCrusher2Effect() : BitCrusherEffect(true) {}
};
