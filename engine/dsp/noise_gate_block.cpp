/*
 * Turns the peak of each detector frame into 16 smoothed gains. In both gates a loud frame zeroes
 * a hold counter and a quiet one adds 16 samples to it; while the counter is within the hold
 * length the gain climbs toward 1, and after that it moves toward a target set by the level. The
 * gain and counter carry over between frames, so frames must come in order. Times are kept in
 * seconds, so a rate change can derive the coefficients and hold length again.
 */
#include "engine/dsp/noise_gate_block.h"

#include <cmath>

namespace {
constexpr float kClosedGain = 1e-5f;
// Hold counters stop growing here so a gate left closed for hours cannot wrap around
// and reopen (the hold length is far below this).
constexpr int32_t kCounterLimit = 1 << 30;

// The limit is tested before adding, so the counter can pass it by at most 15.
inline int32_t grow(int32_t counter) { return counter < kCounterLimit ? counter + kFrameSize : counter; }
}  // namespace

// After the given time 1 % of the distance is left. For 0.001 s at 44100 Hz that is 44.1 samples
// and a coefficient of about 0.099; a time of 0 gives 1, a jump to the target.
float gateCoefficient(float seconds, float rate) { return 1.0f - std::pow(10.0f, -2.0f / (seconds * rate)); }

NoiseGateBlock::NoiseGateBlock()
    : expanderThreshold(std::pow(10.0f, -2.4f)), gateThreshold(std::pow(10.0f, -3.0f)) {
  setSampleRate(44100.0f);
}

void NoiseGateBlock::setSampleRate(float r) {
  rate = r;
  attackCoef = gateCoefficient(attack, r);
  releaseCoef = gateCoefficient(release, r);
  holdLength = static_cast<int32_t>(r * hold);
}

void NoiseGateBlock::reset() {
  gain = 0.0f;
  // The next quiet frame adds 16 and so passes the hold at once, which keeps silence from opening
  // the gate after a reset.
  holdCounter = holdLength;
}

void NoiseGateBlock::setAttack(float s) {
  attack = s;
  attackCoef = gateCoefficient(s, rate);
}

void NoiseGateBlock::setRelease(float s) {
  release = s;
  releaseCoef = gateCoefficient(s, rate);
}

void NoiseGateBlock::setHold(float s) {
  hold = s;
  holdLength = static_cast<int32_t>(s * rate);
}

void NoiseGateBlock::process(AlignedBlock16* gainOut, const AlignedBlock16* key) {
  const float level = key->peak();
  if (level > expanderThreshold && level > gateThreshold)
    holdCounter = 0;
  else
    holdCounter = grow(holdCounter);
  float g = gain;
  // With a hold of 2205 samples, 137 quiet frames (2192) still hold and the 138th (2208) starts
  // the release.
  if (holdCounter <= holdLength) {
    for (int i = 0; i < kFrameSize; ++i) {
      g += (1.0f - g) * attackCoef;
      (*gainOut)[i] = g;
    }
  } else {
    // At half the upper threshold the target is 0.5^0.6, about 0.66. With the default thresholds
    // it is still about 0.44 at the lower one and drops to 0 below it.
    const float d = level >= gateThreshold ? std::pow(level / expanderThreshold, ratio) : 0.0f;
    for (int i = 0; i < kFrameSize; ++i) {
      g += (d - g) * releaseCoef;
      (*gainOut)[i] = g;
    }
    // Ends the exponential tail at exactly 0.
    if (g < kClosedGain) g = 0.0f;
  }
  gain = g;
}

SimpleGateBlock::SimpleGateBlock() : threshold(std::pow(10.0f, -2.5f)) { setSampleRate(44100.0f); }

void SimpleGateBlock::setSampleRate(float r) {
  rate = r;
  attackCoef = gateCoefficient(attack, r);
  releaseCoef = gateCoefficient(release, r);
  holdLength = static_cast<int32_t>(r * hold);
}

void SimpleGateBlock::reset() {
  gain = 0.0f;
  holdCounter = 0;
}

void SimpleGateBlock::setAttack(float s) {
  attack = s;
  attackCoef = gateCoefficient(s, rate);
}

void SimpleGateBlock::setRelease(float s) {
  release = s;
  releaseCoef = gateCoefficient(s, rate);
}

void SimpleGateBlock::setHold(float s) {
  hold = s;
  holdLength = static_cast<int32_t>(s * rate);
}

void SimpleGateBlock::process(AlignedBlock16* gainOut, const AlignedBlock16* key) {
  const float level = key->peak();
  holdCounter = level > threshold ? 0 : grow(holdCounter);
  float g = gain;
  if (holdCounter < holdLength) {
    for (int i = 0; i < kFrameSize; ++i) {
      g += (1.0f - g) * attackCoef;
      (*gainOut)[i] = g;
    }
  } else {
    // There is no lower threshold here: the target sinks smoothly with the level, about 0.25 at a
    // tenth of the threshold and 0 for silence.
    const float d = std::pow(level / threshold, ratio);
    for (int i = 0; i < kFrameSize; ++i) {
      g += (d - g) * releaseCoef;
      (*gainOut)[i] = g;
    }
    if (g < kClosedGain) g = 0.0f;
  }
  gain = g;
}
