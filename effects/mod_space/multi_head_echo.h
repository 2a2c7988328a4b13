#pragma once
// Multi-head tape echo: one record head and four playback heads per tape loop, a selector
// for the heads heard and fed back, tape saturation, a stored hiss loop, wow and flutter,
// an input sustainer and a two-band output equaliser. Two loops ("Top" and "Bot") for
// the two output channels, or the Top loop twice.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/delay_line.h"
#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/lfo.h"
#include "dsp/oversampler.h"
#include "dsp/waveshaper.h"
#include "effects/eq_dynamics/bus_compressor.h"

// One tape loop with its four heads.
class TapeEchoCore {
 public:
  static constexpr float kNoOverride = -1000.0f;
  static constexpr float kMinTime = 0.07f, kMaxTime = 1.36f;
  static const float kReadGain[4];
  static const float kFeedbackCompensation[16];

  TapeEchoCore();
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void setTime(float seconds) noexcept;
  // One frame: out is the heard heads, fb (in/out) the feedback frame.
  void step(float* out, const float* in, float* fb, bool powered, float wowOverride, float flutterOverride) noexcept;

  struct Head {
    int32_t position = 0;  // read position, 1/4096 samples
    float time = 0.0f;     // seconds
    float target = 0.0f;   // seconds
    OnePole smoother;
  };

  Lfo wowLfo, flutterLfo;
  float lastWow = 0.0f, lastFlutter = 0.0f;
  SmoothedGain inputGain{1.0f};
  SmoothedGain feedbackGain{0.0f};
  Biquad recordEq;
  OnePole inputCut, emphasis, deEmphasis, outputCut;
  Waveshaper saturation;
  float upHistory[3] = {};
  Decimator2x decimator;
  LevelDetector compressor;
  DelayLine tape{262144, false};
  Head heads[4];
  float sampleRate = 44100.0f;
  float frameSeconds = 16.0f / 44100.0f;
  float hissRatio = 1.0f;
  double hissPosition = 0.0;
  float hissLevel = 0.0f;
  int32_t mode = 0;
  int32_t playMask = 8;
  int32_t feedbackMask = 8;
  float wowDepth = 0.1f;
  int32_t startCounter = 64;
};

class MultiHeadEchoEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kInLevel = 0, kMix, kOutLevel, kTime, kSyncSpeed, kSyncOnoff, kFeedbackTop, kSelectorTop, kPlay1Top,
    kPlay2Top, kPlay3Top, kPlay4Top, kRec1Top, kRec2Top, kRec3Top, kRec4Top, kAt2ndTimeMult, kFeedbackBot,
    kSelectorBot, kPlay1Bot, kPlay2Bot, kPlay3Bot, kPlay4Bot, kRec1Bot, kRec2Bot, kRec3Bot, kRec4Bot, kTone,
    kStereoMode, kWow, kEQon, kEQ1Gain, kEQ1Freq, kEQ1Q, kEQ2Gain, kEQ2Freq, kEQ2Q, kStereoHideShow, kNoise, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const float kSyncNotes[11];

  MultiHeadEchoEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void setTempo(float bpm) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;

  SustainerEffect sustainer;
  TapeEchoCore cores[3];
  AlignedBlock16 feedbackTop, feedbackBot;
  OnePole toneFilter[2];
  Biquad eq1[2], eq2[2];
  int32_t inChannels = 2, outChannels = 2;
  float sampleRate = 44100.0f;
  float time = 0.301f;
  float secondTimeMult = 1.0f;
  int32_t timeSync = 0;
  float tempo = 120.0f;
  float syncNote = 0.5f;
  int32_t stereoMode = 0;
  int32_t botShown = 0;
  int32_t eqOn = 0;
  float eq1Gain = 0.0f, eq1Freq = 400.0f, eq1Q = 1.0f;
  float eq2Gain = 0.0f, eq2Freq = 2000.0f, eq2Q = 1.0f;
  float tone = 0.5f;
  SmoothedGain mix{0.2f};
  SmoothedGain outLevel{1.0f};

 private:
  void retime() noexcept;
  void designEq() noexcept;
  void designTone() noexcept;
};

DspEffect* createMultiHeadEchoEffect();
