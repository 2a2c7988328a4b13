#pragma once
// Two-head tape-style echo engine of the tape and filter delays: a time head and a
// spread head on long gliding-read lines, each fed back through pre-emphasis, a
// saturator, de-emphasis, a low-cut and a low-pass that an LFO and the input envelope
// sweep. Time changes slew the read head like a tape transport and are smoothed by a
// 2 Hz filter; a reverse mode plays each segment backwards.

#include <atomic>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/filter_cascade4.h"
#include "dsp/frame.h"
#include "dsp/lfo.h"
#include "dsp/waveshaper.h"
#include "effects/mod_space/smoothed_param.h"

class EchoCore {
 public:
  DSP_ALIGNED_NEW
  static constexpr int32_t kLineLength = 262144;
  // Every head stays inside the line, so a long time at a high rate cannot wrap.
  static constexpr int32_t kMinHead = 16;
  static constexpr int32_t kMaxHead = kLineLength - 2;
  static constexpr float kMaxFilterFraction = 0.45f;  // of the sample rate
  // The four-lane loop cascade delays each pass by three samples.
  static constexpr int32_t kLoopCascadeLag = 3;

  EchoCore();
  ~EchoCore();
  EchoCore(const EchoCore&) = delete;
  EchoCore& operator=(const EchoCore&) = delete;

  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) noexcept;
  void reset() noexcept;
  void process(AlignedBlock16* out, const AlignedBlock16* in) noexcept;

  void setTempo(float bpm) noexcept;
  void setNoteLength(float wholeNotes) noexcept;
  void setSync(bool on) noexcept;
  void setSpreadNoteLength(float wholeNotes) noexcept;
  void setSpreadSync(bool on) noexcept;
  void setTime(float seconds) noexcept;
  void setSpread(float seconds) noexcept;
  void updateTimes() noexcept;

  void setMix(float mixValue, float dryValue) noexcept;
  void setWet(float mixValue) noexcept;
  void setDry(float value) noexcept { dry.set(value); }
  void setMixOffset(float offset) noexcept;
  void updateWet() noexcept;

  // Emphasis, low-cut, distortion and LFO rate store their value; the audio thread
  // redesigns the loop at its next frame, so no filter changes while it runs.
  void setRegen(float r) noexcept { regen = r; }
  void setWow(float w) noexcept { wow = w; }
  void setFilter(float hz, float octaves) noexcept { filterFreq = hz, filterDepth = octaves; }
  void setLowCut(float hz) noexcept;
  void setEmphasis(float dB) noexcept;
  void setDistortion(float x) noexcept;
  void setOutputGainDb(float dB) noexcept;
  void setLfoRate(float hz) noexcept;
  void setStereoFlip(bool on) noexcept { stereoFlip = on; }
  void setReverse(bool on) noexcept { reverse = on; }
  void setImmediateTime(bool on) noexcept { immediateTime = on; }
  void setEnvelopeAmount(float amount) noexcept;
  void setEnvelopeDestination(int32_t dest) noexcept;
  void updateEnvelopeRouting() noexcept;

  // Delays the lines read at, after smoothing (samples), for tests and meters.
  float timeHeadDelay() const noexcept { return delaySmoother[0].y1; }
  float spreadHeadDelay() const noexcept { return delaySmoother[1].y1; }

  AlignedBlock16 echo[2];
  AlignedBlock16 scratch;
  int32_t inputChannels = 2;
  int32_t channels = 2;
  float sampleRate = 0.0f;
  OnePole design;
  OnePole detector;
  OnePole delaySmoother[2];
  OnePole emphasis[2];
  OnePoleCascade4* loopFilter = nullptr;  // two, one block
  GlideDelay* line[2] = {nullptr, nullptr};
  Waveshaper shaper;
  Lfo lfo;
  int32_t lfoWaveform = 0;
  float lfoRate = 1.0f;
  float mix = 0.0f;
  float mixOffset = 0.0f;
  SmoothedParam wet{0.1f};
  SmoothedParam dry{1.0f};
  SmoothedParam outGain{1.0f};
  float freeTime = 0.1f, newTime = 0.1f, currentTime = 0.1f;
  float envelope = 0.0f;
  float envelopeCoef = 0.0f;
  float wow = 0.0f;
  float regen = 0.0f;
  float baseDelay = 0.0f;
  float filterFreq = 3000.0f;
  float filterDepth = 0.0f;
  float envToFilter = 0.0f, envToTime = 0.0f, envToWet = 0.0f;
  float envAmount = 0.0f;
  int32_t envDest = 0;
  float freeSpread = 0.0f, newSpread = 0.0f, currentSpread = 0.0f;
  float lowCut = 60.0f;
  float emphasisDb = 0.0f;
  float distortion = 1.0f;
  std::atomic<bool> loopChanged{false};
  bool stereoFlip = false;
  bool reverse = false;
  int32_t lastTimeSamples = 0;
  int32_t lastSpreadSamples = 0;
  float tempo = 120.0f;
  float noteLength = 1.0f;
  float spreadNoteLength = 1.0f;
  bool sync = false;
  bool spreadSync = false;
  int32_t fadeState = 0;
  float fade = 1.0f;
  bool immediateTime = false;

  // Applies stored loop settings (the audio thread does it itself at its next frame).
  void applyLoopSettings() noexcept;

 private:
  void loadStage(int stage) noexcept;  // design -> that stage of both cascades
  void markLoopChanged() noexcept { loopChanged.store(true, std::memory_order_release); }
  static float clampHead(double samples, float upper = kMaxHead) noexcept;
};
