#pragma once
// Control-rate utilities: smoothed gains, a smoothing pole, a 16-sample linear ramp,
// a segment envelope and the constant-power pan/crossfade table.

#include <cstdint>

#include "dsp/frame.h"

// The frame-rate glide: once a frame a value moves 4 % of the remaining way to its target.
inline float glideStep(float current, float target) { return current + (target - current) * 0.04f; }
// The same, snapping to 0 below 1e-6, so that a fade to silence ends exactly.
inline float glideStepSnapped(float current, float target) {
  const float c = glideStep(current, target);
  return c < 1e-6f && c > -1e-6f ? 0.0f : c;
}

// A value gliding once a frame toward its target, with or without the snap to 0.
template <bool SnapToZero>
struct FrameGlideOf {
  float current = 1.0f;
  float target = 1.0f;
  float step() noexcept {
    current = SnapToZero ? glideStepSnapped(current, target) : glideStep(current, target);
    return current;
  }
};
using FrameGlide = FrameGlideOf<false>;
using SnappedGlide = FrameGlideOf<true>;

// Armed by an effect's reset (and at construction): the first frame after takes the glide
// targets set since at once, so a freshly loaded preset does not glide in from the start
// values; later changes glide.
struct GlideStart {
  bool armed = true;
  template <typename... Glides>
  void apply(Glides&... glides) noexcept {
    if (!armed) return;
    ((glides.current = glides.target), ...);
    armed = false;
  }
};

// Frame-rate glide toward a target: target = value × scale1 × scale2 (both stay 1);
// each frame current moves as glideStepSnapped.
struct SmoothedGain {
  float current = 0.0f;
  float target = 0.0f;
  float value = 0.0f;
  float scale1 = 1.0f;
  float scale2 = 1.0f;

  SmoothedGain() = default;
  // Starts at rest on v (no glide).
  explicit SmoothedGain(float v) : current(v), target(v), value(v) {}

  void set(float v) {
    value = v;
    target = v * scale1 * scale2;
  }
  float step() {
    current = glideStepSnapped(current, target);
    return current;
  }
};

// One-pole low-pass set from a time constant (the difference equation of OnePole).
struct SmoothingPole {
  float rate = 0.0f;
  float x1 = 0.0f, y1 = 0.0f;
  float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

  // tau must be above 0.
  void setTimeConstant(float rate, float tau);
  float tick(float x) {
    float y = b0 * x + b1 * x1 + a1 * y1;
    x1 = x;
    y1 = y;
    return y;
  }
};

struct LinearRamp16 {
  float current = 0.0f;
  AlignedBlock16 ramp;

  // Fills ramp with current + i·(target − current)/16 and leaves current = target.
  const AlignedBlock16& rampTo(float target);
};

// Attack / hold / decay / sustain / release envelope; value −1 is silent, 0 full.
struct SegmentEnvelope {
  enum Stage : int32_t { kAttack = 0, kHold = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
  static constexpr int32_t kForever = 100000000;

  int32_t attack = 0, hold = 0, decay = 0, release = 0;  // ticks
  float sustain = 0.0f;                                  // −1 … 0
  int32_t stage = kSustain;
  int32_t remaining = kForever;
  float step = 0.0f;
  float value = -1.0f;

  void start();
  void enterHold();
  void enterDecay();
  void enterSustain();
  void releaseNote();  // the "release" stage entry
  void stop();
  // One tick: attack multiplies by step, hold/decay/release add it; a stage that runs
  // out enters the next one (release ends silent).
  float tick();
};

// 130 rows (a, b): rows 0..63 b = i/64, a = sqrt(2 − b²); row 64 (1, 1); rows 65..127
// mirror with the columns swapped; row 128 repeats row 127; row 129 is (0, 0).
constexpr int kConstantPowerRows = 130;
extern const float constantPowerTable[kConstantPowerRows][2];

// Constant-power pair for x in 0..1, interpolated between the table rows.
void rotorTableLookup(float x, float* outA, float* outB);

// Row of the pan law for a pan position 0..1 (clamped into the table).
inline const float* panLawRow(float pan) {
  int i = static_cast<int>(pan * 128.0f);
  if (!(i >= 0)) i = 0;  // also catches NaN
  if (i > 128) i = 128;
  return constantPowerTable[i];
}

// Exponential coefficient of the detectors: 1 − 2.7185^(−x), single precision.
float detectorCoefficient(float x);
