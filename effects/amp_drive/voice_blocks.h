#pragma once
// Voice building blocks: a ramped gain, a fade-in oscillator with a semitone ratio,
// a variable-ratio resampler, a first- to fourth-order low- or high-pass, a note-body
// shaper that darkens and damps a note after its start, and a pitch tracker.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/frame.h"
#include "dsp/real_fft.h"
#include "dsp/resampler.h"

// A gain that ramps linearly across each frame to its target, through a smoothing
// low-pass.
struct RampedGain {
  float current = 0.0f;
  AlignedBlock16 ramp;
  OnePole smoothing;

  // Smoothing low-pass at 1/(2 pi t) Hz.
  void setTime(float fs, float seconds) noexcept;
  // Stores x and clears the low-pass state.
  void set(float x) noexcept;
  void process(AlignedBlock16& frame, float target) noexcept;
};

// Four-waveform oscillator stepped once per frame whose depth fades in from 0.01 to 1
// (40 dB) over a set time after each restart.
struct VoiceLfo {
  enum Waveform : int32_t { kTriangle = 0, kSquare = 1, kSaw = 2, kSine = 3 };
  float frameRate = 2756.25f;
  float framePeriod = 1.0f / 2756.25f;
  int32_t waveform = kTriangle;
  float rate = 1.0f;
  int32_t phase = 0;
  int32_t increment = 0;
  int32_t fadeFrames = 0;
  int32_t remaining = 0;
  float fadeFactor = 1.0f;
  float depth = 1.0f;

  void setFrameRate(float fs) noexcept;
  void set(int32_t waveform, float rateHz, float fadeSeconds) noexcept;
  // phase in cycles, 0.5 the start of the phase range.
  void restart(float phaseCycles) noexcept;
  float tick() noexcept;
};

// Pitch ratio of x semitones; a zero shift also clears its companion value.
float semitoneRatio(float semitones, float* companion) noexcept;

// Note values (-1: none) and two counters of a voice.
struct VoiceNoteState {
  float notes[2] = {-1.0f, -1.0f};
  float counters[2] = {1e9f, 1e-9f};
  void reset() noexcept;
};

// The variable-ratio resampler of the voices is the toolbox resampler: cubic below
// ratio 1, linear up to 1.25, four-point up to 2, a four-tap decimating filter above.
using VoiceResampler = Resampler;

// Low- or high-pass of order 1 to 4 from second- and first-order sections.
struct MultiOrderFilter {
  int32_t order = 2;
  bool highpass = false;
  Biquad sections[2];
  OnePole firstOrder;

  void setSampleRate(float fs) noexcept;
  void design(float hz, float q) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16& frame) noexcept;
};

// Darkens and damps a note after its start: three low-passes glide from 1000, 10000 and
// 20000 Hz toward the body frequency, a body peak grows, and the amplitude decays.
struct NoteBodyShaper {
  static constexpr float kBodyHz = 82.0f;
  int32_t frames = 0;
  float velocity = 0.0f;
  int32_t mode = 0;
  float corners[3] = {1000.0f, 10000.0f, 20000.0f};
  OnePole lowpasses[3];
  float peakGainDb = 0.0f;
  float peakQ = 8.0f;
  Biquad peak;
  float amplitude = 1.0f;
  RampedGain gain;
  float sampleRate = 44100.0f;

  void setSampleRate(float fs) noexcept;
  void start(float velocity, int32_t mode) noexcept;
  void process(AlignedBlock16& frame) noexcept;
};

// Pitch tracker reporting a note number (12 log2(f / 55) + 21, -1 for none). A spectrum
// of 1024 decimated samples gives a coarse estimate (the first strong peak, octave
// corrected against the previous one); two band-passes at that estimate isolate the
// fundamental, whose rising zero crossings give the exact period.
class FftPitchTracker {
 public:
  static constexpr int kFftSize = 1024;
  static constexpr int kBins = 255;
  static constexpr int kRing = 32;
  enum State : int32_t { kIdle = 0, kStart = 1, kGather = 2, kSpectrum = 3, kEstimate = 4 };

  FftPitchTracker();
  FftPitchTracker(const FftPitchTracker&) = delete;
  FftPitchTracker& operator=(const FftPitchTracker&) = delete;

  // Acts only when the rate moves by more than 0.1 Hz.
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  // One frame; returns the current note.
  float process(const AlignedBlock16& frame) noexcept;

  float sampleRate = 0.0f;
  int32_t decimation = 4;
  OnePole highpass;
  Biquad lowpass;
  Biquad bandpasses[2];
  float level = 0.0f;
  float frameAttack = 0.0f, frameRelease = 0.0f;
  int32_t state = kIdle;
  float* gathered = nullptr;  // kFftSize samples
  int32_t gatheredCount = 0;
  int32_t skip = 0;  // samples until the next one is kept
  RealFft fft{kFftSize};
  float power[kBins] = {};
  int64_t crossingSample[kRing] = {};
  float crossingFraction[kRing] = {};
  int32_t crossings = 0;
  bool armed = false;  // the signal has swung low enough since the last crossing
  float peak = 0.0f;
  float sampleAttack = 0.0f, sampleRelease = 0.0f;
  float previousY = 0.0f;
  int64_t sampleClock = 0;
  float estimate = 0.0f;  // Hz, 0 until the first spectrum
  float frequency = 0.0f;  // Hz of the last measured period
  int32_t holdFrames = 0;
  float lastNote = -1.0f;

  ~FftPitchTracker();

 private:
  void findEstimate() noexcept;
  void timeCrossings(const float* y) noexcept;
};
