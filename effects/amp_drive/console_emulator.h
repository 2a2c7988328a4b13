#pragma once
// Console emulator: the channel or mix-bus electronics of three consoles. A low-frequency
// error path with its own clipper, emphasis around a drive clipper and a stage clipper,
// coupling high-passes, per-instance component tolerances and, in stereo, crosstalk; two
// meters follow the input stage.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/waveshaper.h"

constexpr int kTypeConsoleEmulator = 402;

class ConsoleEmulatorEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kConsoleModel = 0, kInputTrim, kMixLevel, kToleranceOnOff, kVUPPM, kInstanceCount, kPower, kChannelBus,
    kMeterCalibration, kFondoScalaMeter, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int kToleranceRows = 17;
  static const float kTolerance[kToleranceRows][4];

  ConsoleEmulatorEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;

  // The prewarped tolerance corner 19500·o Hz, its argument limited to 0.45 fs so the
  // tangent stays finite at every host rate.
  static float toleranceCorner(float o, float fs) noexcept;

  float sampleRate = 1.0f;
  int32_t channels = 2;  // processed channels, 1 or 2
  int32_t model = 0;
  float inputTrimDb = 0.0f;
  float mixLevelDb = 0.0f;
  int32_t toleranceOn = 1;
  int32_t instance = 0;
  int32_t busMode = 0;
  SmoothedGain inputGain{1.0f};  // A
  SmoothedGain mixGain{1.0f};    // B
  float errorGain = 4.0f;
  float crosstalkAmount = 0.0f;
  int32_t crosstalkSamples = 0;
  DelayLine crosstalkDelay[2]{{1024, false}, {1024, false}};
  LevelDetector meters[2];
  Waveshaper driveShaper;
  Waveshaper stageShaper[2];
  Waveshaper errorClipper;
  Biquad errorLowpass[2];
  Biquad couplingHighpass1[2];
  Biquad couplingHighpass2[2];
  Biquad toleranceShelf[2];
  Biquad voicingFilter[2];
  OnePole emphasisShelf[2];
  OnePole deemphasisShelf[2];
  OnePole crosstalkHighpass[2];

 private:
  void setUpModel() noexcept;
};

DspEffect* createConsoleEmulatorEffect();
