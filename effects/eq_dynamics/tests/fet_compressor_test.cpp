#include "effects/eq_dynamics/fet_compressor.h"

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

// The detector circuit from its component values: pot shares on the base-30 taper,
// attack and release resistances, the timing capacitor, and the detector law per ratio.
struct FetLaw {
  double ra, rr, c, offset, scale;
};

double share(double n) { return (std::pow(30.0, n) - 1.0) / 29.0 * 0.98 + 0.01; }
double par(double a, double b) { return a * b / (a + b); }

FetLaw fetLaw(double attackKnob, double releaseKnob, int ratio) {
  const double offsets[5] = {-0.32, -0.38, -0.41, -0.48, -0.53};
  const double exponents[5] = {0.0, 0.3, 0.5, 0.7, 1.05};
  const double pa = share(attackKnob), pr = share(releaseKnob);
  return {par(25000.0 - 25000.0 * pa, 470.0) + 25000.0 * pa + 680.0,
          par(5e6 - 5e6 * pr, 270000.0) + 5e6 * pr, ratio == 4 ? 1.65e-7 : 2.2e-7, offsets[ratio],
          std::pow(10.0, exponents[ratio])};
}

double gainOf(double v) { return v > 0.0 ? 1.0 / (100.0 * v * v + 1.0) : 1.0; }

// dv/dt of the detector capacitor under a steady detector level d (after the input gain):
// it charges through Ra toward u(v) = (d·G(v) + offset)·scale and leaks through Rr.
double dvdt(const FetLaw& law, double d, double v) {
  const double u = (d * gainOf(v) + law.offset) * law.scale;
  const double leak = v / (law.rr * law.c);
  return u > v ? (u - v) / (law.ra * law.c) - leak : -leak;
}

// Steady control voltage: charge current equals leak current.
double steadyV(const FetLaw& law, double d) {
  if ((d + law.offset) * law.scale <= 0.0) return 0.0;
  return dyntest::solve([&](double v) { return dvdt(law, d, v); }, 0.0, 10.0);
}

TEST(Compressor1176, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeCompressor1176, 14);
  EXPECT_STREQ(Compressor1176Effect::kParams[13].name, "Fondo scala meter");
  EXPECT_STREQ(Compressor1176Effect::kParams[15].name, "Side Solo");
  EXPECT_EQ(Compressor1176Effect::kParams[0].kind, 3);
  EXPECT_EQ(Compressor1176Effect::kParams[4].max, 4.0f);
}

// A steady side-chain level holds the gain where the detector's charge and leak balance;
// the main signal (a quiet sine) is measured against a run with a silent side chain.
TEST(Compressor1176, StaticGainFollowsTheDetectorBalance) {
  struct Case {
    int ratio;
    double level;
  };
  const Case cases[] = {{0, 0.5}, {0, 1.0}, {1, 0.6}, {2, 0.7}, {3, 2.0}, {4, 0.8}};
  constexpr float fs = 48000.0f;
  const int frames = static_cast<int>(1.5 * fs) / kFrameSize;
  auto measure = [&](int ratio, float level) {
    Compressor1176Effect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(0, -24.0f, 0);  // unity input gain
    fx.setParameter(1, 0.0f, 0);
    fx.setParameter(4, static_cast<float>(ratio), 0);
    fx.setParameter(11, 100.0f, 0);
    AlignedBlock16 in[3], out[3];
    double sum = 0.0;
    int n = 0;
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < kFrameSize; ++i, ++n) {
        in[0][i] = in[1][i] = 0.01f * static_cast<float>(std::sin(2.0 * dyntest::kPi * 1000.0 * n / fs));
        in[2][i] = level;
      }
      fx.process(out, in, 1);
      if (f >= frames - 750)
        for (int i = 0; i < kFrameSize; ++i) sum += double(out[0][i]) * out[0][i];
    }
    return 10.0 * std::log10(sum);
  };
  for (const Case& c : cases) {
    const double expected = 20.0 * std::log10(gainOf(steadyV(fetLaw(0.5, 0.5, c.ratio), c.level)));
    const double measured = measure(c.ratio, static_cast<float>(c.level)) - measure(c.ratio, 0.0f);
    EXPECT_NEAR(measured, expected, 0.1) << "ratio " << c.ratio << " level " << c.level;
  }
}

// After a loud passage the control voltage leaks through Rr alone: time constant Rr·C.
// The "All" setting's smaller capacitor makes it 2.2/1.65 times faster.
TEST(Compressor1176, ReleaseTimeIsReleaseResistanceTimesCapacitor) {
  struct Case {
    float knob;
    int ratio;
  };
  const Case cases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {0.5f, 4}, {1.0f, 4}};
  constexpr float fs = 48000.0f;
  for (const Case& c : cases) {
    Compressor1176Channel ch;
    ch.setSampleRate(fs, 1);
    ch.setRatio(c.ratio);
    ch.setRelease(c.knob);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, 2.0f);
    for (int f = 0; f < 300; ++f) ch.process(out, in, 1);
    circuittest::fillConstant(in, 2, 0.0f);
    ch.process(out, in, 1);  // the detector's previous sample leaves
    const double v0 = ch.v;
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(3.0 * fs / kFrameSize); ++f) {
      ch.process(out, in, 1);
      v.push_back(ch.v);
    }
    const FetLaw law = fetLaw(0.5, c.knob, c.ratio);
    const double expected = law.rr * law.c;
    const double measured = circuittest::crossingTime(v, v0, v0 / std::exp(1.0), fs);
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "knob " << c.knob << " ratio " << c.ratio;
  }
}

// A level step charges the capacitor through Ra against the leak through Rr, with the
// gain element in the loop: the envelope reaches 63 % of its final value when the
// circuit equation says.
TEST(Compressor1176, AttackFollowsTheChargingCircuit) {
  struct Case {
    float knob;
    int ratio;
    float level;
  };
  const Case cases[] = {{0.0f, 0, 0.325f}, {0.5f, 0, 0.33f}, {1.0f, 0, 1.0f}, {0.5f, 2, 0.42f}, {0.5f, 4, 0.5305f}};
  constexpr float fs = 192000.0f;
  for (const Case& c : cases) {
    Compressor1176Channel ch;
    ch.setSampleRate(fs, 1);
    ch.setRatio(c.ratio);
    ch.setAttack(c.knob);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(0.1 * fs / kFrameSize); ++f) {
      ch.process(out, in, 1);
      v.push_back(ch.v);
    }
    const FetLaw law = fetLaw(c.knob, 0.5, c.ratio);
    const double target = 0.632 * steadyV(law, c.level);
    const double expected = circuittest::timeToReach([&](double x) { return dvdt(law, c.level, x); }, 0.0, target, 1.0);
    const double measured = circuittest::crossingTime(v, 0.0, target, fs);
    EXPECT_GT(expected, 3.0 * kFrameSize / fs) << "the case must span frames, knob " << c.knob;
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "knob " << c.knob << " ratio " << c.ratio;
  }
}

TEST(Compressor1176, ParameterLaws) {
  Compressor1176Effect fx;
  // Input at its bottom counts as -100 dB, then +24 dB: -76 dB of gain.
  EXPECT_FLOAT_EQ(fx.setParameterNormalised(0, 0.0f, 0), kDspOffValue);
  EXPECT_NEAR(20.0 * std::log10(fx.stereo.inputGain.target), -76.0, 1e-3);
  EXPECT_NEAR(20.0 * std::log10(fx.mid.inputGain.target), -76.0, 1e-3);
  EXPECT_NEAR(20.0 * std::log10(fx.meters.meters[0].inputGain), -78.0, 1e-3);
  fx.setParameter(5, -18.0f, 0);  // side: +6 dB more
  EXPECT_NEAR(20.0 * std::log10(fx.side.inputGain.target), 12.0, 1e-3);
  fx.setParameter(6, 3.0f, 0);
  EXPECT_NEAR(20.0 * std::log10(fx.side.outputGain.target), -3.0, 1e-3);
  EXPECT_NEAR(20.0 * std::log10(fx.drySideGain), 3.0, 1e-3);
  fx.setParameter(11, 40.0f, 0);  // no glide
  EXPECT_FLOAT_EQ(fx.wet.current, 0.4f);
  EXPECT_FLOAT_EQ(fx.wet.target, 0.4f);
}

// Fresh from the constructor the parallel mix is all dry at unity: the input passes
// exactly, never garbage.
TEST(Compressor1176, StartsDefinedBeforeAnyParameter) {
  Compressor1176Effect fx;
  const auto x = testsupport::noise(16 * 64, 0.8f);
  std::vector<float> y;
  dyntest::run(fx, x, y);
  for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(y[n], x[n]) << n;
  EXPECT_TRUE(std::isfinite(fx.getValue(0)));
}

TEST(Compressor1176, SoloSilencesOnlyTheCompressedShare) {
  constexpr float fs = 48000.0f;
  const auto s = testsupport::sine(static_cast<int>(fs), 700.0, fs, 0.1f);
  std::vector<float> negS(s.size());
  for (size_t n = 0; n < s.size(); ++n) negS[n] = -s[n];
  auto runWith = [&](bool midSolo, bool sideSolo, std::vector<float>& l) {
    Compressor1176Effect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(10, 1.0f, 0);
    fx.setParameter(11, 50.0f, 0);
    fx.setParameter(14, midSolo ? 1.0f : 0.0f, 0);
    fx.setParameter(15, sideSolo ? 1.0f : 0.0f, 0);
    std::vector<float> r;
    dyntest::run(fx, s, l, &negS, &r);
  };
  std::vector<float> soloMid, both, none;
  runWith(true, false, soloMid);
  runWith(true, true, both);
  runWith(false, false, none);
  // Pure side input (mid 0): with mid solo only the dry half of the side remains.
  for (size_t n = s.size() - 4800; n < s.size(); ++n) ASSERT_NEAR(soloMid[n], 0.5f * s[n], 1e-6f) << n;
  for (size_t n = 0; n < s.size(); ++n) ASSERT_EQ(both[n], none[n]) << n;
  EXPECT_GT(testsupport::rms(none, 40000) - testsupport::rms(soloMid, 40000), 0.01);
}

TEST(Compressor1176, PowerOffInMidSidePassesTheInput) {
  Compressor1176Effect fx;
  fx.setSampleRate(44100.0f, 2, 2);
  fx.setParameter(10, 1.0f, 0);
  fx.setParameter(11, 100.0f, 0);
  fx.setPower(0);
  const auto l = testsupport::noise(1024, 0.9f, 1), r = testsupport::noise(1024, 0.9f, 2);
  std::vector<float> yl, yr;
  dyntest::run(fx, l, yl, &r, &yr);
  for (size_t n = 0; n < l.size(); ++n) {
    ASSERT_NEAR(yl[n], l[n], 1e-6f) << n;
    ASSERT_NEAR(yr[n], r[n], 1e-6f) << n;
  }
}

TEST(Compressor1176, MeterQuery) {
  Compressor1176Effect fx;
  fx.setSampleRate(48000.0f, 1, 1);
  // A silent mono input reads the floor, never minus infinity.
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.0f);
  for (int f = 0; f < 10; ++f) fx.process(out, in, 0);
  EXPECT_EQ(fx.getValue(2), -1000.0f);
  EXPECT_EQ(fx.getValue(4), -1000.0f);
  EXPECT_EQ(fx.getValue(1), 0.0f);
  EXPECT_EQ(fx.getValue(7), 0.0f);
  // Compression shows as a negative reduction that relaxes by 4 % per read.
  fx.setParameter(0, 0.0f, 0);
  fx.setParameter(11, 100.0f, 0);
  circuittest::fillConstant(in, 1, 0.5f);
  for (int f = 0; f < 3000; ++f) fx.process(out, in, 0);
  const float first = fx.getValue(0);
  EXPECT_LT(first, -3.0f);
  const float linear = std::pow(10.0f, first / 20.0f);
  EXPECT_NEAR(fx.getValue(0), 20.0f * std::log10(linear + (1.0f - linear) * 0.04f), 1e-3f);
  const float input = fx.getValue(2);
  EXPECT_GT(input, -20.0f);
  // Meter decay over idle time: one decay time (0.67 s) lowers the level by 1/e.
  fx.elapse(670);
  EXPECT_NEAR(fx.getValue(2), input - 20.0f * std::log10(std::exp(1.0f)), 0.01f);
}

TEST(Compressor1176, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeCompressor1176); }), "");
  const std::vector<std::pair<int, float>> preset = {{0, -18.0f}, {1, 0.0f}, {2, 4.0f}, {3, 4.0f}, {4, 0.0f}, {5, -18.0f},
                                                     {6, 0.0f},   {7, 4.0f}, {8, 4.0f}, {9, 0.0f}, {11, 100.0f}};
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(kTypeCompressor1176, preset)), "");
  auto midSide = preset;
  midSide.push_back({10, 1.0f});
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(kTypeCompressor1176, midSide)), "");
}

TEST(Compressor1176, ProcessAndParametersDoNotAllocate) {
  Compressor1176Effect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[4], out[4];
  circuittest::fillConstant(in, 4, 0.3f);
  testsupport::AllocationScope scope;
  for (int r = 0; r < Compressor1176Effect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.7f, 0);
    fx.process(out, in, r % 3);
    fx.getValue(r % 6);
  }
  fx.elapse(30);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
