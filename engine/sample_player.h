#pragma once
// Sample player (type 326): detects note starts and ends from the input level and on each
// note plays a sine, a band-limited square, white noise or a sample under an ADSR
// envelope, mixed with the dry input.
//
// A sample arrives as raw data on a host thread: it is decoded there into a new sample
// object that the audio thread takes at its next frame; the object it replaces is handed
// back and deleted on the host side, so the audio thread never reads freed memory.

#include <atomic>
#include <cstdint>

#include "engine/adsr.h"
#include "dsp/biquad.h"
#include "dsp/effect.h"
#include "dsp/resampler.h"

constexpr int kTypeSamplePlayer = 326;

class SamplePlayerEffect : public DspEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kWaveform = 0, kMidiNote, kDetune, kTriggerMode, kRandom, kNoteOnThreshold, kTriggerPolarity, kAttack, kDecay,
    kSustain, kRelease, kSampleLevel, kMix, kNoteOffThreshold, kRowCount
  };
  static const DspParamDesc kParams[];
  static constexpr int kRows = kRowCount;
  // Source values a frame may read per channel: 16 outputs at a ratio of at most 5.
  static constexpr int kMaxRatio = 5;
  static constexpr int kInputBuffer = 4 + kMaxRatio * kFrameSize;

  SamplePlayerEffect();
  ~SamplePlayerEffect() override;

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  // Index 0: a compressed audio stream (fewer than 1 word removes the sample; a corrupt
  // stream or a rate of 0 is refused and the previous sample stays). Index 1: loop
  // start and end, brought into the sample.
  void setRawData(int32_t index, const void* words, int32_t wordCount) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void noteOn();   // audio thread
  void noteOff();  // audio thread

  // Sample state as the audio thread sees it (tests).
  int32_t sampleLength() const { return sample_ ? sample_->length : 0; }
  int32_t loopStart() const { return loopStart_; }
  int32_t loopEnd() const { return loopEnd_; }
  int32_t position() const { return position_; }
  float resamplerRatio() const { return resampler_[0].ratio; }

  // Oscillator
  int32_t note = 60;
  float detune = 0.0f;
  float frequency = 0.0f;
  float phase = 0.0f;
  float harmonics = 1.0f;
  float squareGain = 0.4f;
  OnePole lowpass;
  AdsrEnvelope envelope;
  float attackSeconds = 0.001f, decaySeconds = 0.1f, sustainLevel = -0.1f, releaseSeconds = 0.5f;
  // Trigger
  int32_t waveform = 0;
  int32_t triggerMode = 0;
  int32_t randomStart = 0;
  float onThreshold = 0.5f;
  float offThreshold = 0.25f;
  float polarity = 1.0f;
  float inputLevel = 0.0f;
  int32_t active = 0;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  // Gains
  float level = 1.0f, levelTarget = 1.0f;
  float mix = 0.5f, mixTarget = 0.5f;
  float previousGain[2] = {0.0f, 0.0f};
  float sampleRateHz = 44100.0f;
  int32_t inChannels = 2;
  int32_t outChannels = 2;

 private:
  struct Sample {
    float* left = nullptr;
    float* right = nullptr;
    int32_t length = 0;
    float rate = 0.0f;
    // A loop that arrived before the audio thread took the sample.
    bool hasLoop = false;
    int32_t loopStart = 0, loopEnd = 0;
    Sample* nextRetired = nullptr;
    ~Sample();
  };

  void updateOscillator();
  void updateEnvelope();
  void applyRatio();
  void takePending();  // audio thread, frame start
  void retire(Sample* s);
  void collectRetired();
  void generateSample(AlignedBlock16* block);
  void endNote();
  void applyLoop(int64_t start, int64_t end);

  Sample* sample_ = nullptr;  // audio-owned
  int32_t loopStart_ = 0, loopEnd_ = 0, position_ = 0;
  Resampler resampler_[2];
  alignas(16) float inputBuffer_[2][kInputBuffer] = {};
  AlignedBlock16 block_[2];
  std::atomic<Sample*> pendingSample_{nullptr};
  std::atomic<uint64_t> pendingLoop_{0};  // bit 63: set; then start (bits 32..62) and end
  std::atomic<Sample*> retired_{nullptr};
};

DspEffect* createSamplePlayerEffect();
