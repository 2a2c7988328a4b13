#pragma once
// Non-linear (gated) reverb (type 295) after a vintage digital reverb unit: a mono sum
// of the input, predelayed and low-passed, convolved with a stored gated stereo impulse
// whose length and fade follow Decay, mixed with the dry signal under three gains.

#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/convolver_ir.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "effects/mod_space/impulse_worker.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeNonlinearReverb = 295;

// Length of the impulse a Decay position (0..1) keeps, and where its fade begins.
int32_t nonlinearImpulseLength(float decayPos) noexcept;
int32_t nonlinearFadeStart(float decayPos) noexcept;

class AmsRmx16NonlinEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kDry = 0, kWet, kDecay, kPredelay, kHigh, kLevel, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  // 0.1 s at 192 kHz plus the 16-sample floor fits.
  static constexpr int32_t kPredelayLine = 32768;

  AmsRmx16NonlinEffect();
  ~AmsRmx16NonlinEffect() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Completes a Decay change that is still being built (not on the audio thread).
  void flushImpulse() { worker.flush(); }
  int32_t predelaySamples() const noexcept { return predelayTarget.load(std::memory_order_relaxed); }
  float toneCornerHz() const noexcept;

  FrameConvolver convolver;
  DelayLine predelay{kPredelayLine, false};
  OnePole tone;
  std::atomic<float> decayPos{0.5f};
  float predelaySeconds = 0.0f;
  float high = 0.0f;
  std::atomic<bool> toneChanged{false};  // redesigned by the audio thread at its next frame
  float sampleRate = 44100.0f;
  int32_t inputChannels = 1;
  int32_t outputChannels = 1;
  SmoothedParam dryGain{1.0f};
  SmoothedParam wetGain{0.12f};
  SmoothedParam levelGain{1.0f};
  AlignedBlock16 wetIn[2];

 private:
  void buildImpulse();  // under the worker's lock
  void setTone() noexcept;
  void setPredelay() noexcept;

  std::atomic<int32_t> predelayTarget{16};
  float* work_[2] = {nullptr, nullptr};  // the faded copies handed to the convolver
  ImpulseWorker worker;
};

DspEffect* createNonlinearReverbEffect();
