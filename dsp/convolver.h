#pragma once
// Zero-latency partitioned convolution on the engine's frames.
//
// ConvolverStage: uniformly partitioned overlap-save convolution with partition N,
// driven c samples per call; its output lags its input by 2N (none when N = c). For
// N >= 2048 the FFTs and the multiply-accumulate work are spread evenly over the
// sub-blocks of a partition period, one FFT work unit (a radix stage, or a piece of one
// for long transforms) or one bounded chunk of multiply-accumulate per call.
// PartitionedConvolver: stages of growing partition, each starting in the impulse
// where its latency is used up, so their sum has no latency.
//
// Stages below kSpreadPartition keep their input's last spectra and sum each output
// spectrum in one pass over the partitions (a bin range per sub-block), the sums in
// registers: no accumulator is cleared, loaded and stored again per partition. Their
// spectra are split into real and imaginary parts in blocks of four bins (see split()).
// Spread stages add each input spectrum into the accumulators of the outputs it reaches.
//
// A new impulse is built into a standby set of spectra and handed to the audio thread
// at the start of its next call; the loader may run on another thread than process,
// but configure and reset must not run while process does.

#include <atomic>
#include <cstdint>

#include "dsp/real_fft.h"

// acc += x * h over bins complex bins of packed spectra; bin 0 holds DC and Nyquist as
// two reals.
void spectrumMultiplyAdd(float* acc, const float* x, const float* h, int bins);
// The same over a run of ordinary complex bins (no DC/Nyquist bin).
void spectrumMultiplyAddSpan(float* acc, const float* x, const float* h, int bins);
// out = x * h over a whole packed spectrum of n floats.
void spectrumMultiply(float* out, const float* x, const float* h, int n);

class ConvolverStage {
 public:
  enum WorkKind : int32_t { kNoWork = 0, kForwardStep = 1, kBackwardStep = 2, kNewPartition = 3, kSpan = 4 };
  // Partitions a spread stage can hold while every chunk stays inside one partition.
  static int maxSpreadPartitions(int partition, int blockSize);

  ConvolverStage() = default;
  ~ConvolverStage();
  ConvolverStage(const ConvolverStage&) = delete;
  ConvolverStage& operator=(const ConvolverStage&) = delete;

  // Partition N, impulse length L, c samples per call (N a power-of-two multiple of c).
  // A spread stage whose L would not fit its schedule keeps only the first partitions.
  void configure(int partition, int impulseLength, int blockSize);
  void reset();
  void loadImpulse(const float* ir);  // reads impulseLength() samples
  void copyImpulseFrom(const ConvolverStage& other);
  void process(float* out, const float* in);

  int impulseLength() const { return impulseLength_; }
  int partitionSize() const { return partitionSize_; }
  int partitionCount() const { return partitionCount_; }
  int subBlocksPerPeriod() const { return subBlocksPerPeriod_; }
  bool spread() const { return partitionSize_ >= kSpreadPartition; }
  // Shorter stages whose spectra divide into blocks of four bins keep them split per
  // block (four real parts, then four imaginary ones).
  bool split() const { return !spread() && partitionSize_ % 4 == 0; }
  // The work plan of a sub-block: kind, argument, bin offset (spread stages), or the
  // first bin of the range it sums (kind 0, shorter partitions).
  WorkKind workKind(int subBlock) const { return static_cast<WorkKind>(scheduleKind_[subBlock]); }
  int workArg(int subBlock) const { return scheduleArg_[subBlock]; }
  int workOffset(int subBlock) const { return scheduleOffset_[subBlock]; }

  static constexpr int kSpreadPartition = 2048;

 private:
  void release();
  void buildSchedule();
  const float* activeSpectra() const;
  float* accumulator(int i) { return accumulators_ + static_cast<int64_t>(i) * fftSize_; }
  const float* impulsePartition(int i) const { return impulse_ + static_cast<int64_t>(i) * fftSize_; }
  float* beginLoad();  // withdraws an unconsumed pending impulse; returns the standby set
  void endLoad();
  void multiplyPartition(int partition, int firstBin, int bins);
  // sum_ over bins [b0, b1) = the sum over partitions of the input spectra times the impulse.
  void sumBins(int b0, int b1);
  void runWork(int subBlock);

  RealFft* fft_ = nullptr;
  // The loader's own transform: a transform writes its work table, so a load on another
  // thread must not share the audio path's.
  RealFft* loadFft_ = nullptr;
  float* input_[2] = {nullptr, nullptr};
  float* output_ = nullptr;
  int32_t partitionCount_ = 0;
  int32_t ringPosition_ = 0;
  int32_t partitionSize_ = 0;
  int32_t fftSize_ = 0;
  int32_t inputIndex_ = 0;
  int32_t subBlocksPerPeriod_ = 1;
  int32_t subBlock_ = 0;
  int32_t partitionCursor_ = 0;
  float* fftInput_ = nullptr;
  // Spread stages: the partitions' output accumulators; shorter ones: the input's last
  // spectra, newest at ringPosition_.
  float* accumulators_ = nullptr;
  float* sum_ = nullptr;  // shorter stages: the output spectrum being summed
  float* spectra_[2] = {nullptr, nullptr};  // the impulse in use and the standby one
  const float* impulse_ = nullptr;          // spectra_[active], read by process only
  int32_t* scheduleKind_ = nullptr;
  int32_t* scheduleArg_ = nullptr;
  int32_t* scheduleOffset_ = nullptr;
  int32_t tailZeros_ = 0;
  int32_t blockSize_ = 16;
  int32_t impulseLength_ = 0;
  // Bit 0: index of the set in use; bit 1: the standby set holds a new impulse.
  std::atomic<int32_t> impulseState_{0};
};

class PartitionedConvolver {
 public:
  static constexpr int kMaxStages = 8;

  PartitionedConvolver() = default;
  ~PartitionedConvolver();
  PartitionedConvolver(const PartitionedConvolver&) = delete;
  PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

  // First partition N0, stage count (1..8), multipliers q, impulse length L, c per call.
  void configure(int firstPartition, int stageCount, const int* multiplier, int impulseLength, int blockSize);
  void reset();
  void setImpulse(const float* ir);  // reads impulseLength samples
  void process(float* out, const float* in);
  void copyImpulseFrom(const PartitionedConvolver& other);

  int stageCount() const { return stageCount_; }
  int impulseLength() const { return impulseLength_; }
  int blockSize() const { return blockSize_; }
  int partitionSize(int i) const { return partitionSize_[i]; }
  int stageStart(int i) const { return stageStart_[i]; }
  int stageEnd(int i) const;
  const ConvolverStage& stage(int i) const { return *stage_[i]; }

 private:
  alignas(16) float scratch_[16] = {};
  int32_t stageCount_ = 0;
  int32_t blockSize_ = 16;
  int32_t impulseLength_ = 0;
  int32_t tailZeros_ = 0;
  int32_t partitionSize_[kMaxStages] = {};
  int32_t stageStart_[kMaxStages] = {};
  int32_t stageLength_[kMaxStages] = {};
  ConvolverStage* stage_[kMaxStages] = {};
};
