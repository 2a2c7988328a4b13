#pragma once
// Auto-wah (type 100): a resonant low-, band- or high-pass whose position in 0..1 is the
// sum of the manual Filter setting, a syncable triangle LFO and the input's envelope.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/lfo.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeAutowah = 100;

// The modulation source: LFO plus the RMS envelope of the 400 Hz high-passed input.
class AutowahModulator {
 public:
  static constexpr float kDetectorHz = 400.0f;

  AutowahModulator();
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  // One frame of the first input channel; returns the position offset.
  float process(const AlignedBlock16& in) noexcept;

  void setSyncSpeed(float index) noexcept { lfo.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, index)); }
  void setSync(bool on) noexcept { lfo.setSync(on); }
  void setRate(float hz) noexcept { lfo.configure(Lfo::Triangle, hz, 0.5f); }
  void setDepth(float d) noexcept { depth = d; }
  void setRelease(float seconds) noexcept {
    release = seconds;
    updateReleaseCoef();
  }
  void setPolarity(float v) noexcept { polarity = v >= 0.5f ? -1.0f : 1.0f; }
  void setTempo(float bpm) noexcept { lfo.setTempo(bpm); }
  void setSongPosition(double wholeNotes) noexcept { lfo.setSongPosition(wholeNotes); }
  // The same coefficient for rising and falling levels: 40 dB in `release` seconds.
  void updateReleaseCoef() noexcept;

  SmoothedParam sensitivity{0.0f};
  AlignedBlock16 work;
  OnePole detectorFilter;
  Lfo lfo;
  float depth = 0.0f;
  float envelope = 0.0f;
  float release = 0.4f;
  float releaseCoef = 0.0f;
  float polarity = 1.0f;
  float sampleRate = 44100.0f;
};

class AutowahEffect : public ModulationEffectBase<AutowahEffect, 5, 0> {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kFilter = 0, kSpeed, kDepth, kSensitivity, kRelease, kMode, kPolarity, kOutLevel, kSyncSpeed, kSync, kRowCount
  };
  enum Mode : int32_t { kLowpass = 0, kBandpass = 1, kHighpass = 2 };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  AutowahEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void setSongPosition(double wholeNotes) override { modulator.setSongPosition(wholeNotes); }
  void setTempo(float bpm) override { modulator.setTempo(bpm); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;

  // Channel 0's section for position x (0..1), copied to channel 1.
  void designFilter(float x) noexcept;

  int32_t channels = 2;
  float sampleRate = 0.0f;
  Biquad filter[2];
  SmoothedParam position{0.0f};
  SmoothedParam outGain{1.0f};
  int32_t mode = kLowpass;
  AutowahModulator modulator;
};

DspEffect* createAutowahEffect();
