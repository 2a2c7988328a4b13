#pragma once
// Switchable pre-emphasis before and de-emphasis after a nonlinear stage: voicing peaks
// and shelves and transformer shelf pairs on an input side and an output side. Equal
// modes on both sides cancel, so those sections are skipped.

#include <cstdint>

#include "dsp/biquad.h"

class EmphasisPair {
 public:
  EmphasisPair() { configure(); }
  // Designs every section from the four modes (transformer 0 .. 3, voicing 0 .. 6).
  void configure() noexcept;
  void setSampleRate(float fs) noexcept;
  void reset() noexcept;
  void processIn(int channel, float* frame) noexcept;   // 16 samples in place
  void processOut(int channel, float* frame) noexcept;  // 16 samples in place

  int32_t outTransformerMode = 0;
  int32_t inTransformerMode = 0;
  int32_t outVoicingMode = 0;
  int32_t inVoicingMode = 0;
  float drive = 1.0f;
  Biquad inVoicingPeak[2], outVoicingPeak[2];
  OnePole inVoicingShelf[2], outVoicingShelf[2];
  OnePole inTransformer1[2], inTransformer2[2], outTransformer1[2], outTransformer2[2];
  float inputFactor = 1.0f;
  float outputFactor = 1.0f;
};
