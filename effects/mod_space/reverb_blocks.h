#pragma once
// What the algorithmic reverbs share: their three kinds of delay line, the predelay with
// tempo sync, the 70 ms crossfade around a change of delay lengths, the wet/dry rule
// with its Mix Offset, the smoothed output gains and the final wet/dry stage.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/lfo.h"
#include "dsp/section_pair.h"
#include "dsp/effect.h"
#include "effects/mod_space/reverb_lanes.h"
#include "effects/mod_space/smoothed_param.h"

// Distinct types for the three uses of a delay line inside the reverbs.
class ReverbPredelayLine : public DelayLine {
 public:
  explicit ReverbPredelayLine(int32_t maxDelay = 131072) : DelayLine(maxDelay, false) {}
};
class ReverbAllpassLine : public DelayLine {
 public:
  explicit ReverbAllpassLine(int32_t maxDelay = 16384) : DelayLine(maxDelay, false) {}
};
class ReverbModulatedLine : public ModulatedDelay {
 public:
  explicit ReverbModulatedLine(int32_t maxDelay = 16384) : ModulatedDelay(maxDelay) {}
};

// Quarter notes of the Predelay BPM choices (1/32 .. 1/2, dotted in between).
extern const float kReverbPredelayBeats[9];

// Predelay length in samples: seconds x fs, halved until it fits a 131072-sample line,
// at least 16.
int32_t reverbPredelaySamples(float seconds, float fs) noexcept;

// The analog corner whose bilinear image lands on f.
float reverbPrewarped(float f, float fs) noexcept;

// Size factor of the room-type lengths and taps at a Size position.
float reverbRoomSizeUnits(float sizePos, float fs) noexcept;

// Modulation rate (Hz) and depth (samples, at most 64) from Spin and Wander.
float reverbSpinRate(float spinPos) noexcept;
int32_t reverbWanderDepth(float wander, float rate) noexcept;

// A fixed tap (k in units of the size factor) or a swept one (target k +/- depth x LFO).
struct ReverbEarlyTap {
  int32_t k;
  float gain;
  int8_t lfo;   // 0 fixed, 1 or 2: the LFO that sweeps the tap
  int8_t sign;  // direction of the sweep
};

// A tap pattern read from one line into one output: the first tap overwrites, swept
// taps glide and keep their position in glide[] (16.16 samples).
struct ReverbTapPattern {
  const ReverbEarlyTap* taps;
  int32_t count;
  bool overwrite;
};

// Reads a pattern: base is the constant offset every tap adds (65 for the early lines).
void reverbReadPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern, double a, int32_t base,
                       float depth, float lfo1, float lfo2, int32_t*& glide, float gainScale) noexcept;

// Adds the fixed late taps of two lines to left and right: patterns LL->L, LR->L, LL->R,
// LR->R, each tap times gainScale.
void reverbReadLate(const DelayLine& lineL, const DelayLine& lineR, float* left, float* right,
                    const ReverbTapPattern* patterns, double a, float gainScale) noexcept;

// The band-pass between low and high corners of the room-type front ends.
void reverbSetBandpass(Biquad& filter, float highHz, float lowHz, float fs) noexcept;

// The front end of the room and inverse reverbs: per channel a plain predelay, two
// all-pass diffusers and an early-reflection line read by tap patterns, two of whose
// taps per line are swept by two slow sine LFOs.
struct ReverbEarlyFrontEnd {
  explicit ReverbEarlyFrontEnd(int32_t diffuserCapacity);

  void setSampleRate(float fs) noexcept;
  // Lengths in size units a: diffusers 224, 369 (left) and 194, 304 (right), early 7400.
  void setLengths(double a) noexcept;
  void setPredelay(int32_t samples) noexcept;
  void setDiffusion(float diffusion) noexcept;
  void setModulation(float spinPos, float wander) noexcept;
  void clear() noexcept;
  // Runs one channel's input (x, overwritten) through predelay and diffusers into its
  // early line.
  void feed(int ch, float* x, float* scratch) noexcept;
  void tickLfos() noexcept;
  // Reads channel ch's early line into left and right with the two patterns.
  void readEarly(int ch, float* left, float* right, const ReverbTapPattern* patterns, double a, int32_t base) noexcept;

  DelayLine predelay[2] = {DelayLine(131072, false), DelayLine(131072, false)};
  ReverbAllpassLine diffusers[2][2];
  DelayLine early[2] = {DelayLine(65536, false), DelayLine(65536, false)};
  Lfo lfo1, lfo2;
  float lfoValue[2] = {0.0f, 0.0f};
  int32_t glide[6] = {};
  int32_t* nextGlide = glide;
  float depth = 0.0f;          // samples at the running rate
  float rateScale = 1.0f;      // the running rate over 44100: depths are given at 44.1 kHz
};

// Base of the reverbs the engine creates (and of the plates other effects embed).
class ReverbEffectBase : public DspTableEffect {
 public:
  enum Fade : int32_t { kIdle = 0, kFadingOut = 1, kRebuild = 2, kFadingIn = 3 };
  // What the common setters do with a row.
  enum Common : int32_t { kCommonWet, kCommonDry, kCommonMixOffset, kCommonSync, kCommonBeats };

  ReverbEffectBase(int32_t mixMode, const DspParamDesc* table, int32_t rows, int32_t infoWeight);

  void setTempo(float bpm) override;
  void idle() override;  // performs a pending rebuild at once

  AlignedBlock16 t1, t2, t3, t4, t5;
  float sampleRate = 0.0f;
  int32_t inputChannels = 2;
  int32_t outputChannels = 2;
  bool firstFrame = true;
  int32_t fadeState = kIdle;
  float fade = 1.0f;
  float fadeStep = 0.0f;
  const int32_t mixMode;
  SmoothedParam wetGain{1.0f};
  SmoothedParam dryGain{1.0f};
  float mixWet = 0.0f;
  float mixLevel = 1.0f;
  float mixOffset = 0.0f;
  float predelaySeconds = 0.0f;
  int32_t predelaySync = 0;
  float predelayBeats = 1.0f;
  float tempo = 120.0f;
  float timeScale = 1.0f;
  // Whether the frame steps run eight lanes wide (set where the processor can; a test
  // clears it to run the four-lane form).
  bool wideLanes = reverbWideLanesAvailable();

 protected:
  // Recompute the delay lengths (and what follows them) after a change of size or rate.
  virtual void applyLengths() noexcept = 0;
  // Give the predelay length to the lines.
  virtual void applyPredelay() noexcept = 0;

  // Stores the channel counts (1 or 2); true when fs is new and must be applied.
  bool storeRate(float fs, int32_t inChannels, int32_t outChannels) noexcept;
  // Applies a row every reverb shares.
  void setCommon(Common which, float p, float v) noexcept;
  // The predelay length in samples at the current settings.
  int32_t predelayLength() const noexcept;
  // Before the first frame the lengths change at once, afterwards through the crossfade.
  void scheduleLengths() noexcept;
  // Once per process, first: the crossfade state machine. fadeFloor: the level below
  // which fading out ends.
  void stepCrossfade(float fadeFloor = 0.0f) noexcept;
  // Advances the gains and writes out = wet x wetGain x factor x fade + dry x in.
  void outputStage(AlignedBlock16* out, const AlignedBlock16* in, const AlignedBlock16* wet,
                   float factor) noexcept;
  // One frame: the crossfade step, then network(wet) fills the two wet blocks (silence
  // while faded out), then the output stage.
  template <class Network>
  void processFrame(AlignedBlock16* out, const AlignedBlock16* in, float factor, Network&& network) noexcept {
    firstFrame = false;
    stepCrossfade();
    AlignedBlock16 wet[2];
    if (fade > 0.0f) {
      network(wet);
    } else {
      wet[0].clear();
      wet[1].clear();
    }
    outputStage(out, in, wet, factor);
  }
  // The second input channel, or the first for a mono input.
  const AlignedBlock16& secondInput(const AlignedBlock16* in) const noexcept {
    return inputChannels < 2 ? in[0] : in[1];
  }

 private:
  void applyMix() noexcept;
};
