#pragma once
// What the algorithmic reverbs share: their three kinds of delay line, the predelay with
// tempo sync, the 70 ms crossfade around a change of delay lengths, the wet/dry rule
// with its Mix Offset, the smoothed output gains and the final wet/dry stage.

#include <algorithm>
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

// A pattern's taps as its reading needs them: each tap's delay (base + k x the size
// factor a), gain, and where the run of fixed taps from it ends; kept, and worked out again
// only when the pattern, the size factor or the base change.
struct ReverbTapDelays {
  static constexpr int32_t kMaxTaps = 16;
  const ReverbEarlyTap* taps = nullptr;
  double a = 0.0;
  int32_t base = 0;
  int32_t delay[kMaxTaps] = {};
  float gain[kMaxTaps] = {};
  int8_t fixedEnd[kMaxTaps] = {};

  const ReverbTapDelays& of(const ReverbTapPattern& pattern, double sizeFactor, int32_t tapBase) noexcept {
    if (pattern.taps != taps || sizeFactor != a || tapBase != base) {
      taps = pattern.taps;
      a = sizeFactor;
      base = tapBase;
      const int32_t n = std::min(pattern.count, kMaxTaps);
      for (int32_t j = n - 1; j >= 0; --j) {
        delay[j] = base + static_cast<int32_t>(pattern.taps[j].k * a);
        gain[j] = pattern.taps[j].gain;
        fixedEnd[j] = static_cast<int8_t>(pattern.taps[j].lfo != 0 ? j : j + 1 < n ? fixedEnd[j + 1] : n);
      }
    }
    return *this;
  }
};

// Reads a pattern with its taps' delays and gains as `delays` keeps them (for the
// pattern, the size factor and the base).
template <int W = 4>
void reverbReadPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern,
                       const ReverbTapDelays& delays, float depth, float lfo1, float lfo2, int32_t*& glide,
                       float gainScale) noexcept;

// Adds the fixed late taps of two lines to left and right: patterns LL->L, LR->L, LL->R,
// LR->R, each tap times gainScale, at size factor a; `delays` keeps the patterns' delays.
template <int W = 4>
void reverbReadLate(const DelayLine& lineL, const DelayLine& lineR, float* left, float* right,
                    const ReverbTapPattern* patterns, double a, float gainScale, ReverbTapDelays (&delays)[4]) noexcept;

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
  template <int W = 4>
  void feed(int ch, float* x, float* scratch) noexcept;
  void tickLfos() noexcept;
  // Reads channel ch's early line into left and right with the two patterns.
  template <int W = 4>
  void readEarly(int ch, float* left, float* right, const ReverbTapPattern* patterns, double a, int32_t base) noexcept;

  DelayLine predelay[2] = {DelayLine(131072, false), DelayLine(131072, false)};
  ReverbAllpassLine diffusers[2][2];
  DelayLine early[2] = {DelayLine(65536, false), DelayLine(65536, false)};
  Lfo lfo1, lfo2;
  float lfoValue[2] = {0.0f, 0.0f};
  int32_t glide[6] = {};
  int32_t* nextGlide = glide;
  ReverbTapDelays delays[2][2];  // [channel][pattern]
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
  // Whether the frame steps run eight lanes wide: chosen when the reverb is made, where the
  // processor has AVX2 (cpu::ForceBaseline makes it choose the four-lane form).
  bool wideLanes;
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
  // Advances the gains and writes out = wet x wetGain x factor x fade + dry x in, W
  // samples at a time (see reverb_lanes.h).
  template <int W = 4>
  void outputStage(AlignedBlock16* out, const AlignedBlock16* in, const AlignedBlock16* wet, float factor) noexcept;
  // One frame: the crossfade step, then network(wet) fills the two wet blocks (silence
  // while faded out), then the output stage.
  template <int W = 4, class Network>
  REVERB_INLINE void processFrame(AlignedBlock16* out, const AlignedBlock16* in, float factor,
                                  Network&& network) noexcept {
    firstFrame = false;
    stepCrossfade();
    AlignedBlock16 wet[2];
    if (fade > 0.0f) {
      network(wet);
    } else {
      wet[0].clear();
      wet[1].clear();
    }
    outputStage<W>(out, in, wet, factor);
  }
  // The second input channel, or the first for a mono input.
  const AlignedBlock16& secondInput(const AlignedBlock16* in) const noexcept {
    return inputChannels < 2 ? in[0] : in[1];
  }

 private:
  void applyMix() noexcept;
};

// ---------------------------------------------------------------------------------------
// The frame steps above, in lanes (W: 4 or 8, see reverb_lanes.h).

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace reverb_lanes {

// DelayLine::readModulated16 (cubic, 1/65536-sample units, adding) into a running tap
// sum, with the four points of each sample read straight from the buffer where the
// frame's span does not wrap: the same positions, fractions and interpolation, without a
// masked read per point. Where the line's own read runs, the sum goes through dst.
template <int W>
REVERB_INLINE int32_t addSweptTap(const DelayLine& line, TapSum<W>& sum, float* dst, int32_t startPos,
                                  float targetDelay, float gain) noexcept {
  using L = Lanes<W>;
  const int32_t limit = std::min(line.maxReadDelay(), 32767);
  float d = targetDelay;
  if (!(d > 0.0f)) d = 0.0f;
  if (d > static_cast<float>(limit)) d = static_cast<float>(limit);
  const auto target = static_cast<int64_t>(d * 65536.0f);
  const int64_t step = (target - startPos) / kFrameSize;  // toward zero
  const int32_t end = static_cast<int32_t>(startPos + kFrameSize * step);
  const auto firstWhole = static_cast<int32_t>(startPos >> 16);
  const auto lastWhole = static_cast<int32_t>((startPos + (kFrameSize - 1) * step) >> 16);
  const int32_t wholeMin = std::min(firstWhole, lastWhole), wholeMax = std::max(firstWhole, lastWhole);
  // Sample k reads indices writeIndex - 19 + k - whole + 1 down to that - 2.
  const int32_t lowest = line.writeIndex - 21 - wholeMax;
  const int32_t span = 18 + wholeMax - wholeMin;
  const int32_t first = lowest & line.mask;
  if (first + span >= line.capacity) {
    sum.store(dst);
    const int32_t r = line.readModulated16(dst, startPos, targetDelay, gain);
    sum.load(dst);
    return r;
  }
  const float* b = line.buffer + first;
  if (firstWhole == lastWhole) {
    // One whole delay over the frame (a slow sweep): sample k's points sit k places on, so
    // the samples interpolate side by side, lane for lane the scalar expression.
    const float* y = b + (line.writeIndex - 19 - firstWhole - lowest);
    REVERB_EACH_GROUP
    for (int q = 0; q < TapSum<W>::n; ++q) {
      const int k = q * W;
      const typename L::V t = L::fractions16(startPos + k * step, step);
      const typename L::V c = L::catmullRom(L::load(y + k + 1), L::load(y + k), L::load(y + k - 1), L::load(y + k - 2), t);
      sum.s[q] = sum.s[q] + c * gain;
    }
    return end;
  }
  sum.store(dst);
  for (int k = 0; k < kFrameSize; ++k) {
    const int64_t p = startPos + k * step;
    const auto whole = static_cast<int32_t>(p >> 16);
    const float t = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
    const float* y = b + (line.writeIndex - 19 + k - whole - lowest);
    dst[k] += ::catmullRom(y[1], y[0], y[-1], y[-2], t) * gain;
  }
  sum.load(dst);
  return end;
}

// A pattern read into dst.
template <int W>
REVERB_INLINE void readPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern,
                               const ReverbTapDelays& plan, float depth, float lfo1, float lfo2, int32_t*& glide,
                               float gainScale) noexcept {
  alignas(16) float spill[kFrameSize];
  const TapReader reader(line);
  const int32_t count = std::min(pattern.count, ReverbTapDelays::kMaxTaps);  // the patterns have 10 at most
  TapSum<W> sum;
  int32_t j = 0;
  if (pattern.overwrite && count > 0) {
    // The first tap is read as a fixed one and overwrites.
    sum.scaled(reader.frame(plan.delay[0], spill), plan.gain[0] * gainScale);
    j = 1;
  } else {
    sum.load(dst);
  }
  while (j < count) {
    const int32_t end = plan.fixedEnd[j];
    if (end > j) {
      for (; j < end; ++j) sum.add(reader.frame(plan.delay[j], spill), plan.gain[j] * gainScale);
      continue;
    }
    const ReverbEarlyTap& t = pattern.taps[j];
    const float target = static_cast<float>(plan.delay[j]) + t.sign * depth * (t.lfo == 1 ? lfo1 : lfo2);
    *glide = addSweptTap<W>(line, sum, dst, *glide, target, plan.gain[j] * gainScale);
    ++glide;
    ++j;
  }
  sum.store(dst);
}

}  // namespace reverb_lanes

template <int W>
REVERB_INLINE void reverbReadPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern,
                                     const ReverbTapDelays& delays, float depth, float lfo1, float lfo2,
                                     int32_t*& glide, float gainScale) noexcept {
  reverb_lanes::readPattern<W>(line, dst, pattern, delays, depth, lfo1, lfo2, glide, gainScale);
}

template <int W>
REVERB_INLINE void reverbReadLate(const DelayLine& lineL, const DelayLine& lineR, float* left, float* right,
                                  const ReverbTapPattern* patterns, double a, float gainScale,
                                  ReverbTapDelays (&delays)[4]) noexcept {
  int32_t* none = nullptr;
  const DelayLine* line[4] = {&lineL, &lineR, &lineL, &lineR};
  float* dst[4] = {left, left, right, right};
  for (int p = 0; p < 4; ++p)
    reverbReadPattern<W>(*line[p], dst[p], patterns[p], delays[p].of(patterns[p], a, 0), 0.0f, 0.0f, 0.0f, none,
                         gainScale);
}

namespace reverb_lanes {

// One frame of a reverb eight lanes wide: its frame<8>, built for AVX2.
template <class Fx>
REVERB_WIDE_TARGET void wideFrame(Fx& fx, AlignedBlock16* out, const AlignedBlock16* in) noexcept {
  fx.template frame<8>(out, in);
}

// One frame of a reverb in the form chosen for the processor (ReverbEffectBase::wideLanes).
template <class Fx>
inline void runFrame(Fx& fx, AlignedBlock16* out, const AlignedBlock16* in) noexcept {
#if REVERB_WIDE_LANES
  if (fx.wideLanes) {
    wideFrame(fx, out, in);
    return;
  }
#endif
  fx.template frame<4>(out, in);
}

}  // namespace reverb_lanes

template <int W>
REVERB_INLINE void ReverbEffectBase::outputStage(AlignedBlock16* out, const AlignedBlock16* in,
                                                 const AlignedBlock16* wet, float factor) noexcept {
  using L = reverb_lanes::Lanes<W>;
  wetGain.step();
  dryGain.step();
  const float k = wetGain.current * factor * fade;
  const float dry = dryGain.current;
  // Each W samples are read before they are written, so out may be in. Channel 1 first:
  // out may alias in.
  const auto mix = [k, dry](float* y, const float* w, const float* x) __attribute__((always_inline)) {
    REVERB_EACH_GROUP
    for (int i = 0; i < kFrameSize; i += W) L::store(y + i, L::load(w + i) * k + L::load(x + i) * dry);
  };
  if (outputChannels > 1) mix(out[1].data, wet[1].data, secondInput(in).data);
  mix(out[0].data, wet[0].data, in[0].data);
}

template <int W>
REVERB_INLINE void ReverbEarlyFrontEnd::feed(int ch, float* x, float* scratch) noexcept {
  reverb_lanes::delayFrame(predelay[ch], scratch, x);
  reverb_lanes::allpassFrame<W>(diffusers[ch][0], x, scratch);
  reverb_lanes::allpassFrame<W>(diffusers[ch][1], scratch, x);
  early[ch].writeFrame(scratch);  // a plain delay whose own output is not used
}

template <int W>
REVERB_INLINE void ReverbEarlyFrontEnd::readEarly(int ch, float* left, float* right, const ReverbTapPattern* patterns,
                                                  double a, int32_t base) noexcept {
  reverbReadPattern<W>(early[ch], left, patterns[0], delays[ch][0].of(patterns[0], a, base), depth, lfoValue[0],
                       lfoValue[1], nextGlide, 1.0f);
  reverbReadPattern<W>(early[ch], right, patterns[1], delays[ch][1].of(patterns[1], a, base), depth, lfoValue[0],
                       lfoValue[1], nextGlide, 1.0f);
}

#pragma GCC diagnostic pop
