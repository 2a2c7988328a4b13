#pragma once
// PLACEHOLDERS. Each type code whose effect class is not built yet creates a
// PlaceholderEffect: it reports exactly the facts the engine and the mix model rely on
// (descriptor rows, group, latency, stereo flag, weight) and passes audio through,
// delayed by the latency it reports so that the engine's compensation stays true.
// Each effect family replaces its placeholders with the real classes.

#include "dsp/effect.h"

struct PlaceholderSpec {
  int32_t code;
  int32_t infoRows;        // rows getInfo reports
  int32_t group;
  int32_t latency;
  uint8_t stereoCapable;
  int32_t weightAdd;
  const DspParamDesc* table;  // what dspParamTable returns for the code
  int32_t tableRows;
};

const PlaceholderSpec* findPlaceholderSpec(int32_t code);

class PlaceholderEffect final : public DspEffect {
 public:
  explicit PlaceholderEffect(const PlaceholderSpec& spec);
  void reset() override;
  void setSampleRate(float, int32_t in, int32_t out) override {
    inChannels_ = in;
    outChannels_ = out;
  }
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  const PlaceholderSpec& spec() const { return spec_; }

 private:
  static constexpr int32_t kMaxDelay = kFrameSize;  // the longest placeholder latency is 15

  const PlaceholderSpec& spec_;
  int32_t delay_ = 0;
  float tail_[2][kMaxDelay] = {};  // the last `delay_` input samples of each channel
  int32_t inChannels_ = 1;
  int32_t outChannels_ = 1;
};
