/*
 * Produces control values from a 32-bit phase that grows by an increment on each tick and wraps
 * around at the integer range. The setters turn a free rate, or a tempo and note length, into that
 * increment, and shape functions map the phase to a value. The random waveform instead holds a
 * drawn number between phase crossings. The second oscillator shares the basic shapes and scales
 * them by an exponential fade-in.
 */
#include "dsp/lfo.h"

#include <algorithm>
#include <cmath>

#include "dsp/frame.h"

namespace lfo_detail {
int32_t truncateSaturated(float v) noexcept {
  // The negated test catches NaN along with values at or below the minimum, so the final cast
  // stays in range.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}
int32_t truncateWrapped(float v) noexcept {
  // The bound lies under 2^63, which keeps the int64 cast defined; NaN and infinity give 0. For
  // example 3000000000 wraps to -1294967296.
  if (!(std::fabs(v) < 9.0e18f)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}
}  // namespace lfo_detail

using namespace lfo_detail;

namespace {
constexpr float kPhaseToX = 1.0f / 2147483648.0f;
constexpr float kSineFactor = 3.1415f * (1.0f / 2147483648.0f);
inline int32_t addPhase(int32_t p, int32_t step) {
  // Adds as unsigned because wrapping is intended and signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(p) + static_cast<uint32_t>(step));
}
inline float basicShape(int32_t waveform, int32_t p) {
  const float x = static_cast<float>(p) * kPhaseToX;
  switch (waveform) {
    // Starts a cycle at 1, falls to -1 at x = 0 and climbs back.
    case Lfo::Triangle: return 2.0f * (std::fabs(x) - 0.5f);
    case Lfo::Square: return p >= 0 ? 1.0f : -1.0f;
    case Lfo::Sawtooth: return x;
    case Lfo::Sine: return std::sin(static_cast<float>(p) * kSineFactor);
    default: return 0.0f;
  }
}
}  // namespace

float Lfo::shapeAt(int32_t p) const noexcept {
  if (waveform == Symmetric) {
    const float x = static_cast<float>(p) * kPhaseToX;
    return p < split ? riseSlope * x + riseOffset : fallSlope * x + fallOffset;
  }
  return basicShape(waveform, p);
}

void Lfo::configure(int32_t wave, float rateHz, float symmetry) noexcept {
  waveform = wave;
  rate = rateHz;
  increment = truncateSaturated(framePeriod * kPhaseScale * rateHz);
  // A symmetry of exactly 0 or 1 would make one segment infinitely steep.
  symmetry = std::clamp(symmetry, 1e-4f, 1.0f - 1e-4f);
  const float c = 2.0f * symmetry - 1.0f;
  split = truncateSaturated(c * kSymmetryScale);
  // Both lines meet at 1 where x = c. Symmetry 0.25 gives c = -0.5, a rise of 4x + 3 from -1 to 1,
  // then a fall of -1.333x + 0.333 back to -1.
  riseSlope = 2.0f / (c + 1.0f);
  riseOffset = riseSlope - 1.0f;
  fallSlope = -2.0f / (1.0f - c);
  fallOffset = 2.0f * c / (1.0f - c) + 1.0f;
}

void Lfo::updateIncrement() noexcept {
  // A whole note is four beats, or 240 / tempo seconds: 120 bpm and noteLength 1 give 0.5 Hz, and
  // noteLength 0.25 gives 2 Hz.
  const float f = sync ? tempo / (noteLength * 240.0f) : rate;
  increment = truncateSaturated(framePeriod * kPhaseScale * f);
}

void Lfo::setRate(float hz) noexcept {
  rate = hz;
  updateIncrement();
}

void Lfo::setNoteLength(float wholeNotes) noexcept {
  noteLength = wholeNotes;
  updateIncrement();
}

void Lfo::setSync(bool on) noexcept {
  sync = on;
  updateIncrement();
}

void Lfo::setTempo(float bpm) noexcept {
  tempo = bpm;
  updateIncrement();
}

void Lfo::setFrameRate(float sampleRate) noexcept {
  frameRate = sampleRate * 0.0625f;
  framePeriod = 16.0f / sampleRate;
  updateIncrement();
}

float Lfo::setStartPhase(float cycles) noexcept {
  startPhase = cycles;
  // Phase zero is mid-cycle, hence the 0.5: 0 cycles lands on kCycleStart. The tick that follows
  // leaves the phase one step further on.
  phase = truncateWrapped((cycles - 0.5f) * kPhaseScale);
  return tick();
}

void Lfo::setSongPosition(double position) noexcept {
  if (!sync) return;
  const float pos = static_cast<float>(position);
  const float t = (pos + positionOffset) / noteLength + startPhase;
  if (!std::isfinite(t)) return;
  // Keeps the fraction of a cycle: t = 5.5 gives phase 0. A negative fraction wraps round, so
  // -0.25 lands near 0.75.
  phase = truncateWrapped((t - std::trunc(t) - 0.5f) * kPhaseScale);
}

float Lfo::tick() noexcept {
  const int32_t next = addPhase(phase, increment);
  float v;
  if (waveform == Random) {
    // The sign changes at mid-cycle and at the wrap, so a new value is drawn about twice per
    // cycle.
    if ((phase < 0) != (next < 0)) heldRandom = dspRandom();
    v = heldRandom;
  } else {
    v = shapeAt(phase);
  }
  phase = next;
  return v;
}

float Lfo::tickAt(float offset) noexcept {
  // A held random value does not depend on phase, so an offset has no meaning for it.
  if (waveform == Random) return tick();
  const float v = shapeAt(addPhase(phase, truncateWrapped((offset - 0.5f) * kPhaseScale)));
  phase = addPhase(phase, increment);
  return v;
}

void FadingLfo::configure(int32_t wave, float rateHz, float fadeSeconds) noexcept {
  waveform = wave;
  rate = rateHz;
  increment = truncateSaturated(framePeriod * kPhaseScale * rateHz);
  fadeLength = truncateSaturated(frameRate * fadeSeconds);
  // The length-th root of 100: 100 ticks give 1.0471, and 0.01 times its 100th power is 1. Zero
  // length is skipped to avoid the division.
  if (fadeLength > 0) fadeFactor = std::pow(10.0f, 2.0f / static_cast<float>(fadeLength));
}

void FadingLfo::startFade() noexcept {
  fadeRemaining = std::max(fadeLength, 0);
  fadeGain = fadeRemaining > 0 ? 0.01f : 1.0f;
}

float FadingLfo::tick() noexcept {
  const float v = basicShape(waveform, phase);
  phase = addPhase(phase, increment);
  // Once the count runs out the plain value is returned, so rounding left in fadeGain does not
  // persist.
  if (fadeRemaining > 0) {
    --fadeRemaining;
    fadeGain *= fadeFactor;
    return v * fadeGain;
  }
  return v;
}
