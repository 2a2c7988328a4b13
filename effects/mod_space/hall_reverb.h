#pragma once
// Hall reverb (type 127). Each input passes a feedback predelay and two all-pass
// diffusers and feeds two multi-tap early lines; a figure-of-eight late network of two
// halves (all-pass, delay, decay shelf, damping, modulated all-pass, delay, loop gain,
// all-pass, delay) recirculates between the channels. Fixed taps along both halves make
// the output; Shape crossfades with constant power between taps near the start of each
// half and taps further along, and a Low Cut high-pass trims the wet signal.

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/reverb_blocks.h"

constexpr int kTypeHallReverb = 127;

class HallReverbEffect : public ReverbEffectBase {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kTime = 0, kSize = 1, kDiffusion = 2, kShape = 3, kHigh = 4, kWet = 5, kSpread = 6, kPredelay = 7,
    kFbLeft = 8, kFbRight = 9, kDamping = 10, kSpin = 11, kWander = 12, kLow = 13, kLowFreq = 14,
    kHighFreq = 15, kLowCut = 16, kDry = 17, kPredelaySync = 18, kPredelayBpm = 19, kMixOffset = 20, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x3C0000;
  static constexpr int32_t kLeftTaps = 13, kRightTaps = 12;
  // The early lines hold at most this many samples of delay.
  static constexpr int32_t kEarlyLimit = 65530;

  struct Tap {
    const DelayLine* line;
    int32_t offset;
    float gain;
  };

  explicit HallReverbEffect(int32_t mixMode);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // One frame, W lanes wide (4, or 8 where the processor has AVX2; see reverb_lanes.h).
  template <int W>
  void frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept;

  void setTimeScale(float k) noexcept;

  // Predelays and diffusers (left 0, 1; right 2, 3).
  ReverbPredelayLine predelayL{131072}, predelayR{131072};
  ReverbAllpassLine diffusers[4];
  DelayLine el1{65536, false}, el2{65536, false}, er1{65536, false}, er2{65536, false};
  int32_t el2Tap = 0, er1Tap = 0, er2Tap = 0;
  // Left half. AL1 reaches 18634 samples at 192 kHz and Size 100 %.
  ReverbAllpassLine al1{32768};
  DelayLine dl1{32768, false};
  Biquad shelfL;
  OnePole dampL;
  ReverbModulatedLine mal{16384};
  DelayLine dl2{65536, false};
  ReverbAllpassLine al2{16384};
  DelayLine dl3{32768, false};
  // Right half.
  ReverbAllpassLine ar1{16384};
  DelayLine dr1{32768, false};
  Biquad shelfR;
  OnePole dampR;
  ReverbModulatedLine mar{32768};
  DelayLine dr2{65536, false};
  ReverbAllpassLine ar2{16384};
  DelayLine dr3{32768, false};
  OnePole lowCutFilter[2];
  Tap leftTaps[kLeftTaps] = {};
  Tap rightTaps[kRightTaps] = {};

  // Settings (positions 0..1).
  float timePos = 1.0f;
  float sizePos = 0.5f;
  float diffusion = 0.7f;
  float shapePos = 0.5f;
  float spreadPos = 0.5f;
  float spinPos = 0.2f;
  float wander = 0.2f;
  float lowPos = 0.5f;
  float highPos = 0.5f;
  float dampingHz = 18000.0f;
  float lowFreq = 200.0f;
  float highFreq = 5000.0f;
  float lowCut = 20.0f;
  // Derived.
  float decayTime = 0.0f;
  float loopGain = 0.0f;
  float earlyGain = 0.0f;
  float earlyTapGain = 0.0f;
  float earlyDirect = 0.118f;
  float earlyScale = 1.0f;

 private:
  void applyLengths() noexcept override;
  void applyPredelay() noexcept override;
  void applyDecay() noexcept;
  void applyShelves() noexcept;
  void applyModulation() noexcept;
  void applyDiffusion() noexcept;
  template <int W>
  void network(AlignedBlock16* wet, const AlignedBlock16* in) noexcept;
};

DspEffect* createHallReverbEffect();
