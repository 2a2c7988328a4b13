#include "dsp/triode_stage.h"

#include <gtest/gtest.h>

namespace {

// Bilinear sections hold the analog gains exactly at DC and at Nyquist.
float dcGain(const OnePole& f) { return (f.b0 + f.b1) / (1.0f - f.a1); }
float nyquistGain(const OnePole& f) { return (f.b0 - f.b1) / (1.0f + f.a1); }

TEST(TriodeStage, stageBWorkedCase) {
  TriodeStageB b;
  b.setCircuit(1500.0f, 100000.0f, 3.3e-6f, 240.0f, 500000.0f);
  EXPECT_NEAR(b.denominatorD(), 1.577e11f, 1e7f);
  EXPECT_NEAR(b.gain, 30.44f, 0.01f);
  float min, op, max;
  b.getOperatingRange(min, op, max);
  EXPECT_FLOAT_EQ(max, 200.0f);
  EXPECT_NEAR(op, 134.99f, 0.01f);
  EXPECT_NEAR(min, 59.75f, 0.01f);
  // Cathode shelf: unity at DC, bypassed over unbypassed gain (D / P) at high frequencies.
  OnePole f;
  f.sampleRate = 48000.0f;
  b.designCathodeFilter(f);
  EXPECT_NEAR(dcGain(f), 1.0f, 1e-5f);
  EXPECT_NEAR(nyquistGain(f), b.denominatorD() / b.denominatorP(), 1e-3f);
  OnePole g;
  g.sampleRate = 48000.0f;
  b.designPartialBypassFilter(g, 0.0f);  // Rx = 0 is the cathode filter
  EXPECT_NEAR(g.b0, f.b0, 1e-6f);
  EXPECT_NEAR(g.a1, f.a1, 1e-6f);
  b.designPartialBypassFilter(g, 1000.0f);  // partly bypassed: a smaller boost
  EXPECT_LT(nyquistGain(g), nyquistGain(f));
  EXPECT_GT(nyquistGain(g), 1.0f);
  b.setCircuit(1500.0f, 100000.0f, 0.0f, 240.0f, 500000.0f);
  b.designCathodeFilter(f);
  EXPECT_EQ(f.b0, 1.0f);
  EXPECT_EQ(f.b1, 0.0f);
  EXPECT_EQ(f.a1, 0.0f);
}

TEST(TriodeStage, stageAGainsRangeAndFilters) {
  TriodeStageA a;
  EXPECT_NEAR(a.setCircuit(1500.0f, 100000.0f, 1e-6f, 300.0f), 61.54f, 0.01f);
  OnePole f;
  f.sampleRate = 44100.0f;
  a.designCathodeFilter(f);
  EXPECT_NEAR(nyquistGain(f), 1.0f, 1e-5f);
  EXPECT_NEAR(dcGain(f), (62500.0f + 100000.0f) / (101.0f * 1500.0f + 100000.0f + 62500.0f), 1e-5f);
  for (float ck : {0.0f, -1.0f}) {
    EXPECT_NEAR(a.setCircuit(1500.0f, 100000.0f, ck, 300.0f), 31.85f, 0.01f) << "Ck " << ck;
    a.designCathodeFilter(f);
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.a1, 0.0f);
  }
  float min, op, max;
  a.getOperatingRange(min, op, max);
  EXPECT_NEAR(min, 4.43f, 0.01f);
  EXPECT_NEAR(op, 204.46f, 0.01f);
  EXPECT_FLOAT_EQ(max, 300.0f);
  // Cathode follower: min = Vb - 2.2 (Vb - op), so the curve spans 2.2 times the
  // distance from op to the supply.
  a.setCircuit(33000.0f, 100000.0f, -1.0f, 300.0f);
  a.getOperatingRange(min, op, max);
  EXPECT_NEAR(max - min, 2.2f * (max - op), 1e-3f);
  // Miller low-pass: unity at DC, corner from Cm Rs.
  a.setCircuit(1500.0f, 100000.0f, 1e-6f, 300.0f);
  a.designMillerFilter(f, 68000.0f);
  EXPECT_NEAR(dcGain(f), 1.0f, 1e-5f);
  const float Cm = 2.3e-12f + (a.gain + 1.0f) * 2.4e-12f;
  const float corner = 1.0f / (6.2831855f * Cm * 68000.0f);
  EXPECT_NEAR(f.magnitudeAt(corner * 0.1f), 1.0f, 0.01f);
  EXPECT_LT(f.magnitudeAt(20000.0f), 1.0f);
}

TEST(TriodeStage, stageCHasNoSupplyTermAndNoMillerFilter) {
  TriodeStageC c;
  c.setCircuit(1500.0f, 100000.0f, 1e-6f, 300.0f, 1e6f);
  float min, op, max;
  c.getOperatingRange(min, op, max);
  EXPECT_FLOAT_EQ(max, 300.0f);
  EXPECT_NEAR(op, (61.0f * 1500.0f + 11000.0f) * 300.0f * 1e6f / c.denominatorD(), 1e-3f);
  OnePole f;
  f.b0 = 3.0f;
  c.designMillerFilter(f);
  EXPECT_EQ(f.b0, 1.0f);
  TubeStage t;
  c.applyToTubeStage(t);
  EXPECT_FLOAT_EQ(t.outputScale, -(max - min));
}

}  // namespace
