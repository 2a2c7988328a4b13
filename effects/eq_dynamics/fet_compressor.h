#pragma once
// FET peak compressor model (type 406): a field-effect gain element whose control voltage
// charges through the attack resistance and discharges through the release resistance of
// a small RC detector, integrated twice per sample, followed by a fixed output colouring
// (band limit, soft clip, even harmonics). Linked stereo or mid-side, side-chain input,
// parallel mix.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/circuit_meters.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

constexpr int kTypeCompressor1176 = 406;

// Ratio settings: 0 "4:1", 1 "8:1", 2 "12:1", 3 "20:1", 4 "All".
struct FetTimeConstants {
  double attack;   // per-update integration factor A
  double release;  // per-update integration factor R
  float offset;    // detector offset
  float scale;     // detector scale
};

// Pot share of a knob position n (0..1) on the log taper of base 30: 0.01 .. 0.99.
double fetKnobShare(double n);
// Time constants and detector law of one ratio setting at rate fs.
FetTimeConstants fetTimeConstants(double attackKnob, double releaseKnob, int32_t ratio, double fs);
// The gain element's transfer: 1/(100 v² + 1) for v > 0, else 1.
inline double fetGain(double v) { return v > 0.0 ? 1.0 / (100.0 * v * v + 1.0) : 1.0; }

class Compressor1176Channel {
 public:
  Compressor1176Channel();
  void setSampleRate(float fs, int32_t channels);
  void setAttack(float n);
  void setRelease(float n);
  void setRatio(int32_t setting);
  void setInputGain(float linear) { inputGain.set(linear); }
  void setOutputGain(float linear) { outputGain.set(linear); }
  void setSoloFactor(float f);
  void reset();
  // out/in hold `channels` frames; with sideChainCount > 0 the detector reads the frames
  // after them.
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);
  float readGainReductionDb() { return readGainMeter(gainMeter, 0.04f); }

  OnePole outputFilter[2];
  Waveshaper softClip;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
  int32_t ratio = 0;
  SmoothedGain inputGain{1.0f};
  SmoothedGain outputGain{1.0f};
  float attack = 0.5f;
  float release = 0.5f;
  FetTimeConstants tc{};
  OnePole preFilter[2];
  OnePole bandLimit[2];
  double v = 0.0;  // control voltage
  float gainMeter = 1.0f;
  float previousDetector[2] = {0.0f, 0.0f};

 private:
  void recompute();
  void designFilters();
};

class Compressor1176Effect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kInput = 0, kOutput, kAttack, kRelease, kRatio, kSideInput, kSideOutput, kSideAttack, kSideRelease,
    kSideRatio, kMode, kParallel, kMeterCalibration, kFondoScalaMeter, kMidSolo, kSideSolo, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kInfoRows = 14;

  Compressor1176Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;

  bool midSideActive() const { return midSide && channels >= 2; }

  int32_t channels = 2;
  int32_t outChannels = 2;
  float sampleRate = 44100.0f;
  bool midSide = false;
  Compressor1176Channel stereo;
  Compressor1176Channel mid;
  Compressor1176Channel side;
  CompressorMeters meters;
  SmoothedGain wet{0.0f};
  // Unity until "Output" / "Side Output" are set, so the dry share is defined from the
  // first frame.
  float dryGain = 1.0f;
  float drySideGain = 1.0f;
  bool midSolo = false;
  bool sideSolo = false;

 private:
  void updateSolo();
};

DspEffect* createCompressor1176Effect();
