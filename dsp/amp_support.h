#pragma once
// Blocks around the amplifier stages: supply-sag compression, a multi-tap frame delay
// for early reflections, and a bucket-brigade delay whose clock change reaches the
// output one stage per tick.

#include <cstdint>

#include "dsp/delay_line.h"
#include "dsp/frame.h"
#include "dsp/waveshaper.h"

// Gain exp(-12 e^3) driven by a slow-attack, fast-release envelope e of its own output,
// then a soft clipper at +-1.4.
class SagEnvelope {
 public:
  SagEnvelope();
  void setSampleRate(float fs) noexcept;
  void reset() noexcept { envelope = 0.0f; }
  void process(float* frame, float drive) noexcept;  // one 16-sample frame in place
  void process(AlignedBlock16& frame, float drive) noexcept { process(frame.data, drive); }
  // Two envelopes (say left and right) over their frames in one loop, so that the two
  // recursions through exp overlap; each result is exactly that of process().
  static void processPair(SagEnvelope& a, float* frameA, SagEnvelope& b, float* frameB, float drive) noexcept;
  // s[0] over f0, and s[1] over f1 unless it is null (then processPair).
  static void processChannels(SagEnvelope* s, float* f0, float* f1, float drive) noexcept {
    if (f1 != nullptr)
      processPair(s[0], f0, s[1], f1, drive);
    else
      s[0].process(f0, drive);
  }
  void setAttackTime(float t) noexcept;
  void setReleaseTime(float t) noexcept;
  void setReleaseTimeE(float t) noexcept;
  void setClipLevel(float c) noexcept;

  float sampleRate = 44100.0f;
  float inputGain = 1.0f;
  float outputGain = 1.0f;
  float envelope = 0.0f;
  float attack = 0.0f;
  float release = 0.0f;
  Waveshaper shaper;

 private:
  // Stores the envelope e after a frame, then the output gain and the clipper.
  void finish(float* frame, float e) noexcept;
};

// A power-of-two circular buffer read by up to 32 taps, summed into one frame.
class MultiTapDelay {
 public:
  static constexpr int kMaxTaps = 32;
  // n is rounded up to a power of two of at least 16.
  explicit MultiTapDelay(int n);
  ~MultiTapDelay();
  MultiTapDelay(const MultiTapDelay&) = delete;
  MultiTapDelay& operator=(const MultiTapDelay&) = delete;

  void reset() noexcept;
  // At most 32 taps; each delay is kept within n - 16, so a tap never reads the part of
  // the buffer the current frame is overwriting.
  void setTaps(int count, const int* delays, const float* gains) noexcept;
  // Taps with a gain of 0 read nothing.
  void process(AlignedBlock16& out, const AlignedBlock16& in) noexcept;
  // The 16 samples written delay samples before the current write position.
  void readTap(AlignedBlock16& out, int delay) const noexcept;

  int32_t delays[kMaxTaps] = {};
  float gains[kMaxTaps] = {};
  int32_t length;
  int32_t tapCount = 0;
  int32_t writePosition = 0;
  float* buffer = nullptr;
};

// Bucket-brigade delay: each clock tick hands the current clock period to the oldest
// of up to 1024 stages; the delay is the sum of the stage periods.
class ClockedDelay {
 public:
  static constexpr int kMaxStages = 1024;
  // The clock is kept within 1 Hz .. 1 GHz: 0 or a negative clock would divide by zero,
  // and a period below 1 ns would never end the tick loop.
  static constexpr float kMinClockHz = 1.0f;
  static constexpr float kMaxClockHz = 1e9f;

  ClockedDelay();
  void setSampleRate(float fs) noexcept;
  void setStages(int n) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in, float clockHz) noexcept;
  // Current delay in nanoseconds (the sum of the used stage periods).
  int64_t totalDelayNs() const noexcept { return total; }

  int32_t stages[kMaxStages] = {};
  int32_t stageCount = 0;
  int64_t total = 0;
  int32_t nextStage = 0;
  int64_t clockAccumulator = 0;
  float sampleRate = 44100.0f;
  int32_t samplePeriod = 22675;
  GlideDelay line;
};

// Gate gain envelope: opens while the input peak is above the threshold and for the
// hold time after, then releases.
class GateEnvelope {
 public:
  GateEnvelope() { setSampleRate(44100.0f); }
  void setSampleRate(float fs) noexcept;
  void setAttack(float t) noexcept;
  void setRelease(float t) noexcept;
  void setHold(float t) noexcept;
  void setGateLevelDb(float dB) noexcept;
  void reset() noexcept { envelopeValue = 0.0f, holdCounter = 0; }
  float envelope() const noexcept { return envelopeValue; }
  // Writes the 16 gain values for the input frame.
  void process(AlignedBlock16& out, const AlignedBlock16& in) noexcept;

  float sampleRate = 44100.0f;
  float thresholdDb = -50.0f;
  float attackTime = 0.001f;
  float releaseTime = 0.2f;
  float holdTime = 0.1f;
  float threshold = 0.0f;
  float attack = 0.0f;
  float release = 0.0f;
  int32_t holdSamples = 0;
  float envelopeValue = 0.0f;
  int32_t holdCounter = 0;
};

// Peak follower with hold and release, smoothed by a first-order low-pass.
class PeakHoldFollower {
 public:
  PeakHoldFollower() { setSampleRate(44100.0f); }
  void setSampleRate(float fs) noexcept;
  void setHold(float t) noexcept;
  void setSmoothing(float t) noexcept;
  void setRelease(float t) noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in) noexcept;

  float sampleRate = 44100.0f;
  float holdTime = 0.01f;
  float smoothingTime = 0.01f;
  float releaseTime = 0.1f;
  int32_t holdSamples = 0;
  float release = 0.0f;
  float smoothX1 = 0.0f, smoothY1 = 0.0f, smoothB0 = 0.0f, smoothB1 = 0.0f, smoothA1 = 0.0f;
  float envelope = 0.0f;
  int32_t holdCounter = 0;
};

// Random gain dropouts: every 10 to 14 s the gain ramps down below 0.15 in 0.1 s,
// holds for 0.6 to 1.1 s and ramps back; draws from the engine's generator.
class DropoutModulator {
 public:
  void setup(float fs, int channels) noexcept;
  // frames[c] for c < channels: 16 samples each, in place.
  void process(float* const* frames) noexcept;

  float sampleRate = 44100.0f;
  int32_t channels = 2;
  int32_t countdown = 661500;  // 15 s at 44.1 kHz
  int32_t state = 0;
  float rampStep = 1.0f / 4410.0f;
  float gain = 1.0f;
};

