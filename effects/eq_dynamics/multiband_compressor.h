#pragma once
// Four-band compressor (type 286): a complementary crossover splits the signal into four
// bands that sum back to the input exactly, each band runs through its own feedback gain
// stage in compressor mode, and the bands are summed with their levels, soloed on
// request and mixed in parallel with the dry signal. The threshold form (313) sets each
// band's threshold instead of its drive and gives the drive back in the band level.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/dynamics_processor.h"
#include "dsp/effect.h"

constexpr int kTypeMultibandCompressor = 286;
constexpr int kTypeMultibandCompressorThreshold = 313;

struct MultibandCompressorBand {
  static constexpr float kThresholdDb = -10.0f;
  static constexpr float kDriveOffsetDb = 8.0f;  // the fixed output gain gives it back

  MultibandCompressorBand();

  DynamicsProcessor stage;
  int32_t channels = 2;
};

class MultibandCompressorEffect : public DspTableEffect {
 public:
  static constexpr int32_t kBands = 4;
  // The crossovers and master rows, then five rows per band (band k's from kFirstBand +
  // 5 k: drive or threshold, attack, release, ratio, level), the band solos, the
  // side-chain filter and the parallel mix.
  enum Row : int32_t {
    kXOver0 = 0, kXOver1, kXOver2, kMasterGain, kMasterLevel, kFirstBand, kBand1Solo = kFirstBand + 5 * kBands,
    kBand2Solo, kBand3Solo, kBand4Solo, kSidechainHpf, kParallelMix, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr float kTwoPi = 6.283f;

  MultibandCompressorEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  // The gain reduction in dB of band `which` (0 .. 3), 0 for other indices.
  float getValue(int32_t which) override;
  // Kind 3: gain reduction of band `index`; kind 4: its held input peak (then cleared).
  float getMeter(int32_t kind, int32_t a, int32_t b, int32_t index) override;

  void redesignCrossover();

  AlignedBlock16 lowPair[2], band[2], bandOut[2], soloSum[2];
  int32_t channels = 2;
  Biquad lp12[2], bp12[2], hp12[2];
  OnePole lp0[2], hp0[2];
  MultibandCompressorBand bands[kBands];
  SmoothedGain bandLevel[kBands]{SmoothedGain(1.0f), SmoothedGain(1.0f), SmoothedGain(1.0f), SmoothedGain(1.0f)};
  DynamicsHeldPeak bandMeter[kBands];
  float drive[kBands] = {0.0f, 0.0f, 0.0f, 0.0f};    // drive, or threshold in the threshold form
  float levelDb[kBands] = {0.0f, 0.0f, 0.0f, 0.0f};
  float masterGainDb = 0.0f;
  SmoothedGain masterLevel{1.0f};
  SmoothedGain parallelMix{1.0f};
  bool solo[kBands] = {false, false, false, false};
  bool anySolo = false;
  float c = 628.3f;    // 2π·XOver0
  float a = 5026.4f;   // 2π·XOver1
  float b = 31415.0f;  // 2π·XOver2

 protected:
  virtual const DspParamDesc* table() const { return kParams; }
  // Rows 3 (Master Gain), 5k (Drive or Threshold) and 5k + 4 (Level) of band k.
  virtual void setGainRow(int32_t index, float x);
};

class MultibandCompressorThresholdEffect : public MultibandCompressorEffect {
 public:
  static const DspParamDesc kParams[];  // the rows of MultibandCompressorEffect, thresholds for drives

  MultibandCompressorThresholdEffect();

 protected:
  const DspParamDesc* table() const override { return kParams; }
  void setGainRow(int32_t index, float x) override;
};

DspEffect* createMultibandCompressorEffect();
DspEffect* createMultibandCompressorThresholdEffect();
