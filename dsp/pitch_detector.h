#pragma once
// Fundamental-frequency detector of the tuner: low-pass and decimate, keep a 16-bit
// history, maintain a normalised autocorrelation over a fixed window for
// logarithmically spaced lags (incremental integer sums), pick the first strong
// peak after the first upward zero crossing and refine it with a parabola. Analyses
// every second frame.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/frame.h"

class PitchDetector {
 public:
  static constexpr int kMaxLags = 150;

  PitchDetector() = default;
  ~PitchDetector();
  PitchDetector(const PitchDetector&) = delete;
  PitchDetector& operator=(const PitchDetector&) = delete;

  // Allocates the history; never call it on the audio thread.
  void setup(float fs, int decimation, float lowestHz, float correlationThreshold);
  void reset();
  // One 16-sample frame; a frequency in Hz or -1.
  float process(const float* input16);

  AlignedBlock16 frame;
  OnePole lowpass;
  float sampleRate = 44100.0f;
  float decimatedRate = 11025.0f;
  int32_t decimation = 4;
  int32_t samplesPerFrame = 4;
  int32_t evaluatePhase = 0;
  float lastFrequency = -1.0f;
  float threshold = 0.35f;
  int32_t lagCount = 0;
  int32_t lag[kMaxLags] = {};
  // 64-bit: full-scale low-frequency input drives the longest lags' energy past 2^31.
  int64_t cross[kMaxLags] = {};
  int64_t energy[kMaxLags] = {};
  float ratio[kMaxLags] = {};
  int32_t maxLag = 0;
  int32_t ringSize = 0;
  int32_t ringMask = 0;
  int32_t writePos = 0;
  int32_t updateStart = 0;
  int16_t* ring = nullptr;  // 2 × ringSize; the upper half mirrors the lower

  // How the sums are updated (same results): chosen by setup from what the processor
  // offers; tests may set it to cover every way.
  enum PairPath : int32_t { kPairsScalar = 0, kPairsSse2 = 1, kPairsAvx2 = 2 };
  int32_t pairPath = kPairsScalar;

 private:
  void updateSums();
  float evaluate();
};
