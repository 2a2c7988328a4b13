#pragma once
// Spring reverb (type 129). Per channel the input is driven into a soft curve,
// predelayed and convolved with one of four stored spring responses; echo taps of that
// result (weighted by Boingy) are added, an embedded plate reverb gives the diffuse
// part, and a Bright shelf, wet level, dry path and output level finish it. A change of
// Model or Tension crossfades through a second convolver.

#include <cstdint>
#include <memory>

#include "dsp/amp_support.h"
#include "dsp/biquad.h"
#include "dsp/convolver_ir.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/small_blocks.h"
#include "dsp/waveshaper.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeSpringReverb = 129;

// The four stored spring responses: kSpringIrLength floats each at 44100 Hz.
constexpr int kSpringIrModels = 4;
constexpr int kSpringIrLength = 12288;
const float* springImpulse(int model) noexcept;
// Bytes of stored response data (kSpringIrModels x kSpringIrLength floats when intact).
long springImpulseBytes() noexcept;

class SpringReverbEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kModel = 0, kTime = 1, kBoingy = 2, kBright = 3, kMix = 4, kTension = 5, kDrive = 6, kLevel = 7, kDry = 8,
    kPredelay = 9, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kInfoWeight = 0x318000;
  static constexpr int32_t kEchoLength = 131072;
  static constexpr int32_t kMaxEchoOffset = 131056;
  static constexpr int32_t kConvolverLength = 8192;
  enum Swap : int32_t { kSwapIdle = 0, kSwapOut = 1, kSwapIn = 2 };

  // variant 0: the dry path follows Dry; 2: it follows 1 - Mix; 1: no dry path.
  explicit SpringReverbEffect(int32_t variant);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  float getValue(int32_t which) override;  // input peak of a channel in dB, then cleared
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  struct Channel {
    std::unique_ptr<MultiTapDelay> echoTaps;
    std::unique_ptr<DelayLine> predelay;
    OnePole lowpass, highpass;
    Biquad bright;
    float peak = 0.0f;
  };

  PlateReverbEffect plates[2] = {PlateReverbEffect(0), PlateReverbEffect(0)};
  Channel channels[2];
  // Both channels through one convolver (they share the response); the standby one
  // takes a new response while the old one fades out.
  std::unique_ptr<IrConvolver> active, standby;
  Waveshaper drive;
  SampleCounter counter;
  SmoothedParam mixGain{0.5f};
  SmoothedParam driveGain{1.0f};
  SmoothedParam levelGain{1.0f};
  SmoothedParam dryGain{1.0f};

  float sampleRate = 0.0f;
  int32_t channelCount = 2;
  int32_t model = 0;
  float timePos = 0.5f;
  float time = 3.46f;
  float boingy = 0.4f;
  float bright = 0.5f;
  float tension = 1.0f;
  float predelaySeconds = 0.0f;
  const int32_t variant;
  int32_t swapState = kSwapIdle;
  float swapFade = 1.0f;
  int32_t echoOffsets[10] = {};
  float echoGains[10] = {};
  int32_t echoCount = 0;
  AlignedBlock16 frameInput[2], frameTank[2], frameWet[2];  // process's working frames

 private:
  void loadModel(bool direct) noexcept;
  void applyEchoTaps() noexcept;
  void applyPlateTime() noexcept;
  void applyBright() noexcept;
  void applyPredelay() noexcept;
  void stepSwap() noexcept;
};

DspEffect* createSpringReverbEffect();
// The form whose dry path follows 1 - Mix (variant 2).
DspEffect* createSpringReverbEffectMixedDry();
