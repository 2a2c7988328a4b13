#pragma once
// Transient designer (type 186): boosts or cuts the attack and the sustain of a signal
// from the difference of fast and slow envelopes. It holds two complete versions, the
// first ("Old": linear envelope ratios) and the second ("New": log-level envelopes and a
// power-of-ten gain); Mode chooses which one runs, and the other keeps its state.

#include <cstdint>

#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/waveshaper.h"

constexpr int kTypeTransientDesigner = 186;

// 20·log10(meter) - 12, or -12 for a meter below 1e-4 (or negative).
float transientMeterDb(float meter);

// What the two versions share: the rate, the channel count, the meter, and rows 0 and 1
// of the effect's table.
class TransientDesignerVersion : public DspTableEffect {
 public:
  TransientDesignerVersion();
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float getValue(int32_t) override { return transientMeterDb(meter); }

  float sampleRate = 44100.0f;
  int32_t channels = 2;
  float meter = 1.0f;

 protected:
  // The rate (kept when not positive) and the channel count, 1 or 2.
  void takeRate(float fs, int32_t inChannels);
};

class TransientDesignerV1Effect : public TransientDesignerVersion {
 public:
  TransientDesignerV1Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  EnvelopeFollower e1, e2, e3, e4;
  AlignedBlock16 fast, slow;
  float attackAmount = 0.0f;   // ka
  float sustainAmount = 0.0f;  // ks
};

class TransientDesignerV2Effect : public TransientDesignerVersion {
 public:
  TransientDesignerV2Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  EnvelopeFollower f1, f2, f3, f4;
  float heldLevel = 0.0f;
  Waveshaper attackClip;
  float attackScale = 1.0f;
  float attackSign = 1.0f;
  float sustainScale = 1.0f;
  float sustainSign = 1.0f;
  AlignedBlock16 level, held;
};

class TransientDesignerEffect : public DspTableEffect {
 public:
  TransientDesignerEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {}
  enum Row : int32_t {
    kAttack = 0, kSustain, kVersion, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;

  int32_t mode = 1;  // 0 the first version, 1 the second
  TransientDesignerV1Effect first;
  TransientDesignerV2Effect second;
};

DspEffect* createTransientDesignerEffect();
