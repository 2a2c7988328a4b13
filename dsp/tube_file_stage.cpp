/*
 * Plays a triode stage from a stored curve of cubic segments. loadCurve maps the circuit, supply
 * and load to a directory row, reads that row's segments from disk, then designs the filters and
 * resets their state. process then runs cathode filter, curve and coupling filter over the buffer.
 * Until a load succeeds the curve is all zeros and both filters are identity. The data folder is
 * shared by the whole process behind a mutex.
 */
#include "dsp/tube_file_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dsp/frame.h"
#include "dsp/triode_stage.h"

namespace {

std::mutex& dataFolderLock() {
  static std::mutex m;
  return m;
}
std::string& dataFolderPath() {
  static std::string path;
  return path;
}

struct CircuitPair {
  float Rl;
  float Rk;
};
// The circuits the curve file holds, in circuit order; 1800 and 1820 share a circuit.
constexpr CircuitPair kCircuits[] = {
    {100000, 820},  {100000, 1000}, {100000, 1500}, {100000, 2200},  {100000, 2700},  {100000, 3300},
    {100000, 4700}, {100000, 10000}, {100000, 22000}, {100000, 39000}, {150000, 1500}, {150000, 2200},
    {220000, 1500}, {220000, 1800}, {220000, 2200}, {220000, 2700},  {220000, 3300},
};
// This checks only the count; the order must also match the directory, because the index becomes
// the row number.
static_assert(std::size(kCircuits) == kTubeFileCircuits);

constexpr float kCurveStart = -12.0f;

}  // namespace

void dspSetDataFolder(std::string_view folder) {
  std::lock_guard<std::mutex> g(dataFolderLock());
  dataFolderPath().assign(folder);
}

std::string dspDataFolder() {
  std::lock_guard<std::mutex> g(dataFolderLock());
  // Returns a copy made under the lock, so callers never hold a reference to the shared string.
  return dataFolderPath();
}

TubeFileStage::TubeFileStage() {
  cathode.sampleRate = coupling.sampleRate = sampleRate;
  cathode.setIdentity();
  coupling.setIdentity();
}

int TubeFileStage::circuitIndex(float rl, float rk) noexcept {
  if (rl == 220000.0f && rk == 1820.0f) rk = 1800.0f;
  for (int i = 0; i < kTubeFileCircuits; ++i)
    if (kCircuits[i].Rl == rl && kCircuits[i].Rk == rk) return i;
  return -1;
}

int TubeFileStage::supplyStep(float Vb) noexcept {
  // NaN counts as the lowest supply.
  const float v = Vb > 440.0f ? 440.0f : (Vb >= 240.0f ? Vb : 240.0f);
  // Steps are 40 V wide: 250 V gives 0.75, step 0, and 400 V gives 4.5, step 4.
  return static_cast<int>((v - 220.0f) * 0.025f);
}

int TubeFileStage::loadStep(float r) noexcept {
  // A load below the first step (or not a number) counts as the first step.
  const float s = (std::min(r, 1e6f) - 50000.0f) * 1e-5f;
  return s >= 0.0f ? std::min(static_cast<int>(s), 9) : 0;
}

bool TubeFileStage::readCurve(const TubeFileRow& row) noexcept {
  if (row.segments < 1 || row.segments > kTubeFileMaxSegments || row.offset < 0) return false;
  const std::string folder = dspDataFolder();
  if (folder.empty()) return false;
  std::FILE* f = std::fopen((folder + "/tube.bin").c_str(), "rb");
  if (!f) return false;
  const size_t bytes = static_cast<size_t>(row.segments) * 16;
  // Reads into scratch_ so that a short read or a non-finite coefficient leaves the current curve
  // intact. Each segment is four floats, 16 bytes.
  const bool ok = std::fseek(f, row.offset, SEEK_SET) == 0 && std::fread(scratch_, 1, bytes, f) == bytes;
  std::fclose(f);
  if (!ok) return false;
  for (int k = 0; k < row.segments; ++k)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(scratch_[k][c])) return false;
  std::memcpy(segments_, scratch_, bytes);
  return true;
}

float TubeFileStage::loadCurve(float rl, float rk, float Vb, float rload, float cc, float ck, float rx) {
  const int circuit = circuitIndex(rl, rk);
  if (circuit < 0) return 1500.0f;
  // For 100 k / 1500 (circuit 2), 300 V (step 2) and a 1 M load (step 9) the row is 120 + 20 + 9 =
  // 149.
  const int base = 60 * circuit + 10 * supplyStep(Vb);
  const int sel = base + loadStep(rload);
  const TubeFileRow& row = kTubeFileDirectory[sel];
  if (!readCurve(row)) return 0.0f;
  circuitRow = base;
  selectedRow = sel;
  // Members change only after the read has succeeded. Rk keeps the caller's value, so 1820 selects
  // the 1800 curve but still shapes the cathode filter.
  Rl = rl, Rk = rk, Rload = rload, Cc = cc, Ck = ck, Rx = rx;
  segmentCount_ = row.segments;
  width_ = static_cast<float>(row.widthCode) * 0.25f;
  inverseWidth_ = 1.0f / width_;
  upperLimit_ = static_cast<float>(row.segments) * width_ + kCurveStart;
  topValue_ = segments_[row.segments - 1][3];
  designFilters();
  resetState();
  return row.gain;
}

void TubeFileStage::designFilters() noexcept {
  if (circuitRow < 0) return;
  if (Ck >= 0.0f) {
    TriodeStageB b;  // mu 96, plate resistance 34 k, driving the load
    // The supply can be 0 here because it affects only the operating voltages, which the filter
    // designs don't use.
    b.setCircuit(Rk, Rl, Ck, 0.0f, Rload);
    if (Rx >= 0.0f)
      b.designPartialBypassFilter(cathode, Rx);
    else
      b.designCathodeFilter(cathode);
  } else {
    cathode.setIdentity();
  }
  // High-pass of Cc into Rload: 22 nF into 1 M gives 22 ms, a corner near 7 Hz.
  const float tau = Cc * Rload;
  coupling.setAnalog(tau, 0.0f, tau, 1.0f);
}

void TubeFileStage::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  cathode.sampleRate = coupling.sampleRate = fs;
  designFilters();
}

float TubeFileStage::inputCapacitance() const noexcept {
  return selectedRow < 0 ? 0.0f : kTubeFileDirectory[selectedRow].inputCapacitance;
}

float TubeFileStage::outputResistance() const noexcept {
  if (circuitRow < 0) return 0.0f;
  // The source resistance that explains the gains into 600 k and 300 k.
  const float r = kTubeFileDirectory[circuitRow + 5].gain / kTubeFileDirectory[circuitRow + 2].gain;
  return (1.0f - r) * 600000.0f / (r - 2.0f);
}

float TubeFileStage::loadLoss() const noexcept {
  return Rload > 0.0f ? (outputResistance() + Rload) / Rload : 1.0f;
}

void TubeFileStage::resetState() noexcept {
  cathode.clearState();
  // The curve yields plate voltage with its DC level, so the coupling filter starts from the
  // resting voltage instead of seeing a jump from zero.
  coupling.x1 = selectedRow < 0 ? 0.0f : kTubeFileDirectory[selectedRow].quiescentVoltage;
  coupling.y1 = 0.0f;
}

float TubeFileStage::evaluate(float x) const noexcept {
  // The negated test also sends NaN here, before the conversion to an index.
  if (!(x >= kCurveStart)) return segments_[0][3];
  if (x > upperLimit_) return topValue_;
  const float t = x - kCurveStart;
  // At exactly upperLimit_ the quotient equals segmentCount_, hence the clamp. With 0.25 V
  // segments, x = -11.4 gives t = 0.6, k = 2 and u = 0.1.
  const int k = std::min(static_cast<int>(t * inverseWidth_), segmentCount_ - 1);
  const float u = t - static_cast<float>(k) * width_;
  const float* c = segments_[k];
  return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

void TubeFileStage::process(float* buf, int count) noexcept {
  int i = 0;
  for (; i + kFrameSize <= count; i += kFrameSize) {
    float* g = buf + i;
    cathode.processInPlace(g);
    for (int j = 0; j < kFrameSize; ++j) g[j] = evaluate(g[j]);
    coupling.processInPlace(g);
  }
  // Samples left after the last full frame go through the same three steps one at a time,
  // continuing the same filter state.
  for (; i < count; ++i) buf[i] = coupling.tick(evaluate(cathode.tick(buf[i])));
}
