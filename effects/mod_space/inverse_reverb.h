#pragma once
// Inverse reverb (type 128): the room reverb's front end with its early gain patterns in
// reverse order; the early sums are band-limited and written into two long lines whose
// taps rise in gain toward the end, so the tail swells and then stops. No recirculation.
// Time can follow the song tempo.

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/reverb_blocks.h"

constexpr int kTypeInverseReverb = 128;

// Whole notes of the Time BPM choices (1/16t .. 1/2d).
extern const float kInverseTimeNotes[12];

class InverseReverbEffect : public ReverbEffectBase {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kTime = 0, kDiffusion = 1, kHigh = 2, kWet = 3, kPredelay = 4, kLow = 5, kSpin = 6, kWander = 7, kDry = 8,
    kPredelaySync = 9, kPredelayBpm = 10, kMixOffset = 11, kTimeSync = 12, kTimeBpm = 13, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x290000;
  // The last tap of the long lines, in size units.
  static constexpr int32_t kLastTap = 14990;

  explicit InverseReverbEffect(int32_t mixMode);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setTempo(float bpm) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  float sizeUnits() const noexcept;
  // The size position the Time settings ask for.
  float wantedSize() const noexcept;

  ReverbEarlyFrontEnd front{4096};
  DelayLine lateL{131072, false}, lateR{131072, false};
  ReverbTapDelays lateDelays[4];
  Biquad bandL, bandR;

  float timePos = 0.5f;
  bool timeSync = false;
  float timeNote = 0.5f;
  float sizePos = 0.5f;
  float diffusion = 0.7f;
  float highHz = 8000.0f;
  float lowHz = 50.0f;
  float spinPos = 0.2f;
  float wander = 0.2f;

 private:
  void applyLengths() noexcept override;
  void applyPredelay() noexcept override;
  void applySize() noexcept;
  void applyFilters() noexcept;
  void runNetwork(float* left, float* right, const AlignedBlock16* in) noexcept;
};

DspEffect* createInverseReverbEffect();
