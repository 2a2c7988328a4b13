#pragma once
// Transistor combo amplifier, clean and distortion variants: input network with volume
// pot and bright capacitor, gain stage, tone network, soft clipper, two tube-curve output
// stages, an optional built-in compressor and a master level. The distortion variant
// adds the "multifilter": six narrow resonant bands driven into the clipper and added
// back after the first output stage.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/tube_stage.h"
#include "dsp/waveshaper.h"

constexpr int kTypeLabSeries5Clean = 321;
constexpr int kTypeLabSeries5Dist = 322;

class LabSeries5AmpEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kBass = 0, kMid, kMidFreq, kTreble, kVolume, kMultifilter, kLoHi, kBright, kComprOnOff, kCompressor,
    kMaster, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr float kFadeInSeconds = 0.078f;

  explicit LabSeries5AmpEffect(int32_t variant);
  ~LabSeries5AmpEffect() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  OnePole inputHighpass[2], inputLowpass[2], volumeNetwork[2], toneFirstOrder[2];
  Biquad toneSecondOrder[2], midSection[2];
  Biquad multifilterBand[2][6];
  AlignedBlock16 sums[2];
  AlignedBlock16 scratch;
  DspEffect* compressor = nullptr;
  TubeStage outputStage1, outputStage2;
  Waveshaper shaper;
  float sampleRate = 0.0f;
  int32_t channels = 0;  // processed channels, 1 or 2 once set
  SmoothedGain inputGain{1.0f};
  SmoothedGain outputGain{1.0f};
  SmoothedGain master{1.0f};
  float bass = 0.5f, mid = 0.5f, midFreq = 0.5f, treble = 0.5f, compression = 0.5f, volume = 0.5f,
        masterKnob = 0.5f;
  float multifilterAmount = 0.5f;
  int32_t inHigh = 0, bright = 0, compressorOn = 0;
  int32_t variant = 0;
  float fadeIn = 1.0f;

 private:
  void setUpFixed() noexcept;
  void setUpInput() noexcept;
  void setUpTone() noexcept;
  void setUpMaster() noexcept;
  void passCompression() noexcept;
};

DspEffect* createLabSeries5CleanEffect();
DspEffect* createLabSeries5DistEffect();
