#pragma once
// Tweed amp framework: runs the amp at twice the rate, divides by the supply sag before
// the preamp and multiplies it back after, drives a clip stage whose clipping sets the
// sag, then decimates and applies the output level. The Tweed Deluxe (type 323) fills
// the preamp with two triode stages and a volume/tone network.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/oversampler.h"
#include "dsp/tube_stage.h"
#include "dsp/waveshaper.h"

constexpr int kTypeTweedDeluxe = 323;

// Clip stage: soft clipper, level scale and coupling high-pass, with a sag envelope fed
// by how much it clipped and an optional bias shift that follows it.
class TweedClipStage {
 public:
  TweedClipStage();
  void setSampleRate(float rate, int32_t channels) noexcept;
  void reset() noexcept;
  void configure(float a, float b, float level, float biasShift, float time, float sagValue, float corner) noexcept;
  void updateFilters() noexcept;
  // 16 samples per channel in place (ch1 ignored with one channel); returns the sag gain.
  float process(float* ch0, float* ch1) noexcept;
  // The clipper over a frame in place; the sum of |input - output|.
  float measuredShape(float* x) const noexcept;

  float rate = 88200.0f;
  int32_t channels = 1;
  Waveshaper shaper;
  OnePole couplingHighpass[2];
  float corner = 40.0f;
  float biasShiftAmount = 0.0f;
  float sagDepth = 0.0f;  // 1 - the configured sag value
  float sagTime = 0.1f;
  float levelScale = 1.0f;
  float sagEnvelope = 0.0f;
  float sagCoefficient = 0.0f;
  LinearRamp16 biasRamp;
};

class TweedAmpModel : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kDrive = 0, kBass, kMid, kMidFreq, kTreble, kDensity, kPresence, kVolume, kBoost, kMode1, kMode2, kMode3, kMode4,
    kMode5, kLevel, kEQ0, kEQ1, kEQ2, kEQ3, kEQ4, kEQ5, kEQ6, kEQ7, kSpeed, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  TweedAmpModel();
  ~TweedAmpModel() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t) override { return 0.0f; }

  // The hooks: empty here.
  virtual void processPreamp(float*, float*) {}
  virtual void processPost(AlignedBlock16*) {}
  virtual void configureStages() {}
  virtual void onDriveChanged() {}
  virtual void onToneChanged() {}
  virtual void onVolumeChanged() {}
  virtual void onPresenceChanged() {}
  virtual void onModeChanged() {}

  // Knobs 0..8 (normalised) and Mode1..Mode5.
  float knobs[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.0f};
  int32_t modes[5] = {0, 0, 0, 0, 0};
  SmoothedGain level{1.0f};
  float sampleRate = 44100.0f;
  int32_t channels = 1;  // 1 or 2
  LinearRamp16 sagDivide, sagMultiply;
  float upHistory[2][3] = {};
  Decimator2x decimators[2];
  float* work[2] = {nullptr, nullptr};  // 64 floats each, aligned
  TweedClipStage clipStage;
  float sagGain = 1.0f;

 private:
  void runCore(int offset) noexcept;
};

class TweedDeluxeAmpEffect : public TweedAmpModel {
 public:
  DSP_ALIGNED_NEW
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void processPreamp(float* ch0, float* ch1) override;
  void configureStages() override;
  void onToneChanged() override { onVolumeChanged(); }
  void onVolumeChanged() override;
  void onModeChanged() override { onVolumeChanged(); }

  TubeStage stage1, stage2;
  void processPreampStereo(float* ch0, float* ch1) noexcept;
  OnePole stage1Miller[2], stage1Cathode[2], stage2Cathode[2], lowShelf[2];
  Biquad volumeToneNetwork[2];
  float stage1Gain = 1.0f, stage2Gain = 1.0f;
  SmoothedGain volumeGain{1.0f};
};

DspEffect* createTweedDeluxeAmpEffect();
