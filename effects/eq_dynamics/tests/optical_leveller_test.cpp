/*
 * Tests an optical compressor built round a light-dependent resistor in a voltage divider, as a
 * whole effect, as its cell alone and as a variant cell with other laws. The divider gain is
 * modelled a second time here in double precision, and steady levels are checked by solving the
 * feedback loop with it. Attack and release are checked on the bare cell by reading or presetting
 * its light level v. Time constants share one convention: after the stated time 1 percent, 10^-2,
 * of the distance is left.
 */
#include "effects/eq_dynamics/optical_leveller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/eq_dynamics/tests/circuit_test_util.h"
#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// The cell's divider gain at light level v (light curve, then resistance).
double dividerGain(double v) {
  // Below 0.25 the cell is dark and the gain is 1e6/1.068e6. The quadratic part and the straight
  // line meet at 0.45 with the same value, 0.2²/0.4 = 0.1, and the same slope of 1, so the curve
  // has no kink. At m = 1 the resistance is 1 kΩ and the gain 1/69.
  double m = 0.0;
  if (v > 0.45)
    m = v - 0.35;
  else if (v > 0.25)
    m = (v - 0.25) * (v - 0.25) / 0.4;
  const double o = m < 1.0 ? std::pow(1.0 - m, 1.5) : -std::pow(m - 1.0, 1.5);
  const double r = std::pow(1000.0, o) * 1000.0;
  return r / (r + 68000.0);
}

// Leaves peak reduction, row 1, at its default; tests that depend on it set it afterwards. The
// detector must have unity gain at DC, since the static test feeds a constant level.
void setUp(La2aEffect& fx, float fs, int channels) {
  fx.setSampleRate(fs, channels, channels);
  fx.setParameter(0, 10.0f, 0);   // "Gain" where both laws meet
  fx.setParameter(4, 100.0f, 0);  // all compressed
  fx.setParameter(5, 0.0f, 0);
  fx.setParameter(3, 100.0f, 0);  // detector filter: a 1 dB dip, unity at DC
}

TEST(La2a, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeLa2a, 6);
  EXPECT_STREQ(La2aEffect::kParams[2].name, "Comp/Limit");
  EXPECT_STREQ(La2aEffect::kParams[5].unit, "dB");
}

// Below knob 10 the gain is linear, 7.07 · knob/100; from 10 on it is 0.28 · knob - 5.8 dB. Knob
// 10 itself belongs to the dB law: 0.70795 against 0.707 from the linear one, a difference well
// beyond the tolerance.
TEST(La2a, GainControlLaw) {
  struct Case {
    float knob;  // native 0..100
    double gain;
  };
  const Case cases[] = {{0.0f, 0.0},
                        {5.0f, 7.07 * 0.05},
                        {10.0f, std::pow(10.0, (2.8 - 5.8) / 20.0)},
                        {50.0f, std::pow(10.0, (14.0 - 5.8) / 20.0)},
                        {100.0f, std::pow(10.0, (28.0 - 5.8) / 20.0)}};
  for (const Case& c : cases) {
    La2aEffect fx;
    fx.setParameter(0, c.knob, 0);
    EXPECT_NEAR(fx.cell.outputGain.target, c.gain, 1e-5 + 1e-5 * c.gain) << "knob " << c.knob;
  }
  // The two laws meet at knob 10 (about -3 dB): no step in the gain across it.
  La2aEffect below, above;
  below.setParameter(0, 9.999f, 0);
  above.setParameter(0, 10.001f, 0);
  EXPECT_NEAR(20.0 * std::log10(below.cell.outputGain.target), -3.0, 0.02);
  EXPECT_NEAR(20.0 * std::log10(above.cell.outputGain.target), -3.0, 0.02);
}

// No light: 1 MΩ against 68 kΩ, -0.57 dB through the divider.
TEST(La2a, DarkCellGain) {
  La2aEffect fx;
  setUp(fx, 48000.0f, 2);
  fx.setParameter(0, 50.0f, 0);
  // At 0.001 even the full 34 dB of drive, about 50 times, gives no more than 0.05 of light, well
  // below the 0.25 where the cell starts to respond. The cell therefore stays dark at any peak
  // reduction setting.
  const auto x = testsupport::sine(48000, 440.0, 48000.0, 0.001f);
  std::vector<float> y, yr;
  dyntest::run(fx, x, y, &x, &yr);
  const double expected = 1e6 / 1.068e6 * std::pow(10.0, (14.0 - 5.8) / 20.0);
  for (size_t n = 40000; n < x.size(); ++n) ASSERT_NEAR(y[n], x[n] * expected, 1e-6) << n;
  // The meter shows the divider's reduction alone; the 8.2 dB of output gain must not appear in
  // it.
  EXPECT_NEAR(fx.getValue(0), 20.0 * std::log10(1e6 / 1.068e6), 1e-3);
}

// A steady level settles where the light the divider lets through is the light level:
// f(R(V))·level·drive = V; the gain is the divider at that V.
TEST(La2a, StaticGainFollowsTheCellBalance) {
  struct Case {
    float level, peakReduction;
  };
  const Case cases[] = {{0.3f, 50.0f}, {0.5f, 30.0f}, {0.2f, 100.0f}, {1.0f, 40.0f}};
  constexpr float fs = 48000.0f;
  for (const Case& c : cases) {
    La2aEffect fx;
    setUp(fx, fs, 1);
    fx.setParameter(1, c.peakReduction, 0);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    for (int f = 0; f < static_cast<int>(4.0 * fs / kFrameSize); ++f) fx.process(out, in, 0);
    // Peak reduction spans 34 dB, so 50 gives 17 dB, a factor of 7.08. With a level of 0.3 the
    // balance is v = 2.12 · dividerGain(v), met near v = 0.71 with a gain of about -9.5 dB.
    const double drive = std::pow(10.0, 34.0 * c.peakReduction / 100.0 / 20.0);
    // The divider gain never rises with v, so the expression is positive at 0, negative at 100 and
    // crosses zero once; the interval is certain to hold the one root.
    const double v = dyntest::solve([&](double x) { return dividerGain(x) * c.level * drive - x; }, 0.0, 100.0);
    const double expected = 20.0 * std::log10(dividerGain(v));
    // Taking off 10^-0.15 removes the -3 dB output gain that setUp leaves at knob 10, so that the
    // divider is compared by itself. The last sample of the last frame is the most settled one,
    // after 4 s.
    EXPECT_NEAR(20.0 * std::log10(std::fabs(out[0][15] / in[0][15])) - 20.0 * std::log10(std::pow(10.0, -0.15)),
                expected, 0.1)
        << "level " << c.level << " reduction " << c.peakReduction;
  }
}

// Below the light threshold the cell charges as 1 − (1 − a)^n toward f·level·drive, with
// a the 0.12 s settling share.
TEST(La2a, AttackChargesWithTheSettlingShare) {
  struct Case {
    float fs, level;
  };
  const Case cases[] = {{44100.0f, 0.3f}, {96000.0f, 0.5f}, {192000.0f, 0.27f}};
  for (const Case& c : cases) {
    La2aOpticalCell cell;
    cell.setSampleRate(c.fs, 1);
    cell.setSideChain(1.0f);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(0.5 * c.fs / kFrameSize); ++f) {
      cell.process(out, in, 0);
      v.push_back(cell.v);
    }
    // The dark divider scales the input by 0.936, and this is the level the charge heads for. It
    // must exceed the target of 0.2 or the logarithm below has no value; the lowest case, 0.27,
    // still gives 0.253.
    const double x = 1e6 / 1.068e6 * c.level;
    const double target = 0.2;  // below the light curve's knee
    const double a = 1.0 - std::pow(10.0, -2.0 / (0.12 * c.fs));
    // Solves 1 - (1 - a)^n = target/x for n and divides by the rate. For a level of 0.3 that is
    // ln(0.288) over -38.4 per second, about 32 ms. Up to 0.2 the cell stays dark, so the divider
    // gain is constant and the closed form holds.
    const double expected = std::log(1.0 - target / x) / std::log(1.0 - a) / c.fs;
    const double measured = circuittest::crossingTime(v, 0.0, target, c.fs);
    EXPECT_NEAR(measured, expected, 0.1 * expected) << c.fs << " Hz";
  }
}

// Release: 1 s above 0.57, sliding to 10 s between 0.57 and 0.47, 10 s below; the lower
// the light in the slide, the slower it fades.
// The cell's resistance, 1000·1000^o with o = (1 − m)^1.5 (negative past m = 1), from
// dark (1 MΩ) through 1 kΩ at m = 1 to its bright end, within float rounding of the law.
TEST(La2a, CellResistanceLaw) {
  for (int k = 0; k <= 200; ++k) {
    // The expected value is computed from the same float m, so the rounding of 0.01 · k does not
    // count as an error of the function. The range ends at m = 2, where o = -1 and the resistance
    // is 1 Ω.
    const float m = 0.01f * static_cast<float>(k);
    const double md = m;
    const double o = md < 1.0 ? std::pow(1.0 - md, 1.5) : -std::pow(md - 1.0, 1.5);
    const double expected = 1000.0 * std::pow(1000.0, o);
    EXPECT_NEAR(opticalCellResistance(m) / expected, 1.0, 3e-6) << "m " << m;
  }
  EXPECT_FLOAT_EQ(opticalCellResistance(0.0f), 1e6f);
  EXPECT_FLOAT_EQ(opticalCellResistance(1.0f), 1000.0f);
}

TEST(La2a, ReleaseSlidesFromOneToTenSeconds) {
  struct Case {
    double v, seconds;
  };
  // Inside the slide the time is 10^((0.57 - v)/0.1) s: 0.52 gives 10^0.5, about 3.16 s. The rows
  // run from bright to dark, which the comparison with the previous row relies on.
  const Case cases[] = {{0.8, 1.0}, {0.56, std::pow(10.0, 0.1)}, {0.52, std::pow(10.0, 0.5)},
                        {0.48, std::pow(10.0, 0.9)}, {0.3, 10.0}};
  constexpr float fs = 48000.0f;
  double previous = 0.0;
  for (const Case& c : cases) {
    La2aOpticalCell cell;
    cell.setSampleRate(fs, 1);
    cell.v = c.v;
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, 0.0f);
    cell.process(out, in, 0);
    // With no input there is no charge, so one frame shows the pure decay. The logarithms are
    // compared because the ratio itself is close to 1, about 0.9985 for the fastest case; the 2
    // percent allows for v moving along the slide within the frame.
    const double perFrame = cell.v / c.v;
    const double expected = std::pow(10.0, -2.0 * kFrameSize / (fs * c.seconds));
    EXPECT_NEAR(std::log(perFrame), std::log(expected), 0.02 * std::fabs(std::log(expected))) << "v " << c.v;
    EXPECT_GT(perFrame, previous) << "v " << c.v;
    previous = perFrame;
  }
}

// Compress mode gives R/(R + 68000). Limit mode adds 2700 Ω to the total and e to the upper part:
// for R = 10000 and full peak reduction, (10000 + 810)/(68000 + 10000 + 2700). Turning peak
// reduction down raises e from 810 to 2700 Ω.
TEST(La2a, LimitModeDetectorDivider) {
  La2aOpticalCell cell;
  EXPECT_NEAR(cell.detectorFactor(10000.0f), 10000.0 / 78000.0, 1e-6);
  cell.setLimitMode(1);
  cell.setPeakReduction(1.0f);  // e = 810 Ω
  EXPECT_NEAR(cell.detectorFactor(10000.0f), 10810.0 / 80700.0, 1e-6);
  cell.setPeakReduction(0.0f);  // e = 2700 Ω
  EXPECT_NEAR(cell.detectorFactor(1000.0f), 3700.0 / 71700.0, 1e-6);
}

// The second channel's filter is read, so setSampleRate and setSideChain must reach both channels.
// At 0 the filter lifts DC by 3 dB, so tests with a constant level need the control at 1.
TEST(La2a, SideChainFilterEnds) {
  La2aOpticalCell cell;
  cell.setSampleRate(48000.0f, 2);
  cell.setSideChain(1.0f);
  EXPECT_NEAR(20.0 * std::log10(cell.sideChainFilter[1].magnitudeAt(360.0f)), -1.0, 0.02);
  cell.setSideChain(0.0f);
  EXPECT_NEAR(20.0 * std::log10(cell.sideChainFilter[1].magnitudeAt(60.0f)), -17.0, 0.05);
  EXPECT_NEAR(20.0 * std::log10(cell.sideChainFilter[1].magnitudeAt(0.0f)), 3.0, 0.05);
}

TEST(La2a, SilentUntilLevelIsSetAndMeterRelaxes) {
  La2aEffect fx;
  const auto x = testsupport::noise(1600, 0.5f);
  std::vector<float> y;
  dyntest::run(fx, x, y);
  for (float s : y) ASSERT_EQ(s, 0.0f);
  // Reading the meter changes it: the first call returns -10 and moves the stored value on, so the
  // second returns -9.6. The order of these calls matters, and a display that polls more often
  // sees a faster return.
  fx.cell.gainMeter = -10.0f;
  EXPECT_FLOAT_EQ(fx.getValue(0), -10.0f);
  EXPECT_FLOAT_EQ(fx.getValue(0), -9.6f);
  EXPECT_EQ(fx.getValue(1), 0.0f);
}

TEST(OpticalCellVariant, Laws) {
  constexpr float fs = 48000.0f;
  OpticalCellVariant cell;
  cell.setSampleRate(fs, 2);
  // The share per sample that leaves 10^-2 of the distance after t seconds.
  auto coef = [&](double t) { return 1.0 - std::pow(10.0, -2.0 / (fs * t)); };
  // Attack: h⁴ up to 0.5, h up to 1, √h beyond.
  const struct {
    // The step is not one smooth law: 0.5 still takes the fourth power, 0.0625, and anything just
    // above it takes h itself. From 1 on the square root holds large steps back, so 4 moves by 2.
    double h, step;
  } attacks[] = {{0.3, std::pow(0.3, 4.0)}, {0.5, std::pow(0.5, 4.0)}, {0.8, 0.8}, {4.0, 2.0}};
  for (const auto& c : attacks) EXPECT_NEAR(cell.attackStep(c.h), c.step * coef(0.15), 1e-12) << c.h;
  // Full speed setting stretches the attack from 0.15 to 0.45 s. The same cell is used to the end
  // of the test, so the release times below are checked at this setting as well.
  cell.setSpeed(1.0f);
  EXPECT_NEAR(cell.attackStep(0.8), 0.8 * coef(0.45), 1e-12);
  // Release: 1.25 s above 0.8, 8^((0.8 − v)·10)·1.25 s down to 0.7, then 10 s.
  const struct {
    // The slide joins its lower end without a step, since 8 · 1.25 s = 10 s at v = 0.7. At 0.75 it
    // gives about 3.54 s.
    double v, seconds;
  } releases[] = {{0.9, 1.25}, {0.75, std::pow(8.0, 0.5) * 1.25}, {0.71, std::pow(8.0, 0.9) * 1.25}, {0.5, 10.0}};
  for (const auto& c : releases) EXPECT_NEAR(cell.releaseCoefficient(c.v), coef(c.seconds), 1e-9) << c.v;
  // The audio divider sits on 270·s Ω in compress mode; the light curve starts at 0.45.
  EXPECT_NEAR(cell.sampleGain(1e6f), (270.0 + 1e6) / 1.068e6, 1e-6);
  cell.setLimitMode(1);
  EXPECT_NEAR(cell.sampleGain(1e6f), 1e6 / 1.068e6, 1e-6);
  EXPECT_EQ(cell.lightCurve.shape(0.44f), 0.0f);
  EXPECT_NEAR(cell.lightCurve.shape(0.5f), 0.05 * 0.05 / 0.4, 1e-6);
}

TEST(OpticalCellVariant, FiniteAtEveryRate) {
  for (float fs : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    OpticalCellVariant cell;
    cell.setSampleRate(fs, 2);
    cell.setSpeed(1.0f);
    cell.setPeakReduction(1.0f);
    cell.setOutputGain(1.0f);
    // The noise holds exactly the 4000 frames that are read; the other 4000 frames are silence,
    // where decaying states would run into subnormal values.
    const auto x = testsupport::noise(16 * 4000, 1.0f, 5);
    AlignedBlock16 in[2], out[2];
    double brightest = 0.0;
    for (int f = 0; f < 8000; ++f) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = f < 4000 ? x[f * kFrameSize + i] : 0.0f;
      cell.process(out, in, 0);
      brightest = std::max(brightest, cell.v);
      for (int i = 0; i < kFrameSize; ++i)
        ASSERT_TRUE(std::isfinite(out[0][i]) && std::fpclassify(out[0][i]) != FP_SUBNORMAL) << fs << " frame " << f;
    }
    // Without this the sample checks could pass on a cell that stayed dark and never used its
    // light curve, which starts at 0.45.
    EXPECT_GT(brightest, 0.45) << "the light came on at " << fs;
  }
}

TEST(La2a, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLa2a); }), "");
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(
                kTypeLa2a, {{0, 20.0f}, {1, 0.0f}, {2, 0.0f}, {3, 100.0f}, {4, 100.0f}, {5, 0.0f}})),
            "");
}

TEST(La2a, ProcessAndParametersDoNotAllocate) {
  La2aEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[4], out[4];
  circuittest::fillConstant(in, 4, 0.6f);
  testsupport::AllocationScope scope;
  // The third argument of process cycles through 0, 1 and 2, and the meter is read each time, so
  // these calls are counted along with the parameter changes.
  for (int r = 0; r < La2aEffect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.7f, 0);
    fx.process(out, in, r % 3);
    fx.getValue(0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
