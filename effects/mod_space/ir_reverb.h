#pragma once
// Impulse-response reverb (type 319): convolves a predelayed copy of the input with the
// impulse the mix preset carries as packed raw data, shortened by Length with a
// power-curve fade, then mixes wet and dry under one output level.
//
// Raw blocks come from preset files: each block's header and size are checked before
// anything is allocated; the block is copied and decoded on the effect's own worker
// thread (the caller may hold the engine's lock, so it does not wait for the build) and
// handed to the convolver, which takes it at a frame boundary and frees the impulse it
// replaces only after the audio thread has let it go. A malformed block changes nothing
// and is reported in lastRawData.

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/convolver_ir.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "effects/mod_space/impulse_worker.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeIrReverb = 319;

// Reverses the byte order of each 32-bit word in place.
void swapWords32(uint32_t* words, int32_t count) noexcept;

class ReverbIrEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t { kLevel = 0, kMix, kLength, kPredelay, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kPredelayLine = 65536;
  static constexpr float kImpulseRate = 44100.0f;
  // Longest impulse a preset may bring: 30 s at the rate impulses are stored at.
  static constexpr int32_t kMaxImpulseSamples = 30 * 44100;

  enum RawDataResult : int32_t {
    kNoRawData = 0, kPending, kAccepted, kIgnoredIndex, kMalformed, kTooLong, kOutOfMemory
  };

  ReverbIrEffect();
  ~ReverbIrEffect() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setRawData(int32_t index, const void* words, int32_t wordCount) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // Completes a new impulse or a Length change still being built (not on the audio thread).
  void flushImpulse() { worker.flush(); }
  int32_t storedLength() const noexcept { return storedLength_.load(std::memory_order_acquire); }
  int32_t workingLength() const noexcept { return workingLength_.load(std::memory_order_acquire); }
  int32_t predelaySamples() const noexcept { return predelayTarget.load(std::memory_order_relaxed); }
  RawDataResult lastRawData() const noexcept { return lastRawData_.load(std::memory_order_acquire); }
  int32_t rejectedBlocks() const noexcept { return rejected_.load(std::memory_order_acquire); }

  FrameConvolver convolver;
  DelayLine predelayLeft{kPredelayLine, false};
  DelayLine predelayRight{kPredelayLine, false};
  std::atomic<float> lengthFraction{1.0f};
  float predelaySeconds = 0.0f;
  float sampleRate = 44100.0f;
  int32_t inputChannels = 2;
  int32_t outputChannels = 2;
  SmoothedParam levelGain{0.1f};
  SmoothedParam mixGain{1.0f};
  AlignedBlock16 wetIn[2];

 private:
  struct RawBlock;
  void buildImpulse();  // under the worker's lock: takes a pending block, then builds
  void decodePending();
  void setPredelay() noexcept;
  void reject(RawDataResult why) noexcept;

  // The decoded impulse: only builds read it, under the worker's lock.
  std::unique_ptr<float[]> storedLeft_, storedRight_;
  std::atomic<int32_t> storedLength_{0};
  std::atomic<int32_t> workingLength_{0};
  std::atomic<int32_t> predelayTarget{16};
  std::atomic<RawDataResult> lastRawData_{kNoRawData};
  std::atomic<int32_t> rejected_{0};
  std::atomic<RawBlock*> pendingBlock_{nullptr};  // the newest block not yet decoded
  ImpulseWorker worker;
};

DspEffect* createIrReverbEffect();
