#pragma once
// Feed-forward compressor (type 333): a peak envelope of the mono-summed or keyed input
// against the threshold, the ratio law (x/T)^(1/ratio - 1) through its own attack and
// release smoothing, and an optional automatic make-up derived from threshold and ratio.
// Ratios above 10 limit (ratio 1000).

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"

constexpr int kTypeSonalksisCompressor = 333;

// The automatic make-up in dB for threshold t dB and ratio r (as stored).
float autoMakeupDb(float thresholdDb, float ratio);

class SonalksisCompressorEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kThreshold = 0, kRatio, kAttack, kRelease, kMakeup, kAutoMakeup, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kLimitingRatio = 1000.0f;

  SonalksisCompressorEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  // 0: the gain in dB; otherwise the held envelope peak (then cleared to -1), or the
  // envelope itself when no peak is held.
  float getValue(int32_t which) override;

  int32_t channels = 2;
  float sampleRate = 44100.0f;
  OnePole attackSmoother;  // designed with the attack; the gain path does not use it
  AlignedBlock16 detector;
  SmoothedGain makeup{1.0f};
  float gainState = 1.0f;
  float attackCoefficient = 0.0f;
  float releaseCoefficient = 0.0f;
  float attack = 0.001f;
  float release = 0.3f;
  float thresholdDb = -6.0206f;
  float threshold = 0.5f;
  float ratio = 2.0f;
  float envelope = 0.0f;
  float autoMakeupGain = 1.0f;
  bool autoMakeup = false;
  float gainMeter = 1.0f;
  float peakMeter = 0.0f;

 private:
  void recomputeTimes();
  void recomputeAutoMakeup();
};

DspEffect* createSonalksisCompressorEffect();
