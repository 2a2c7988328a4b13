#pragma once
// Gate and downward expander gain element: opens with the attack time above both
// thresholds, holds, then expands toward (level/upper)^ratio between the thresholds
// and closes below the lower one, with the release time. The owner multiplies its
// audio by the 16 gains of each frame.

#include <cstdint>

#include "engine/dsp/frame.h"

class NoiseGateBlock {
 public:
  NoiseGateBlock();

  void setSampleRate(float rate);
  void reset();  // closed (gain 0) with a full hold counter
  void setAttack(float seconds);
  void setRelease(float seconds);
  void setHold(float seconds);
  // 16 gains from the detector frame.
  void process(AlignedBlock16* gainOut, const AlignedBlock16* key);

  float rate = 44100.0f;
  float gain = 0.0f;
  float expanderThreshold;  // upper, linear
  float gateThreshold;      // lower, linear
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float attack = 0.001f;
  float release = 0.6f;
  float hold = 0.05f;
  float ratio = 0.6f;
  int32_t holdCounter = 0;
  int32_t holdLength = 2205;
};

// One-threshold variant of the gate block.
class SimpleGateBlock {
 public:
  SimpleGateBlock();

  void setSampleRate(float rate);
  void reset();  // gain 0, hold counter 0
  void setAttack(float seconds);
  void setRelease(float seconds);
  void setHold(float seconds);
  void process(AlignedBlock16* gainOut, const AlignedBlock16* key);

  float rate = 44100.0f;
  float gain = 0.0f;
  float threshold;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float attack = 0.001f;
  float release = 0.6f;
  float hold = 0.05f;
  float ratio = 0.6f;
  int32_t holdCounter = 0;
  int32_t holdLength = 2205;
};

// 1 − 10^(−2/(seconds·rate)): the gate's time constant to a per-sample coefficient.
float gateCoefficient(float seconds, float rate);
