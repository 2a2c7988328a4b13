#pragma once
// Vacuum-tube gain stages that run per sample: a fixed triode transfer curve placed at
// an operating point (grid-current bias shift, inverted output swing, coupling
// high-pass), the same with two settings and a morph between them, and a diode-style
// clipper with a coupling capacitor.

#include <cstdint>

#include "dsp/effect.h"

// 128 cubic segments (c3, c2, c1, c0), each evaluated at the absolute argument u;
// segment k covers u from -7.36 + 0.115 k. Rises from 0 to 1 (0.49813452 at u = 0).
extern const float kTriodeTransferCurve[512];
extern const float kPentodeTransferCurve[512];  // same content, its own table
// Curve shift (in segments) by operating point, stored as value - 65.
extern const int32_t kTriodeBiasColumns[32];
extern const int32_t kPentodeBiasColumns[32];

// Triode gain stage: output = (C(u + 0.115 e) - C(0.115 e)) (min - max), u = 2 v / range,
// then a coupling high-pass; drive more than 150 V above the bias charges it.
class TubeStage {
 public:
  TubeStage();
  void setFormat(float fs, int channels) noexcept;
  void reset() noexcept;
  // The first three arguments are not used.
  void setCircuit(float, float, float, float Rsrc, float gain, float Cc, float Rc) noexcept;
  // Places the curve; an operating point outside [min, max) uses the nearest column.
  void selectCurve(float min, float op, float max) noexcept;
  void process(float* ch0, float* ch1, int count) noexcept;

  float sampleRate;
  float gain = 1.0f;
  float chargeRate = 0.0f;
  float biasDecay = 1.0f;
  int32_t channels;
  float bias[2] = {};
  float inverseRange = 1.0f;
  float outputScale = -1.0f;
  float restOffset;
  int32_t column = 0;
  float couplingPole = 0.0f;
  float previousOutput[2] = {};
  float couplingState[2] = {};
  // Stereo runs the AVX encoding of its loop (cpu::hasAvx2Fma when built); the same result.
  bool wide;
  // The 128 segments in rows 1..128; rows 0 and 129 are guards for the stereo loop.
  alignas(16) float segments[130][4] = {};
};

// The stage with settings A and B (triode or pentode curve and column table each) and a
// morph position; the morph writes the idle one of two segment tables and then
// switches, so the audio thread never reads a half-written table.
class TubeTableStage {
 public:
  TubeTableStage();
  void reset() noexcept;
  void setTubeRange(int s, float min, float op, float max) noexcept;
  // Three arguments are not used.
  void setTriode(int s, const float* curve, float, float, float, float Rsrc, float Cc, float Rc) noexcept;
  void setPentode(int s, const float* curve, float Rgrid, float Cgrid, float, float Cc, float Rc) noexcept;
  void setMorph(float x) noexcept;
  void process(float* ch0, float* ch1, int count) noexcept;

  const float* curve = kTriodeTransferCurve;
  const int32_t* columns = kTriodeBiasColumns;
  float bias[2] = {};
  float inverseRange = 1.0f;
  float outputScale = -1.0f;
  int32_t column = 0;
  float lowerThreshold = -10000.0f;
  float upperThreshold = 10000.0f;
  float chargeRate = 0.0f;
  float biasDecay = 1.0f;
  float restOffset;
  float previousOutput[2] = {};
  float couplingState[2] = {};
  float couplingPole = 0.0f;
  // Per setting.
  float lnMax[2] = {};
  float lnRange[2] = {};
  float lnGap[2] = {};
  float settingChargeRate[2] = {};
  float settingLower[2] = {-10000.0f, -10000.0f};
  float settingUpper[2] = {10000.0f, 10000.0f};
  float settingRc[2] = {};
  const float* settingCurve[2] = {kTriodeTransferCurve, kTriodeTransferCurve};
  const int32_t* settingColumns[2] = {kTriodeBiasColumns, kTriodeBiasColumns};
  // Set by the owner.
  float rate = 88200.0f;
  int32_t channels = 2;
  int32_t bufferIndex;
  bool wide;  // as TubeStage's
  const float (*activeTable)[4];  // segment 0 of tables[i]: rows 0 and 129 are guards
  alignas(16) float tables[2][130][4] = {};
};

// Soft clipper with a series coupling capacitor (trapezoidal integration).
class ClipperStage : public DspObject {
 public:
  ClipperStage() = default;
  void setSampleRate(float fs) noexcept { sampleRate = fs; }
  void reset() noexcept { capacitorVoltage = 0.0f; }
  void setCircuit(float R, float C, float Rg) noexcept;
  void process(float* buf, int count) noexcept;

  float upperKnee = 90.0f;
  float lowerKnee = -60.0f;
  float upperClip = 310.0f;
  float lowerClip = -160.0f;
  float upperLevel = 200.0f;
  float lowerLevel = -110.0f;
  float lowerA2 = 0.005f, lowerA1 = 1.6f, lowerA0 = 18.0f;
  float upperA2 = -0.0022727272f, upperA1 = 1.4090909f, upperA0 = -18.40909f;
  float sampleRate = 44100.0f;
  float seriesR = 22000.0f;
  float step = 2.4123125f;
  float divider = 0.90909094f;
  float capacitorVoltage = 0.0f;
  float previousCurrent = 0.0f;
};
