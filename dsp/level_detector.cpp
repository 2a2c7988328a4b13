/*
 * Tracks signal level with one-pole steps that use one coefficient while the input is above the
 * held level and another otherwise. The first detector scales its input, caps the rise, holds the
 * level above a small floor and smooths it once per frame. The second keeps a per-sample envelope
 * and a per-frame one with separate state. Setters derive coefficients from times and rates, so a
 * rate change recomputes them from the stored times.
 */
#include "dsp/level_detector.h"

#include <cmath>

#include "dsp/control_rate.h"

namespace {
constexpr float kLevelFloor = 1e-6f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

void designSmoothingLowpass(float w, float rate, float* b0, float* b1, float* a1) {
  // Unity gain at DC, because b0 + b1 = 1 - a1: w = 109.3 and rate = 2756.25 give b0 = b1 = 0.0194
  // and a1 = 0.961.
  const float k = 2.0f * rate;
  *b0 = *b1 = w / (w + k);
  *a1 = (k - w) / (w + k);
}

LevelDetector::LevelDetector() {
  setSampleRate(44100.0f);
  setAttackTime(0.023f);
  setReleaseTime(0.67f);
}

void LevelDetector::updateRelease() { releaseCoef = detectorCoefficient(1.0f / (sampleRate * releaseTime)); }

void LevelDetector::setSampleRate(float fs) {
  // Written as a negated comparison, so a NaN rate is turned away as well.
  if (!(std::fabs(sampleRate - fs) > 1.0f)) return;
  // Both rates must be stored before the calls below, which compute coefficients from them.
  sampleRate = fs;
  frameRate = fs * 0.0625f;
  setAttackTime(attackTime);
  updateRelease();
}

void LevelDetector::setAttackTime(float t) {
  attackTime = t;
  attackCoef = detectorCoefficient(1.0f / (t * sampleRate));
  designSmoothingLowpass(kTwoPi / (2.5f * t), frameRate, &smoothB0, &smoothB1, &smoothA1);
}

void LevelDetector::setReleaseTime(float t) {
  releaseTime = t;
  updateRelease();
}

// The release is 0.67 s either way; the switch changes the attack, replacing one set earlier, and
// selects which input scale detect uses.
void LevelDetector::setFastRelease(int on) {
  fastMode = on;
  setAttackTime(on ? 0.0014f : 0.023f);
  setReleaseTime(0.67f);
}

// -14 dB gives a scale of 4.05, and -34 dB gives ten times that, 40.5. It has no effect while
// fastMode is on.
void LevelDetector::setThresholdDb(float dB) { inputScale = 4.05f * std::pow(10.0f, (-14.0f - dB) / 20.0f); }

void LevelDetector::setOutputGainDb(float dB) { ceiling = std::pow(10.0f, dB / 20.0f); }

void LevelDetector::reset() {
  level = 0.0f;
  smoothX1 = 0.0f;
}

float LevelDetector::smooth() {
  // Runs once per frame, matching coefficients designed for frameRate.
  const float y = smoothB0 * level + smoothB1 * smoothX1 + smoothA1 * smoothY1;
  smoothX1 = level;
  smoothY1 = output = y;
  return y;
}

template <class Rectify>
float LevelDetector::detect(Rectify rectified) {
  const float s = (fastMode ? fastInputScale : inputScale) * inputGain;
  const float keep = 1.0f - releaseCoef;
  for (int i = 0; i < kFrameSize; ++i) {
    const float d = rectified(i) * s;
    // A NaN sample fails this test and therefore only releases the level.
    if (level < d) {
      level += (d - level) * attackCoef;
      if (level > ceiling) level = ceiling;
    } else {
      level *= keep;
    }
  }
  if (level < kLevelFloor) level = kLevelFloor;
  return smooth();
}

float LevelDetector::processFrame(const AlignedBlock16& frame) {
  return detect([&](int i) { return std::fabs(frame[i]); });
}

float LevelDetector::processStereoFrame(const AlignedBlock16* frames) {
  // Averaging magnitudes rather than samples keeps opposite channels from cancelling: 0.5 and -0.5
  // read as 0.5.
  return detect([&](int i) { return (std::fabs(frames[0][i]) + std::fabs(frames[1][i])) * 0.5f; });
}

float LevelDetector::decayFrame() {
  // Sixteen release steps in one, the same decay detect applies to a silent frame.
  level *= std::pow(1.0f - releaseCoef, 16.0f);
  if (level < kLevelFloor) level = kLevelFloor;
  return smooth();
}

void LevelDetector::releaseMs(float ms) {
  // Skips ahead in time: 670 ms at a release time of 0.67 s multiplies the level by 1/e, about
  // 0.37.
  level *= std::exp(-0.001f * ms / releaseTime);
  if (level < kLevelFloor) level = kLevelFloor;
  // Puts the smoother in its settled state, so the next frame continues from the new level without
  // a glide from the old one.
  smoothX1 = smoothY1 = output = level;
}

EnvelopeFollower::EnvelopeFollower() { setSampleRate(44100.0f, 1); }

void EnvelopeFollower::setSampleRate(float fs, int ch) {
  sampleRate = fs;
  channels = ch;
  filterRate = fs;
  frameRate = fs * 0.0625f;
  setAttack(attackTime);
  setRelease(releaseTime);
  holdSamples = static_cast<int32_t>(fs * holdTime);
}

void EnvelopeFollower::setAttack(float t) {
  attackTime = t;
  if (t != 0.0f) {
    attackCoef = detectorCoefficient(1.0f / (t * sampleRate));
    // One step here stands for 16 samples, hence 16 in place of 1.
    attackCoefFrame = detectorCoefficient(16.0f / (t * sampleRate));
    const float w = kTwoPi / (2.5f * t);
    designSmoothingLowpass(w, filterRate, &sampleSmoothB0, &sampleSmoothB1, &sampleSmoothA1);
    designSmoothingLowpass(w, frameRate, &frameSmoothB0, &frameSmoothB1, &frameSmoothA1);
  } else {
    // A coefficient of 1 jumps straight to the input, and b0 = 1 with the others 0 passes it
    // through unsmoothed. This also avoids dividing by zero.
    attackCoef = attackCoefFrame = 1.0f;
    sampleSmoothB0 = frameSmoothB0 = 1.0f;
    sampleSmoothB1 = frameSmoothB1 = 0.0f;
    sampleSmoothA1 = frameSmoothA1 = 0.0f;
  }
}

void EnvelopeFollower::setRelease(float t) {
  releaseTime = t;
  if (t != 0.0f) {
    releaseCoef = detectorCoefficient(1.0f / (t * sampleRate));
    releaseCoefFrame = detectorCoefficient(16.0f / (t * sampleRate));
  } else {
    releaseCoef = releaseCoefFrame = 1.0f;
  }
}

void EnvelopeFollower::setHoldTime(float t) {
  holdTime = t;
  holdSamples = static_cast<int32_t>(t * sampleRate);
}

void EnvelopeFollower::reset() {
  frameEnvelope = sampleEnvelope = 0.0f;
  sampleSmoothX1 = sampleSmoothY1 = 0.0f;
  frameSmoothX1 = frameSmoothY1 = 0.0f;
}

void EnvelopeFollower::process(AlignedBlock16& out, const AlignedBlock16* in) {
  float e = sampleEnvelope;
  for (int i = 0; i < kFrameSize; ++i) {
    const float x = channels > 1 ? (std::fabs(in[0][i]) + std::fabs(in[1][i])) * 0.5f : std::fabs(in[0][i]);
    e += (x - e) * (x > e ? attackCoef : releaseCoef);
    out[i] = e;
  }
  // Ends a long decay at exact zero before it reaches denormal values; the samples already in out
  // are unaffected.
  if (e < 1e-8f) e = 0.0f;
  sampleEnvelope = e;
}

float EnvelopeFollower::processFramePeak(const AlignedBlock16* in) {
  const float p = channels > 1 ? (in[0].peak() + in[1].peak()) * 0.5f : in[0].peak();
  // Advances once per call, so it uses the frame coefficients and leaves sampleEnvelope alone.
  frameEnvelope += (p - frameEnvelope) * (p > frameEnvelope ? attackCoefFrame : releaseCoefFrame);
  const float y = frameSmoothB0 * frameEnvelope + frameSmoothB1 * frameSmoothX1 + frameSmoothA1 * frameSmoothY1;
  frameSmoothX1 = frameEnvelope;
  frameSmoothY1 = y;
  return y;
}
