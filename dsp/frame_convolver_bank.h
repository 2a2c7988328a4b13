#pragma once
// Several impulse responses on one input, one 16-sample frame per call, no latency:
// uniformly partitioned overlap-save with the frame as the partition, the same sums a
// ConvolverStage of partition and block 16 makes (bit for bit), but the input is
// transformed once for all impulses, its spectra are kept (not the output sums) so that
// each output sums in registers, and the spectra are held as separate real and imaginary
// rows so that four bins multiply at once without shuffles.
//
// configure and setImpulse allocate and must not run while process does.

#include <cstdint>

#include "dsp/frame.h"
#include "dsp/real_fft.h"

class FrameConvolverBank {
 public:
  static constexpr int kMaxImpulses = 4;

  FrameConvolverBank() = default;
  ~FrameConvolverBank();
  FrameConvolverBank(const FrameConvolverBank&) = delete;
  FrameConvolverBank& operator=(const FrameConvolverBank&) = delete;

  // count impulses (1..4) of lengths[k] samples each.
  void configure(int count, const int* lengths);
  void reset();
  void setImpulse(int k, const float* ir);  // reads lengths[k] samples
  // outs[k] receives a frame of impulse k's output.
  void process(const float* in, float* const* outs);

  int impulseCount() const { return count_; }
  int partitionCount(int k) const { return partitions_[k]; }

 private:
  static constexpr int kSpectrum = 2 * kFrameSize;  // floats of one split spectrum
  void release();

  RealFft* fft_ = nullptr;
  float* ring_ = nullptr;  // the last ringSize_ input spectra
  float* spectra_[kMaxImpulses] = {};
  int32_t count_ = 0;
  int32_t lengths_[kMaxImpulses] = {};
  int32_t partitions_[kMaxImpulses] = {};
  int32_t ringSize_ = 0;
  int32_t position_ = 0;  // the ring slot of the newest spectrum
  alignas(16) float previous_[kFrameSize] = {};
};
