#pragma once
// Plate reverb (type 125): a figure-of-eight tank of two cross-coupled halves after the
// published plate topology of J. Dattorro (1997). Delay lengths are scaled from a
// 29800 Hz reference; a two-corner shelf in each half sets the decay per band, Shape
// weights the later output taps. Predelay with tempo sync, a crossfade when Size moves
// the lines, and a wet/dry stage that is a balance plus level when the engine creates
// the reverb (mixMode 1) or two independent gains when another effect embeds it (0).

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/reverb_blocks.h"

constexpr int kTypePlateReverb = 125;

class PlateReverbEffect : public ReverbEffectBase {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kTime = 0, kSize = 1, kDiffusion = 2, kShape = 3, kHigh = 4, kWet = 5, kLow = 6, kLowFreq = 7,
    kHighFreq = 8, kMotion = 9, kRtHC = 10, kDry = 11, kPredelay = 12, kRegen = 13, kPredelaySync = 14,
    kPredelayBpm = 15, kMixOffset = 16, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x1A0000;
  static constexpr float kReferenceRate = 29800.0f;

  explicit PlateReverbEffect(int32_t mixMode);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // One frame, W lanes wide (4, or 8 where the processor has AVX2; see reverb_lanes.h).
  template <int W>
  void frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept;

  // Multiplier of the Time setting.
  void setTimeScale(float k) noexcept;

  // Samples of a reference length at the current size and rate.
  int32_t scaled(int32_t referenceLength) const noexcept;

  // Lines.
  ReverbPredelayLine predelay{131072};
  OnePole inputHighpass;
  ReverbAllpassLine diffusers[4];
  ReverbModulatedLine map1{16384};
  DelayLine d1{32768, false};
  OnePole damping1;
  ReverbAllpassLine ap5{32768};
  DelayLine d2{32768, false};
  Biquad shelf1;
  ReverbModulatedLine map2{16384};
  DelayLine d3{32768, false};
  OnePole damping2;
  ReverbAllpassLine ap6{32768};
  DelayLine d4{32768, false};
  Biquad shelf2;
  // What runs: each shelf as its two first-order factors ([half][corner]), so that the
  // four-lane scan resolves their recursions.
  OnePole shelfFactors[2][2];
  int32_t taps[14] = {};
  const DelayLine* tapLine[14];  // the line each tap reads
  bool tapsAhead = true;         // every tap a frame or more behind the lines' newest frame
  AlignedBlock16 scratch;
  AlignedBlock16 wetFrames[2];

  // Settings.
  float time = 1.5f;
  float sizeFactor = 0.8f;
  float diffusion = 0.5f;
  float motion = 0.5f;
  float lowFreq = 200.0f;
  float lowMult = 0.9f;
  float highFreq = 5000.0f;
  float highMult = 0.4f;
  float rtHighCut = 18000.0f;
  float decay = 0.0f;
  SmoothedParam shapeGain{0.5f};

 private:
  void applyLengths() noexcept override;
  void applyPredelay() noexcept override;
  void applyModulation() noexcept;
  void applyDecay() noexcept;
  void applyDiffusion() noexcept;
  bool dampingIsIdentity() const noexcept;
  template <int W>
  void tank(AlignedBlock16* wet, const AlignedBlock16* in) noexcept;
};

DspEffect* createPlateReverbEffect();
