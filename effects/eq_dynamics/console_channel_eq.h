#pragma once
// Console channel equaliser modelled on its circuit: low, two mids and high (the outer
// two switchable between a peak and a first-order shelf) on a proportional-Q gain law,
// a drive stage that adds low-order harmonics, an 11 Hz DC blocker and a fixed
// 30 Hz - 20 kHz band-pass. The engine offers a creator; no catalog entry reaches it.

#include <cstdint>

#include "effects/eq_dynamics/console_eq.h"
#include "effects/eq_dynamics/w495b_eq.h"
#include "dsp/waveshaper.h"

namespace console_channel {
// The gain law in dB at x = (knob - 0.5) x 2: 10 |x| dB below |x| = 0.6, 6 + 15 (|x| - 0.6)
// dB up to 1, 12 dB beyond, with the sign of x.
float gainDb(float x);
// Band centre (or corner) in Hz: band 0 low, 1 mids, 2 high.
float bandHz(int band, float freqKnob);
// The peak at hz for x; cued: the band's own contribution. Order 0 when |G| < 0.01 dB.
AnalogSection peak(float hz, float x, bool cued);
// The first-order shelf corners of the low and high bands for a gain in dB.
float lowShelfCorner(float hz, float gainDb);
float highShelfCorner(float hz, float gainDb);
}  // namespace console_channel

class ConsoleChannelEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kOutLevel, kHighFreq, kHighGain, kHighMode, kHighPower, kMid1Freq, kMid1Gain, kMid1Power,
    kMid2Freq, kMid2Gain, kMid2Power, kLowFreq, kLowGain, kLowMode, kLowPower, kBPFPower, kCue, kOversampling,
    kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kGroup = 6;
  static constexpr int32_t kOversampledLatency = SideTermStage::kLatency;
  enum Band : int32_t { kLow = 0, kMid1 = 1, kMid2 = 2, kHigh = 3 };

  ConsoleChannelEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // The drive indicator 0 .. 1.
  float getValue(int32_t which) override;

  void designBand(int32_t band);
  void designStage();
  static constexpr float kStageHz = 4000.0f, kOversampledStageHz = 7000.0f;
  // The band a cue value selects (1 low, 2 mid 2, 3 mid 1, 4 high), or -1.
  static int32_t cuedBand(int32_t cue);

  int32_t channels = 2;
  float sampleRate = 44100.0f;
  Biquad bands[2][4];  // low, mid 1, mid 2, high
  Biquad bandpassLow[2], bandpassHigh[2];
  SideTermStage stages[2];  // the drive term of the shaped stage low-pass
  OnePole dcBlock[2];
  Waveshaper shaper;
  FrameGlide inGain, outLevel;
  // Per band: frequency, gain, mode (low and high only) and power rows, from 0.5.
  float freqKnob[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float gainKnob[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float modeKnob[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float powerKnob[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  bool bandpassOn = false;
  int32_t cue = 0;
  bool oversampling = false;
  float driveMeter = 0.0f;

 private:
  void drive(int ch, float* x);
};

DspEffect* createConsoleChannelEqEffect();
