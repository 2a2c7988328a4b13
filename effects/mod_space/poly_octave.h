#pragma once
// Polyphonic octave generator (type 318). The input is split into 64 narrow bands; each
// band's frequency is measured from its zero crossings, and single-sideband modulation
// (the band and its 90-degree copy times the cosine and sine of a rotating phasor) moves
// it to 1/4, 1/2, 2 or 4 times that frequency. The four shifted voices, the dry signal
// and a slow attack are mixed per channel, then a resonant low-pass.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/lfo.h"
#include "dsp/section_pair.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypePog2 = 318;

class Pog2Voice {
 public:
  static constexpr int kBands = 64;
  static constexpr int kVoices = 4;
  static constexpr int32_t kRenormAfter = 1000000;  // samples of free rotation

  // Band centre (Hz), damping of both band-pass sections and input delay at 44.1 kHz.
  struct BandPlan {
    float centre;
    float damping;
    int32_t delayAt44k;
  };
  static BandPlan band(int b) noexcept;

  Pog2Voice();
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in) noexcept;
  void setAttack(float v) noexcept;
  void setDetune(float n) noexcept;
  void setDryGain(float g) noexcept { dryGain.set(g); }
  void setVoiceGain(int k, float g) noexcept { voiceGain[k].set(g); }
  void setDryIntoAttack(bool on) noexcept { dryIntoAttack = on; }

  float sampleRate = 1.0f;  // so that the first real rate always designs
  Biquad resonators[kBands][2];
  OnePole quadrature[kBands];
  double phasorCos[kVoices][kBands];
  double phasorSin[kVoices][kBands];
  SmoothedParam voiceGain[kVoices];
  SmoothedParam dryGain;
  float ratio[kVoices] = {0.25f, 0.5f, 2.0f, 4.0f};
  int32_t renormCount[kVoices][kBands] = {};
  Lfo detuneLfo[kVoices];
  float detuneDepth = 0.0f;
  float bandEnvelope[kBands] = {};
  float bandLimiter[kBands] = {};
  float attack = 0.0f;
  float attackStep = 1.0f;
  float envAttack = 0.0f, envRelease = 0.0f;
  // The detected frequency's smoothing per frame: 0.05 at 44.1 kHz, the same time constant
  // (20 frames there) at every rate.
  float freqSmoothing = 0.05f;
  float attackGain = 1.0f;
  int32_t crossCount[kBands] = {};
  int32_t minPeriod[kBands] = {};
  int32_t maxPeriod[kBands] = {};
  float detectedFreq[kBands] = {};
  float smoothedFreq[kBands] = {};
  float prevSample[kBands] = {};
  int32_t bandDelay[kBands] = {};
  DelayLine input{16384, false};
  bool dryIntoAttack = false;
  bool bandsAwake = false;  // false while no voice and no dry-into-attack listens to the bands
  AlignedBlock16 bands[kBands];  // this frame's filtered bands
  // The bank's frame four bands to a vector: the band-pass inputs and the first section's
  // outputs, each after two rows of history (members, to keep the audio thread's stack small).
  alignas(16) float bankInput[kFrameSize + 2][kBands];
  alignas(16) float bankMiddle[kFrameSize + 2][kBands];

  // Counts the frame's upward zero crossings; a period inside the band's window updates
  // its frequency.
  void measure(int b, const AlignedBlock16& x) noexcept;
  // The bands' filters, detectors and envelopes back to rest; the phasors of silent
  // voices stay frozen where they are.
  void clearBands() noexcept;

 private:
  // Both band-pass sections of an even band and the odd band above it (inverted).
  void filterBands(int b, AlignedBlock16& xa, AlignedBlock16& xb) noexcept;
  // Every band through both sections (as filterBands does pair by pair), four bands to a
  // vector.
  void filterBank() noexcept;
  // q[0], q[1] = the 90-degree all-passes of bands b and b + 1, in one loop.
  void quadratureOfPair(int b, AlignedBlock16* q) noexcept;
  // Bands b and b + 1 in one pass, their dry-into-attack terms and voices added to out in
  // the order the bands would add them one after the other. False (nothing done) where a
  // phasor is due for its snap back, which the per-band path handles.
  bool shiftBandPair(int b, int count, const int* active, const float (*theta)[kVoices], const float* gain,
                     const AlignedBlock16* q, float dry, AlignedBlock16& out) noexcept;
  template <int Count>
  void shiftPairOf(int b, const int* active, const float (*theta)[kVoices], const float* gain, const AlignedBlock16* q,
                   float dry, AlignedBlock16& out) noexcept;
  // The active voices' rotations of band b, interleaved sample by sample so that the
  // independent recursions overlap; out[n] gains the voices' terms in voice order.
  template <int Count>
  void shiftVoices(int b, const int* active, const float* theta, const float* gain, const AlignedBlock16& x,
                   const AlignedBlock16& q, AlignedBlock16& out) noexcept;
};

class Pog2OctaveEffect : public ModulationEffectBase<Pog2OctaveEffect, 6, 0> {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kDry = 0, kMinus2, kMinus1, kPlus1, kPlus2, kAttack, kCutoff, kQ, kDetune, kDryIntoAttack, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  Pog2OctaveEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;

  float sampleRate = 44100.0f;
  int32_t channels = 2;
  Pog2Voice voices[2];
  Biquad cutoffFilter[2];
  float cutoff = 5000.0f;
  float damping = 1.0f;

 private:
  void designCutoff() noexcept;
};

DspEffect* createPog2OctaveEffect();
