#pragma once
// Matching equaliser (type 317): captures the long-term spectra of a reference and of a
// target signal and filters the audio with a long FIR whose magnitude is their ratio.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/convolver_ir.h"
#include "engine/dsp/effect.h"
#include "engine/dsp/real_fft.h"

constexpr int kTypeMatchingEq = 317;

class MatchingEqEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[5];
  static constexpr int32_t kRows = 5;
  static constexpr int32_t kFftSize = 8192;
  static constexpr int32_t kBins = kFftSize / 2 + 1;
  static constexpr int32_t kHop = 2048;
  // Profile block: both capture rates, then both spectra.
  static constexpr int32_t kProfileSize = 2 + 2 * kBins;
  enum Capture : int32_t { kIdle = 0, kReference = 1, kTarget = 2, kBusy = 3 };

  MatchingEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setRawData(int32_t index, const void* words, int32_t wordCount) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;

  void startCapture(int32_t which);
  void stopCapture(int32_t which);
  // Correction from the spectra, then the FIR, loaded into the convolver.
  void redesign();
  void designCorrection();
  // The FIR of the current correction into `impulse`; returns its tap count.
  int32_t designImpulse(float* impulse);
  // A spectrum interpolated at a bin position (limited to N/2 - 2).
  static float interpolate(const float* spectrum, float position);

  FrameConvolver convolver;
  int32_t designMode = 1;  // 1 minimum phase, 0 linear phase
  int32_t writePosition = 0;
  int32_t hopCounter = 0;
  RealFft fft{kFftSize};
  std::vector<float> history[2];
  std::vector<float> work;
  std::vector<float> spectrumWork;
  std::vector<float> reference;
  std::vector<float> target;
  std::vector<float> correction;
  std::vector<float> accumulator;
  std::vector<float> window;
  std::vector<float> impulse;
  float referenceRate = 44100.0f;
  float targetRate = 44100.0f;
  int32_t capture = kIdle;
  int32_t frameCount = 0;
  float amount = 1.0f;
  float smooth = 0.0f;
  bool immediate = true;
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createMatchingEqEffect();
