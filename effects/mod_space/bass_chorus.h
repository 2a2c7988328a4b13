#pragma once
// Pedal-style choruses: the bass chorus (type 197), whose wet path is band-limited by a
// bass cut, a tilt shelf and a treble cut, and a chorus pedal with an asymmetric
// triangle LFO and a four-stage tone filter (a component, no type code). Both read two
// glide-read lines without feedback.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/filter_cascade4.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeCeb3BassChorus = 197;

// What both pedals hold and how they take the rate, tempo and song position.
template <class Derived>
class PedalChorusBase : public ModulationEffectBase<Derived> {
 public:
  PedalChorusBase() {
    for (auto& l : line) l.feedback = 0.0f;
  }
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override {
    inputChannels = inChannels;
    channels = outChannels;
    if (!isNewSampleRate(fs, sampleRate)) return;
    sampleRate = fs;
    lfo.setFrameRate(fs);
    static_cast<Derived*>(this)->designFilters();
  }
  void setSongPosition(double wholeNotes) override { lfo.setSongPosition(wholeNotes); }
  void setTempo(float bpm) override { lfo.setTempo(bpm); }

  GlideDelay line[2];
  LfoPair lfo;
  SmoothedParam depth{0.5f};
  SmoothedParam wet{0.8f};
  float sampleRate = 0.0f;
  int32_t inputChannels = 0;
  int32_t channels = 0;

 protected:
  // lfoB 0.3 cycle ahead; lines back at 1600 samples and silent.
  void resetLinesAndLfos() noexcept {
    lfo.restart(0.3f);
    for (auto& l : line) l.reset();
  }
};

class Ceb3BassChorusEffect : public PedalChorusBase<Ceb3BassChorusEffect> {
 public:
  enum Row : int32_t { kEffect = 0, kFilter = 1, kSpeed = 2, kSyncSpeed = 3, kSync = 4, kDepth = 5, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr float kMinDelay = 0.0028f;    // seconds
  static constexpr float kDelayRange = 0.0045f;  // seconds at full depth

  void reset() override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;
  void designFilters() noexcept;

  Biquad bassCut[2];
  Biquad tilt[2];
  Biquad treble[2];
  float filterAmount = 0.5f;

 private:
  void designBassCutAndTilt() noexcept;
};

class ChorusPedalEffect : public PedalChorusBase<ChorusPedalEffect> {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kSpeed = 0, kDepth = 1, kEffect = 2, kSyncSpeed = 3, kSync = 4, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  // wetOnlyFilter 0: the tone filter shapes the mix, dry included; otherwise only the wet.
  explicit ChorusPedalEffect(int32_t wetOnlyFilter);
  ~ChorusPedalEffect() override;

  void reset() override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;
  void designFilters() noexcept;

  Biquad toneFilter[2];
  BiquadCascade4* cascade = nullptr;  // two, one aligned block
  int32_t wetOnlyFilter = 0;
};

DspEffect* createCeb3BassChorusEffect();
// The pedal as a whole (its tone filter over dry and wet).
DspEffect* createChorusPedalEffect();
