#pragma once
// Stepped console equaliser (type 405) modelled as its circuits: an input network, a
// low shelf, a mid peak and a high shelf on switched resistors and capacitors, a stage
// whose squared low-passed signal adds even harmonics, and third-order high-pass and
// low-pass filters. Every switch position selects component values; every section is
// designed from them. Offered by the engine; no catalog entry reaches it.

#include <cstdint>

#include "effects/eq_dynamics/console_eq.h"

constexpr int kTypeW495bEq = 405;

// An analog section of order 0 (pass-through), 1 ((n1 s + n0) / (d1 s + d0)) or 2
// ((n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0)).
struct AnalogSection {
  int order = 0;
  double n2 = 0, n1 = 0, n0 = 1, d2 = 0, d1 = 0, d0 = 1;
};

namespace w495b {
// Switch positions as the rows give them (clamped into their ranges).
AnalogSection inputNetwork();
AnalogSection low(int freq, int gain);          // loaded by the plain bilinear transform
AnalogSection mid(int freq, int gain, int q);   // second order or pass-through
AnalogSection high(int freq, int gain);         // second or first order, or pass-through
AnalogSection highPassSecond(int step);         // steps 1 .. 3 (step 0: see the effect)
AnalogSection highPassFirst(int step);
AnalogSection lowPassSecond(int step);
AnalogSection lowPassFirst(int step);
}  // namespace w495b

// Loads an analog section: second order through the matched design (or the plain
// bilinear transform when `plain`), first order through the matched first-order design.
void loadAnalogSection(Biquad& b, const AnalogSection& s, bool plain = false);

class W495bEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kHighFreq = 0, kHighGain, kMidFreq2, kMidGain2, kMidQ2, kLowFreq, kLowGain, kHPF, kLPF, kInGain, kOutLevel,
    kOversampling, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kGroup = 6;
  static constexpr int32_t kOversampledLatency = SideTermStage::kLatency;

  W495bEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t) override { return 0.0f; }

  void designLow();
  void designMid();
  void designHigh();
  void designHighPass();
  void designLowPass();
  void designStage();
  static constexpr float kStageHz = 5000.0f, kOversampledStageHz = 8500.0f;

  int32_t channels = 2;
  float sampleRate = 44100.0f;
  OnePole inputNet[2];
  Biquad low[2], mid[2], high[2];
  SideTermStage stages[2];  // the square of the stage low-pass
  OnePole dcBlock[2];
  Biquad hpf[2], lpf[2];
  OnePole hpfFirst[2], lpfFirst[2];
  FrameGlide inGain, outLevel;
  int32_t lowFreq = 1, lowGain = 5, midFreq = 5, midGain = 5, midQ = 1, highFreq = 1, highGain = 5;
  int32_t hpfStep = 0, lpfStep = 0;
  bool oversampling = false;

 private:
  void stage(int ch, float* x);
};

DspEffect* createW495bEqEffect();
