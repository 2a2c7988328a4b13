/*
 * Measures a bus compressor and a sustainer against formulas worked out here in double precision.
 * The usual path is to set the rate and parameters, feed constant or alternating blocks until the
 * control state settles, and compare output and meter with the root of an equilibrium equation.
 * Decay tests instead write the charge or reduction straight into the object, run silence and time
 * the fall to 1/e. The position laws are pinned to figures first, and the static gain test then
 * builds its equation from those same functions. Reading a reduction meter changes it, so the
 * order of reads matters.
 */
#include "effects/eq_dynamics/bus_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/eq_dynamics/tests/circuit_test_util.h"
#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// Soft threshold of the control curves: 0 below the knee k, (x − k)²/(4(o − k)) up to
// 2o − k, x − o beyond.
double softThreshold(double x, double offset, double knee) {
  // The pieces join without a jump: with offset 0.6 and knee 0.3, both upper formulas give 0.3 at
  // x = 0.9. When offset equals knee the quadratic range is empty, so its zero divisor is not
  // reached.
  if (x <= knee) return 0.0;
  if (x < 2.0 * offset - knee) return (x - knee) * (x - knee) / (4.0 * (offset - knee));
  return x - offset;
}

TEST(MsCompressor, PositionLaws) {
  EXPECT_NEAR(busThresholdTerm(0.0f), -0.37 * 0.25454545 * 0.075, 1e-6);
  EXPECT_NEAR(busThresholdTerm(1.0f), 12.0 * 0.25454545 * 0.075, 1e-6);
  struct AttackCase {
    float n;
    double ra, knee;
  };
  // The positions fall into ranges whose base resistance grows tenfold, 820, 8200 and 82000.
  // Position 0.5 gives 8200 + 18800 * 0.4975 = 17553, while the knee shrinks from 0.6 at position
  // 0 to about 0.02 at position 1.
  const AttackCase attacks[] = {{0.0f, 820.0, 0.6},
                                {0.1f, 820.0 + 1880.0 * 0.4995, (0.6 - 0.05 * 0.4995 - 0.3) * 2.0},
                                {0.5f, 8200.0 + 18800.0 * 0.4975, (0.49 - 0.06 * 0.4975 - 0.3) * 2.0},
                                {1.0f, 82000.0 + 188000.0 * 0.995, (0.37 - 0.06 * 0.995 - 0.3) * 2.0}};
  for (const auto& c : attacks) {
    const BusAttackLaw a = busAttackLaw(c.n);
    // The resistance spans 820 to about 269000, so its tolerance is relative; the knee stays
    // within one decade or so of its start and gets an absolute one.
    EXPECT_NEAR(a.ra, c.ra, 1e-3 * c.ra) << c.n;
    EXPECT_NEAR(a.knee, c.knee, 1e-4) << c.n;
  }
  struct ReleaseCase {
    float n;
    double rr;
    bool automatic;
  };
  // Resistance rises with the position up to 0.85, where it is about 1165000. From 0.87 on, the
  // automatic release takes over with a fixed 750000, so the law is not monotonic across the
  // switch.
  const ReleaseCase releases[] = {{0.0f, 180000.0, false},
                                  {0.4f, 270000.0 + 290000.0 * 0.386, false},
                                  {0.7f, 560000.0 + 640000.0 * 0.4255, false},
                                  {0.85f, 560000.0 + 640000.0 * 0.94525, false},
                                  {0.87f, 750000.0, true},
                                  {0.9f, 750000.0, true},
                                  {1.0f, 750000.0, true}};
  for (const auto& c : releases) {
    const BusReleaseLaw r = busReleaseLaw(c.n);
    EXPECT_NEAR(r.rr, c.rr, 1e-3 * c.rr) << c.n;
    EXPECT_EQ(r.automatic, c.automatic) << c.n;
  }
}

TEST(MsCompressor, ControlTargetIsLimitedTo11) {
  MsCompressorChannel ch;
  ch.setRatio(1.0f);
  EXPECT_FLOAT_EQ(ch.controlTarget(1000.0f), 11.0f);
  ch.setRatio(0.0f);  // ratio gain 7, offset 0.0035, knee 0.0021
  // 0.1 lies above the end of the curved part, 2 * 0.0035 - 0.0021 = 0.0049, so the straight line
  // applies and gives about 0.676. The 0.002 below is under the knee and must give exactly zero.
  EXPECT_NEAR(ch.controlTarget(0.1f), 7.0 * (0.1 - 0.0035), 1e-5);
  EXPECT_EQ(ch.controlTarget(0.002f), 0.0f);
}

TEST(MsCompressor, SideChainPassesAt20HzAndBelow) {
  MsCompressorChannel ch;
  ch.setSampleRate(48000.0f, 2);
  for (float hz : {0.0f, 10.0f, 20.0f}) {
    ch.setSideChainFrequency(hz);
    // These coefficients make the one-pole return its input unchanged, so the filter is switched
    // off through its coefficients and needs no separate path.
    for (const OnePole& f : ch.sideChainFilter) {
      EXPECT_EQ(f.b0, 1.0f) << hz;
      EXPECT_EQ(f.b1, 0.0f) << hz;
      EXPECT_EQ(f.a1, 0.0f) << hz;
    }
  }
  ch.setSideChainFrequency(200.0f);
  EXPECT_NEAR(20.0 * std::log10(ch.sideChainFilter[1].magnitudeAt(200.0f)), -3.01, 0.05);
}

TEST(MsCompressor, AutomaticReleaseSwitchKeepsTheCharge) {
  MsCompressorChannel ch;
  ch.setRelease(0.5f);
  ch.v1 = 0.8;
  ch.v2 = 0.3;
  ch.setRelease(1.0f);  // on: the former V2 is dropped, V1 + V2 = former V1
  EXPECT_TRUE(ch.automaticRelease);
  EXPECT_NEAR(ch.v1 + ch.v2, 0.8, 1e-12);
  // One tenth of the former V1 moves to V2, which leaves 0.72 in V1. Keeping the sum avoids a jump
  // in the gain when the switch is turned.
  EXPECT_NEAR(ch.v2, 0.08, 1e-12);
  ch.setRelease(0.2f);  // off: the sum stays in V1
  EXPECT_FALSE(ch.automaticRelease);
  EXPECT_NEAR(ch.v1, 0.8, 1e-12);
}

// A steady level (the detector unfiltered) settles where the attack curve's charge equals
// the leak: attack(c(V) − V)·A1 = V·R1, i.e. attack(c − V)·Rr/Ra = V; the gain is
// 10^(−0.384 V) (at DC the control low-pass passes V unchanged).
TEST(MsCompressor, StaticGainFollowsTheDetectorBalance) {
  struct Case {
    float threshold, attack, ratio, release, level;
  };
  const Case cases[] = {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                        {0.2f, 0.3f, 0.2f, 0.4f, 0.3f},
                        {0.8f, 0.7f, 0.9f, 0.6f, 1.0f},
                        {0.5f, 0.1f, 0.0f, 0.2f, 0.1f}};
  constexpr float fs = 48000.0f;
  for (const Case& c : cases) {
    MsCompressorEffect fx;
    fx.setSampleRate(fs, 1, 1);
    // Row 13 at 100 takes the dry signal out of the mix and row 14 at 0 adds no gain, so output
    // over input is the compressor's gain alone.
    fx.setParameter(13, 100.0f, 0);
    fx.setParameter(14, 0.0f, 0);
    fx.setParameterNormalised(0, c.threshold, 0);
    fx.setParameterNormalised(1, c.attack, 0);
    fx.setParameterNormalised(2, c.ratio, 0);
    fx.setParameterNormalised(3, c.release, 0);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    for (int f = 0; f < static_cast<int>(4.0 * fs / kFrameSize); ++f) fx.process(out, in, 0);

    const MsCompressorChannel& ch = fx.stereo;
    const double t = busThresholdTerm(c.threshold);
    const BusAttackLaw a = busAttackLaw(c.attack);
    const double rr = busReleaseLaw(c.release).rr;
    // The balance falls as v grows, since a higher charge lowers the detector gain and the
    // distance to the target. It is not negative at 0 and is negative at 11, the limit of the
    // target, so the solver's bracket holds one root.
    auto balance = [&](double v) {
      const double d = std::pow(10.0, -166.0 * 0.05 * (0.042 * v + t)) * 8.0;
      const double target = std::min(ch.controlTarget(static_cast<float>(d * c.level)), 11.0f);
      return softThreshold(target - v, a.knee, 0.5 * a.knee) * rr / a.ra - v;
    };
    const double v = dyntest::solve(balance, 0.0, 11.0);
    // 10^(-0.384 V) in decibels is -7.68 V, so a charge of 1 means 7.68 dB of reduction. The meter
    // below has to agree with the gain measured on the last sample.
    EXPECT_NEAR(20.0 * std::log10(out[0][15] / c.level), -0.384 * 20.0 * v, 0.1)
        << "threshold " << c.threshold << " level " << c.level;
    EXPECT_NEAR(fx.getValue(0), -7.68 * v, 0.1);
  }
}

// Without signal the charge leaks through Rr: time constant Rr·4.7e-7 F; the automatic
// release's second stage leaks with 0.6188 s.
TEST(MsCompressor, ReleaseTimes) {
  constexpr float fs = 48000.0f;
  for (float n : {0.0f, 0.4f, 0.7f, 0.85f}) {
    MsCompressorChannel ch;
    ch.setSampleRate(fs, 1);
    ch.setRelease(n);
    ch.v1 = 2.0;
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, 0.0f);
    std::vector<double> v;
    // Two seconds cover the slowest case: the expected times run from about 0.085 s at position 0
    // to about 0.55 s at 0.85.
    for (int f = 0; f < static_cast<int>(2.0 * fs / kFrameSize); ++f) {
      ch.process(out, in, 0);
      v.push_back(ch.v1);
    }
    const double expected = busReleaseLaw(n).rr * 4.7e-7;
    EXPECT_NEAR(circuittest::crossingTime(v, 2.0, 2.0 / std::exp(1.0), fs), expected, 0.1 * expected) << n;
  }
  MsCompressorChannel ch;
  ch.setSampleRate(fs, 1);
  ch.setRelease(1.0f);
  // Only V2 is given a charge, so that its own leak is timed and not that of V1.
  ch.v2 = 1.0;
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.0f);
  std::vector<double> v;
  for (int f = 0; f < static_cast<int>(2.0 * fs / kFrameSize); ++f) {
    ch.process(out, in, 0);
    v.push_back(ch.v2);
  }
  EXPECT_NEAR(circuittest::crossingTime(v, 1.0, 1.0 / std::exp(1.0), fs), 0.6188, 0.06);
}

TEST(MsCompressor, MidSideRoundTripAndSolo) {
  constexpr float fs = 48000.0f;
  const auto l = testsupport::noise(9600, 0.001f, 11), r = testsupport::noise(9600, 0.001f, 12);
  auto runWith = [&](bool power, bool midSolo, std::vector<float>& yl, std::vector<float>& yr) {
    MsCompressorEffect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(11, 1.0f, 0);
    fx.setParameter(13, 50.0f, 0);
    fx.setParameter(14, 0.0f, 0);
    fx.setParameter(18, midSolo ? 1.0f : 0.0f, 0);
    // With the power off the output has to repeat the input, even though mid/side mode and a
    // half-wet mix are set.
    fx.setPower(power ? 1 : 0);
    dyntest::run(fx, l, yl, &r, &yr);
  };
  std::vector<float> yl, yr;
  runWith(false, false, yl, yr);
  for (size_t n = 0; n < l.size(); ++n) {
    ASSERT_NEAR(yl[n], l[n], 1e-9f) << n;
    ASSERT_NEAR(yr[n], r[n], 1e-9f) << n;
  }
  // Mid solo: the side keeps only its dry half of the parallel mix.
  runWith(true, true, yl, yr);
  // The first 8000 samples are skipped to let the start of the run die away.
  for (size_t n = 8000; n < l.size(); ++n) {
    const float sOut = 0.5f * (yl[n] - yr[n]);
    // The inner 0.5 forms the side signal from the inputs, and the outer one is the dry share at a
    // mix of 50. Inputs of 0.001 and -0.001 have a side of 0.001 and must leave 0.0005.
    ASSERT_NEAR(sOut, 0.5f * 0.5f * (l[n] - r[n]), 1e-7f) << n;
  }
}

TEST(MsCompressor, SideChainSplitsIntoMidAndSideKeys) {
  AlignedBlock16 keys[2], m, sd;
  circuittest::fillConstant(&keys[0], 1, 0.6f);
  circuittest::fillConstant(&keys[1], 1, 0.2f);
  EXPECT_EQ(splitSideChain(m, sd, keys, 0, 1.0f), 0);
  EXPECT_EQ(splitSideChain(m, sd, keys, 1, 1.0f), 1);
  EXPECT_EQ(m[3], 0.6f);
  // A single key channel feeds mid and side alike. With two channels and the factor 0.5 the keys
  // become 0.5 * (0.6 + 0.2) = 0.4 and 0.5 * (0.6 - 0.2) = 0.2.
  EXPECT_EQ(sd[3], 0.6f);
  EXPECT_EQ(splitSideChain(m, sd, keys, 2, 0.5f), 1);
  EXPECT_FLOAT_EQ(m[3], 0.4f);
  EXPECT_FLOAT_EQ(sd[3], 0.2f);
  // A key with no side content compresses only the mid channel.
  MsCompressorEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(11, 1.0f, 0);
  fx.setParameter(13, 100.0f, 0);
  fx.setParameter(14, 0.0f, 0);
  AlignedBlock16 in[4], out[4];
  circuittest::fillConstant(in, 2, 0.01f);
  // The key blocks follow the two main blocks. Equal values in both key channels cancel in the
  // side, while the main signal is kept weak at 0.01.
  circuittest::fillConstant(in + 2, 2, 0.8f);
  for (int f = 0; f < 3000; ++f) fx.process(out, in, 2);
  EXPECT_LT(fx.getValue(0), -1.0f);
  EXPECT_NEAR(fx.getValue(1), 0.0f, 1e-3f);
}

TEST(MsCompressor, MetersAndDefinedStart) {
  MsCompressorEffect fx;
  fx.setSampleRate(48000.0f, 1, 1);
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.0f);
  for (int f = 0; f < 10; ++f) fx.process(out, in, 0);
  EXPECT_EQ(fx.getValue(2), -1000.0f);
  EXPECT_EQ(fx.getValue(3), 0.0f);
  fx.stereo.gainReductionDb = -5.0f;
  // The read itself lets the meter fall back: the first returns -5 and the second, with no block
  // processed between them, is already 0.2 dB nearer to zero.
  EXPECT_FLOAT_EQ(fx.getValue(0), -5.0f);
  EXPECT_FLOAT_EQ(fx.getValue(0), -4.8f);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(out[0][i], 0.0f);  // silent until "Parallel" and "Output" are set
}

// Sustainer: the shared compressor stage settles where −g + (L − T)·|K| = 0 with
// L = G·e^(−g)·level, T = 10^(−0.45); releases with the "Release" time constant.
TEST(Sustainer, StaticGainAndRelease) {
  struct Case {
    float sustainDb, level, ratioN;
  };
  const Case cases[] = {{24.0f, 0.1f, 0.5f}, {12.0f, 0.5f, 0.1f}, {36.0f, 0.02f, 1.0f}, {6.0f, 0.1f, 0.3f}};
  constexpr float fs = 48000.0f;
  for (const Case& c : cases) {
    SustainerEffect fx;
    fx.setSampleRate(fs, 1, 1);
    fx.setParameter(0, c.sustainDb, 0);
    fx.setParameterNormalised(2, c.ratioN, 0);
    fx.setParameter(3, 0.0f, 0);
    // A signal at half the sample rate passes the detector's high-pass whole.
    auto runLevel = [&](SustainerEffect& e, float a) {
      AlignedBlock16 in[2], out[2];
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = (i % 2 ? -a : a);
      for (int f = 0; f < static_cast<int>(3.0 * fs / kFrameSize); ++f) e.process(out, in, 0);
      return std::fabs(out[0][15]);
    };
    // At 1e-5 even 36 dB of sustain stays far below the threshold, so this instance shows the gain
    // without reduction. Subtracting its level leaves the reduction alone, and the ratio need not
    // be set on it.
    SustainerEffect quiet;
    quiet.setSampleRate(fs, 1, 1);
    quiet.setParameter(0, c.sustainDb, 0);
    quiet.setParameter(3, 0.0f, 0);
    const double g = std::pow(10.0, c.sustainDb / 20.0);
    const double k = 1.0 + 4.0 * c.ratioN;
    const double t = std::pow(10.0, -0.45);
    // The equation works in natural units of gain, and -20 / ln 10, about -8.69, turns them into
    // decibels. In the last case 6 dB on 0.1 gives about 0.2, below the threshold of 0.355, so no
    // reduction is expected.
    const double expected =
        g * c.level <= t ? 0.0
                         : -20.0 / std::log(10.0) *
                               dyntest::solve([&](double x) { return (g * std::exp(-x) * c.level - t) * k - x; }, 0.0, 50.0);
    const double measured = 20.0 * std::log10(runLevel(fx, c.level) / c.level) -
                            20.0 * std::log10(runLevel(quiet, 1e-5f) / 1e-5f);
    EXPECT_NEAR(measured, expected, 0.1) << "sustain " << c.sustainDb << " level " << c.level;
  }
  for (float seconds : {0.4f, 1.0f, 2.5f}) {
    SustainerEffect fx;
    fx.setSampleRate(fs, 1, 1);
    fx.setParameter(1, seconds, 0);
    // Starting from a reduction written directly keeps the attack out of the measurement; the
    // silence that follows only lets it decay.
    fx.processor.reduction = 3.0f;
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, 0.0f);
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(3.0 * seconds * fs / kFrameSize); ++f) {
      fx.process(out, in, 0);
      v.push_back(fx.processor.reduction);
    }
    // 2.718 in place of e: the time constant is a hair longer than the setting.
    EXPECT_NEAR(circuittest::crossingTime(v, 3.0, 3.0 / std::exp(1.0), fs), seconds, 0.1 * seconds) << seconds;
  }
}

// As the mix model builds a preset: Release set at the construction rate, then the host's
// rate; the release keeps its time in seconds.
TEST(Sustainer, ReleaseSetBeforeTheHostRateKeepsItsTime) {
  constexpr float fs = 96000.0f;
  SustainerEffect fx;
  // The setting comes before the rate on purpose. A per-sample coefficient carried over unchanged
  // from a different rate would stretch or shorten the time by the ratio of the two rates.
  fx.setParameter(1, 1.0f, 0);
  fx.setSampleRate(fs, 1, 1);
  fx.processor.reduction = 3.0f;
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.0f);
  std::vector<double> v;
  for (int f = 0; f < static_cast<int>(3.0 * fs / kFrameSize); ++f) {
    fx.process(out, in, 0);
    v.push_back(fx.processor.reduction);
  }
  EXPECT_NEAR(circuittest::crossingTime(v, 3.0, 3.0 / std::exp(1.0), fs), 1.0, 0.05);
}

TEST(Sustainer, DefinedReleaseBeforeItIsSet) {
  SustainerEffect fx;
  fx.setSampleRate(96000.0f, 2, 2);
  // The release defaults to one second, 96000 samples at this rate. The attack coefficient falls
  // by 40 dB in 0.02 s: raised to the power of its 1920 samples it gives 0.01.
  EXPECT_NEAR(fx.processor.releaseCoef, std::pow(2.718f, -1.0f / 96000.0f), 1e-9f);
  EXPECT_NEAR(fx.processor.threshold, std::pow(10.0f, -0.45f), 1e-7f);
  EXPECT_NEAR(fx.processor.attackCoef, std::pow(10.0f, -2.0f / (0.02f * 96000.0f)), 1e-7f);
}

TEST(BusDynamics, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return new MsCompressorEffect(); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return new SustainerEffect(); }), "");
  // The compressor is silent with its starting values, so these sweeps begin with the output
  // opened and the automatic release on, once in each channel mode.
  for (float mode : {0.0f, 1.0f})
    EXPECT_EQ(testsupport::sweepEffect([mode] {
                auto* fx = new MsCompressorEffect();
                for (auto [index, value] : {std::pair{11, mode}, {12, 100.0f}, {13, 100.0f}, {14, 0.0f}, {3, 1.0f}})
                  fx->setParameter(index, value, 0);
                return fx;
              }),
              "")
        << "mode " << mode;
}

TEST(BusDynamics, ProcessAndParametersDoNotAllocate) {
  MsCompressorEffect bus;
  SustainerEffect sustainer;
  bus.setSampleRate(48000.0f, 2, 2);
  sustainer.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[4], out[4];
  circuittest::fillConstant(in, 4, 0.4f);
  testsupport::AllocationScope scope;
  // The remainders keep the indices in range while going through none, one and two key channels,
  // which is why four blocks are supplied. The sustainer has fewer rows and simply starts over.
  for (int r = 0; r < MsCompressorEffect::kRows; ++r) {
    bus.setParameterNormalised(r, 0.7f, 0);
    bus.process(out, in, r % 3);
    bus.getValue(r % 6);
    sustainer.setParameterNormalised(r % 4, 0.7f, 0);
    sustainer.process(out, in, r % 2);
  }
  bus.elapse(20);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
