/*
 * Tabulates a constant-power curve at compile time and interpolates it at run time, and implements
 * the stateful smoothing helpers. The envelope is a state machine: its entry methods load a
 * stage's tick count, value and step, and tick moves value and picks the next entry when the count
 * runs out.
 */
#include "dsp/control_rate.h"

#include <array>
#include <cmath>

namespace {
// Newton's iteration, since std::sqrt is not portably usable in constant expressions. The start is
// at or above the root, so x falls toward it.
constexpr double constexprSqrt(double v) {
  double x = v > 1.0 ? v : 1.0;
  for (int i = 0; i < 60; ++i) x = 0.5 * (x + v / x);
  return x;
}

constexpr std::array<std::array<float, 2>, kConstantPowerRows> makeTable() {
  std::array<std::array<float, 2>, kConstantPowerRows> t{};
  for (int i = 0; i < 64; ++i) {
    double b = i / 64.0;
    // The squares of a row sum to 2: row 32 has b = 0.5 and a = sqrt(1.75), about 1.3229.
    t[i] = {static_cast<float>(constexprSqrt(2.0 - b * b)), static_cast<float>(b)};
  }
  t[64] = {1.0f, 1.0f};
  for (int i = 65; i < 128; ++i) t[i] = {t[127 - i][1], t[127 - i][0]};
  t[128] = t[127];
  t[129] = {0.0f, 0.0f};
  return t;
}
constexpr auto kTable = makeTable();
}  // namespace

// Stored constants, computed at compile time.
alignas(16) const float constantPowerTable[kConstantPowerRows][2] = {
#define ROW(i) {kTable[i][0], kTable[i][1]}
#define ROWS10(b) ROW(b), ROW(b + 1), ROW(b + 2), ROW(b + 3), ROW(b + 4), ROW(b + 5), ROW(b + 6), ROW(b + 7), ROW(b + 8), ROW(b + 9)
    ROWS10(0),  ROWS10(10), ROWS10(20), ROWS10(30),  ROWS10(40),  ROWS10(50), ROWS10(60),
    ROWS10(70), ROWS10(80), ROWS10(90), ROWS10(100), ROWS10(110), ROWS10(120)
#undef ROWS10
#undef ROW
};

float detectorCoefficient(float x) { return 1.0f - std::pow(2.7185f, -x); }

void SmoothingPole::setTimeConstant(float r, float tau) {
  rate = r;
  // w is about 1 / tau, and the bilinear transform gives b0 + b1 = 1 - a1, so a constant input
  // passes unchanged. With r = 100 and tau = 0.01 the three coefficients are about 1/3.
  const float w = 6.2831855f / (tau * 6.283f);
  const float k = 2.0f * r;
  b0 = b1 = w / (w + k);
  a1 = (k - w) / (w + k);
}

const AlignedBlock16& LinearRamp16::rampTo(float target) {
  // From 0 to 1 the ramp holds 0, 0.0625 ... 0.9375; the target itself is the first sample of the
  // next ramp.
  const float d = (target - current) / 16.0f;
  for (int i = 0; i < kFrameSize; ++i) ramp[i] = current + static_cast<float>(i) * d;
  current = target;
  return ramp;
}

void SegmentEnvelope::start() {
  if (attack > 0) {
    stage = kAttack;
    remaining = attack;
    value = -0.666f;
    // Shrinks value a thousandfold over the attack: with attack = 3, step is 0.1 and value runs
    // -0.0666, -0.00666, then the next stage's start value.
    step = std::pow(10.0f, -3.0f / static_cast<float>(attack));
  } else {
    enterHold();
  }
}

void SegmentEnvelope::enterHold() {
  if (hold > 0) {
    stage = kHold;
    remaining = hold;
    value = 0.0f;
    step = 0.0f;
  } else {
    enterDecay();
  }
}

void SegmentEnvelope::enterDecay() {
  if (decay > 0) {
    stage = kDecay;
    remaining = decay;
    value = 0.0f;
    step = sustain / static_cast<float>(decay);
  } else {
    stage = kSustain;
    remaining = kForever;
    value = sustain;
    step = 0.0f;
  }
}

void SegmentEnvelope::enterSustain() {
  // Storing sustain outright drops the rounding error the decay additions built up.
  stage = kSustain;
  remaining = kForever;
  value = sustain;
}

void SegmentEnvelope::releaseNote() {
  if (release > 0) {
    stage = kRelease;
    remaining = release;
    step = (-1.0f - value) / static_cast<float>(release);
  } else {
    remaining = kForever;
    value = -1.0f;
    step = 0.0f;
  }
}

void SegmentEnvelope::stop() {
  remaining = kForever;
  value = -1.0f;
}

float SegmentEnvelope::tick() {
  if (stage == kAttack)
    value *= step;
  else if (stage != kSustain)
    value += step;
  if (--remaining <= 0) {
    switch (stage) {
      case kAttack: enterHold(); break;
      case kHold: enterDecay(); break;
      case kDecay: enterSustain(); break;
      case kRelease: stop(); break;
      default: remaining = kForever; break;
    }
  }
  return value;
}

void rotorTableLookup(float x, float* outA, float* outB) {
  float s = 128.0f * x;
  int i = static_cast<int>(s);
  if (!(i >= 0)) i = 0;
  if (i > 128) i = 128;  // row 129 is the interpolation partner of row 128
  const float t = s - static_cast<float>(i);
  *outA = (1.0f - t) * constantPowerTable[i][0] + t * constantPowerTable[i + 1][0];
  *outB = (1.0f - t) * constantPowerTable[i][1] + t * constantPowerTable[i + 1][1];
}
