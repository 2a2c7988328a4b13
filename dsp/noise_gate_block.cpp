/*
 * Turns the peak of each key frame into 16 smoothed gains. A loud frame clears the hold counter
 * and a quiet one advances it by a frame; process() then calls open() while the hold lasts and
 * close() afterwards. The gain carries over between frames, so the ramps are continuous.
 */
#include "dsp/noise_gate_block.h"

#include <cmath>

namespace {
constexpr float kClosedGain = 1e-5f;
constexpr int32_t kCounterLimit = 1 << 30;
}  // namespace

// After the given time 10^-2, or 1 %, of the distance to the target remains. At 0.001 s and 44100
// Hz the coefficient is about 0.099.
float gateCoefficient(float seconds, float rate) { return 1.0f - std::pow(10.0f, -2.0f / (seconds * rate)); }

void GateTiming::setSampleRate(float r) {
  rate = r;
  attackCoef = gateCoefficient(attack, r);
  releaseCoef = gateCoefficient(release, r);
  holdLength = static_cast<int32_t>(r * hold);
}

void GateTiming::setAttack(float s) {
  attack = s;
  attackCoef = gateCoefficient(s, rate);
}

void GateTiming::setRelease(float s) {
  release = s;
  releaseCoef = gateCoefficient(s, rate);
}

void GateTiming::setHold(float s) {
  hold = s;
  holdLength = static_cast<int32_t>(s * rate);
}

void GateTiming::open(AlignedBlock16* gainOut) {
  float g = gain;
  for (int i = 0; i < kFrameSize; ++i) {
    g += (1.0f - g) * attackCoef;
    (*gainOut)[i] = g;
  }
  gain = g;
}

void GateTiming::close(AlignedBlock16* gainOut, float target) {
  float g = gain;
  for (int i = 0; i < kFrameSize; ++i) {
    g += (target - g) * releaseCoef;
    (*gainOut)[i] = g;
  }
  gain = g < kClosedGain ? 0.0f : g;
}

void GateTiming::countQuietFrame() {
  if (holdCounter < kCounterLimit) holdCounter += kFrameSize;
}

NoiseGateBlock::NoiseGateBlock()
    : expanderThreshold(std::pow(10.0f, -2.4f)), gateThreshold(std::pow(10.0f, -3.0f)) {
  setSampleRate(44100.0f);
}

void NoiseGateBlock::reset() {
  gain = 0.0f;
  // The first quiet frame pushes the counter past holdLength, so a reset gate stays closed until
  // the key is loud.
  holdCounter = holdLength;
}

void NoiseGateBlock::process(AlignedBlock16* gainOut, const AlignedBlock16* key) {
  const float level = key->peak();
  if (level > expanderThreshold && level > gateThreshold)
    holdCounter = 0;
  else
    countQuietFrame();
  // With holdLength 2205, 137 quiet frames (2192 samples) stay open and the 138th starts closing.
  if (holdCounter <= holdLength)
    open(gainOut);
  else
    close(gainOut, level >= gateThreshold ? std::pow(level / expanderThreshold, ratio) : 0.0f);
}

SimpleGateBlock::SimpleGateBlock() : threshold(std::pow(10.0f, -2.5f)) { setSampleRate(44100.0f); }

void SimpleGateBlock::reset() {
  gain = 0.0f;
  holdCounter = 0;
}

void SimpleGateBlock::process(AlignedBlock16* gainOut, const AlignedBlock16* key) {
  const float level = key->peak();
  if (level > threshold)
    holdCounter = 0;
  else
    countQuietFrame();
  if (holdCounter < holdLength)
    open(gainOut);
  else
    close(gainOut, std::pow(level / threshold, ratio));
}
