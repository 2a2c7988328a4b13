#pragma once
// Limiters on an RC detector: the control voltage charges through a diode into a node
// that shares its charge with two reservoir capacitors, so release slows the longer the
// limiting lasts. The limiter (type 188) adds an optional loudness equaliser, a ceiling
// soft clip and a level; the mid-side limiter (312) runs two of them; the one-knob
// dynamics effect (183) drives the same limiter from one control.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"
#include "effects/eq_dynamics/mid_side.h"

constexpr int kTypeOneKnobDynamics = 183;
constexpr int kTypeLimiter = 188;
constexpr int kTypeLimiterMs = 312;

struct RcLimiterDetector {
  static constexpr float kThreshold = 0.8f;
  static constexpr float kTotalConductance = 2.4545e-5f;

  float g01 = 1e-5f;
  float g02 = 1e-5f;
  float leak = 1.0f / 220000.0f;
  float k0 = 0.0f, k1 = 0.0f, k2 = 0.0f;
  float charge = 0.001f;
  float v0 = 0.0f, v1 = 0.0f, v2 = 0.0f;
  float inputGain = 1.0f;      // G, from the drive position
  float compensation = 1.0f;   // G^-0.22
  float threshold = kThreshold;
  int32_t channels = 2;

  void setSampleRate(float fs, int32_t channelCount);
  void setDrive(float position);  // position 0..1: G = 10^(12·position/20)
  void reset() { v0 = v1 = v2 = 0.0f; }
  // out and in: one frame per channel; keys as in the gain stage of the compressors.
  void processFrame(AlignedBlock16* out, const AlignedBlock16* in, int32_t keyCount);
  // Two one-channel detectors keyed by their own inputs, in one loop so that their
  // per-sample chains overlap; each gives what processFrame gives it.
  static void processMonoPair(RcLimiterDetector& d0, float* out0, const float* in0, RcLimiterDetector& d1,
                              float* out1, const float* in1);
  // One sample: the gain for it, the nodes a, b, c advanced by the keyed level.
  float advance(float level, float& a, float& b, float& c) const {
    const float gain = std::exp(-5.0f * a) * inputGain;
    const float drive = level * gain - threshold - a;
    a += k0 * (charge * std::max(drive, 0.0f) + g01 * b + g02 * c - kTotalConductance * a);
    b += k1 * g01 * (a - b);
    c += k2 * g02 * (a - c);
    return gain;
  }
  void finishFrame(float a, float b, float c);
  float gainReductionDb() const;
  // The static curve drawn for the editor (before any ceiling clip), input in dB.
  float curveAt(float inputDb) const;
};

// Shelves + detector: the part the limiter and the one-knob effect share.
struct RcLimiterCore {
  Biquad lowShelf[2];
  Biquad highShelf[2];
  RcLimiterDetector detector;
  float position = 0.0f;
  int32_t channels = 2;
  bool shelvesOn = false;  // off: the shelves are identities and the frame passes them by

  void setSampleRate(float fs, int32_t channelCount);
  void reset();
  // Shelves at lowDb (100 Hz) and highDb (8 kHz), or pass-through when off.
  void designShelves(bool on, float lowDb, float highDb);
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t keyCount);
  // Two one-channel cores without keys (the mid and side limiters) in one pass.
  static void processMonoPair(RcLimiterCore& c0, AlignedBlock16& out0, const AlignedBlock16& in0,
                              RcLimiterCore& c1, AlignedBlock16& out1, const AlignedBlock16& in1);

 private:
  void shelve(int c, AlignedBlock16& out, const AlignedBlock16& in);
};

// The ceiling clip of the limiters: soft from 0.75·c, never beyond c = 10^(dB/20).
struct CeilingClip {
  Waveshaper shaper;
  float ceiling = 1.0f;

  void configure(float ceilingDb);
  // The knee's polynomial can round one step above c near its top; the bound holds c.
  void process(AlignedBlock16& frame) const;
  float shape(float x) const { return std::fmin(std::fmax(shaper.shape(x), -ceiling), ceiling); }
};

class LimiterEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kCeiling = 0, kThreshold2, kRelease, kAutoEQ, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  explicit LimiterEffect(bool inner = false);
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  float getValue(int32_t which) override;

  RcLimiterCore core;
  CeilingClip ceilingClip;
  SmoothedGain level{1.0f};
  int32_t autoEq = 0;
  bool inner = false;

 private:
  void redesign();
};

class LimiterMsEffect : public MidSideDynamics<LimiterEffect> {
 public:
  // The shared ceiling, the mid rows, the side rows, then the shared level.
  enum Row : int32_t {
    kMsCeiling = 0, kMidThreshold, kMidRelease, kMidAutoEq, kSideThreshold, kSideRelease, kSideAutoEq, kMsLevel,
    kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;

  LimiterMsEffect();
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  CeilingClip ceilingClip;
  SmoothedGain level{1.0f};
};

class OneKnobDynamicsEffect : public DspTableEffect {
 public:
  enum Row : int32_t {
    kAmount = 0, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;

  OneKnobDynamicsEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  RcLimiterCore core;

 private:
  void redesign();
};

DspEffect* createLimiterEffect();
DspEffect* createLimiterMsEffect();
DspEffect* createOneKnobDynamicsEffect();
