#pragma once
// A triode stage whose transfer curve (plate voltage against grid input voltage, solved
// offline on the stage's load line) is read from the curve file "tube.bin" in the
// engine's data folder. The engine holds the file's directory: one row per circuit,
// supply step and load step.

#include <cstdint>
#include <string>
#include <string_view>

#include "dsp/biquad.h"

// Process-wide folder of the engine's data files; the product sets it at load. Empty
// (the default) names no folder, so no data file is found.
void dspSetDataFolder(std::string_view folder);
std::string dspDataFolder();

// One row of the curve file's directory.
struct TubeFileRow {
  int32_t offset;          // byte offset of the curve in the file
  int32_t segments;        // n, 95 .. 190
  int32_t widthCode;       // m: segment width m / 4 V
  float gain;              // small-signal stage gain at this row's load
  float inputCapacitance;  // grid input (Miller) capacitance, farad
  float quiescentVoltage;  // plate voltage at rest
};
static_assert(sizeof(TubeFileRow) == 24);

inline constexpr int kTubeFileRows = 1020;
inline constexpr int kTubeFileMaxSegments = 190;
inline constexpr int kTubeFileCircuits = 17;
// Row = 60 circuit + 10 supply step + load step.
extern const TubeFileRow kTubeFileDirectory[kTubeFileRows];
extern const int64_t kTubeFileBytes;

class TubeFileStage {
 public:
  TubeFileStage();

  // Circuit index of an exact (Rl, Rk) pair, -1 for none.
  static int circuitIndex(float Rl, float Rk) noexcept;
  static int supplyStep(float Vb) noexcept;      // 0 .. 5
  static int loadStep(float Rload) noexcept;     // 0 .. 9

  // Selects the row, reads its curve and designs both filters; answers the row's stage
  // gain. 1500 when no circuit matches, 0 when the curve cannot be read (missing or
  // short file); then nothing changes.
  float loadCurve(float Rl, float Rk, float Vb, float Rload, float Cc, float Ck, float Rx);
  void setSampleRate(float fs) noexcept;
  float inputCapacitance() const noexcept;  // 0 before a curve is loaded
  float outputResistance() const noexcept;  // 0 before a curve is loaded
  float loadLoss() const noexcept;          // (Ro + Rload) / Rload
  void resetState() noexcept;
  // Cathode filter, curve, coupling filter, in place, 16 samples at a time.
  void process(float* buf, int count) noexcept;

  // The curve alone: below -12 V the first segment's start value, above the upper
  // input limit the top value.
  float evaluate(float x) const noexcept;
  int segmentCount() const noexcept { return segmentCount_; }
  float upperLimit() const noexcept { return upperLimit_; }
  float topValue() const noexcept { return topValue_; }

  float sampleRate = 44100.0f;
  OnePole cathode;
  OnePole coupling;
  float Rl = 0.0f, Rk = 0.0f, Rload = 0.0f, Cc = 0.0f, Ck = -1.0f, Rx = -1.0f;
  int32_t circuitRow = -1;   // 60 circuit + 10 supply step
  int32_t selectedRow = -1;  // circuitRow + load step

 private:
  void designFilters() noexcept;
  bool readCurve(const TubeFileRow& row) noexcept;

  float upperLimit_ = -11.75f;
  float topValue_ = 0.0f;
  float width_ = 0.25f;
  float inverseWidth_ = 4.0f;
  int32_t segmentCount_ = 1;
  // The built-in curve is silence; a load replaces it only when the read is complete.
  alignas(16) float segments_[kTubeFileMaxSegments][4] = {};
  alignas(16) float scratch_[kTubeFileMaxSegments][4] = {};
};
