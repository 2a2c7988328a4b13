#pragma once
// Level detectors of the dynamics and colour effects: a peak detector with attack,
// release, ceiling and frame-rate smoothing, and a per-sample / per-frame
// attack-release envelope follower.

#include <cstdint>

#include "dsp/frame.h"

class LevelDetector {
 public:
  LevelDetector();

  void setSampleRate(float fs);  // only a change of more than 1 Hz is taken
  void setAttackTime(float seconds);  // seconds > 0
  void setReleaseTime(float seconds);
  void setFastRelease(int on);
  void setThresholdDb(float dB);
  void setOutputGainDb(float dB);
  void reset();

  float processFrame(const AlignedBlock16& frame);
  float processStereoFrame(const AlignedBlock16* frames);  // left, right
  float decayFrame();
  void releaseMs(float ms);

  float sampleRate = 0.0f;
  float level = 0.0f;
  float attackTime = 0.001f;
  float attackCoef = 0.0f;
  float frameRate = 0.0f;
  float smoothX1 = 0.0f, smoothY1 = 0.0f;
  float smoothB0 = 0.0f, smoothB1 = 0.0f, smoothA1 = 0.0f;
  float releaseTime = 0.1f;
  float releaseCoef = 0.0f;
  float output = 0.0f;
  int32_t fastMode = 0;
  float inputScale = 4.05f;
  float fastInputScale = 5.2f;
  float ceiling = 2.0f;
  float inputGain = 1.0f;

 private:
  void updateRelease();
  float smooth();
  template <class Rectify>
  float detect(Rectify rectified);
};

class EnvelopeFollower {
 public:
  EnvelopeFollower();

  void setSampleRate(float fs, int channels);
  void setAttack(float seconds);  // 0: instant
  void setRelease(float seconds);  // 0: instant
  void setHoldTime(float seconds);
  void reset();

  // Per-sample envelope of one frame (one block, or two when stereo) into out.
  void process(AlignedBlock16& out, const AlignedBlock16* in);
  // Per-frame envelope of the frame peaks, smoothed.
  float processFramePeak(const AlignedBlock16* in);

  float sampleRate = 44100.0f;
  int32_t channels = 1;
  float frameEnvelope = 0.0f;
  float attackTime = 0.001f;
  float attackCoef = 1.0f, attackCoefFrame = 1.0f;
  float filterRate = 44100.0f;
  float sampleSmoothX1 = 0.0f, sampleSmoothY1 = 0.0f;
  float sampleSmoothB0 = 1.0f, sampleSmoothB1 = 0.0f, sampleSmoothA1 = 0.0f;
  float frameRate = 2756.25f;
  float frameSmoothX1 = 0.0f, frameSmoothY1 = 0.0f;
  float frameSmoothB0 = 1.0f, frameSmoothB1 = 0.0f, frameSmoothA1 = 0.0f;
  float releaseTime = 0.1f;
  float releaseCoef = 1.0f, releaseCoefFrame = 1.0f;
  float holdTime = 0.0f;
  int32_t holdSamples = 0;
  float sampleEnvelope = 0.0f;
};

// Bilinear first-order low-pass at w rad/s with K = 2·rate: b0 = b1 = w/(w+K),
// a1 = (K−w)/(w+K).
void designSmoothingLowpass(float w, float rate, float* b0, float* b1, float* a1);
