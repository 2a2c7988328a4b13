#pragma once
// A tonewheel organ: 91 looped wheel recordings wired to 128 keys through a contact
// matrix, nine drawbars, crosstalk between wheels, a percussion voice, key clicks and a
// fixed output stage with a tone control and a soft clipper. All data (recordings,
// levels, wiring, crosstalk, clicks) comes from files in one folder; none ships with the
// engine.
//
// load() reads files and allocates: call it before audio runs, never concurrently with
// render. Rendering allocates nothing.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/frame.h"
#include "dsp/resampler.h"
#include "dsp/waveshaper.h"

// One wheel: its two recorded components (fundamental and harmonic, at 88.2 kHz), read in
// a loop at a speed that wobbles slowly.
class Tonewheel {
 public:
  // Largest resampling ratio a frame may ask for (recording samples per output sample).
  static constexpr int kMaxRatio = 12;
  static constexpr int kInputFloats = 4 + kMaxRatio * kFrameSize + 1;

  Tonewheel();
  ~Tonewheel();
  Tonewheel(const Tonewheel&) = delete;
  Tonewheel& operator=(const Tonewheel&) = delete;

  void setSampleRate(float fs);
  // Takes ownership of both arrays (alignedAlloc'd, `samples` each); null frees the wheel.
  void setRecordings(float* fund, float* harm, int32_t samples);
  bool hasRecordings() const { return fundamental != nullptr; }
  // 16 output samples of fundamental + toneAmount x harmonic.
  void render(AlignedBlock16& out, float toneAmount) noexcept;

  float* fundamental = nullptr;
  float* harmonic = nullptr;
  int32_t length = 0;
  Resampler resampler;
  float rateFactor = 1.0f;
  int32_t readIndex = 0;
  float wobbleDepth = 0.0f;
  float wobbleScale = 1.0f;
  float wobble = 0.0f;
  float wobbleSlope = 0.0f;
  int32_t wobbleCount = 0;
  int32_t wobblePeriod = 150;
  OnePole wobbleFilter;
  float sampleRateHz = 44100.0f;

  DSP_ALIGNED_NEW

 private:
  float* input_ = nullptr;  // 4 history values + one frame's source values
};

class TonewheelOrgan {
 public:
  static constexpr int kWheels = 91;
  static constexpr int kKeys = 128;
  static constexpr int kDrawbars = 9;
  static constexpr int kClicks = 7;
  static constexpr int kParams = 32;

  TonewheelOrgan();
  ~TonewheelOrgan();
  TonewheelOrgan(const TonewheelOrgan&) = delete;
  TonewheelOrgan& operator=(const TonewheelOrgan&) = delete;

  void setSampleRate(float fs);
  // 0 when every text and click file was read, -1 when one could not be opened (what was
  // read before stays). A wheel whose recordings are missing or unusable stays silent.
  int32_t load(const char* folder);
  void setParameter(int index, float x);
  float getParameter(int index) const;
  // Events: records of four int32 {down, key, unused, offset}; all are applied at once.
  void renderFrame(AlignedBlock16& out, int eventCount, const int32_t* events) noexcept;
  // Applies key events (keys outside 0..127 are ignored) and recomputes the levels when
  // one was applied; true then.
  bool applyEvents(int eventCount, const int32_t* events) noexcept;

  // Wiring of key k: wheel (0-based, -1 when not connected) and contact value per drawbar.
  int32_t keyCount = 0;
  int32_t keyWheel[kKeys][kDrawbars];
  float keyContact[kKeys][kDrawbars];

  float sourceLevel[kWheels];
  float driveLevel[kWheels];
  float crosstalkGain[kWheels][kWheels];  // [source][destination], linear

  float levelTarget[kWheels];
  float level[kWheels];
  float toneTarget[kWheels];
  float tone[kWheels];
  float percTarget[kWheels];
  float perc[kWheels];

  float loadFactor = 1.0f;
  float drawbarSum = 0.0f;
  int32_t percActive = 0;
  float percEnvelope = 1.0f;
  float percNorm = 1.0f;
  float percGain = 0.0f;
  int32_t keyState[kKeys];

  float* clickData[kClicks];
  int32_t clickLength[kClicks];
  int32_t clickActive = 0;
  int32_t clickIndex = 0;
  int32_t clickPosition = 0;
  Resampler clickResampler;
  float clickLevel = 1.0f;

  float params[kParams];
  float drawbar[kDrawbars];
  float volumeTarget = 1.0f;
  float volume = 1.0f;
  int32_t toneSwitch = 0;
  float tonePosition = 0.5f;
  float crosstalk = 0.5f;
  float driveGain = 1.0f;
  float loadImpedance = 0.0f;
  float brightness = 1.0f;
  float crosstalkBrightness = 0.0f;
  int32_t percOn = 0;
  int32_t percSoft = 0;
  int32_t percFast = 0;
  int32_t percThird = 0;
  float percShape = 0.0f;
  float percSpread = 0.0f;

  DSP_ALIGNED_NEW

 private:
  void computeLevels() noexcept;
  // Marks the percussion wheels of the pressed keys; true when a key is down.
  bool computePercussionWheels() noexcept;
  void designTone() noexcept;
  void renderPercussion(AlignedBlock16& out, AlignedBlock16& percFrame) noexcept;
  void renderClick(AlignedBlock16& out) noexcept;
  void outputStage(AlignedBlock16& out) noexcept;

  Tonewheel* wheels_[kWheels];
  float sampleRate_ = 44100.0f;
  float percRate_ = 0.0f;
  float clickInput_[Tonewheel::kInputFloats];

  OnePole highpass_;     // 3.8 Hz
  OnePole highShelf_;    // 10 kHz x1.4
  OnePole lowShelf_;     // 40 Hz x1.08
  OnePole loadSection_;  // (629.296 s + 662200) / (264.88 s + 662200)
  Biquad fixedA_;
  Biquad fixedB_;
  Biquad toneSection_;
  Biquad peakLow_;   // +4.3 dB at 158 Hz
  Biquad peakHigh_;  // -6.1 dB at 2500 Hz
  Biquad percBand_;
  Biquad percPeak_;  // +7 dB at 850 Hz
  Waveshaper clipper_;
};

// Renders blocks of any length from key events on top of the organ's 16-sample frames.
class TonewheelOrganRenderer {
 public:
  TonewheelOrganRenderer();
  ~TonewheelOrganRenderer();
  TonewheelOrganRenderer(const TonewheelOrganRenderer&) = delete;
  TonewheelOrganRenderer& operator=(const TonewheelOrganRenderer&) = delete;

  void setSampleRate(float fs);
  int32_t load(const char* folder);
  // Events as for TonewheelOrgan::renderFrame, offsets relative to this call, sorted.
  void render(float* out, int count, int eventCount, const int32_t* events) noexcept;
  void setParameter(int index, float value);
  float getParameter(int index) const;

  int32_t pending = 0;

 private:
  TonewheelOrgan* organ_;
  AlignedBlock16 frame_;
};
