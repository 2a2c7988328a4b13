#pragma once
// Digital echo (type 294) after a vintage digital effects unit: one echo per channel on
// a long line, fed back through a bass shelf and a high cut, played forwards or
// backwards, its time free or synced. Time and direction changes fade the echo out,
// change in silence and fade it back in, so they never click.

#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "effects/mod_space/smoothed_param.h"

constexpr int kTypeDigitalEcho = 294;

// Whole notes of the 16 BPM positions.
extern const float kDigitalEchoNotes[16];

class AmsEchoChannel {
 public:
  DSP_ALIGNED_NEW
  static constexpr int32_t kLineLength = 262144;
  // Change machine: steady, fading out, silent gap (2 .. 499), fading in.
  enum State : int32_t { kSteady = 0, kFadingOut = 1, kGapStart = 2, kFadingIn = 500 };

  AmsEchoChannel();

  void setFilters(float fs) noexcept;  // sample rate, Bass, High
  // Settings may change on any thread: they store the request, and the audio thread
  // applies it at the start of its next frame (at once in the silent gap, else after a
  // fade-out), so the line and the filters are only ever touched there.
  void retime() noexcept;
  void setPendingReverse(bool on) noexcept;
  void requestFilters() noexcept { filtersChanged.store(true, std::memory_order_release); }
  void clear() noexcept;
  void stepChangeMachine() noexcept;
  void process(AlignedBlock16& out, const AlignedBlock16& in, float kd, float kw) noexcept;
  bool inGap() const noexcept { return changeState >= kGapStart && changeState < kFadingIn; }

  DelayLine line{kLineLength, true};
  AlignedBlock16 feedback;
  float sampleRate = 44100.0f;
  float decay = 0.0f;
  float bass = 0.0f;
  float high = 0.0f;
  float fade = 1.0f;
  float bassCompensation = 1.0f;
  std::atomic<int32_t> delaySamples{1024};
  std::atomic<bool> changeRequested{false};
  std::atomic<bool> filtersChanged{false};
  int32_t changeState = kSteady;
  Biquad toneFilter;
  Biquad outputFilter;
  bool reverse = false;
  std::atomic<bool> pendingReverse{false};
  float freeTime = 0.5f;
  float noteLength = 0.5f;
  float tempo = 120.0f;
  bool sync = false;
};

class AmsRmx16EchoEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kDry = 0, kWet, kDelayL, kDecayL, kDelayR, kDecayR, kBass, kHigh, kReverse, kDelayLSync, kDelayLBpm,
    kDelayRSync, kDelayRBpm, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];

  AmsRmx16EchoEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setTempo(float bpm) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  AmsEchoChannel channel[2];
  int32_t inputChannels = 1;
  int32_t outputChannels = 1;
  SmoothedParam dryGain{1.0f};
  SmoothedParam wetGain{1.0f};
  SmoothedParam levelGain{1.0f};
};

DspEffect* createDigitalEchoEffect();
