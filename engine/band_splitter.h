#pragma once
// Divides one signal into two weighted outputs through complementary sections: mode 0
// passes the input to both, mode 1 is a second-order crossover (inverted low-pass and
// high-pass, whose sum has a flat magnitude), mode 2 a band-pass and its band-stop (whose
// sum is the input).

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/frame.h"

// A processor of one input into two outputs.
class SplitProcessor {
 public:
  virtual ~SplitProcessor() = default;
  virtual void reset() = 0;
  virtual void setSampleRate(float rate, int channels) = 0;
  virtual float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) = 0;
  virtual float setParameter(int32_t index, float native, int32_t convertOnly) = 0;
  // a: the input, and output A on return; b: output B.
  virtual void process(AlignedBlock16* a, AlignedBlock16* b) = 0;
};

class BandSplitter : public SplitProcessor {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kBalance = 0, kCrossoverFreq, kCrossoverSpread, kMode, kSwap, kModelA, kRowCount
  };
  static constexpr int kRows = kRowCount;
  static const DspParamDesc kParams[];

  BandSplitter();

  void reset() override;
  void setSampleRate(float rate, int channels) override;
  // Native value of the row; applied unless convertOnly.
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  // Normalised value of the clamped native value; "ModelA" is stored only and gives 0.
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* a, AlignedBlock16* b) override;

  float balance = 50.0f;
  float crossoverHz = 1000.0f;
  float spread = 0.7071f;
  int32_t mode = 0;
  int32_t swap = 0;
  int32_t modelA = 0;
  float rate = 44100.0f;
  int32_t channels = 2;
  SmoothedGain gainA{1.0f}, gainB{1.0f};

  // The section of output A and of output B, one per channel.
  Biquad sectionA[2], sectionB[2];

 private:
  void design();
};
