#pragma once
// Bus compressor model: a feedback detector charging RC time constants through a soft
// attack knee, with a switchable two-stage automatic release, linked stereo or mid-side,
// side-chain high-pass and parallel mix. And the sustainer: a compressor with a large
// input gain on the shared gain stage. Neither has a catalog entry; the sustainer lives
// inside the multi-head echo.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/circuit_meters.h"
#include "dsp/control_rate.h"
#include "dsp/dynamics_processor.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

// The resistances of the attack and release switches, interpolated between positions.
struct BusAttackLaw {
  float ra;    // ohms
  float knee;  // E, the attack curve's offset
};
BusAttackLaw busAttackLaw(float n);
struct BusReleaseLaw {
  float rr;  // ohms
  bool automatic;
};
BusReleaseLaw busReleaseLaw(float n);
// Threshold term T of a threshold position.
float busThresholdTerm(float n);

class MsCompressorChannel {
 public:
  MsCompressorChannel();
  void setSampleRate(float fs, int32_t channels);
  void setThreshold(float n) { thresholdTerm = busThresholdTerm(n); }
  void setAttack(float n);
  void setRatio(float n);
  void setRelease(float n);
  void setSideChainFrequency(float hz);
  void setInputGain(float linear) { inputGain.set(linear); }
  void setOutputGain(float linear) { outputGain.set(linear); }
  void setSoloFactor(float f);
  void reset();
  // The control target of a detector level: ratio curve times ratio gain, at most 11.
  float controlTarget(float e) const;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);
  float readGainReductionDb() {
    const float dB = gainReductionDb;
    gainReductionDb *= 0.96f;
    return dB;
  }

  float sampleRate = 44100.0f;
  int32_t channels = 2;
  SmoothedGain inputGain{1.0f};
  SmoothedGain outputGain{1.0f};
  float ratioGain = 0.0f;
  Waveshaper ratioCurve;
  Waveshaper attackCurve;
  OnePole controlFilter;
  OnePole sideChainFilter[2];
  float sideChainHz = 10.0f;
  float thresholdScale = 0.042f;
  float thresholdTerm = 0.0f;
  bool automaticRelease = false;
  float ra = 0.0f, rr = 0.0f;
  double a1 = 0.0, a2 = 0.0, r1 = 0.0, r2 = 0.0;
  double v1 = 0.0, v2 = 0.0;
  float h = 0.0f;
  float gainReductionDb = 0.0f;

 private:
  void recompute();
};

class MsCompressorEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kThreshold = 0, kAttack, kRatio, kRelease, kMakeUp, kSideThreshold, kSideAttack, kSideRatio, kSideRelease,
    kSideMakeUp, kGain, kMode, kSidechain, kParallel, kOutput, kMeterCalibration, kFondoScalaMeter,
    kFondoScalaGainReduction, kMidSolo, kSideSolo, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  MsCompressorEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;

  bool midSideActive() const { return midSide && channels >= 2; }

  int32_t channels = 2;
  int32_t outChannels = 2;
  MsCompressorChannel stereo;
  MsCompressorChannel mid;
  MsCompressorChannel side;
  CompressorMeters meters;
  // Both 0 as built: silent until "Parallel" and "Output" are set.
  SmoothedGain wet{0.0f};
  SmoothedGain outputGain{0.0f};
  bool midSide = false;
  bool midSolo = false;
  bool sideSolo = false;

 private:
  void updateSolo();
};

class SustainerEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kSustain = 0, kRelease, kRatio, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  SustainerEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  DynamicsProcessor processor;
  int32_t outChannels = 2;
  // Until "Release" is set the release is that of 1 s at the current rate.
  bool releaseSet = false;
};
