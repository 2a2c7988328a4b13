#include "effects/eq_dynamics/vari_mu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "effects/eq_dynamics/tests/circuit_test_util.h"
#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/temp_folder.h"
#include "tests/support/signals.h"

namespace {

// The single-node control networks (positions 1 to 4): charge capacitor C1 and leak.
struct Node {
  double c1, gleak;
};
constexpr Node kNodes[4] = {{2e-6, 1.0 / 61944}, {2e-6, 1.0 / 149855}, {4e-6, 1.0 / 150000}, {4e-6, 1.0 / 220000}};
constexpr double kGc = 0.00125;

// Half-wave soft rectifier: 0 below -0.06, (z + 0.06)²/0.24 up to 0.06, z above.
double rectify(double z) {
  if (z <= -0.06) return 0.0;
  if (z < 0.06) return (z + 0.06) * (z + 0.06) / 0.24;
  return z;
}

// dV1/dt of a one-node network under a steady detector level h: the rectified excess
// over bias and V1 charges C1 through Gc, Gleak discharges it; the integration rate is
// 1.1·fs per unit of C, so time runs 1.1 times slower than in seconds of the circuit.
double dv1dt(const Node& n, double h, double threshold, double bias, double gain, double v1) {
  const double a = std::max((1.0 - 10.0 * v1) * gain, 0.001);
  return (rectify(h * a * threshold - bias - v1) * kGc - v1 * n.gleak) / (1.1 * n.c1);
}

void makeMono(Fairchild670Effect& fx, float fs, int mode, float thresholdN, float biasN) {
  fx.setSampleRate(fs, 1, 1);
  fx.setParameter(3, static_cast<float>(mode), 0);
  fx.setParameterNormalised(1, thresholdN, 0);
  fx.setParameterNormalised(2, biasN, 0);
  fx.setParameter(11, 0.0f, 0);  // the detector sees the level itself
}

TEST(Fairchild670, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeFairchild670, 13);
  EXPECT_STREQ(Fairchild670Effect::kParams[10].name, "Lat-Vert On/Off");
  EXPECT_EQ(Fairchild670Effect::kParams[3].max, 5.0f);
  Fairchild670Effect fx;
  EXPECT_EQ(fx.channel1.mode, 5);  // defined before "Mode" is set
  EXPECT_EQ(fx.channel2.sideChainHz, 40.0f);
}

// A steady level holds V1 where charge and leak balance: rectified excess · Gc = V1 · Gleak.
// The reduction reading is the gain of the tube stage, 1 − 10·V1.
TEST(Fairchild670, StaticGainFollowsTheNetworkBalance) {
  struct Case {
    int mode;
    float level, thresholdN, biasN, gainDb;
  };
  const Case cases[] = {{0, 0.5f, 0.5f, 0.5f, 0.0f}, {0, 1.0f, 1.0f, 0.2f, 0.0f}, {2, 0.3f, 1.0f, 0.0f, 6.0f},
                        {3, 0.8f, 0.3f, 0.1f, -3.0f}, {1, 2.0f, 0.7f, 1.0f, 0.0f}};
  constexpr float fs = 48000.0f;
  for (const Case& c : cases) {
    Fairchild670Effect fx;
    makeMono(fx, fs, c.mode, c.thresholdN, c.biasN);
    fx.setParameter(0, c.gainDb, 0);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    for (int f = 0; f < static_cast<int>(6.0 * fs / kFrameSize); ++f) fx.process(out, in, 0);
    const Node& n = kNodes[c.mode];
    const double gain = std::pow(10.0, c.gainDb / 20.0);
    const double thr = 3.5 * c.thresholdN, bias = 0.4 * c.biasN + 0.05;
    const double v1 = dyntest::solve([&](double v) { return dv1dt(n, c.level, thr, bias, gain, v); }, 0.0, 0.0999);
    const double expected = 20.0 * std::log10(1.0 - 10.0 * v1);
    EXPECT_NEAR(fx.getValue(0), expected, 0.1) << "mode " << c.mode << " level " << c.level;
  }
}

// Without signal the control voltage leaks away with the time constant 1.1·C1/Gleak.
TEST(Fairchild670, ReleaseTimeOfEachSingleNodePosition) {
  constexpr float fs = 48000.0f;
  for (int mode = 0; mode < 4; ++mode) {
    Fairchild670Effect fx;
    makeMono(fx, fs, mode, 1.0f, 0.0f);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, 1.0f);
    for (int f = 0; f < 9000; ++f) fx.process(out, in, 0);
    circuittest::fillConstant(in, 2, 0.0f);
    const double v0 = fx.channel1.v1;
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(4.0 * fs / kFrameSize); ++f) {
      fx.process(out, in, 0);
      v.push_back(fx.channel1.v1);
    }
    const double expected = 1.1 * kNodes[mode].c1 / kNodes[mode].gleak;
    const double measured = circuittest::crossingTime(v, v0, v0 / std::exp(1.0), fs);
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "mode " << mode;
  }
}

// A level step charges V1 as the network equation says (time to 63 % of the final V1).
TEST(Fairchild670, AttackFollowsTheChargingNetwork) {
  struct Case {
    int mode;
    float level, thresholdN, biasN;
  };
  const Case cases[] = {{0, 0.2f, 0.5f, 0.0f}, {1, 0.15f, 0.5f, 0.0f}, {2, 0.2f, 0.5f, 0.0f}, {3, 0.1f, 1.0f, 0.2f}};
  constexpr float fs = 192000.0f;
  for (const Case& c : cases) {
    Fairchild670Effect fx;
    makeMono(fx, fs, c.mode, c.thresholdN, c.biasN);
    AlignedBlock16 in[2], out[2];
    circuittest::fillConstant(in, 2, c.level);
    std::vector<double> v;
    for (int f = 0; f < static_cast<int>(2.0 * fs / kFrameSize); ++f) {
      fx.process(out, in, 0);
      v.push_back(fx.channel1.v1);
    }
    const Node& n = kNodes[c.mode];
    const double thr = 3.5 * c.thresholdN, bias = 0.4 * c.biasN + 0.05;
    auto rate = [&](double x) { return dv1dt(n, c.level, thr, bias, 1.0, x); };
    const double target = 0.632 * dyntest::solve(rate, 0.0, 0.0999);
    const double expected = circuittest::timeToReach(rate, 0.0, target, 2.0, 1e-6);
    const double measured = circuittest::crossingTime(v, 0.0, target, fs);
    EXPECT_GT(expected, 3.0 * kFrameSize / fs) << "mode " << c.mode;
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "mode " << c.mode;
  }
}

// Even at the hardest drive the tube keeps 0.001 of its gain: the meter stops at -60 dB.
TEST(Fairchild670, GainNeverFallsBelowMinus60Db) {
  Fairchild670Effect fx;
    makeMono(fx, 44100.0f, 0, 1.0f, 0.0f);
  fx.setParameter(0, 14.0f, 0);
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 20.0f);
  for (int f = 0; f < 20000; ++f) {
    fx.process(out, in, 0);
    ASSERT_GE(fx.getValue(0), -60.0001f) << f;
    ASSERT_GE(fx.getMeter(3, 0, 0, 0), -60.0001f) << f;
  }
  EXPECT_LT(fx.getValue(0), -20.0f);
  EXPECT_EQ(fx.getMeter(4, 0, 0, 0), 0.0f);
  EXPECT_EQ(fx.getValue(2), 0.0f);
}

// Sum and difference through two equal channels, then back: without gain reduction the
// result is the left/right processing of the same channels, up to the colouring's small
// even harmonics.
TEST(Fairchild670, LateralVerticalMatchesLeftRightWithoutReduction) {
  constexpr float fs = 48000.0f;
  const auto l = testsupport::noise(48000, 0.001f, 3);
  const auto r = testsupport::sine(48000, 300.0, fs, 0.001f);
  std::vector<float> lv[2], lr[2];
  for (int flag = 0; flag < 2; ++flag) {
    Fairchild670Effect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(10, static_cast<float>(flag), 0);
    auto& y = flag ? lv : lr;
    dyntest::run(fx, l, y[0], &r, &y[1]);
  }
  EXPECT_LT(eqtest::differenceDb(lv[0], lr[0]), -60.0);
  EXPECT_LT(eqtest::differenceDb(lv[1], lr[1]), -60.0);
}

TEST(Fairchild670, ParallelMixAndLevel) {
  constexpr float fs = 48000.0f;
  Fairchild670Effect fx;
  fx.setSampleRate(fs, 2, 2);
  fx.setParameter(8, 0.0f, 0);
  fx.setParameter(9, -6.0f, 0);
  const auto x = testsupport::noise(48000, 0.5f, 7);
  std::vector<float> yl, yr;
  dyntest::run(fx, x, yl, &x, &yr);
  // All dry: only the level remains once the glides have settled.
  for (size_t n = 40000; n < x.size(); ++n) ASSERT_NEAR(yl[n], x[n] * std::pow(10.0f, -0.3f), 1e-5f) << n;
}

TEST(Fairchild670, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeFairchild670); }), "");
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(
                kTypeFairchild670, {{0, 0.0f}, {1, 5.0f}, {2, 5.0f}, {3, 5.0f}, {4, 0.0f}, {5, 5.0f}, {6, 5.0f},
                                    {7, 5.0f}, {8, 100.0f}, {9, 0.0f}, {10, 1.0f}})),
            "");
}

TEST(Fairchild670, ProcessAndParametersDoNotAllocate) {
  Fairchild670Effect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.3f);
  testsupport::AllocationScope scope;
  for (int r = 0; r < Fairchild670Effect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.7f, 0);
    fx.process(out, in, 0);
    fx.getMeter(3, 0, r % 2, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace

// The level response measurement writes where its caller says: one "in, out" line per
// 16 samples, the input rising linearly in dB from -60 to +12; linear at the bottom
// (output minus input constant), compressing toward the top. A folder that does not
// exist gives false and no file anywhere else.
TEST(Fairchild670, levelResponseIsWrittenToTheGivenPath) {
  testsupport::TempFolder dir;
  Fairchild670Effect fx;
  fx.setSampleRate(44100.0f, 2, 2);
  const std::string path = dir / "levels.txt";
  ASSERT_TRUE(fx.writeLevelResponse(path));
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::pair<double, double>> lines;
  double in = 0, out = 0;
  while (std::fscanf(f, "%lf, %lf\n", &in, &out) == 2) lines.emplace_back(in, out);
  std::fclose(f);
  ASSERT_EQ(lines.size(), static_cast<size_t>(Fairchild670Effect::kMeasureLength / 16));
  EXPECT_NEAR(lines.front().first, -60.0, 1e-6);
  EXPECT_NEAR(lines[1].first - lines[0].first, 72.0 * 16 / 441000, 1e-5);
  EXPECT_NEAR(lines.back().first, 12.0 - 72.0 * 16 / 441000 * 1.5, 72.0 * 16 / 441000);
  double lo = 1e9, hi = -1e9;
  for (size_t i = 100; i < lines.size() && lines[i].first < -50.0; ++i) {
    lo = std::min(lo, lines[i].second - lines[i].first);
    hi = std::max(hi, lines[i].second - lines[i].first);
  }
  std::printf("gain at the bottom %.2f..%.2f dB, at the top %.2f dB\n", lo, hi, lines.back().second - lines.back().first);
  EXPECT_LT(hi - lo, 0.5);
  EXPECT_LT(lines.back().second - lines.back().first, lo - 1.0);

  EXPECT_FALSE(fx.writeLevelResponse(dir / "missing/levels.txt"));
  EXPECT_FALSE(std::filesystem::exists("freq_response.txt"));
  EXPECT_FALSE(std::filesystem::exists("levels.txt"));
}
