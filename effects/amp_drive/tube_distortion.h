#pragma once
// Tube distortion at four times the sample rate with ten selectable circuits: the input
// is scaled, biased and driven through a two-sided sine-knee tube curve whose knees,
// bias drift and asymmetry depend on the circuit, with a pre-emphasis peak per circuit,
// a post high-pass, an optional dip filter, a parallel (wet/dry) mix, an output damping
// switch and the output level. A circuit change fades the output out and back in.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/oversampler.h"

constexpr int kTypeCultureVulture = 329;

class CultureVultureEffect final : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDrive = 0, kOverdrive, kDistType, kBias, kFilter, kLevel, kOutputDamping, kParallel, kMeterCalibration,
    kFondoScalaMeter, kFilterHPF, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int kCircuits = 10;
  static constexpr int kBiasColumns = 11;
  static const float kDriveFactor[kCircuits][kBiasColumns];
  static const float kTableLevel[kCircuits][kBiasColumns];
  static constexpr int kUp = 4 * kFrameSize;  // samples per frame at the working rate

  // A smoothed value that moves `rate` of the way to its target once per frame.
  struct Glide {
    float current = 0.0f;
    float target = 0.0f;
    float rate = 0.04f;
    void set(float v) { target = v; }
    float step() {
      current += rate * (target - current);
      if (current < 1e-6f && current > -1e-6f) current = 0.0f;
      return current;
    }
  };
  enum FadeState : int32_t { kIdle = 0, kFadingOut = 1, kFadingIn = 2 };

  CultureVultureEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  // The meter in dB (argument 0), or 0 for any other argument.
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;

  float sampleRate = 0.0f;
  int32_t channels = 2;
  int32_t outChannels = 2;
  OnePole inputHighpass[2];
  Oversampler resampler[2];  // the 4x up-sampler history and decimator of each channel
  Biquad dipFilter[2], postHighpass[2], preEmphasis[2];
  alignas(16) float upsampled[kUp] = {};
  alignas(16) float processed[kUp] = {};
  float gridBias[2] = {1e-6f, 1e-6f};
  // The tube curve.
  float upperKnee = 0.225f, upperAmp = 0.275f, upperInv = 1.0f / 0.275f, upperEnd = 0.0f;
  float lowerKnee = -0.125f, lowerAmp = -0.375f, lowerInv = 1.0f / -0.375f, lowerEnd = 0.0f;
  float blockingAmount = 0.0f;
  float biasCharge = 0.0f;
  // The grid bias's leak and charge step per sample at four times the rate.
  float gridLeak = 0.9994f;
  float gridChargeStep = 0.02f;
  Glide biasOffset, tableLevel, driveGain, outputLevel, damping, parallel;
  float outputFactor = 1.2f;
  float driveDb = 0.0f;
  bool overdrive = false;
  int32_t circuit = 0;
  float bias = 0.0f;  // normalised
  int32_t filterChoice = 0;
  int32_t highpassChoice = 0;
  int32_t fadeState = kIdle;
  float fadeGain = 1.0f;
  LevelDetector meter;
  // Set by reset: the first frame starts from the settled state of the settings it finds.
  bool startPending = true;

  // One sample through the tube curve (no bias drift).
  float tubeCurve(float x) const noexcept;

 private:
  void processStereo(AlignedBlock16* out, const AlignedBlock16* in, float b0, float biasStep, float H, float J,
                     float P, float Lo) noexcept;
  void setUpCircuit() noexcept;
  void setUpFilters() noexcept;
  // Puts the processing where silence would have settled it with the current settings:
  // every smoothed value at its target, a pending circuit change done, the curve at its
  // resting bias and the filters behind it in their steady state for that level.
  void settleAtRest() noexcept;
};

DspEffect* createCultureVultureEffect();
