/*
 * Tests three nonlinear stages: TubeStage with one curve, TubeTableStage with a morph between two
 * tube settings, and ClipperStage with straight, knee and flat zones. In the tube stages the input
 * is taken against a bias that large drive charges, looked up in a table of 128 cubics, shifted so
 * that rest gives zero, and scaled by the negative voltage range. Setup has an order: format,
 * circuit and curve before reset, and for the table stage both settings before setMorph. The
 * stereo tests compare with mono stages bit for bit, with and without the wide instructions.
 */
#include "dsp/tube_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dsp/cpu_features.h"

namespace {

// Reference lookup, written independently of the stages. Segments are 0.115 wide from -7.36, so
// 128 of them reach +7.36 and segment 64 starts at u = 0. The cubic takes u itself, not the
// distance from the segment's start. Inputs outside the table use the end segments.
float curveAt(const float* table, float u) {
  int k = static_cast<int>(std::floor((u + 7.36f) / 0.115f));
  k = k < 0 ? 0 : (k > 127 ? 127 : k);
  const float* c = table + 4 * k;
  return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

TEST(TubeStage, transferCurveHoldsTheGivenRowsAndShape) {
  // Spot checks from both ends and the middle. Segments 63 and 64 meet at u = 0 and share their
  // last three coefficients, so value, slope and curvature agree there, and it does not matter
  // which of the two rounding picks.
  struct Row {
    int k;
    float c[4];
  } rows[] = {{0, {0.0f, 4.99999997e-9f, 3.49999993e-8f, 6.50000018e-8f}},
              {32, {0.0108636599f, 0.123306081f, 0.466172546f, 0.586818874f}},
              {60, {-0.240504026f, -0.164569438f, 0.459797084f, 0.494798809f}},
              {63, {-0.0630555674f, -0.0395192653f, 0.493624657f, 0.498134524f}},
              {64, {-0.0315094516f, -0.0395192653f, 0.493624657f, 0.498134524f}},
              {80, {0.0394872092f, -0.268637002f, 0.616811395f, 0.523253858f}},
              {96, {5.19200003e-5f, -0.000636329991f, 0.00259883003f, 0.996464014f}},
              {127, {0.0f, -4.99999997e-9f, 1.99999999e-8f, 0.99999994f}}};
  for (const Row& r : rows)
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(kTriodeTransferCurve[4 * r.k + i], r.c[i]) << "segment " << r.k << " coefficient " << i;
      EXPECT_EQ(kPentodeTransferCurve[4 * r.k + i], r.c[i]) << "pentode segment " << r.k;
    }
  // The checked rows hold the same numbers in both tables, but the tables must be separate
  // objects: the morph test tells by address which curve was chosen.
  EXPECT_NE(static_cast<const float*>(kTriodeTransferCurve), static_cast<const float*>(kPentodeTransferCurve));
  EXPECT_FLOAT_EQ(curveAt(kTriodeTransferCurve, 0.0f), 0.49813452f);
  const float h = 1e-3f;
  // At u = 0 the slope is the linear coefficient, so a central difference has to return it.
  EXPECT_NEAR((curveAt(kTriodeTransferCurve, h) - curveAt(kTriodeTransferCurve, -h)) / (2 * h), 0.49362466f, 1e-4f);
  // Monotone in the large (ripples of a few 1e-4 allowed), from 0 to 1, continuous.
  float previous = curveAt(kTriodeTransferCurve, -7.36f);
  // 1472 steps of 0.01 cover the full 14.72 width of the table, about eleven points to a segment,
  // so joints are crossed as well as interiors.
  for (int i = 1; i <= 1472; ++i) {
    const float u = -7.36f + 0.01f * i;
    const float v = curveAt(kTriodeTransferCurve, u);
    EXPECT_GE(v, previous - 3e-4f) << "u " << u;
    EXPECT_LT(std::fabs(v - previous), 0.01f) << "jump at u " << u;
    EXPECT_GE(v, -3e-4f);
    EXPECT_LE(v, 1.0f + 3e-4f);
    previous = v;
  }
  EXPECT_NEAR(curveAt(kTriodeTransferCurve, -7.0f), 0.0f, 3e-4f);
  EXPECT_NEAR(curveAt(kTriodeTransferCurve, 7.0f), 1.0f, 3e-4f);
}

// A stage whose coupling filter passes the first sample after reset unchanged.
TubeStage makeStage(float min, float op, float max) {
  TubeStage t;
  t.setFormat(48000.0f, 1);
  // The last two arguments, 1 and 1, give a coupling product of one second. At 48 kHz that puts
  // the pole at 95999 / 96001, so close to 1 that the filter hardly moves a short test.
  t.setCircuit(0, 0, 0, 0.0f, 30.0f, 1.0f, 1.0f);
  t.selectCurve(min, op, max);
  t.reset();
  return t;
}

TEST(TubeStage, curveEndsRestPointAndScale) {
  struct Case {
    float x;
    float expectedCurve;  // before the output scale; rest offset added below
  } cases[] = {{-1e6f, 0.0f}, {1e6f, 1.0f}};
  for (const Case& c : cases) {
    TubeStage t = makeStage(60.0f, 135.0f, 200.0f);
    float x = c.x;
    t.process(&x, nullptr, 1);
    // Both curve ends go through the same offset and scale. The scale is negative, so a large
    // positive input gives the lowest output.
    EXPECT_FLOAT_EQ(x, (c.expectedCurve - t.restOffset) * t.outputScale) << "input " << c.x;
  }
  TubeStage t = makeStage(60.0f, 135.0f, 200.0f);
  // The scale is minus the range: -(200 - 60). The operating point does not enter it.
  EXPECT_FLOAT_EQ(t.outputScale, -140.0f);
  float x = 0.0f;
  t.process(&x, nullptr, 1);
  // The allowance is 2e-6 of the 140 V range, for the rounding between the stored rest offset and
  // the curve looked up at rest.
  EXPECT_NEAR(x, 0.0f, 140.0f * 2e-6f) << "rest input";
}

TEST(TubeStage, biasMovesOnlyAboveOneHundredFiftyVoltsAndDecays) {
  TubeStage t = makeStage(0.0f, 100.0f, 300.0f);
  float block[64];
  for (float& v : block) v = 150.0f;
  t.process(block, nullptr, 64);
  // Exactly 150 V must leave the bias at zero, not just near it: charging needs an input above the
  // threshold.
  EXPECT_EQ(t.bias[0], 0.0f);
  for (float& v : block) v = 400.0f;
  t.process(block, nullptr, 64);
  const float charged = t.bias[0];
  EXPECT_GT(charged, 0.0f);
  for (float& v : block) v = 0.0f;
  t.process(block, nullptr, 64);
  EXPECT_LT(t.bias[0], charged);
  // 1 % in 10 ms: 64 samples at 48 kHz give 0.01^(64/480).
  EXPECT_NEAR(t.bias[0] / charged, std::pow(0.01, 64.0 / 480.0), 1e-4);
}

TEST(TubeStage, zeroCouplingProductGivesPoleZeroAndDifference) {
  TubeStage t;
  t.setFormat(44100.0f, 2);
  t.setCircuit(0, 0, 0, 1000.0f, 20.0f, 0.0f, 100000.0f);
  // With a zero product the general formula would give (0 - 1) / (0 + 1) = -1, a pole on the unit
  // circle, so zero needs a case of its own.
  EXPECT_EQ(t.couplingPole, 0.0f);
  t.setCircuit(0, 0, 0, 1000.0f, 20.0f, 22e-9f, 1e6f);
  // h = 2 * 44100 * 0.022 = 1940.4, which gives a pole of 1939.4 / 1941.4, about 0.999.
  const double h = 2.0 * 44100.0 * 22e-9f * 1e6f;
  EXPECT_FLOAT_EQ(t.couplingPole, static_cast<float>((h - 1) / (h + 1)));
}

TEST(TubeStage, operatingPointOutsideTheRangeUsesTheEndColumns) {
  // Columns are held as offsets from 65, so the ends 47 and 76 become -18 and 11. Operating points
  // on or beyond a limit stay on the end column, and NaN has to land on the lower one, since an
  // unchecked index from it could point anywhere.
  struct Case {
    float op;
    int column;
  } cases[] = {{-50.0f, 47 - 65}, {0.0f, 47 - 65}, {299.99f, 76 - 65}, {300.0f, 76 - 65}, {1e9f, 76 - 65},
               {NAN, 47 - 65}};
  for (const Case& c : cases) {
    TubeStage t = makeStage(0.0f, c.op, 300.0f);
    EXPECT_EQ(t.column, c.column) << "op " << c.op;
  }
  // Here max - min is 0, so a plain division by the range would give NaN or infinity and spoil the
  // output.
  TubeStage t = makeStage(100.0f, 100.0f, 100.0f);  // empty range stays finite
  float x = 5.0f;
  t.process(&x, nullptr, 1);
  EXPECT_TRUE(std::isfinite(x));
}

TEST(TubeTableStage, morphHalfwayTakesSettingBCurveWithMidwayVoltages) {
  TubeTableStage t;
  t.rate = 96000.0f;
  // The two settings differ in range, tube type and circuit, so a value taken from the wrong one
  // shows up in the checks.
  t.setTubeRange(0, 10.0f, 150.0f, 300.0f);
  t.setTubeRange(1, 40.0f, 200.0f, 400.0f);
  t.setTriode(0, kTriodeTransferCurve, 0, 0, 0, 10000.0f, 22e-9f, 1e6f);
  t.setPentode(1, kPentodeTransferCurve, 1e6f, 1e-9f, 0, 22e-9f, 470000.0f);
  t.setMorph(0.5f);
  EXPECT_EQ(t.curve, kPentodeTransferCurve);
  // The bias columns belong to the curve and must switch with it, unlike the voltages, which are
  // blended.
  EXPECT_EQ(t.columns, kPentodeBiasColumns);
  const float max = std::exp(0.5f * (std::log(300.0f) + std::log(400.0f)));
  // The ranges are 300 - 10 = 290 and 400 - 40 = 360. Blending their logarithms halfway gives
  // about 323.1, where a plain average would give 325, so the check can tell the two apart. The
  // threshold below is averaged plainly, to 350.
  const float range = std::exp(0.5f * (std::log(290.0f) + std::log(360.0f)));
  EXPECT_FLOAT_EQ(t.outputScale, -range);
  EXPECT_FLOAT_EQ(t.upperThreshold, 0.5f * (300.0f + 400.0f));
  EXPECT_NEAR(range, std::sqrt(290.0f * 360.0f), 1e-2f);  // geometric mid-way
  EXPECT_NEAR(max, std::sqrt(300.0f * 400.0f), 1e-2f);
  // Double buffering: the table just written is the active one (its segment 0 after the
  // guard row), the index flipped.
  EXPECT_EQ(t.activeTable, t.tables[0] + 1);
  EXPECT_EQ(t.bufferIndex, 1);
  // The second morph writes the other table, so the one in use until now is left intact while the
  // new one is filled.
  t.setMorph(0.0f);
  EXPECT_EQ(t.curve, kTriodeTransferCurve);
  EXPECT_EQ(t.activeTable, t.tables[1] + 1);
  EXPECT_FLOAT_EQ(t.upperThreshold, 300.0f);
  // In the triode setting the lower threshold is so far down that ordinary signals do not reach
  // it; the pentode setting in the next test has one at -5.5.
  EXPECT_FLOAT_EQ(t.lowerThreshold, -10000.0f);
  float x[2] = {0.0f, 0.0f};
  t.reset();
  t.process(x, x + 1, 1);
  EXPECT_NEAR(x[0], 0.0f, 1e-3f) << "rest input";
}

// Stereo runs both channels in one loop (lanes of one register); each channel must come
// out bit for bit as a stage running that channel alone, in the AVX encoding where the
// processor has it and in the baseline one. The signal crosses both bias thresholds,
// drives the curve off both ends of its table, and ends on inf and NaN.
TEST(TubeTableStage, stereoLoopEqualsEachChannelAlone) {
  for (bool baseline : {false, true}) {
    // The override lasts as long as the object, so it is made before the stages run and ends with
    // this pass of the loop.
    std::optional<cpu::ForceBaseline> force;
    if (baseline) force.emplace();
    const auto setUp = [](TubeTableStage& t, int channels) {
      t.rate = 96000.0f;
      t.channels = channels;
      t.setTubeRange(0, -5.5f, 0.0f, 5.5f);
      t.setTubeRange(1, 10.0f, 150.0f, 300.0f);
      t.setPentode(0, kPentodeTransferCurve, 4700.0f, 2.2e-7f, 0, 2.2e-7f, 100000.0f);
      t.setTriode(1, kTriodeTransferCurve, 0, 0, 0, 10000.0f, 22e-9f, 1e6f);
      t.setMorph(0.0f);  // the pentode setting: thresholds at +-5.5
      t.reset();
    };
    TubeTableStage stereo, left, right;
    setUp(stereo, 2);
    setUp(left, 1);
    setUp(right, 1);
    constexpr int kBlocks = 40, kCount = 32;
    float x[2][kBlocks * kCount];
    uint32_t seed = 5;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlocks * kCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give values from -1 up to just below 1, each exact in a
        // float, so the signal is repeatable.
        const float r = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        // Slow swells up to +-80 (far past the +-5.5 range) with noise on top.
        x[c][i] = r * (1.0f + 80.0f * std::fabs(std::sin(0.01f * static_cast<float>(i) + static_cast<float>(c))));
      }
    // Both odd values sit in the last block, so the 39 blocks before it compare ordinary numbers.
    // They are in different channels, so a value leaking between lanes would break the match with
    // the mono stages.
    x[1][kBlocks * kCount - 3] = INFINITY;
    x[0][kBlocks * kCount - 2] = NAN;
    float alone[2][kBlocks * kCount];
    std::memcpy(alone, x, sizeof x);
    bool over = false, under = false;
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kCount; ++i) {
        // This must run before process, which overwrites x. It uses the bias at the start of the
        // block, so it shows that the drive is large enough rather than tracing the exact
        // crossings.
        over = over || x[0][b * kCount + i] - stereo.bias[0] > stereo.upperThreshold;
        under = under || x[0][b * kCount + i] - stereo.bias[0] < stereo.lowerThreshold;
      }
      stereo.process(x[0] + b * kCount, x[1] + b * kCount, kCount);
      left.process(alone[0] + b * kCount, nullptr, kCount);
      right.process(alone[1] + b * kCount, nullptr, kCount);
    }
    EXPECT_TRUE(over && under) << "the signal should cross both thresholds";
    // Confirms which path ran; otherwise both passes could take the same one and still match.
    EXPECT_EQ(stereo.wide, !baseline && cpu::hasAvx2Fma());
    EXPECT_EQ(0, std::memcmp(x, alone, sizeof x)) << "baseline " << baseline;
    // Checks the right channel up to the sample before its infinity.
    for (int i = 0; i < kBlocks * kCount - 3; ++i) ASSERT_TRUE(std::isfinite(x[1][i])) << i;
  }
}

// The same for the one-curve stage: both channels side by side, bit for bit as each alone,
// with the drive charging the bias (more than 150 V above it), leaving the table, and
// ending on inf and NaN.
TEST(TubeStage, stereoLoopEqualsEachChannelAlone) {
  for (bool baseline : {false, true}) {
    std::optional<cpu::ForceBaseline> force;
    if (baseline) force.emplace();
    TubeStage stereo, left, right;
    for (TubeStage* t : {&stereo, &left, &right}) {
      t->setFormat(96000.0f, t == &stereo ? 2 : 1);
      t->setCircuit(0, 0, 0, 1500.0f, 30.0f, 2.2e-8f, 1e6f);
      t->selectCurve(-2.0f, 150.0f, 300.0f);
      t->reset();
    }
    constexpr int kBlocks = 40, kCount = 32;
    // Static storage lasts into the second pass, where process has left its output in both arrays,
    // so the loop below has to refill them.
    static float x[2][kBlocks * kCount], alone[2][kBlocks * kCount];
    uint32_t seed = 11;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlocks * kCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float r = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        // Peaks near 600 are four times the 150 V threshold, enough to charge the bias again and
        // again.
        x[c][i] = alone[c][i] = r * 600.0f * std::fabs(std::sin(0.01f * static_cast<float>(i) + static_cast<float>(c)));
      }
    x[1][kBlocks * kCount - 3] = alone[1][kBlocks * kCount - 3] = INFINITY;
    x[0][kBlocks * kCount - 2] = alone[0][kBlocks * kCount - 2] = NAN;
    float charged = 0.0f;  // before the inf and NaN reach the bias
    for (int b = 0; b < kBlocks; ++b) {
      stereo.process(x[0] + b * kCount, x[1] + b * kCount, kCount);
      left.process(alone[0] + b * kCount, nullptr, kCount);
      right.process(alone[1] + b * kCount, nullptr, kCount);
      // Block 38 is the last one before the infinity and NaN arrive in block 39.
      if (b == kBlocks - 2) charged = left.bias[0];
    }
    EXPECT_GT(charged, 1.0f) << "the drive should charge the bias";
    EXPECT_EQ(stereo.wide, !baseline && cpu::hasAvx2Fma());
    EXPECT_EQ(0, std::memcmp(x, alone, sizeof x)) << "baseline " << baseline;
    // The state too (memcmp: NaN by now, which == would never call equal).
    for (int c = 0; c < 2; ++c) {
      const TubeStage& one = c == 0 ? left : right;
      EXPECT_EQ(0, std::memcmp(stereo.bias + c, one.bias, sizeof(float))) << "baseline " << baseline << " channel " << c;
      EXPECT_EQ(0, std::memcmp(stereo.couplingState + c, one.couplingState, sizeof(float)))
          << "baseline " << baseline << " channel " << c;
    }
  }
}

TEST(ClipperStage, linearZoneKneesAndClips) {
  ClipperStage c;
  c.setSampleRate(44100.0f);
  c.setCircuit(22000.0f, 4.7e-6f, 220000.0f);
  // The step is 1 / (2 * 44100 * 4.7e-6) = 2.41231, and the divider is 220 k / (220 k + 22 k) =
  // 0.90909.
  EXPECT_NEAR(c.step, 2.4123125f, 1e-5f);
  EXPECT_FLOAT_EQ(c.divider, 0.90909094f);
  // Between -60 and 90 the output follows the input. The upper knee runs to 310 and then holds
  // 200; the lower one runs to -160 and then holds -110. The case w = 200 lies on the upper knee:
  // -90.909 + 281.818 - 18.409 = 172.5.
  struct Case {
    float w;  // input after the divider
    float y;
  } cases[] = {{50.0f, 50.0f}, {-60.0f, -60.0f}, {90.0f, 90.0f}, {310.0f, 200.0f}, {1000.0f, 200.0f},
               {-160.0f, -110.0f}, {-1000.0f, -110.0f}, {200.0f, -0.0022727272f * 40000.0f + 1.4090909f * 200.0f - 18.40909f}};
  for (const Case& k : cases) {
    c.reset();
    // Clears the stored current so that nothing from the case before adds to the single sample.
    c.previousCurrent = 0.0f;
    // Undoes the divider, so that w itself reaches the curve: 200 needs 220 at the input.
    float x = k.w / c.divider;
    c.process(&x, 1);
    EXPECT_NEAR(x, k.y, 1e-3f) << "w " << k.w;
  }
  // The knee joints are continuous.
  const auto upper = [&](float w) { return (c.upperA2 * w + c.upperA1) * w + c.upperA0; };
  const auto lower = [&](float w) { return (c.lowerA2 * w + c.lowerA1) * w + c.lowerA0; };
  // With the coefficients written out in the w = 200 case, the slope 2 A2 w + A1 is 1 at 90 and 0
  // at 310, so the knee also meets its neighbours without a corner. A change to one coefficient
  // moves both joints.
  EXPECT_NEAR(upper(90.0f), 90.0f, 1e-3f);
  EXPECT_NEAR(upper(310.0f), 200.0f, 1e-3f);
  EXPECT_NEAR(lower(-60.0f), -60.0f, 1e-3f);
  EXPECT_NEAR(lower(-160.0f), -110.0f, 1e-3f);
}

}  // namespace
