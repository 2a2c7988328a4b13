#pragma once
// Console channel equaliser modelled as its analog circuits: high shelf, two mid peaks,
// third-order low shelf, third-order high-pass and low-pass, an input transformer stage
// and an output stage with saturation. Every section is designed from the resistor and
// capacitor values the knob positions select. Neve1084EqEffect (type 332) maps its own
// rows onto one of these.

#include <cstdint>

#include "effects/eq_dynamics/circuit_stage.h"
#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/oversampler.h"
#include "dsp/polynomial.h"
#include "dsp/waveshaper.h"

constexpr int kTypeNeve1084Eq = 332;

// Analog prototypes of the sections (pure). Second-order ones are
// (a2 s^2 + a1 s + a0) / (b2 s^2 + b1 s + b0); third-order ones are polynomials.
struct AnalogSecondOrder {
  float n2, n1, n0, d2, d1, d0;
};
struct AnalogThirdOrder {
  Polynomial num, den;
};

namespace console_eq {
// cue: 0 none, 1 low, 2 mid 2, 3 mid 1, 4 high.
AnalogSecondOrder highShelf(float freqKnob, float gainKnob, bool cued);
AnalogSecondOrder midPeak(float freqKnob, float gainKnob, float qSwitch, bool cued);
AnalogThirdOrder lowShelf(float freqKnob, float gainKnob, bool cued);
AnalogThirdOrder highPass(float freqKnob);
AnalogThirdOrder lowPass(float freqKnob);
// The input gain law: linear gain and whether the input stage runs.
struct InputGain {
  float gain;
  bool stageOn;
};
InputGain inputGain(float v);
}  // namespace console_eq

class ConsoleEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kHighFreq, kHighGain, kHighPower, kMid1Freq, kMid1Gain, kMid1Q, kMid1Power, kMid2Freq,
    kMid2Gain, kMid2Q, kMid2Power, kLowFreq, kLowGain, kLowPower, kHPFFreq, kHPFMute, kLPFFreq, kLPFMute, kCue,
    kPhase, kEQPower, kLevel, kOversampling, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kGroup = 6;
  static constexpr int32_t kOversampledLatency = 6;

  ConsoleEqEffect();
  ~ConsoleEqEffect() override = default;
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t) override { return 0.0f; }

  void designHigh();
  void designMid(int band);
  void designLow();
  void designHighPass();
  void designLowPass();
  void designStages();

  int32_t channels = 2;
  float sampleRate = 44100.0f;
  Biquad low[2], mid1[2], mid2[2], high[2], hpf[2], lpf[2];
  OnePole lowFirst[2], highFirst[2], hpfFirst[2], lpfFirst[2];
  Biquad stageLowpass[4];  // input stage ch 0, 1; output stage ch 0, 1
  OnePole dcBlock[4];
  Waveshaper inShaper, outShaper;
  StageOversampler os[4];
  StageDelay delay[4];
  FrameGlide inGain, outLevel;
  float gainLevel = 1.0f;
  float gainSign = 1.0f;
  // High Freq, High Gain, Mid1 Freq, Mid2 Freq, Mid1 Gain, Mid2 Gain, Mid1 Q, Mid2 Q,
  // Low Freq, Low Gain, HPF Freq, LPF Freq
  float knob[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  bool muted[4] = {};  // high, mid 1, mid 2, low
  bool hpfOff = false, lpfOff = false;
  bool inputStageOn = false;
  int32_t cue = 0;
  bool eqOff = false;
  bool oversampling = false;

 private:
  void inputStage(int ch, float* x);
  void outputStage(int ch, float* x);
  void runCued(int ch, float* x);
};

class Neve1084EqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  Neve1084EqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = ConsoleEqEffect::kGroup}) {}
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kHighFreq, kHighGain, kHighEnable, kMid1Freq, kMid1Gain, kMid1Q, kMid1Enable, kMid2Freq,
    kMid2Gain, kMid2Q, kMid2Enable, kLowFreq, kLowGain, kLowEnable, kHPFFreq, kHPFMute, kLPFFreq, kLPFMute,
    kCue, kPhase, kEQPower, kThreshold, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  void reset() override { eq.reset(); }
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override {
    eq.setSampleRate(fs, inChannels, outChannels);
  }
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override {
    eq.power = power;
    eq.process(out, in, sideChainCount);
  }

  ConsoleEqEffect eq;
};

DspEffect* createConsoleEqEffect();
DspEffect* createNeve1084EqEffect();
