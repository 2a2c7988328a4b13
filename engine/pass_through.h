#pragma once
// Effects that pass audio unchanged: the empty slot, the sample picker, and the level
// and send/return insertion points.

#include "dsp/effect.h"

constexpr int kTypeDummy = 94;
constexpr int kTypeSamplePicker = 202;

class DummyEffect : public DspEffect {
 public:
  enum Row : int32_t { kDummy = 0, kRowCount };
  void reset() override {}
  void setSampleRate(float, int32_t in, int32_t) override { channels = in; }
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t, float, int32_t) override { return 0.0f; }
  float setParameter(int32_t, float, int32_t) override { return 0.0f; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;

  int32_t channels = 1;
};

class SamplePickerEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kDummy = 0, kRowCount };
  SamplePickerEffect() {
    lastFrame[0].clear();
    lastFrame[1].clear();
  }
  void reset() override {}
  void setSampleRate(float, int32_t in, int32_t) override { channels = in; }
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t, float, int32_t) override { return 0.0f; }
  float setParameter(int32_t, float, int32_t) override { return 0.0f; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  // Keeps the frame passing through as the last frame; a chain that forwards the frame
  // itself instead of running process() calls this alone.
  void capture(const AlignedBlock16* in) {
    for (int ch = 0; ch < channels && ch < 2; ++ch) lastFrame[ch].copyFrom(in[ch]);
  }
  float getValue(int32_t which) override { return which == 0 ? static_cast<float>(channels) : 0.0f; }
  // Copies the 16 samples of the frame last passed on channel index (0 or 1).
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  int32_t channels = 1;
  AlignedBlock16 lastFrame[2];
};

class LevelPassEffect : public DspEffect {
 public:
  enum Row : int32_t { kOutLevel = 0, kRowCount };
  void reset() override {}
  void setSampleRate(float, int32_t in, int32_t) override { channels = in; }
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t, float, int32_t) override { return 0.0f; }
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  float getValue(int32_t which) override { return which == 0 ? gain : 0.0f; }

  int32_t channels = 2;
  float gain = 1.0f;
};

class SendReturnPassEffect : public DspEffect {
 public:
  enum Row : int32_t { kSendLevel = 0, kReturnLevel, kMix, kRowCount };
  void reset() override {}
  void setSampleRate(float, int32_t in, int32_t) override { channels = in; }
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t, float, int32_t) override { return 0.0f; }
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  float getValue(int32_t which) override;

  int32_t channels = 2;
  float sendGain = 1.0f;
  float returnGain = 1.0f;
  float mix = 1.0f;
};

extern const DspParamDesc kDummyParamTable[];
extern const DspParamDesc kSamplePickerParamTable[];
// One block of four rows: LevelPass reports the first, SendReturnPass the last three.
extern const DspParamDesc kPassLevelParamTable[];

DspEffect* createDummyEffect();
DspEffect* createSamplePickerEffect();
DspEffect* createLevelPassEffect();
DspEffect* createSendReturnPassEffect();
