#pragma once
// The tuner's note tracker: high-passes the first input channel, follows its level
// with a hysteresis gate, asks the pitch detector for the fundamental and turns it
// into a fractional note number (45 + 12·log2(f/55) with the 440 Hz reference, so
// 440 Hz is 81), folding octave errors and slewing small changes.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/frame.h"
#include "dsp/pitch_detector.h"

class PitchTracker {
 public:
  PitchTracker();

  void setSampleRate(float fs);  // allocates the detector's history on a change
  // One frame: the note number or -1.
  float process(const AlignedBlock16* frame);
  void reset();
  float noteFromFrequency(float f) const;

  AlignedBlock16 scratch;
  float sampleRate = 0.0f;
  float envelope = 0.0f;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float lastNote = -1.0f;
  float spare = 0.0f;
  int32_t settleCount = 0;
  int32_t jumpCount = 0;
  OnePole highpass;
  PitchDetector detector;
  float referenceHz = 440.0f;
  int32_t gateOpen = 0;
};
