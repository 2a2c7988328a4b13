#pragma once
// Fixed-band equalisers on four-lane biquad cascades (3 samples of latency): the
// five-band parametric equaliser (type 185), its mid-side form (type 316) and the
// three-band equaliser (type 181).

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/cpu_features.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/small_blocks.h"
#include "effects/eq_dynamics/mid_side.h"

constexpr int kTypeThreeBandEq = 181;
constexpr int kTypeParametricEq = 185;
constexpr int kTypeParametricEqMs = 316;

// Band modes of the equalisers' outer bands.
enum EqBandMode : int32_t { kBandPeak = 0, kBandShelf = 1, kBandCut = 2 };

class ThreeBandEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[12];
  static constexpr int32_t kRows = 12;
  enum Row : int32_t {
    kLowMode = 0, kLowGain, kLowFreq, kLowQ, kMidGain, kMidFreq, kMidQ, kHighMode, kHighGain, kHighFreq,
    kHighQ, kLevel
  };

  ThreeBandEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void redesign();

  SmoothedGain gain{1.0f};
  Biquad design;
  BiquadCascade4 cascades[2];
  int32_t lowMode = kBandShelf;
  int32_t highMode = kBandShelf;
  float lowGain = 0.0f, lowFreq = 100.0f, lowQ = 1.0f;
  float midFreq = 1000.0f, midGain = 0.0f, midQ = 1.0f;
  float highFreq = 6000.0f, highGain = 0.0f, highQ = 1.0f;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createThreeBandEqEffect();

// The descriptor table of the parametric equaliser and its mid-side form (45 rows).
extern const DspParamDesc kParametricEqParams[45];
constexpr int32_t kParametricEqRows = 45;

class ParametricEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Band { kLow = 0, kMid1 = 1, kMid2 = 2, kMid3 = 3, kHigh = 4, kBands = 5 };

  ParametricEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  // Designs the five bands (low, mid 1-3, high) into s from the glides' current values
  // or, for the display, from their targets.
  void designBands(Biquad* s, bool fromTargets) const;
  void redesign();
  // One frame of the glides (a redesign when one moved); returns the output gain. Defined
  // here so that it inlines into the frame loops.
  float stepControls() {
    const float g = gain.step();
    bool moved = false;
    for (GlideValue* g : {bandGain, bandFreq, bandQ})
      for (int b = 0; b < kBands; ++b)
        if (g[b].active) moved |= g[b].step();  // a glide at rest does not move
    if (moved) redesign();
    return g;
  }

  SmoothedGain gain{1.0f};
  Biquad design[4];
  BiquadCascade4 cascades[2];
  Biquad high[2];
  Biquad display[5];
  int32_t lowMode = kBandShelf;
  int32_t highMode = kBandShelf;
  GlideValue bandGain[kBands];
  GlideValue bandFreq[kBands];
  GlideValue bandQ[kBands];
  BandFlags flags{kBands};
  float sampleRate = 44100.0f;
  int32_t channels = 2;
  // The stereo frame in AVX encoding (same result), where the processor has it.
  bool wide = cpu::hasAvx2Fma();
};

// Rows 0-16 to the mid equaliser, 18-34 to the side one (as 0-16), 17 and 35-44 to both.
struct ParametricEqMsRouting {
  static int32_t target(int32_t index, int32_t& inner) {
    if (index < 0 || index > 44) return -1;
    if (index < 17) return 0;
    if (index >= 18 && index <= 34) {
      inner = index - 18;
      return 1;
    }
    return 2;
  }
};

class ParametricEqMsEffect : public MidSideEffect<ParametricEqEffect, ParametricEqMsRouting> {
 public:
  // Index 0 shows the mid curve, 1 the side curve.
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  // processMidSide with the mid and side cascades in one pass (their recursions overlap).
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
};

DspEffect* createParametricEqEffect();
DspEffect* createParametricEqMsEffect();
