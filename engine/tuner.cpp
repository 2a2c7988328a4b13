/*
 * Turns each frame into a fractional note number, or -1 without a steady pitch. The filtered,
 * boosted copy drives only the level gate; the detector reads the raw frame, even with the gate
 * closed. lastNote carries the followed note between frames, -1 meaning none.
 */
#include "engine/tuner.h"

#include <cmath>

namespace {
constexpr float kTunerBase = 2.7184999f;  // the tracker's exponential base, not e
constexpr float kGateOpen = 0.002f;
constexpr float kGateClose = 1.5e-4f;
}  // namespace

PitchTracker::PitchTracker() {
  setSampleRate(44100.0f);
  reset();
}

void PitchTracker::setSampleRate(float fs) {
  if (!(std::fabs(fs - sampleRate) > 0.1f) || !(fs > 0.0f)) return;
  sampleRate = fs;
  highpass.sampleRate = fs;
  highpass.setHighpass(320.0f);
  // The envelope moves once per 16 samples, hence 0.0625. attackCoef is a step size, releaseCoef
  // the part kept, so process subtracts the latter from 1.
  attackCoef = 1.0f - std::pow(kTunerBase, -1.0f / (fs * 0.004f * 0.0625f));
  releaseCoef = std::pow(kTunerBase, -1.0f / (fs * 0.01f * 0.0625f));
  detector.setup(fs, fs > 48000.0f ? 8 : 4, 25.0f, 0.4f);
}

void PitchTracker::reset() {
  settleCount = jumpCount = 0;
  envelope = 0.0f;
  lastNote = -1.0f;
  detector.reset();
  gateOpen = 0;
}

float PitchTracker::noteFromFrequency(float f) const {
  return 12.0f * 3.321929f * std::log10(f / (referenceHz * 0.125f)) + 45.0f;
}

float PitchTracker::process(const AlignedBlock16* frame) {
  OnePole hp = highpass;  // a local copy keeps the recursion in registers
  for (int i = 0; i < kFrameSize; ++i) scratch[i] = hp.tick((*frame)[i]) * 10.0f;
  highpass = hp;
  const float rms = std::sqrt(scratch.energy() * 0.0625f);
  envelope += (rms - envelope) * (rms > envelope ? attackCoef : 1.0f - releaseCoef);
  if (!gateOpen && envelope > kGateOpen)
    gateOpen = 1;
  else if (gateOpen && envelope < kGateClose)
    gateOpen = 0;

  const float f = detector.process(frame->data);
  if (f < 0.0f || !gateOpen) {
    settleCount = jumpCount = 0;
    lastNote = -1.0f;
    return -1.0f;
  }
  settleCount += kFrameSize;
  // 0.1 s: 4410 samples at 44.1 kHz, first reached by the 276th frame (4416).
  const int32_t wait = static_cast<int32_t>(sampleRate * 0.1f);
  if (settleCount < wait) return -1.0f;
  if (settleCount > wait) settleCount = wait;  // saturates instead of wrapping on long notes

  float note = noteFromFrequency(f);
  if (lastNote < 0.0f) {
    lastNote = note;
    return note;
  }
  // Folds near-exact octave slips: following 69, a reading of 81.1 becomes 69.1.
  if (std::fabs(note - lastNote - 12.0f) < 0.15f)
    note -= 12.0f;
  else if (std::fabs(note - lastNote + 12.0f) < 0.15f)
    note += 12.0f;
  const float d = note - lastNote;
  // A jump of a semitone or more is accepted only after lasting over 0.1 s.
  if (std::fabs(d) >= 1.0f) {
    jumpCount += kFrameSize;
    if (jumpCount > wait) {
      lastNote = note;
      jumpCount = 0;
      return note;
    }
    return lastNote;
  }
  // At most 0.001 semitone per frame, about 2.8 semitones a second at 44.1 kHz.
  lastNote += d > 0.001f ? 0.001f : (d < -0.001f ? -0.001f : d);
  jumpCount = 0;
  return lastNote;
}
