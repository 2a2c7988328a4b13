/*
 * Tests how TubeFileStage finds a plate curve in tube.bin from a circuit, supply and load, and how
 * it plays that curve. A row number packs three choices: circuit times 60, plus supply step times
 * 10, plus load step. rowCircuit unpacks it into component values and loadRow passes those to
 * loadCurve; the answers are then held against the built-in directory, solved plate voltages and
 * the stage's own filters. The data folder is set by a free function, not per stage, so the
 * fixture sets it before a test and clears it afterwards.
 */
#include "dsp/tube_file_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "dsp/tests/tube_file_points.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/program_path.h"
#include "tests/support/signals.h"
#include "tests/support/temp_folder.h"

namespace {

struct Circuit {
  float Rl, Rk;
};
// The position in this list is part of the row number, so the order must match the directory.
// Entry 12 (220 k with 1500 ohm), for example, owns rows 720 to 779.
constexpr Circuit kCircuits[kTubeFileCircuits] = {
    {100000, 820},  {100000, 1000}, {100000, 1500}, {100000, 2200},  {100000, 2700},  {100000, 3300},
    {100000, 4700}, {100000, 10000}, {100000, 22000}, {100000, 39000}, {150000, 1500}, {150000, 2200},
    {220000, 1500}, {220000, 1800}, {220000, 2200}, {220000, 2700},  {220000, 3300},
};

// The supply and load in the middle of a row's steps.
struct RowCircuit {
  float Rl, Rk, Vb, Rload;
};
// Row 725 gives 725 / 60 = 12 for the circuit; the remainder 5 is supply step 0 (240 V) and load
// step 5 (600 k). Row 599 is the last one of circuit 9, at 440 V and 1 M. The divisions have to
// stay in integers, before the cast, to give whole steps.
RowCircuit rowCircuit(int row) {
  const Circuit& c = kCircuits[row / 60];
  return {c.Rl, c.Rk, 240.0f + 40.0f * static_cast<float>(row % 60 / 10), 1e5f * static_cast<float>(row % 10 + 1)};
}

// The defaults for Ck and Rx are negative, which leaves the cathode filter at unity, so a test
// sees the row's own gain unless it asks for a bypass capacitor.
float loadRow(TubeFileStage& s, int row, float Cc = 1e-6f, float Ck = -1.0f, float Rx = -1.0f) {
  const RowCircuit r = rowCircuit(row);
  return s.loadCurve(r.Rl, r.Rk, r.Vb, r.Rload, Cc, Ck, Rx);
}

// The grid runs past both held ends of a curve: it starts below -12 V, and the largest limit the
// directory test allows is 190 segments of 2 V, which end at 368 V. Equal vectors therefore mean
// the same curve at more than a thousand points, ends included.
std::vector<float> sampleCurve(const TubeFileStage& s) {
  std::vector<float> v;
  for (float x = -20.0f; x < 400.0f; x += 0.37f) v.push_back(s.evaluate(x));
  return v;
}

class TubeFileStageTest : public ::testing::Test {
 protected:
  void SetUp() override { dspSetDataFolder(testsupport::programPath(VELMOR_BUILD_DATA_FOLDER)); }
  void TearDown() override { dspSetDataFolder(""); }
};

TEST_F(TubeFileStageTest, directoryDescribesTheInstalledFile) {
  std::ifstream f(testsupport::programPath(VELMOR_BUILD_DATA_FOLDER) + "/tube.bin", std::ios::binary | std::ios::ate);
  ASSERT_TRUE(f.good());
  EXPECT_EQ(static_cast<int64_t>(f.tellg()), kTubeFileBytes);
  EXPECT_EQ(kTubeFileBytes, 2403888);
  // Rows lie back to back with 16 bytes a segment, so this running sum has to meet each row's
  // offset and finish on the file size: 2403888 / 16 = 150243 segments altogether.
  int64_t offset = 0;
  // The starting values lie far outside the data, so row 0 replaces both ends.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int r = 0; r < kTubeFileRows; ++r) {
    const TubeFileRow& row = kTubeFileDirectory[r];
    const float v[3] = {row.gain, row.inputCapacitance, row.quiescentVoltage};
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    ASSERT_EQ(row.offset, offset) << "row " << r;
    EXPECT_TRUE(row.segments >= 95 && row.segments <= 190) << "row " << r << " n " << row.segments;
    EXPECT_TRUE(row.widthCode == 1 || row.widthCode == 2 || row.widthCode == 4 || row.widthCode == 8) << "row " << r;
    // Miller capacitance of the stage gain: 2.3 pF + (gain + 1) 2.4 pF.
    EXPECT_NEAR(row.inputCapacitance, 2.3e-12f + (row.gain + 1.0f) * 2.4e-12f, 1e-16f) << "row " << r;
    EXPECT_TRUE(row.gain > 1.1f && row.gain < 44.0f) << "row " << r << " gain " << row.gain;
    EXPECT_TRUE(row.quiescentVoltage > 130.0f && row.quiescentVoltage < rowCircuit(r).Vb) << "row " << r;
    offset += 16 * row.segments;
  }
  EXPECT_EQ(offset, kTubeFileBytes);
  // The spans of gain, input capacitance and quiescent voltage, within 1.5 % of the ranges
  // the directory is meant to cover (the triode model is fitted to them, not forced).
  const char* names[3] = {"gain", "input capacitance", "quiescent voltage"};
  const float wantLo[3] = {1.122f, 7.4e-12f, 133.48f}, wantHi[3] = {43.38f, 1.09e-10f, 427.5f};
  for (int i = 0; i < 3; ++i) {
    // Dividing by the wanted value lets one relative tolerance serve quantities from about 1e-11
    // to several hundred.
    EXPECT_NEAR(lo[i] / wantLo[i], 1.0f, 0.015f) << names[i] << " lowest " << lo[i];
    EXPECT_NEAR(hi[i] / wantHi[i], 1.0f, 0.015f) << names[i] << " highest " << hi[i];
  }
}

TEST_F(TubeFileStageTest, failedLoadsAnswerTheirCodeAndKeepTheCurve) {
  TubeFileStage fresh;
  // A stage without a curve evaluates to zero. This is what a failed first load must leave behind,
  // and what a loaded curve must differ from.
  const std::vector<float> silence = sampleCurve(fresh);
  for (float v : silence) ASSERT_EQ(v, 0.0f);

  TubeFileStage s;
  const float gain = loadRow(s, 725);
  EXPECT_FLOAT_EQ(gain, kTubeFileDirectory[725].gain);
  const std::vector<float> loaded = sampleCurve(s);
  ASSERT_NE(loaded, silence);

  // An unknown pair of Rl and Rk answers 1500, not the 0 of a file that cannot be read. Both leave
  // the curve and selectedRow as they were, so selectedRow tells whether the row changed.
  EXPECT_EQ(s.loadCurve(100000, 1234, 300, 500000, 1e-6f, -1, -1), 1500.0f);  // no such circuit
  EXPECT_EQ(s.loadCurve(47000, 1500, 300, 500000, 1e-6f, -1, -1), 1500.0f);
  EXPECT_EQ(sampleCurve(s), loaded);
  EXPECT_EQ(s.selectedRow, 725);

  testsupport::TempFolder empty;
  dspSetDataFolder(empty.path());
  EXPECT_EQ(loadRow(s, 12), 0.0f);  // no file
  EXPECT_EQ(sampleCurve(s), loaded);
  EXPECT_EQ(s.selectedRow, 725);
  EXPECT_EQ(loadRow(fresh, 12), 0.0f);
  EXPECT_EQ(sampleCurve(fresh), silence);
  dspSetDataFolder("");
  EXPECT_EQ(loadRow(fresh, 12), 0.0f);  // no folder set

  // A file that ends inside the row's curve is read as nothing; one that ends with it is read.
  std::ifstream in(testsupport::programPath(VELMOR_BUILD_DATA_FOLDER) + "/tube.bin", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TubeFileRow& row = kTubeFileDirectory[12];
  // One past the last byte of row 12, so a file of exactly this length is the shortest that serves
  // the row, and one byte less must be refused.
  const size_t end = static_cast<size_t>(row.offset) + 16 * static_cast<size_t>(row.segments);
  testsupport::TempFolder shortFile;
  for (size_t length : {size_t{0}, end - 1, end}) {
    std::ofstream(shortFile / "tube.bin", std::ios::binary | std::ios::trunc).write(bytes.data(), length);
    TubeFileStage t;
    dspSetDataFolder(testsupport::programPath(VELMOR_BUILD_DATA_FOLDER));
    // The new stage gets a good curve first; otherwise a refused load could not be told from one
    // that dropped the old curve.
    ASSERT_EQ(loadRow(t, 725), kTubeFileDirectory[725].gain);
    dspSetDataFolder(shortFile.path());
    const float answer = loadRow(t, 12);
    if (length < end) {
      EXPECT_EQ(answer, 0.0f) << "file of " << length << " bytes";
      EXPECT_EQ(t.selectedRow, 725) << "file of " << length << " bytes";
    } else {
      EXPECT_FLOAT_EQ(answer, row.gain);
      EXPECT_EQ(t.selectedRow, 12);
    }
  }
}

// Steps go to the nearest value, halves upwards: 259.9 V stays on 240 V but 260 V takes step 1,
// and 150000 ohm takes load step 1, so circuit 0 gives row 10 + 1 = 11. NaN falls to step 0. The
// cathode resistor may be slightly off, as 1820 ohm still finds the 1800 ohm circuit.
TEST_F(TubeFileStageTest, rowFollowsCircuitSupplyAndLoadSteps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float Rl, Rk, Vb, Rload;
    int row;
  } cases[] = {
      {100000, 820, 240, 50000, 0},        {100000, 820, 259.9f, 149999, 0},
      {100000, 820, 260, 150000, 11},      {100000, 820, 100, 0, 0},           // supply and load clamp low
      {100000, 820, -50, -5e6f, 0},        {100000, 820, nan, nan, 0},
      {100000, 820, 439, 949999, 58},      {100000, 820, 440, 950000, 59},
      {100000, 820, 1e4f, 5e7f, 59},       // clamp high
      {100000, 39000, 300, 300000, 9 * 60 + 20 + 2},
      {150000, 2200, 380, 600000, 11 * 60 + 40 + 5},
      {220000, 1800, 320, 1e6f, 13 * 60 + 20 + 9}, {220000, 1820, 320, 1e6f, 13 * 60 + 20 + 9},
      {220000, 3300, 420, 700000, 16 * 60 + 50 + 6},
  };
  for (const Case& c : cases) {
    TubeFileStage s;
    const float gain = s.loadCurve(c.Rl, c.Rk, c.Vb, c.Rload, 1e-6f, -1, -1);
    const std::string name = "Rl " + std::to_string(c.Rl) + " Rk " + std::to_string(c.Rk) + " Vb " +
                             std::to_string(c.Vb) + " Rload " + std::to_string(c.Rload);
    EXPECT_EQ(s.selectedRow, c.row) << name;
    // circuitRow is the first of the ten rows that share a circuit and supply: row 58 gives 50.
    EXPECT_EQ(s.circuitRow, c.row - c.row % 10) << name;
    EXPECT_FLOAT_EQ(gain, kTubeFileDirectory[c.row].gain) << name;
    EXPECT_EQ(s.inputCapacitance(), kTubeFileDirectory[c.row].inputCapacitance) << name;
  }
  TubeFileStage none;
  // Before a load these answers are neutral: no capacitance, no source resistance, and a loss
  // factor of 1 that scales nothing.
  EXPECT_EQ(none.inputCapacitance(), 0.0f);
  EXPECT_EQ(none.outputResistance(), 0.0f);
  EXPECT_EQ(none.loadLoss(), 1.0f);
}

TEST_F(TubeFileStageTest, curveMatchesSolvedPlateVoltagesAndHoldsItsEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  // Counts the reference points used. Without it the test would still pass if no point matched a
  // chosen row.
  int checked = 0;
  for (int row : {0, 59, 545, 599, 720, 1019}) {
    TubeFileStage s;
    ASSERT_GT(loadRow(s, row), 0.0f) << "row " << row;
    const TubeFileRow& d = kTubeFileDirectory[row];
    // Width codes count quarter volts and the curve starts at -12 V: 100 segments of code 2 would
    // end at 100 * 0.5 - 12 = 38 V.
    const float width = 0.25f * static_cast<float>(d.widthCode);
    EXPECT_FLOAT_EQ(s.upperLimit(), static_cast<float>(d.segments) * width - 12.0f) << "row " << row;
    for (const TubeFilePoint& p : kTubeFilePoints) {
      if (p.row != row) continue;
      EXPECT_NEAR(s.evaluate(p.input), p.plate, 0.01f) << "row " << row << " input " << p.input;
      ++checked;
    }
    // At rest the curve sits at the quiescent plate voltage.
    EXPECT_NEAR(s.evaluate(0.0f), d.quiescentVoltage, 1e-3f) << "row " << row;
    // Below -12 V: the first segment's start value; above the limit: the top value.
    const float first = s.evaluate(-12.0f);
    for (float x : {-12.001f, -100.0f, -1e30f, -inf}) EXPECT_EQ(s.evaluate(x), first) << "row " << row << " x " << x;
    for (float x : {s.upperLimit() + 0.001f, 1e4f, inf}) EXPECT_EQ(s.evaluate(x), s.topValue()) << "row " << row;
    // The last segment holds the top value, so the curve is continuous there; at the
    // limit itself the segment index is clamped and nothing past the curve is read.
    EXPECT_EQ(s.evaluate(s.upperLimit()), s.topValue()) << "row " << row;
    EXPECT_EQ(s.evaluate(s.upperLimit() - 0.5f * width), s.topValue()) << "row " << row;
    // This input lies a thousandth of a width before the last segment. A curve as steep as the
    // gain moves by 0.001 * width * gain over that distance, so the tolerance leaves ten times
    // that and still catches a step.
    EXPECT_NEAR(s.evaluate(s.upperLimit() - 1.001f * width), s.topValue(), 0.01f * width * d.gain) << "row " << row;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(TubeFileStageTest, lowLevelSineIsAmplifiedByTheRowGain) {
  struct Case {
    int row;
    float Ck, Rx, hz;
  } cases[] = {
      {0, -1, -1, 1000},     {59, -1, -1, 1000},   {545, -1, -1, 200}, {599, -1, -1, 1000},
      {725, -1, -1, 5000},   {1019, -1, -1, 1000},
      {725, 10e-6f, -1, 100},  // bypassed cathode: the shelf lifts the gain
      {725, 10e-6f, 470, 3000}, {300, 0.68e-6f, 0, 300},
  };
  const float fs = 48000.0f;
  for (const Case& c : cases) {
    TubeFileStage s;
    s.setSampleRate(fs);
    const float gain = loadRow(s, c.row, 1e-6f, c.Ck, c.Rx);
    const int n = 48000;
    // A swing of 0.01 is small against the narrowest segment (0.25 V), so the curve acts as its
    // tangent at rest. A larger sine would bend and no longer measure the small-signal gain.
    std::vector<float> x = testsupport::sine(n, c.hz, fs, 0.01f);
    std::vector<float> y = x;
    s.process(y.data(), n);
    const double measured = testsupport::toDb(testsupport::rms(y, n / 2) / testsupport::rms(x, n / 2));
    // Row gain, cathode filter and coupling filter multiply, so the expected level takes both
    // filter magnitudes at the test frequency. The levels carry no sign, so inversion by the stage
    // does not show here.
    const double expected =
        testsupport::toDb(gain * s.cathode.magnitudeAt(c.hz) * s.coupling.magnitudeAt(c.hz));
    EXPECT_NEAR(measured, expected, 0.05) << "row " << c.row << " Ck " << c.Ck << " Rx " << c.Rx << " at " << c.hz
                                          << " Hz";
    // With a real capacitor the shelf must lift the level by more than 5 %, or the case would not
    // exercise the cathode filter at all.
    if (c.Ck < 0) EXPECT_NEAR(s.cathode.magnitudeAt(c.hz), 1.0f, 1e-6f);
    else EXPECT_GT(s.cathode.magnitudeAt(c.hz), 1.05f) << "row " << c.row;
  }
}

TEST_F(TubeFileStageTest, outputResistanceExplainsTheGainsAtTwoLoads) {
  for (int row : {0, 245, 599, 663, 1010}) {
    TubeFileStage s;
    ASSERT_GT(loadRow(s, row), 0.0f);
    const int base = row - row % 10;
    // Load steps 5 and 2 are 600 k and 300 k. Gain goes as R / (R + Ro), so r = 2 (300 k + Ro) /
    // (600 k + Ro), and solving for Ro gives the next line. With Ro = 60 k, r = 720 / 660 = 1.0909
    // and the formula returns 60 k.
    const float r = kTubeFileDirectory[base + 5].gain / kTubeFileDirectory[base + 2].gain;
    const float Ro = (1.0f - r) * 600000.0f / (r - 2.0f);
    EXPECT_FLOAT_EQ(s.outputResistance(), Ro) << "row " << row;
    const float Rload = rowCircuit(row).Rload;
    // The ratio of unloaded to loaded gain: Ro = 60 k into 600 k gives 1.1.
    EXPECT_FLOAT_EQ(s.loadLoss(), (Ro + Rload) / Rload) << "row " << row;
    // A source resistance between 0 and the plate load.
    EXPECT_TRUE(Ro > 0.0f && Ro < rowCircuit(row).Rl) << "row " << row << " Ro " << Ro;
  }
}

TEST_F(TubeFileStageTest, processAllocatesNothingAndHandlesAnyCount) {
  TubeFileStage a, b;
  ASSERT_GT(loadRow(a, 333, 22e-9f, 1e-6f, 100), 0.0f);
  ASSERT_GT(loadRow(b, 333, 22e-9f, 1e-6f, 100), 0.0f);
  std::vector<float> x = testsupport::sine(1000, 440.0, 44100.0, 4.0f);
  std::vector<float> grouped = x, single = x;
  {
    // The buffers are built before the scope opens, so the count covers process alone.
    testsupport::AllocationScope scope;
    a.process(grouped.data(), 1000);  // 62 groups and a tail of 8
    EXPECT_EQ(scope.count(), 0u);
  }
  // Single samples never fill a group, and filter state crosses 1000 calls. The comparison is
  // exact, so the grouped and the tail code must round alike.
  for (int i = 0; i < 1000; ++i) b.process(single.data() + i, 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(grouped[i], single[i]) << "sample " << i;
}

}  // namespace
