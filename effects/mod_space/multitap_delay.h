#pragma once
// Analog multi-tap delay (type 291) after a vintage stereo tapped delay: analog-style
// input and anti-alias filters into one short line, six taps at fixed ratios of a
// common swept delay assigned left, right or off, and one tap fed back through a
// filtered regeneration path. A sweep LFO, frequency-modulated by a second LFO, moves
// the common delay between a fixed setting and a swept range.

#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/lfo.h"
#include "dsp/waveshaper.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeMultiTapDelay = 291;

class AdaStd1DelayEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kMixA = 0, kMixB, kLevel, kRegeneration, kRegenLevel, kRegenHiCut, kRegenTap, kTap0Assign,
    kDelayFixed = 13, kCvMix, kSweep, kMod, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int kTaps = 6;
  // Tap delays in units of 1/300000 s at a multiplier of 1.
  static constexpr float kTapUnits[kTaps] = {397, 663, 1195, 1727, 2791, 3329};
  enum Assign : int32_t { kLeft = 0, kRight = 1, kOff = 2 };

  AdaStd1DelayEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // The delay-time multiplier of the next frame (advances the LFOs and smoothers).
  float nextMultiplier() noexcept;

  Biquad inL, inR, aa1, aa2, outL1, outR1, outL2, outR2, rg1, rg2, rg3, colour;
  OnePole aa3, dcBlock, modSmoother, timeSmoother;
  DelayLine line{32768, false};
  float tapBase[kTaps] = {};
  int32_t tapPos[kTaps] = {};
  int32_t tapAssign[kTaps] = {kLeft, kRight, kLeft, kRight, kLeft, kRight};
  Lfo sweepLfo, modLfo;
  Waveshaper curve;
  AlignedBlock16 s1, s2, regen;
  int32_t regenOn = 0;
  float regenLevel = 0.0f;
  float regenGain = 0.0f;
  float regenColour = 0.5f;
  std::atomic<bool> colourChanged{false};  // redesigned by the audio thread at its next frame
  int32_t regenTap = 5;
  float delayFixed = 2.0f;
  float cvMix = 0.5f;
  float sweepPos = 0.0f;
  float sweepRange = 4.0f;
  float modDepth = 0.0f;
  SmoothedParam mixA{1.0f}, mixB{1.0f}, level{1.0f};
  float sampleRate = 44100.0f;
  int32_t inputChannels = 1;
  int32_t outputChannels = 2;

 private:
  void designFilters() noexcept;
  void designColour() noexcept;
};

DspEffect* createMultiTapDelayEffect();
