#pragma once
// Preamp stage: an input gain trim, a soft clipper and a passive bass/treble network
// (a fourth-order transfer function of its component values), then an inverting output
// level behind a 14 kHz low-pass. Three models: two voicings with the clipper behind the
// network, and one that clips lower and in front of it.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/output_coupling.h"
#include "dsp/waveshaper.h"
#include "effects/amp_drive/amp_oversampling.h"

constexpr int kTypeTcPreEq = 292;

class TcPreEqEffect final : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kBass = 0, kTreble, kLevel, kPreGain, kModel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kModel1InputScale = 0.7f;
  // The clipper runs at 176.4 kHz or more (four times the rate up to 44.1... 48 kHz, twice
  // up to 96 kHz), so that its aliases stay 60 dB under a tone it clips hard.
  static constexpr float kClipperRate = 176400.0f;

  TcPreEqEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  float sampleRate = 44100.0f;
  int32_t channels = 1;
  float bass = 0.5f, treble = 0.5f;
  int32_t model = 0;
  SmoothedGain outputLevel{1.0f};
  SmoothedGain inputGain{1.0f};
  Waveshaper shaper;
  int32_t oversampling = 4;  // the clipper's factor at this rate
  amp::OversampledCurve clipper[2];
  Biquad toneSection1[2], toneSection2[2];
  OnePole outputLowpass[2];
  OutputCoupling outputCoupling;

 private:
  void designToneNetwork() noexcept;
};

DspEffect* createTcPreEqEffect();
