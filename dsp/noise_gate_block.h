#pragma once
// Gate and downward expander gain element: opens with the attack time above both
// thresholds, holds, then expands toward (level/upper)^ratio between the thresholds
// and closes below the lower one, with the release time. The owner multiplies its
// audio by the 16 gains of each frame. SimpleGateBlock is its one-threshold variant.

#include <cstdint>

#include "dsp/frame.h"

// 1 − 10^(−2/(seconds·rate)): the gate's time constant to a per-sample coefficient.
float gateCoefficient(float seconds, float rate);

// Rate, gain and time constants shared by both gate blocks.
struct GateTiming {
  float rate = 44100.0f;
  float gain = 0.0f;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float attack = 0.001f;
  float release = 0.6f;
  float hold = 0.05f;
  float ratio = 0.6f;
  int32_t holdCounter = 0;
  int32_t holdLength = 2205;

  void setSampleRate(float rate);
  void setAttack(float seconds);
  void setRelease(float seconds);
  void setHold(float seconds);

 protected:
  // Opening: every sample moves the gain toward 1 with the attack coefficient.
  void open(AlignedBlock16* gainOut);
  // Closing: toward target with the release coefficient; below 1e-5 it snaps to 0.
  void close(AlignedBlock16* gainOut, float target);
  // Counter growth that stops far above any hold length, so it never wraps.
  void countQuietFrame();
};

class NoiseGateBlock : public GateTiming {
 public:
  NoiseGateBlock();
  void reset();  // closed (gain 0) with a full hold counter
  // 16 gains from the detector frame.
  void process(AlignedBlock16* gainOut, const AlignedBlock16* key);

  float expanderThreshold;  // upper, linear
  float gateThreshold;      // lower, linear
};

class SimpleGateBlock : public GateTiming {
 public:
  SimpleGateBlock();
  void reset();  // gain 0, hold counter 0
  void process(AlignedBlock16* gainOut, const AlignedBlock16* key);

  float threshold;
};
