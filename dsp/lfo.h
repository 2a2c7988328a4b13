#pragma once
// Control-rate oscillator, advanced once per 16-sample frame. The 32-bit phase runs over
// 4294901760 (65535 x 65536) steps per cycle and is read as x = phase / 2^31 in [-1, 1).

#include <cstdint>

namespace lfo_detail {
constexpr float kPhaseScale = 4294901760.0f;     // steps per cycle
constexpr float kSymmetryScale = 2147450880.0f;  // 65535 x 32768
constexpr int32_t kCycleStart = static_cast<int32_t>(0x80008000u);
// truncate(v), saturated to the int32 range (a float outside it has no int conversion).
int32_t truncateSaturated(float v) noexcept;
// truncate(v) taken modulo 2^32, for phases.
int32_t truncateWrapped(float v) noexcept;
}  // namespace lfo_detail

struct Lfo {
  enum Waveform : int32_t { Triangle = 0, Square = 1, Sawtooth = 2, Sine = 3, Random = 4, Symmetric = 5 };

  float frameRate = 2756.25f;
  float framePeriod = 1.0f / 2756.25f;
  int32_t waveform = Triangle;
  float rate = 1.0f;
  float noteLength = 1.0f;
  float positionOffset = 0.0f;
  float tempo = 120.0f;
  bool sync = false;
  int32_t increment = 1558241;
  int32_t split = 0;
  float startPhase = 0.0f;
  float heldRandom = 0.0f;
  float riseSlope = 0.0f;
  float riseOffset = 0.0f;
  float fallSlope = 0.0f;
  float fallOffset = 0.0f;
  int32_t phase = lfo_detail::kCycleStart;

  Lfo() noexcept { tick(); }

  // Waveform and free rate; symmetry (0..1) places the turn of waveform 5.
  void configure(int32_t waveform, float rateHz, float symmetry) noexcept;
  void updateIncrement() noexcept;
  void setRate(float hz) noexcept;
  void setNoteLength(float wholeNotes) noexcept;
  void setSync(bool on) noexcept;
  void setTempo(float bpm) noexcept;
  void setFrameRate(float sampleRate) noexcept;
  // Restarts at `cycles` (0 = start of a cycle) and returns the first value.
  float setStartPhase(float cycles) noexcept;
  // Re-phases a synchronised oscillator to the song position (whole notes).
  void setSongPosition(double position) noexcept;
  // Value of the current phase, then one step.
  float tick() noexcept;
  // The same, evaluated `offset` cycles away (0.5 = no shift); the phase steps as usual.
  float tickAt(float offset) noexcept;

  // Value of waveforms 0..3 and 5 at a phase (the random one holds state).
  float shapeAt(int32_t atPhase) const noexcept;
};

// A four-waveform oscillator whose output fades in by 40 dB over a set time.
struct FadingLfo {
  float frameRate = 2756.25f;
  float framePeriod = 1.0f / 2756.25f;
  int32_t waveform = Lfo::Triangle;
  float rate = 1.0f;
  int32_t fadeLength = 0;
  int32_t fadeRemaining = 0;
  float fadeFactor = 1.0f;
  float fadeGain = 1.0f;
  int32_t increment = 1558241;
  int32_t phase = lfo_detail::kCycleStart;

  void configure(int32_t waveform, float rateHz, float fadeSeconds) noexcept;
  // Starts a fade: the gain rises from 0.01 to 1 over fadeLength ticks.
  void startFade() noexcept;
  float tick() noexcept;
};
