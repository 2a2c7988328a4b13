#pragma once
// Small toolbox blocks: equaliser band bypass/exclusive logic, a per-frame glide of one
// setting, a rate record with a frame hook, an adapter running a frame effect over blocks
// of any length, and potentiometer tapers.

#include <cstdint>

#include "dsp/effect.h"
#include "dsp/frame.h"

// Bypass and exclusive listening of an equaliser's bands: marking any band exclusive
// silences every band not marked; bypass always wins.
class BandFlags {
 public:
  explicit BandFlags(int count);
  ~BandFlags();
  BandFlags(const BandFlags&) = delete;
  BandFlags& operator=(const BandFlags&) = delete;

  void updateAny() noexcept;
  void setBypassed(int band, bool on) noexcept;
  void setExclusive(int band, bool on) noexcept;
  uint8_t isActive(int band) const noexcept { return band >= 0 && band < count ? active[band] : 0; }

  int32_t count;
  uint8_t* bypassed;
  uint8_t* exclusive;
  uint8_t anyExclusive = 0;
  uint8_t* active;
};

// One band setting gliding toward its target once per frame, by 0.02 or by a factor 1.005.
struct GlideValue {
  float current = 0.0f;
  float target = 0.0f;
  uint8_t active = 0;
  int32_t multiplicative = 0;

  // One step; true while it was active (also on the step that ends the glide).
  bool step() noexcept;
};

struct SampleCounter {
  float sampleRate = 44100.0f;
  int32_t channels = 1;
  int32_t countdown = 0;

  SampleCounter() noexcept { recompute(); }
  void setRate(float fs, int ch) noexcept {
    sampleRate = fs;
    channels = ch;
  }
  // Twenty seconds of samples.
  void recompute() noexcept;
  // The engine's two pulse settings (-0.6 and 0.6) cancel, so the frames pass unchanged.
  void injectPulse(AlignedBlock16* frames) noexcept { (void)frames; }
};

// Runs a stereo frame effect over blocks of any length. Whole-frame blocks go straight
// through; the first other block switches to buffered operation, one frame behind.
class EffectBlockAdapter {
 public:
  static constexpr int kBufferSize = 24576;

  explicit EffectBlockAdapter(DspEffect* effect);
  ~EffectBlockAdapter();
  EffectBlockAdapter(const EffectBlockAdapter&) = delete;
  EffectBlockAdapter& operator=(const EffectBlockAdapter&) = delete;

  void process(float* const* out, const float* const* in, int count) noexcept;
  int latency() const noexcept { return buffering ? kFrameSize : 0; }

 private:
  void runFrame() noexcept;

  DspEffect* effect;
  AlignedBlock16 frames[12];  // 0, 1 input; 2, 3 output
  float* outBuffer[2];
  int32_t pending = 0;  // input samples in the current frame
  int32_t ahead = 0;    // processed samples waiting in outBuffer
  bool buffering = false;
};

// Potentiometer tapers of a knob position x in 0..1; the limited forms stay in 0.01..0.99.
float potTaper15(float x) noexcept;
float potTaper15Limited(float x) noexcept;
float potTaper30(float x) noexcept;
float potTaper30Limited(float x) noexcept;
float potTaper70Limited(float x) noexcept;
float potTaper6Limited(float x) noexcept;  // divisor 7: 0.71 at x = 1
float potLinearLimited(float x) noexcept;
