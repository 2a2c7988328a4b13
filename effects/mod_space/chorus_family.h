#pragma once
// Chorus (type 23), flanger (32) and vibrato (40): three settings of the modulated-delay
// core. All read the line at base / (1 + depth x LFO); the chorus and vibrato at 4 ms
// with a sine, the flanger at its Delay with a triangle, a swept low-pass and feedback.

#include <cstdint>

#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeChorus = 23;
constexpr int kTypeFlanger = 32;
constexpr int kTypeVb2Vibrato = 40;

// The engine slots of the three: forwarded to the embedded core.
template <class Derived>
class ModDelayEffect : public ModulationEffectBase<Derived> {
 public:
  void reset() override { core.reset(); }
  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override {
    core.setSampleRate(fs, inChannels, channels);
  }
  void setSongPosition(double wholeNotes) override { core.setSongPosition(wholeNotes); }
  void setTempo(float bpm) override { core.setTempo(bpm); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    core.process(out, in, this->mode);
  }

  ModDelayCore core;
};

class ChorusEffect : public ModDelayEffect<ChorusEffect> {
 public:
  enum Row : int32_t { kSpeed = 0, kDepth = 1, kMix = 2, kSyncSpeed = 3, kSync = 4, kStereo = 5, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  ChorusEffect();
  void apply(int32_t index, float native, float normalised) noexcept;
};

class FlangerEffect : public ModDelayEffect<FlangerEffect> {
 public:
  enum Row : int32_t {
    kSpeed = 0, kDepth = 1, kDelay = 2, kResonance = 3, kMix = 4, kDest = 5, kAmount = 6, kOutLevel = 7,
    kSyncSpeed = 8, kSync = 9, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  FlangerEffect();
  void apply(int32_t index, float native, float normalised) noexcept;
};

class Vb2VibratoEffect : public ModDelayEffect<Vb2VibratoEffect> {
 public:
  enum Row : int32_t { kSpeed = 0, kDepth = 1, kLevel = 2, kSyncSpeed = 3, kSync = 4, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  Vb2VibratoEffect();
  void apply(int32_t index, float native, float normalised) noexcept;
};

DspEffect* createChorusEffect();
DspEffect* createFlangerEffect();
DspEffect* createVb2VibratoEffect();
