#pragma once
// Flip-flop octave dividers. The band-limited input fires a pair of peak detectors with
// hysteresis once per cycle; two flip-flops divide these events by two and four, giving
// squares one and two octaves down. The octaver (type 145) multiplies the squares by
// the input and mixes them with the dry signal; the level variant (a component without
// a type code) scales the bare squares by an envelope follower.

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeOctaver = 145;

// What both dividers share: the two flip-flops and the detectors' state.
struct FlipFlopDivider {
  int32_t armed = 0;  // 0 ready, 1 fired
  float square1 = 1.0f;
  float square2 = 1.0f;
  float peakPos = 0.0f;
  float peakNeg = 0.0f;

  void reset() noexcept { armed = 0, square1 = square2 = 1.0f, peakPos = peakNeg = 0.0f; }
  // One fired event: square1 flips, and square2 with it each time square1 turns positive.
  void flip() noexcept {
    square1 = -square1;
    if (square1 > 0.0f) square2 = -square2;
  }
};

class OctaverUnit {
 public:
  OctaverUnit() { setSampleRate(44100.0f); }
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in, AlignedBlock16& scratch) noexcept;
  void setTone(float t) noexcept;
  void setOct1(float g) noexcept { oct1.set(g); }
  void setOct2(float g) noexcept { oct2.set(g); }
  void setDry(float g) noexcept { dry.set(g); }

  Biquad inputBand, inputLowpass, detectorShaper, oct1Lowpass, oct1Tone, oct2Lowpass, oct2Tone;
  FlipFlopDivider divider;
  float peakCoef = 0.0f;
  SmoothedParam oct1{0.0f};
  SmoothedParam oct2{0.0f};
  SmoothedParam dry{1.0f};
  float tone = 0.5f;

 private:
  void designSubLowpasses() noexcept;
};

class OctaverLevelUnit {
 public:
  OctaverLevelUnit() { setSampleRate(44100.0f); }
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in, AlignedBlock16& scratch) noexcept;
  void setTone(float t) noexcept;
  void setDynamic(float v) noexcept;
  void setOct1(float g) noexcept { oct1.set(g); }
  void setOct2(float g) noexcept { oct2.set(g); }
  void setLevel(float g) noexcept { level.set(g); }

  OnePole inputHighpass, octSumLowpass, octSumHighpass;
  Biquad inputLowpass, oct1Tone, oct2Tone;
  FlipFlopDivider divider;
  float envelope = 0.0f;
  float envAttack = 0.0f, envRelease = 0.0f, peakAttack = 0.0f, peakRelease = 0.0f;
  SmoothedParam oct1{0.0f};
  SmoothedParam oct2{0.0f};
  SmoothedParam level{1.0f};
  float dynamic = 1.0f;
  float dynamicGain = 1.0f;
  float tone = 0.5f;
};

// One unit per channel and a shared two-octave scratch frame; no tempo slots.
template <class Derived, class Unit>
class DividerEffectBase : public ModulationEffectBase<Derived, 6, 0> {
 public:
  void reset() override {
    for (auto& u : units) u.reset();
  }
  void setSampleRate(float fs, int32_t inChannels, int32_t) override {
    channels = inChannels;
    if (!isNewSampleRate(fs, sampleRate)) return;
    sampleRate = fs;
    for (auto& u : units) u.setSampleRate(fs);
  }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    const int32_t n = processedChannels(channels);
    for (int32_t c = 0; c < n; ++c) units[c].process(out[c], in[c], scratch);
    if (n > 0) copyChannelZeroToExtras(out, channels);
  }

  AlignedBlock16 scratch;
  int32_t channels = 2;
  float sampleRate = 44100.0f;
  Unit units[2];
};

class OctaverEffect : public DividerEffectBase<OctaverEffect, OctaverUnit> {
 public:
  enum Row : int32_t { kTone = 0, kOct1, kOct2, kDry, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  void apply(int32_t index, float native, float normalised) noexcept;
};

class OctaverLevelEffect : public DividerEffectBase<OctaverLevelEffect, OctaverLevelUnit> {
 public:
  enum Row : int32_t { kTone = 0, kDynamic, kOct1, kOct2, kLevel, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  void apply(int32_t index, float native, float normalised) noexcept;
};

DspEffect* createOctaverEffect();
DspEffect* createOctaverLevelEffect();
