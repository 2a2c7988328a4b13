#pragma once
// Resonant multimode filter (low-pass, high-pass, band-pass, band-reject of 1 to 4
// poles, digital or analog flavour) whose centre frequency follows a free or synced
// LFO, an envelope follower or a free or synced step sequence. Type 289.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/lfo.h"
#include "dsp/waveshaper.h"

constexpr int kTypeCreativeFilter = 289;

// Ten step patterns, each with its first value repeated after the last step.
struct CreativeFilterPattern {
  int32_t steps;
  const float* values;  // steps + 1 values
};
extern const CreativeFilterPattern kCreativeFilterPatterns[10];

// The pattern clocks: two rising ramps, one free (rate in Hz), one tempo-synced.
struct CreativeFilterSequencer {
  int32_t pattern = 0;
  Lfo freeClock;
  Lfo syncedClock;
  bool useSynced = false;

  CreativeFilterSequencer();
  // Ticks the selected clock and interpolates the pattern at its position.
  float next();
  // The pattern value at a ramp value v in [-1, 1].
  static float valueAt(const CreativeFilterPattern& p, float v);
};

class CreativeFilterEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kCenterFreq = 0, kResonance, kPoles, kMode, kAnalog, kModulationType, kModulation, kPolarity, kOutLevel,
    kLFOSpeed, kLFOWaveform, kLFOSyncSpeed, kEnvelopeRelease, kSequence, kSequenceSpeed, kSequenceSyncSpeed, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  CreativeFilterEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setSongPosition(double wholeNotes) override;
  void setTempo(float bpm) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Designs channel 0's sections at f Hz (advancing the resonance) and copies them to
  // channel 1; returns the number of sections in use.
  int32_t design(float hz);
  float modulationOctaves();

  Biquad sections[2][4];
  OnePole detector;
  Lfo freeLfo;
  Lfo syncedLfo;
  SmoothedGain centre{1000.0f};
  SmoothedGain resonance{1.0f};
  SmoothedGain amount{0.0f};
  SmoothedGain outputGain{1.0f};
  int32_t poles = 2;
  int32_t filterMode = 1;
  int32_t analog = 0;
  int32_t source = 0;
  float polarity = 1.0f;
  float lfoSpeed = 1.0f;
  float release = 1.0f;
  float releaseCoefficient = 0.0f;
  float envelope = 0.0f;
  int32_t lfoWaveform = 0;
  CreativeFilterSequencer sequencer;
  Waveshaper saturation;
  OnePole shelves[2];
  int32_t channels = 2;
  float sampleRate = 44100.0f;
  float lastFrequency = 1000.0f;  // the frequency of the latest design

 private:
  void applyRate();
  void reconfigureLfos();
};

DspEffect* createCreativeFilterEffect();
