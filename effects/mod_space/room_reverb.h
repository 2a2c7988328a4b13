#pragma once
// Room reverb (type 126). Each input is band-limited, predelayed, diffused by two
// all-passes and written into an early-reflection line; a fixed pattern of taps (three
// swept by two slow LFOs) builds left and right early sums from both lines. The sums feed
// two cross-coupled long lines read back with a loop gain set by Time, and late taps
// weighted by Decay complete the output.

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/reverb_blocks.h"

constexpr int kTypeRoomReverb = 126;

class RoomReverbEffect : public ReverbEffectBase {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kTime = 0, kSize = 1, kDiffusion = 2, kDecay = 3, kHigh = 4, kWet = 5, kPredelay = 6, kDamping = 7,
    kLow = 8, kSpin = 9, kWander = 10, kDry = 11, kPredelaySync = 12, kPredelayBpm = 13, kMixOffset = 14, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x390000;

  explicit RoomReverbEffect(int32_t mixMode);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // One frame, W lanes wide (4, or 8 where the processor has AVX2; see reverb_lanes.h).
  template <int W>
  void frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept;

  void setTimeScale(float k) noexcept;
  // Size factor of every length and tap.
  float sizeUnits() const noexcept;

  Biquad bandL, bandR;
  ReverbEarlyFrontEnd front{16384};
  OnePole dampL, dampR;
  DelayLine lateL{262144, false}, lateR{262144, false};
  ReverbTapDelays lateDelays[4];
  int32_t lateRead = 0;
  int32_t earlyBase = 65;  // kEarlyBase at the running rate
  float lateGain = 0.0f;

  float time = 1.0f;
  float sizePos = 0.5f;
  float diffusion = 0.7f;
  float highHz = 8000.0f;
  float lowHz = 50.0f;
  float dampingHz = 4200.0f;
  float spinPos = 0.2f;
  float wander = 0.2f;
  SmoothedParam decayGain{1.0f};

 private:
  void applyLengths() noexcept override;
  void applyPredelay() noexcept override;
  void applyFilters() noexcept;
  template <int W>
  void network(float* left, float* right, const AlignedBlock16* in) noexcept;
};

DspEffect* createRoomReverbEffect();
