#pragma once
// Look-ahead peak limiter for the master channel (type 287): the gain a soft-knee
// ceiling curve asks for is computed on the undelayed signal, held for the look-ahead
// time, released exponentially, smoothed and applied to the signal delayed by 1 ms; a
// hard clip at full scale and an output level follow. Its threshold form (314) replaces
// the input gain by a threshold whose drive it gives back in the output level.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/compression_curve.h"
#include "dsp/control_rate.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

constexpr int kTypeMasteringLimiter = 287;
constexpr int kTypeMasteringLimiterThreshold = 314;

// The gain hold: a lower gain is taken at once and held for `length` samples, then the
// gain releases toward 1 by the factor `releaseCoefficient` of the remaining distance.
struct GainHoldRelease {
  float held = 1.0f;
  int32_t counter = 0;
  int32_t length = 44;
  float releaseCoefficient = 0.0f;

  void process(float* gains) {
    for (int i = 0; i < kFrameSize; ++i) {
      const float x = gains[i];
      if (x < held) {
        held = x;
        counter = length;
      } else if (counter > 0) {
        --counter;
      } else {
        held += (1.0f - held) * (1.0f - releaseCoefficient);
      }
      gains[i] = held;
    }
  }
};

class MasteringLimiterEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kAttack, kRelease, kSoftKnee, kEnhance, kMasterLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kDelayCapacity = 512;

  MasteringLimiterEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  // The gain reduction in dB, the input gain taken out; -1000 when fully closed.
  float getValue(int32_t which) override;
  float getMeter(int32_t kind, int32_t a, int32_t b, int32_t c) override;

  AlignedBlock16 work[2];
  float sampleRate = 44100.0f;
  int32_t channels = 2;
  OnePole smoother;
  float attack = 0.00001f;  // the native Attack value
  float release = 0.1f;
  DelayLine delay[2]{{kDelayCapacity, false}, {kDelayCapacity, false}};
  Waveshaper ceilingCurve;
  Waveshaper finalClip;
  GainHoldRelease hold;
  float attackCoefficient = 0.0f;  // kept for the editor; the gain path does not use it
  float enhance = 1.0f;
  float softKnee = 1.0f;
  float meter = 1.0f;
  SmoothedGain inputGain{1.0f};
  SmoothedGain outputLevel{1.0f};

 private:
  void recomputeAttack();
  void recomputeRelease();
  void configureCurve();
};

class MasteringLimiterThresholdEffect : public MasteringLimiterEffect {
 public:
  enum Row : int32_t {
    kThreshold = 0, kAttack, kRelease, kSoftKnee, kEnhance, kMasterLevel, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;

  MasteringLimiterThresholdEffect();
  float setParameter(int32_t index, float native, int32_t convertOnly) override;

  float thresholdDb = 0.0f;
  float masterLevelDb = 0.0f;
};

DspEffect* createMasteringLimiterEffect();
DspEffect* createMasteringLimiterThresholdEffect();
