#pragma once
// Filters and gains held in two settings (A and B) and morphed by one position x from
// 0 (A) to 1 (B): corners move geometrically through the bilinear-warped angles of
// their zeros and poles instead of crossfading outputs. Interpolation runs on the
// parameter path; only AsymmetricLowpass processes audio.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/filter_cascade4.h"

// A four-lane cascade that takes first-order coefficients: either kind.
struct FirstOrderListener {
  OnePoleCascade4* onePoleCascade = nullptr;
  BiquadCascade4* biquadCascade = nullptr;
  FirstOrderListener() = default;
  FirstOrderListener(std::nullptr_t) {}
  FirstOrderListener(OnePoleCascade4* c) : onePoleCascade(c) {}
  FirstOrderListener(BiquadCascade4* c) : biquadCascade(c) {}
  void push(int lane, const OnePole& c) const noexcept;
};

class FirstOrderMorph {
 public:
  FirstOrderMorph();
  void setTargets(OnePole* t1, OnePole* t2, int lane, FirstOrderListener l1, FirstOrderListener l2) noexcept;
  void prepare(const OnePole& A, const OnePole& B) noexcept;
  // x = 0 and x = 1 give the settings exactly; other values interpolate.
  void setMorph(float x) noexcept;
  void setMorphIfDirty(float x) noexcept {
    if (dirty) setMorph(x);
  }
  // Marks the morph dirty and returns setting A (0) or B (1) to be designed into.
  OnePole& setting(int which) noexcept {
    dirty = 1;
    return which == 0 ? settingA : settingB;
  }
  // The coefficients for x without pushing them anywhere.
  OnePole coefficientsAt(float x) const noexcept;

  OnePole settingA;
  OnePole settingB;
  OnePole* target1 = nullptr;
  OnePole* target2 = nullptr;
  int32_t lane = 0;
  FirstOrderListener listener1;
  FirstOrderListener listener2;
  int32_t dirty = 1;
  double zeroAngleA = 0.0, zeroRatio = 0.0;
  double poleAngleA = 0.0, poleRatio = 0.0;
  double gainA = 1.0, gainRatio = 0.0;
  bool dcZero = false;    // both settings have b1 = -b0
  bool useA = false;      // a setting that cannot be morphed: intermediate positions give A
  OnePole preparedA, preparedB;  // the settings the prepared values came from
};

class SecondOrderMorph {
 public:
  SecondOrderMorph();
  void setTargets(Biquad* t1, Biquad* t2, int lane, BiquadCascade4* l1, BiquadCascade4* l2) noexcept;
  void prepare(const Biquad& A, const Biquad& B) noexcept;
  void setMorph(float x) noexcept;
  void setMorphIfDirty(float x) noexcept {
    if (dirty) setMorph(x);
  }
  Biquad& setting(int which) noexcept {
    dirty = 1;
    return which == 0 ? settingA : settingB;
  }
  BiquadCoefficients coefficientsAt(float x) noexcept;

  Biquad settingA;
  Biquad settingB;
  Biquad* target1 = nullptr;
  Biquad* target2 = nullptr;
  int32_t lane = 0;
  BiquadCascade4* listener1 = nullptr;
  BiquadCascade4* listener2 = nullptr;
  float zeroAngleA = 0.0f, zeroRatio = 0.0f;
  float dcSumA = 0.0f, dcSumRatio = 0.0f;
  float poleAngleA = 0.0f, poleRatio = 0.0f;
  float denDcSumA = 0.0f, denDcSumRatio = 0.0f;
  float gainA = 1.0f, gainRatio = 0.0f;
  int32_t factored = 0;
  FirstOrderMorph firstPart;
  FirstOrderMorph secondPart;
  int32_t dirty = 0;
  bool useA = false;
  Biquad preparedA, preparedB;
};

// A gain morphed geometrically between two levels.
struct GainBlend {
  float levelA = 0.0f;  // log10 of the linear gain
  float levelB = 0.0f;
  float output = 1.0f;
  float blend = 0.0f;

  void setBlend(float x) noexcept;
  void setLevelLinear(int which, float gain) noexcept;  // at least 1e-4 (-80 dB)
  void setLevelDb(int which, float dB) noexcept;
};

// One-pole low-pass with corner f while the signal rises and 6 f while it falls; the
// corner morphs geometrically between A and B and at 20 kHz or above the filter is
// bypassed.
class AsymmetricLowpass {
 public:
  AsymmetricLowpass();
  void reset(int channel) noexcept;
  void resetChannels() noexcept {
    reset(0);
    reset(1);
  }
  void setFormat(float fs, int channels) noexcept;
  void setCorner(int which, float hz) noexcept;
  void setMorph(float x) noexcept;
  void process(float* ch0, float* ch1) noexcept;  // one 16-sample frame each, in place

  struct Channel {
    OnePole rising;
    OnePole falling;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
  };
  Channel channel[2];
  float logCornerA;
  float logCornerB;
  float morph = 0.0f;
  int32_t bypass = 1;
  int32_t channels = 2;
};
