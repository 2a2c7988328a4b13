#pragma once
// Power-of-two circular delay buffers: frame reads at a fixed delay, gliding fractional
// reads (1/4096 or 1/65536 sample units), feedback comb and all-pass frames, a reverse
// echo over two alternating buffers, and LFO-modulated and gliding-delay variants.
// "Reading at delay d" reads the samples written d samples before the most recent frame.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/filter_cascade4.h"
#include "dsp/frame.h"
#include "dsp/lfo.h"
#include "dsp/waveshaper.h"

// Smallest power of two >= n, starting from 1.
int32_t nextPowerOfTwo(int32_t n) noexcept;

class DelayLine {
 public:
  DelayLine(int32_t maxDelay, bool withReverseBuffer);
  virtual ~DelayLine();
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  void clear() noexcept;
  // Clamped to 0 .. capacity - 1; on a cleared line it moves the read index and silences
  // what a longer delay exposes.
  void setDelay(int32_t samples) noexcept;

  void readFrame(float* dst, int32_t d) const noexcept;
  void readFrameScaled(float* dst, int32_t d, float gain) const noexcept;
  void readFrameInterpolated(float* dst, int32_t d, float gain) const noexcept;  // dst += gain x frame
  void writeFrame(const float* src) noexcept;
  void readTap(float* dst, const float* src) noexcept;
  // Feedback comb: y = buf[read]; buf[write] = x + feedback y.
  void writeFrameCrossfade(float* dst, const float* src) noexcept;
  // All-pass (z^-D - g)/(1 - g z^-D): y = buf[read] - g x; buf[write] = x + g y.
  void writeFrameMix(float* dst, const float* src) noexcept;
  // Gliding reads from startPos to targetDelay (samples) over the frame; return the end
  // position. 12: cubic, 1/4096 units, writes. 16: cubic, 1/65536 units, adds.
  int32_t readModulated12(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept;
  int32_t readModulated16(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept;
  // Linear, 1/65536 units; writing or adding.
  int32_t readFrameGliding(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept;
  int32_t addFrameGliding(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept;
  // Per-sample fractional delays (samples) with feedback.
  void processVariable(float* dst, const float* src, const float* delays) noexcept;
  // Reverse echo: plays the last segment of `delay` samples backwards with edge fades; the
  // feedback goes through `filter`.
  void processReverseFrame(float* dst, const float* src, Biquad& filter, float gain) noexcept;
  void processReverseFrameFiltered(float* dst, const float* src, OnePole& tone, const Waveshaper& shaper,
                                   OnePoleCascade4& cascade, float gain) noexcept;

  // Block forms.
  AlignedBlock16& readFrame(AlignedBlock16& dst, int32_t d) const noexcept { return readFrame(dst.data, d), dst; }
  AlignedBlock16& readFrameScaled(AlignedBlock16& dst, int32_t d, float gain) const noexcept {
    return readFrameScaled(dst.data, d, gain), dst;
  }
  AlignedBlock16& readFrameInterpolated(AlignedBlock16& dst, int32_t d, float gain) const noexcept {
    return readFrameInterpolated(dst.data, d, gain), dst;
  }
  void writeFrame(const AlignedBlock16& src) noexcept { writeFrame(src.data); }
  AlignedBlock16& readTap(AlignedBlock16& dst, const AlignedBlock16& src) noexcept {
    return readTap(dst.data, src.data), dst;
  }
  AlignedBlock16& writeFrameCrossfade(AlignedBlock16& dst, const AlignedBlock16& src) noexcept {
    return writeFrameCrossfade(dst.data, src.data), dst;
  }
  AlignedBlock16& writeFrameMix(AlignedBlock16& dst, const AlignedBlock16& src) noexcept {
    return writeFrameMix(dst.data, src.data), dst;
  }
  int32_t readModulated12(AlignedBlock16& dst, int32_t startPos, float targetDelay, float gain) const noexcept {
    return readModulated12(dst.data, startPos, targetDelay, gain);
  }
  int32_t readModulated16(AlignedBlock16& dst, int32_t startPos, float targetDelay, float gain) const noexcept {
    return readModulated16(dst.data, startPos, targetDelay, gain);
  }
  int32_t readFrameGliding(AlignedBlock16& dst, int32_t startPos, float targetDelay, float gain) const noexcept {
    return readFrameGliding(dst.data, startPos, targetDelay, gain);
  }
  int32_t addFrameGliding(AlignedBlock16& dst, int32_t startPos, float targetDelay, float gain) const noexcept {
    return addFrameGliding(dst.data, startPos, targetDelay, gain);
  }
  AlignedBlock16& processVariable(AlignedBlock16& dst, const AlignedBlock16& src, const float* delays) noexcept {
    return processVariable(dst.data, src.data, delays), dst;
  }
  AlignedBlock16& processReverseFrame(AlignedBlock16& dst, const AlignedBlock16& src, Biquad& filter,
                                      float gain) noexcept {
    return processReverseFrame(dst.data, src.data, filter, gain), dst;
  }
  AlignedBlock16& processReverseFrameFiltered(AlignedBlock16& dst, const AlignedBlock16& src, OnePole& tone,
                                              const Waveshaper& shaper, OnePoleCascade4& cascade,
                                              float gain) noexcept {
    return processReverseFrameFiltered(dst.data, src.data, tone, shaper, cascade, gain), dst;
  }

  // Largest delay (whole samples) a gliding or modulated read keeps inside the history.
  int32_t maxReadDelay() const noexcept { return capacity > 24 ? capacity - 24 : 0; }

  int32_t tracksReadIndex = 0;
  float* buffer = nullptr;
  float* reverseBuffer = nullptr;
  int32_t reversePlaying = 0;
  int32_t capacity = 1;
  int32_t mask = 0;
  int32_t delay = 0;
  int32_t writeIndex = 0;
  int32_t readIndex = 0;
  float feedback = 0.5f;

 protected:
  float at(int32_t i) const noexcept { return buffer[i & mask]; }
  // The 16 samples from index start on when they lie in one piece of the buffer (the
  // frame loops then run on plain arrays), or null where they wrap.
  const float* contiguous(int32_t start) const noexcept {
    const int32_t s = start & mask;
    return s + kFrameSize <= capacity ? buffer + s : nullptr;
  }
  // Whether this frame's reads (from readIndex) and writes (from writeIndex) are 16
  // samples apart and neither wraps.
  bool frameApartFromReads() const noexcept;
  float linearAt(int32_t i, float t) const noexcept { return at(i) + (at(i - 1) - at(i)) * t; }
  float cubicAt(int32_t i, float t) const noexcept;
  // Fixed-point unit position of a target delay, kept inside the buffer's history.
  int64_t targetUnits(float targetDelay, int shift) const noexcept;
  template <int Shift, bool Cubic, bool Add>
  int32_t glide(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept;
  void advanceReverse(int32_t segment, int32_t& index, int32_t& playing) const noexcept;
};

// The all-pass frame of DelayLine::writeFrameMix as a free function.
void delayAllpassFrame(DelayLine& line, float* dst, const float* src) noexcept;

// A delay line whose read position follows an LFO: chorus, flanger, modulated diffusers.
class ModulatedDelay : public DelayLine {
 public:
  explicit ModulatedDelay(int32_t maxDelay);
  ~ModulatedDelay() override = default;

  void setSampleRate(float fs) noexcept { lfo.setFrameRate(fs); }
  void configure(float depthSamples, float rateHz) noexcept;
  void reset(float startPhase) noexcept;
  // Modulated feedback delay, linear interpolation.
  void processComb(float* dst, const float* src) noexcept;
  // Modulated all-pass, cubic interpolation.
  void processModulated(float* dst, const float* src) noexcept;
  AlignedBlock16& processComb(AlignedBlock16& dst, const AlignedBlock16& src) noexcept {
    return processComb(dst.data, src.data), dst;
  }
  AlignedBlock16& processModulated(AlignedBlock16& dst, const AlignedBlock16& src) noexcept {
    return processModulated(dst.data, src.data), dst;
  }

  Lfo lfo;
  int32_t offset = 0;      // 1/65536 samples
  int32_t offsetStep = 0;  // per sample, this frame
  float depth = 0.0f;      // samples x 65536

 private:
  template <bool Allpass>
  void run(float* dst, const float* src) noexcept;
};

// Feedback delay whose delay glides linearly to its target across each frame (tape style).
class GlideDelay : public DelayLine {
 public:
  GlideDelay() : GlideDelay(16384, false) {}
  GlideDelay(int32_t maxDelay, bool withReverseBuffer);
  ~GlideDelay() override = default;

  void reset() noexcept;
  void process(float* dst, const float* src, float targetDelay) noexcept;
  AlignedBlock16& process(AlignedBlock16& dst, const AlignedBlock16& src, float targetDelay) noexcept {
    return process(dst.data, src.data, targetDelay), dst;
  }

  int32_t position = 6553600;  // 1/4096 samples: 1600 samples
};

// The same with a Biquad on the delayed signal, before it is output and fed back.
class FilteredGlideDelay : public DelayLine {
 public:
  FilteredGlideDelay() : FilteredGlideDelay(16384, false) {}
  FilteredGlideDelay(int32_t maxDelay, bool withReverseBuffer);
  ~FilteredGlideDelay() override = default;

  void reset() noexcept;
  void process(float* dst, const float* src, float targetDelay) noexcept;
  AlignedBlock16& process(AlignedBlock16& dst, const AlignedBlock16& src, float targetDelay) noexcept {
    return process(dst.data, src.data, targetDelay), dst;
  }

  int32_t position = 6553600;
  Biquad feedbackFilter;
};
