#pragma once
// Matching equaliser (type 317): captures the long-term spectra of a reference and of a
// target signal and filters the audio with a long FIR whose magnitude is their ratio.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/convolver_ir.h"
#include "dsp/effect.h"
#include "dsp/real_fft.h"

constexpr int kTypeMatchingEq = 317;

// A FIR of fixed length on one or two channels with every buffer allocated up front.
// `load` (any one thread other than the audio thread, or the audio thread itself outside
// `process`) builds the impulse into the convolver the audio path is not listening
// to and hands it over; `process` takes it at its next frame, at once when
// immediate or else by a crossfade. Nothing allocates after `configure`.
class FirCrossfade {
 public:
  // Allocates: construction time only.
  void configure(int taps, float crossfadeFrames);
  void load(const float* impulse, bool immediate);
  // Clears the convolvers' state at the next frame.
  void requestReset() { resetRequest_.store(1, std::memory_order_release); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int channels);

  int taps() const { return taps_; }
  bool loaded() const { return loaded_; }
  bool fading() const { return fading_; }

 private:
  // Both channels share the impulse: one pair convolver carries them in one transform.
  PairConvolver conv_[2];
  int32_t taps_ = 0;
  float step_ = 1.0f;
  // Audio side.
  int32_t current_ = 0;
  bool loaded_ = false;
  bool fading_ = false;
  float position_ = 0.0f;
  uint32_t seenRequest_ = 0;
  AlignedBlock16 scratch_;  // the unheard second channel in mono
  // The pair the audio path listens to (written by it only), and the latest request:
  // sequence << 2 | pair << 1 | immediate.
  std::atomic<int32_t> listening_{0};
  std::atomic<uint32_t> request_{0};
  std::atomic<int32_t> resetRequest_{0};
};

// The capture sums the audio path publishes after each hop, for the stop of a capture
// on another thread: three slots, the latest of which the reader takes (a triple buffer).
struct CaptureSnapshot {
  static constexpr int32_t kBins = 4097;  // the matching equaliser's N/2 + 1
  uint32_t generation = 0;
  int32_t count = 0;
  float sums[kBins] = {};
};
class CaptureHandover {
 public:
  CaptureSnapshot& writeSlot() { return slots_[back_]; }
  void publish();
  // The most recent published snapshot (the same one again when nothing new came).
  const CaptureSnapshot& latest();

 private:
  static constexpr uint32_t kFresh = 4;
  CaptureSnapshot slots_[3];
  uint32_t back_ = 0;   // writer's
  uint32_t front_ = 1;  // reader's
  std::atomic<uint32_t> middle_{2};
};

class MatchingEqEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kStartStopReference = 0, kStartStopTarget, kAmount, kSmooth, kMode, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kFftSize = 8192;
  static constexpr int32_t kBins = kFftSize / 2 + 1;
  static constexpr int32_t kHop = 2048;
  // Profile block: both capture rates, then both spectra.
  static constexpr int32_t kProfileSize = 2 + 2 * kBins;
  enum Capture : int32_t { kIdle = 0, kReference = 1, kTarget = 2, kBusy = 3 };

  MatchingEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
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

  // Audio side: the capture's FFT of the latest N samples into the accumulator.
  void accumulateHop(int32_t count);

  static constexpr float kCrossfadeSeconds = 0.2f;  // at the convolver's 44100 Hz

  FirCrossfade convolver;
  int32_t designMode = 1;  // 1 minimum phase, 0 linear phase (the convolver length follows it)
  // Audio side: histories, positions, the capture's FFT and sums.
  int32_t writePosition = 0;
  int32_t hopCounter = 0;
  RealFft captureFft{kFftSize};
  std::vector<float> history[2];
  std::vector<float> work;
  std::vector<float> accumulator;
  int32_t frameCount = 0;
  uint32_t accumulatorGeneration = 0;
  std::unique_ptr<CaptureHandover> handover = std::make_unique<CaptureHandover>();
  // Parameter side: the design's FFT and buffers.
  RealFft fft{kFftSize};
  std::vector<float> spectrumWork;
  std::vector<float> reference;
  std::vector<float> target;
  std::vector<float> correction;
  std::vector<float> window;
  std::vector<float> impulse;
  float referenceRate = 44100.0f;
  float targetRate = 44100.0f;
  // Shared: the capture state and which capture the sums belong to.
  std::atomic<int32_t> capture{kIdle};
  std::atomic<uint32_t> captureGeneration{0};
  std::atomic<int32_t> resetRequest{0};
  float amount = 1.0f;
  float smooth = 0.0f;
  std::atomic<bool> immediate{true};
  float sampleRate = 44100.0f;
  int32_t channels = 2;
};

DspEffect* createMatchingEqEffect();
