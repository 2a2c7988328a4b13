#pragma once
// De-esser (type 283): a high-passed or band-passed copy of the signal drives a fast
// per-sample gain computer whose gain reduces the whole signal (wideband) or only its
// band above 0.28 x Freq (split-band). Solo plays the detection signal.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"

constexpr int kTypeDeEsser = 283;

// Linear-amplitude gain law above the threshold, attack and release toward the target
// gain, then a 200 rad/s smoother.
struct DeEsserCompressor {
  float rate = 44100.0f;
  OnePole smoother;
  SmoothedGain makeup{1.0f};
  float gain = 1.0f;
  float ratio = 1.0f;
  float threshold = 1.0f;
  float attackCoefficient = 0.0f;
  float releaseCoefficient = 0.0f;
  float attack = 0.5f;
  float release = 0.5f;
  float meter = 1.0f;

  DeEsserCompressor() { setRate(44100.0f); }
  void setRate(float fs);
  void setTimes(float attackSeconds, float releaseSeconds);
  void reset();
  // Turns one frame of detection signal into gains, in place.
  void processFrame(float* frame);
  // The target gain for a detector magnitude m.
  float targetGain(float m) const { return m > threshold ? ((1.0f - ratio) * threshold + ratio * m) / m : 1.0f; }
};

class DeEsserEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kMode = 0, kThreshold, kFreq, kSidechain, kSolo, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  DeEsserEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  void redesign();

  Biquad detection;
  Biquad split[2];
  DeEsserCompressor computer;
  int32_t channels = 1;
  float sampleRate = 44100.0f;
  int32_t mode = 0;
  int32_t sidechain = 0;
  int32_t solo = 0;
  float freq = 3000.0f;
};

DspEffect* createDeEsserEffect();
