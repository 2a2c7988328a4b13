#pragma once
// Tape machine: record level into pre-emphasis, a saturating tape curve (optionally at
// four times the rate behind an anti-alias low-pass), de-emphasis and playback level,
// then hiss with mains hum, the speed's bandwidth and low roll-off, a head-bump EQ and
// wandering wow and flutter through a modulated delay. A meter follows the record stage.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/lfo.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"

constexpr int kTypeTapeMachine = 403;

class TapeSimulator2Effect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kRecLevel = 0, kPlayBackLevel, kTapeSpeed, kBias, kNoiseLevel, kVUPPM, kWowFlutter, kMeterCalibration,
    kFondoScalaMeter, kOversampling, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kMeterOffsetDb = 1.5f;

  TapeSimulator2Effect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;

  struct HumOscillator {
    float c = 1.0f, s = 0.0f;      // unit phasor
    float rc = 1.0f, rs = 0.0f;    // rotation per sample
    int32_t counter = 0;
    float amplitude = 0.0f;
  };

  float sampleRate = 1.0f;
  int32_t channels = 2;  // processed channels, 1 or 2
  int32_t speed = 0;
  int32_t bias = 0;
  SmoothedGain recordGain{1.0f};
  SmoothedGain playGain{1.0f};
  SmoothedGain noiseLevel{0.0f};
  int32_t noiseOn = 0;
  float wowAmount = 0.0f;
  OnePole preEmphasis[2];
  OnePole deEmphasis[2];
  OnePole tapeLowpass[2];
  OnePole tapeHighpass[2];
  Biquad humColour[2];
  Biquad headEq[2];
  Biquad antiAliasLowpass[2];
  Waveshaper tapeShaper;
  LevelDetector meters[2];
  AlignedBlock16 noise[2];
  AlignedBlock16 fresh;
  float work[64] = {};
  HumOscillator hum[4];
  Lfo wowLfo, wowWander, flutterLfo, flutterWander;
  Biquad wowSmoother, flutterSmoother;  // at the frame rate
  DelayLine wowDelay[2]{{4096, false}, {4096, false}};
  int32_t wowPosition[2] = {0, 0};  // read positions, 1/4096 samples
  int32_t oversample = 0;
  Oversampler oversamplers[2];

 private:
  void setUpTape() noexcept;
  void fillHum(AlignedBlock16& frame) noexcept;
};

DspEffect* createTapeSimulator2Effect();
