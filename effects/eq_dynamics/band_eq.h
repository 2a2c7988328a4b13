#pragma once
// Ten-band equaliser (type 331): every band picks one of ten filter types (high-pass,
// low-pass, band-pass, notch, bell, low and high shelves, tilt, and cascaded shelves)
// and one of six slopes, works in left/right or mid/side, and can be soloed or
// bypassed. Offered by the engine; no catalog entry reaches it.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/small_blocks.h"

constexpr int kTypeBandEq = 331;

enum BandEqType : int32_t {
  kBandHighPass = 0,
  kBandLowPass = 1,
  kBandBandPass = 2,
  kBandNotch = 3,
  kBandBell = 4,
  kBandLowShelf = 5,
  kBandHighShelf = 6,
  kBandTilt = 7,
  kBandLowShelfCascade = 8,
  kBandHighShelfCascade = 9,
};

// The sections a (type, slope) runs: the first-order section (before the others) and
// second-order sections 0 .. count - 1.
struct BandPlan {
  bool firstOrder;
  int32_t sections;
};
BandPlan bandPlan(int32_t type, int32_t slope);

// The band's second-order sections and first-order section, designed together.
struct BandSections {
  Biquad s[6];
  OnePole first;
};

// Designs (type, slope, gain dB, frequency Hz, Q) at fs into `out`; pure.
void designBandSections(BandSections& out, float fs, int32_t type, int32_t slope, float gainDb, float hz,
                        float q);

// The Q glide: additive, 0.01 per frame.
struct QGlide {
  float current = 1.0f;
  float target = 1.0f;
  bool active = false;
  bool step();
};

class BandEqFilter {
 public:
  void setSampleRate(float fs);
  void reset();
  // Redesigns the audio sections from the current values (or the solo band-pass).
  void redesign();
  void designDisplay();
  float displayMagnitude(float hz) const;
  // Filters channel 0 and, with two channels, channel 1 of `frames` in place.
  void process(AlignedBlock16* frames);

  float sampleRate = 44100.0f;
  int32_t channels = 1;
  BandSections audio[2];
  BandSections display;
  Biquad solo[2];
  GlideValue freq{640.0f, 640.0f, 0, 1};
  GlideValue gain{0.0f, 0.0f, 0, 0};
  QGlide q;
  int32_t type = kBandBell;
  int32_t slope = 1;
  bool soloed = false;
};

class BandEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  BandEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {}
  static constexpr int32_t kBands = 10;
  // Each band's block of rows (band b's row r at b * kBandRows + r); the level row
  // follows the ten blocks.
  static constexpr int32_t kBandRows = 13;
  enum BandRow : int32_t {
    kMode = 0, kGain, kFreq, kQ, kSlope, kSideMode, kSideGain, kSideFreq, kSideQ, kSideSlope, kMidSide, kSolo, kBypass
  };
  enum Row : int32_t { kFirstBand = 0, kLevel = kBands * kBandRows, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  void assignChannels(int32_t band);

  int32_t channels = 1;
  BandEqFilter main[kBands];
  BandEqFilter side[kBands];
  bool bypass[kBands] = {};
  bool midSide[kBands] = {};
  bool solo[kBands] = {};
  int32_t soloedBand = -1;
  SmoothedGain gain{1.0f};

 private:
  void runBand(int32_t band, AlignedBlock16* out);
};

DspEffect* createBandEqEffect();
