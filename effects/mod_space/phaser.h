#pragma once
// Phase 90 phaser (type 53): four first-order all-pass sections whose common corner
// follows a transistor-like resistance curve driven by a triangle LFO, with resonance
// around the first pair and a slight waveshaping between the pairs.

#include <cstdint>

#include "dsp/biquad.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypePhase90 = 53;

// One channel's chain: a biquad for the first two sections and the resonance, further
// all-pass pairs, a 35 Hz DC block.
struct PhaserStage {
  static constexpr int32_t kMaxSections = 16;

  float sampleRate = 44100.0f;
  float curveRef = 20.0f;
  float distortion = 0.0f;
  float lastOut = 0.0f;
  float resonance = 0.0f;
  float apIn[kMaxSections] = {};
  float apOut[kMaxSections] = {};
  int32_t curve = 0;
  int32_t sections = 4;
  float tc1 = 0.0f;
  float tc2 = 0.0f;
  OnePole dcBlock;
  Biquad pair;

  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void setSections(int32_t n) noexcept { sections = n < 0 ? 0 : (n > kMaxSections ? kMaxSections : n); }
  // Corner multiplier for the sweep value x (-1..1 at full depth).
  float cornerMultiplier(float x) const noexcept;
  void process(float* out, const float* in, float x) noexcept;
};

struct PhaserCore {
  float sampleRate = 0.0f;
  int32_t inputChannels = 0;
  int32_t channels = 0;
  LfoPair lfo;
  PhaserStage stage[2];
  ModEnvelopeFollower follower;
  OnePole postFilter[2];
  SmoothedParam depth{0.0f};
  SmoothedParam wet{1.0f};
  SmoothedParam outGain{1.0f};
  float stereoPhase = 0.35f;
  float rate = 1.0f;
  EnvelopeRouting routing;
  float dryCut = 0.0f;
  float postFilterFreq = 10000.0f;

  void setSampleRate(float fs, int32_t inputChannels, int32_t channels) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t monoLfo) noexcept;
  void setShape(int32_t sine, int32_t curve) noexcept;
  void setPostFilter(float hz) noexcept;
  void setOutputGainDb(float dB) noexcept { outGain.set(std::pow(10.0f, dB * 0.05f)); }
  void setResonance(float r) noexcept { stage[0].resonance = stage[1].resonance = r; }
  void setCorners(float hz1, float hz2) noexcept;
  void setDistortion(float x) noexcept { stage[0].distortion = stage[1].distortion = 2.0f * x; }
  void setSections(int32_t n) noexcept {
    stage[0].setSections(n);
    stage[1].setSections(n);
  }
};

class Phase90Effect : public ModulationEffectBase<Phase90Effect> {
 public:
  enum Row : int32_t { kSpeed = 0, kResonance = 1, kLevel = 2, kSyncSpeed = 3, kSync = 4, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr float kCornerTime = 6.631651e-5f;  // 1/(6.283 x 2400 Hz)

  Phase90Effect();
  void reset() override { core.reset(); }
  void setSampleRate(float fs, int32_t inChannels, int32_t channels) override {
    core.setSampleRate(fs, inChannels, channels);
  }
  void setSongPosition(double wholeNotes) override { core.lfo.setSongPosition(wholeNotes); }
  void setTempo(float bpm) override { core.lfo.setTempo(bpm); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override { core.process(out, in, mode); }
  void apply(int32_t index, float native, float normalised) noexcept;

  PhaserCore core;
};

DspEffect* createPhase90Effect();
