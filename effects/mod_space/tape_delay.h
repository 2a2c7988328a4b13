#pragma once
// Tape delay (type 131) and filter delay (type 133) on the two-head echo core. The tape
// delay flutters the time and the loop low-pass with a 24 Hz LFO and saturates with an
// emphasis its Dist control sets; the filter delay sweeps the loop low-pass around a
// centre frequency with a free LFO and saturates gently at a fixed emphasis.

#include <cstdint>

#include "dsp/effect.h"
#include "effects/mod_space/echo_core.h"

constexpr int kTypeTapeDelay = 131;
constexpr int kTypeFilterDelay = 133;

// Whole notes of the synced time (16 choices) and spread (12 choices).
extern const float kEchoTimeNotes[16];
extern const float kEchoSpreadNotes[12];

// The rows and mapping the two effects share; the subclasses name their own indices.
class EchoDelayEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  void reset() override { core.reset(); }
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void setTempo(float bpm) override { core.setTempo(bpm); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override { core.process(out, in); }
  float setParameter(int32_t index, float native, int32_t convertOnly) override;

  EchoCore core;

 protected:
  EchoDelayEffect(const DspParamDesc* table, int32_t rows);
  // The rows laid out alike in both effects (each names all of its rows again).
  enum CommonRow : int32_t {
    kTime = 0, kRegen = 1, kMix = 5, kDest, kAmount, kOutLevel, kMixOffset, kSyncSpeed, kSync, kWetDry
  };
  // Rows 0..12 are laid out alike in both effects; false when the row is not one of them.
  bool applyCommon(int32_t index, float v) noexcept;
  virtual void apply(int32_t index, float v, float p) noexcept = 0;
};

class TapeDelayEffect : public EchoDelayEffect {
 public:
  enum Row : int32_t {
    kTime = 0, kRegen, kSpread, kWowFlutter, kDist, kMix, kDest, kAmount, kOutLevel, kMixOffset,
    kSyncSpeed, kSync, kWetDry, kSyncSpread, kSpreadSync, kWet, kDry, kStereoFlip, kReverse, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  TapeDelayEffect();

 protected:
  void apply(int32_t index, float v, float p) noexcept override;
};

class FilterDelayEffect : public EchoDelayEffect {
 public:
  enum Row : int32_t {
    kTime = 0, kRegen, kSpeed, kCenter, kDepth, kMix, kDest, kAmount, kOutLevel, kMixOffset,
    kSyncSpeed, kSync, kWetDry, kWet, kDry, kStereoFlip, kReverse, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  FilterDelayEffect();
  float center = 3500.0f;
  float sweepDepth = 0.0f;

 protected:
  void apply(int32_t index, float v, float p) noexcept override;
};

DspEffect* createTapeDelayEffect();
DspEffect* createFilterDelayEffect();
