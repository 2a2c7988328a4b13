#pragma once
// Convolution with a cabinet impulse response that the preset supplies as raw data
// (recorded at 44100 Hz, at most 16384 samples), in one of four length classes; above
// 48 kHz the convolution runs at half rate.

#include <atomic>
#include <cstdint>

#include "dsp/convolver.h"
#include "dsp/convolver_ir.h"
#include "dsp/effect.h"

constexpr int kTypeCabinetIr = 290;

class CabinetIrEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kImpulseSize = 0, kLevel, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int32_t kRows = kRowCount;
  static constexpr int kBufferLength = 26398;  // the stored impulse and its zero tail
  static constexpr int kMaxImpulse = 16384;
  static constexpr int kClassCount = 4;
  static constexpr int kClassLengths[kClassCount] = {2048, 4096, 8192, 16384};

  CabinetIrEffect();
  ~CabinetIrEffect() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  // Index 0: the impulse as floats. May run while process runs: the impulse is prepared
  // here and the audio path takes it at its next frame.
  void setRawData(int32_t index, const void* words, int32_t wordCount) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Index of the smallest class that holds count samples.
  static int lengthClassFor(int count) noexcept;

  int currentLength() const { return kClassLengths[requestedClass_.load(std::memory_order_acquire)]; }
  bool halfRate() const { return halfRate_; }
  // Whether the current impulse runs the first stage alone.
  bool shortPath() const { return requestedShort_.load(std::memory_order_acquire); }
  bool loaded() const { return loaded_.load(std::memory_order_acquire); }
  float level() const { return level_; }

 private:
  // Resamples the stored impulse into pair k and makes that pair current.
  void prepareImpulse(int k);
  bool configured() const { return sampleRate_ > 1.0f; }

  // impulse_[0] is a zero before the first sample (the resampler's framing), then the
  // buffer of kBufferLength, then zeros so that no kernel tap reads outside it.
  static constexpr int kFramedLength = kBufferLength + 8;
  float* impulse_ = nullptr;
  float* work_ = nullptr;  // kMaxImpulse, the resampled impulse
  PartitionedConvolver conv_[kClassCount][2];
  // An impulse whose resampled taps all lie in the first partition stage of its class
  // (8 calls of samples) runs that stage alone: the later stages would add only zeros.
  PartitionedConvolver short_[2];
  std::atomic<bool> requestedShort_{false};  // set with requestedClass_
  bool activeShort_ = false;                  // audio side
  HalfRatePath half_[2];
  std::atomic<int32_t> requestedClass_{0};  // set by the loader
  std::atomic<int32_t> resetRequest_{0};    // the audio path clears the pair it runs
  std::atomic<bool> loaded_{false};
  int32_t activeClass_ = 0;                 // audio side
  float level_ = 1.0f;
  float sampleRate_ = 1.0f;
  int32_t channels_ = 0;
  bool halfRate_ = false;
};

DspEffect* createCabinetIrEffect();
