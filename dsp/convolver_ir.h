#pragma once
// Impulse-response convolvers: on top of the partitioned convolver, and a pair convolver
// of their own.
//
// PairConvolver: two channels through one impulse with no latency, the pair carried as the
// real and imaginary part of one complex signal so that one transform serves both.
// IrConvolver: an impulse stored at 44100 Hz (at most 16800 samples), resampled to the
// running rate with a stretch factor, faded out over its last quarter, convolved at half
// rate above 48000 Hz, one channel or a pair at a time. LongIrConvolver: an impulse of
// any rate and length, resampled to the running rate, with a stage layout chosen by its
// length. FrameConvolver: one LongIrConvolver per channel and a crossfade when the
// impulse changes.

#include <atomic>
#include <cstdint>

#include "dsp/convolver.h"
#include "dsp/frame.h"

// The two-to-one path above 48000 Hz: decimate 16 samples to 8, run 8, interpolate back.
struct HalfRatePath {
  float upHistory[3] = {0.0f, 0.0f, 0.0f};
  float decimator[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  void reset();
  void process(PartitionedConvolver& conv, float* out, const float* in);
  void down(float* low, const float* in);  // 16 samples in, 8 out
  void up(float* out, const float* wet);    // 8 samples in, 16 out
};

// Stages of growing partition N: the first (N = the call's block) answers in the same
// call; each later one transforms once per N samples, so its answer comes N samples late
// and it starts N samples into the impulse. Spectra are complex of size 2N in the
// transform's own bin order, which the pointwise products do not care about. A new
// impulse is built into a standby set and taken up at the start of the next process call.
class PairConvolver {
 public:
  static constexpr int kMaxStages = 4;
  static constexpr int kMaxPartitions = 18;  // of any one stage

  PairConvolver() = default;
  ~PairConvolver();
  PairConvolver(const PairConvolver&) = delete;
  PairConvolver& operator=(const PairConvolver&) = delete;

  // c samples per call (8 or 16), impulse length L. Allocates: not while process runs.
  void configure(int blockSize, int impulseLength);
  void reset();
  void setImpulse(const float* ir);  // reads impulseLength() samples
  // Two impulses as the real and imaginary part of one: with in1 silent, out0 is in0
  // through ir0 and out1 in0 through ir1 (a mono signal through a stereo impulse).
  void setImpulses(const float* ir0, const float* ir1);
  void process(float* out0, float* out1, const float* in0, const float* in1);

  int blockSize() const { return blockSize_; }
  int impulseLength() const { return impulseLength_; }
  int stageCount() const { return stageCount_; }

  struct Stage;

 private:
  void release();

  Stage* stages_[kMaxStages] = {};
  float* loadWork_ = nullptr;  // the loader's own transform buffer
  int32_t stageCount_ = 0;
  int32_t blockSize_ = 16;
  int32_t impulseLength_ = 0;
  // Bit 0: the impulse set in use; bit 1: the standby set holds a new impulse.
  std::atomic<int32_t> impulseState_{0};
};

// Resamples src (framed so that src[0] is the sample before the first position) at
// ratio into count values with the kernel Resampler::process picks for that ratio,
// never reading beyond srcLength values.
void resampleImpulse(float* dst, int count, const float* src, int srcLength, float ratio);

class IrConvolver {
 public:
  static constexpr int kRawLength = 16802;  // two zeros, up to 16800 samples, zeros
  static constexpr int kMaxLength = 8192;

  IrConvolver();
  ~IrConvolver();
  IrConvolver(const IrConvolver&) = delete;
  IrConvolver& operator=(const IrConvolver&) = delete;

  void setSampleRate(float fs);
  // A changed length reconfigures the convolver: not while process runs. With the same
  // length the new impulse is handed to the audio path at its next call.
  void setImpulse(const float* samples, int count, float stretch, int length);
  void reset();
  void process(float* out, const float* in);  // one 16-sample frame
  // Two channels, one 16-sample frame each; the pair costs what one channel does.
  void processPair(float* out0, float* out1, const float* in0, const float* in1);

  float readRatio() const;  // stored samples per convolver sample
  bool halfRate() const { return halfRate_ != 0; }
  int length() const { return length_; }
  int blockSize() const { return conv_.blockSize(); }
  int impulseLength() const { return conv_.impulseLength(); }

 private:
  void rebuildImpulse();

  PairConvolver conv_;
  float* fade_;     // kMaxLength / 4
  float* raw_;      // kRawLength
  float* work_;     // kMaxLength, the resampled impulse
  float stretch_ = 1.0f;
  HalfRatePath half_[2];
  float sampleRate_ = 1.0f;
  int32_t length_ = 0;
  int32_t halfRate_ = 0;
};

class LongIrConvolver {
 public:
  // Impulses beyond this length (after resampling) are cut:
  static constexpr int kMaxLength = 1 << 22;  // 95 s at 44.1 kHz: bounds what a preset can make us allocate

  // Resamples the impulse to the running rate when the two differ by more than 1 Hz and
  // lays out stages for its length. Allocates: not on the audio thread.
  void setImpulse(float engineRate, float impulseRate, const float* ir, int count);
  void reset();
  void process(float* out, const float* in);  // one 16-sample frame

  int rateDivider() const { return rateDivider_; }
  const PartitionedConvolver& convolver() const { return conv_; }

 private:
  PartitionedConvolver conv_;
  HalfRatePath half_;
  int32_t rateDivider_ = 1;
};

// A mono signal through a stereo impulse of any rate: both channels' impulses in one
// PairConvolver as the two parts of a complex impulse, so that one transform of the
// input and one inverse serve both outputs. Resampled and run at half rate as
// LongIrConvolver does; impulses longer than kMaxLength (after resampling) do not fit.
class StereoIrConvolver {
 public:
  // 17833 samples (16384 at 44.1 kHz, at 48 kHz) fit; longer impulses would make the last
  // stage's one-call transform and products too long a call.
  static constexpr int kMaxLength = 19456;

  // Whether an impulse of count samples at impulseRate fits at engineRate.
  static bool fits(float engineRate, float impulseRate, int count);
  // Allocates: not on the audio thread.
  void setImpulse(float engineRate, float impulseRate, const float* ir0, const float* ir1, int count);
  void reset();
  void process(float* out0, float* out1, const float* in);  // one 16-sample frame

  int rateDivider() const { return rateDivider_; }
  const PairConvolver& convolver() const { return conv_; }

 private:
  PairConvolver conv_;
  HalfRatePath half_[2];  // the input's decimator is the first's
  int32_t rateDivider_ = 1;
};

class FrameConvolver {
 public:
  DSP_ALIGNED_NEW

  FrameConvolver();
  ~FrameConvolver();  // releases everything
  FrameConvolver(const FrameConvolver&) = delete;
  FrameConvolver& operator=(const FrameConvolver&) = delete;

  // The owner loads its impulse again afterwards; not while process runs.
  void setSampleRate(float fs, int channels);
  void setCrossfadeTime(float seconds);
  // With two channels whose inputs are always the same signal (a mono send into a stereo
  // impulse), impulses that fit a StereoIrConvolver run on one, which reads in[0] only.
  // Takes effect with the next setImpulse.
  void setSharedInput(bool shared) { sharedInput_ = shared; }
  // How a new impulse takes over at the audio path's next frame: by crossfade, outright,
  // or outright only while no frame has been heard since the last reset (else by
  // crossfade: a build that finishes after the audio started never cuts a tail short).
  enum class Switch : uint8_t { kCrossfade, kImmediate, kImmediateUnlessHeard };
  // Builds the convolvers for the new impulse here, on the caller's thread (one caller at
  // a time), and queues them for the audio path; with nothing loaded they take over at
  // once. However many impulses arrive while no frame runs, the newest lands (it takes the
  // place of one that waited behind a full queue). Deletes convolvers the audio path has
  // retired.
  void setImpulse(const float* const* channelIr, int count, float impulseRate, Switch how);
  // The same, immediate meaning Switch::kImmediate; always true (the impulse is queued).
  bool setImpulse(const float* const* channelIr, int count, float impulseRate, bool immediate) {
    setImpulse(channelIr, count, impulseRate, immediate ? Switch::kImmediate : Switch::kCrossfade);
    return true;
  }
  // Drops every impulse at the next frame (pass-through from then on).
  void requestClear() { clearRequest_.store(1, std::memory_order_release); }
  // Clears the convolvers' state at the next frame.
  void reset() { resetRequest_.store(1, std::memory_order_release); }
  void process(AlignedBlock16* out, const AlignedBlock16* in);
  // Deletes everything held or queued; only when process cannot run (before destruction).
  void releaseAll();

  // Audio-side view, for the owner's tests and meters.
  int state() const { return state_; }
  bool hasNext() const { return next_ != nullptr; }
  bool hasQueued() const { return queued_ != nullptr; }
  float crossfadePosition() const { return crossfadePosition_; }

 private:
  struct Pair {
    LongIrConvolver ch[2];
    StereoIrConvolver joint;
    bool shared = false;  // joint runs, not ch
    Switch how = Switch::kCrossfade;
    void reset();
    void process(AlignedBlock16* out, const AlignedBlock16* in, int channels);
  };
  static constexpr uint32_t kQueueSize = 16;
  static constexpr uint32_t kRetiredSize = 64;  // > 3 held + kQueueSize, so it never fills

  void retire(Pair*& p);
  void retireHeld();
  void collectRetired();
  void apply(Pair* pair);

  float sampleRate_ = 1.0f;
  int32_t channels_ = 1;
  // Audio-side state: -1 none (pass-through), 0 steady, 1 crossfading.
  int32_t state_ = -1;
  float crossfadeTime_ = 0.2f;
  float crossfadePosition_ = 0.0f;
  std::atomic<float> crossfadeStep_{16.0f / (44100.0f * 0.2f)};
  AlignedBlock16 scratch_[2];
  bool sharedInput_ = false;
  std::atomic<int32_t> clearRequest_{0};
  std::atomic<int32_t> resetRequest_{0};
  bool heard_ = false;  // audio side: a frame has run since the last reset
  // The newest impulse when the queue is full; taken after the queue's.
  std::atomic<Pair*> overflow_{nullptr};
  Pair* current_ = nullptr;
  Pair* next_ = nullptr;
  Pair* queued_ = nullptr;
  // Host -> audio: impulses to apply, in order. Audio -> host: pairs to delete.
  Pair* commands_[kQueueSize] = {};
  std::atomic<uint32_t> commandWrite_{0}, commandRead_{0};
  Pair* retired_[kRetiredSize] = {};
  std::atomic<uint32_t> retiredWrite_{0}, retiredRead_{0};
};
