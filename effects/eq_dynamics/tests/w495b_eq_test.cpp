#include "effects/eq_dynamics/w495b_eq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "effects/eq_dynamics/tests/section_response.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using eqtest::analogDb;
using eqtest::sectionDb;

constexpr float kSmall = 1e-4f;  // keeps the stage's square term 100 dB down

struct Setting {
  const char* label;
  int highFreq, highGain, midFreq, midGain, midQ, lowFreq, lowGain, hpf, lpf;
};

std::unique_ptr<W495bEqEffect> make(float fs, const Setting& c) {
  auto fx = std::make_unique<W495bEqEffect>();
  fx->setSampleRate(fs, 2, 2);
  const int rows[9] = {c.highFreq, c.highGain, c.midFreq, c.midGain, c.midQ, c.lowFreq, c.lowGain, c.hpf, c.lpf};
  for (int r = 0; r < 9; ++r) fx->setParameter(r, float(rows[r]), 0);
  return fx;
}

// Channel 0's designed sections, in the order the path runs them (the stage's gains
// 0.892 x 1.122 included).
double designedDb(const W495bEqEffect& e, double hz) {
  double v = 20.0 * std::log10(0.892 * 1.122);
  for (const Biquad* b : {&e.low[0], &e.mid[0], &e.high[0], &e.lpf[0], &e.hpf[0]}) v += sectionDb(*b, hz);
  for (const OnePole* p : {&e.inputNet[0], &e.lpfFirst[0], &e.hpfFirst[0]}) v += sectionDb(*p, hz);
  return v;
}

// The analog laws of the same path. The low shelf is loaded by the plain bilinear
// transform, so its law is read at the frequency that transform maps to hz.
double lawDb(const Setting& c, float fs, double hz) {
  double v = 20.0 * std::log10(0.892 * 1.122) + analogDb(w495b::inputNetwork(), hz) +
             analogDb(w495b::low(c.lowFreq, c.lowGain), eqtest::bilinearImage(hz, fs)) +
             analogDb(w495b::mid(c.midFreq, c.midGain, c.midQ), hz) + analogDb(w495b::high(c.highFreq, c.highGain), hz) +
             analogDb(w495b::lowPassSecond(c.lpf), hz) + analogDb(w495b::lowPassFirst(c.lpf), hz);
  if (c.hpf == 0) {
    OnePole off;  // the off position: a plain bilinear 7.23 Hz first-order high-pass
    off.sampleRate = fs;
    off.setHighpass(7.23f);
    v += sectionDb(off, hz);
  } else {
    v += analogDb(w495b::highPassSecond(c.hpf), hz) + analogDb(w495b::highPassFirst(c.hpf), hz);
  }
  return v;
}

// In the cut filters' stop bands the errors of their two matched sections add (up to
// 1.2 dB where the response lies 50 dB down); the law comparison covers the rest.
constexpr double kLawFloorDb = -20.0;

// Impulse responses at 44.1, 48 and 96 kHz against the designed sections (0.02 dB from
// 300 Hz up; below, the float recursion of the low poles at high rates moves deep cuts)
// and against the analog laws. The matched designs keep the analog magnitude only to
// within about 1 dB up to 0.45 fs; the worst case measured here is printed, and the bound
// is 1.0 dB.
TEST(W495bEq, MagnitudeFollowsTheCircuitLaws) {
  const Setting settings[] = {
      {"defaults", 1, 5, 5, 5, 1, 1, 5, 0, 0},
      {"low boost", 1, 5, 5, 5, 1, 0, 10, 0, 4},
      {"low cut", 1, 5, 5, 5, 1, 2, 0, 0, 4},
      {"mid boost narrow", 1, 5, 3, 10, 2, 1, 5, 0, 4},
      {"mid cut wide", 1, 5, 8, 0, 0, 1, 5, 0, 4},
      {"high boost 7 top freq", 2, 7, 5, 5, 1, 1, 5, 0, 4},
      {"high boost 10", 0, 10, 5, 5, 1, 1, 5, 0, 4},
      {"high cut 0", 0, 0, 5, 5, 1, 1, 5, 0, 4},
      {"high cut 3", 1, 3, 5, 5, 1, 1, 5, 0, 4},
      {"cut filters 1, 1", 1, 5, 5, 5, 1, 1, 5, 1, 1},
      {"cut filters 3, 3", 1, 5, 5, 5, 1, 1, 5, 3, 3},
      {"all", 2, 8, 6, 2, 1, 0, 7, 2, 2},
  };
  eqtest::WorstDeviation worst;
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    for (const Setting& c : settings) {
      auto fx = make(fs, c);
      const std::vector<float> ir = eqtest::impulseResponse(*fx, 2, 1 << 16, 0, kSmall);
      for (double hz : {40.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 10000.0, 0.4 * fs}) {
        const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
        const std::string at = std::string(c.label) + " fs " + std::to_string(int(fs)) + " at " + std::to_string(int(hz));
        if (hz >= 300.0) {
          EXPECT_NEAR(measured, designedDb(*fx, hz), 0.02) << at << " Hz (designed sections)";
        }
        const double law = lawDb(c, fs, hz);
        if (law > kLawFloorDb) {
          EXPECT_NEAR(measured, law, 1.0) << at << " Hz (analog laws)";
          worst.add(measured - law, at);
        }
      }
    }
  }
  std::printf("worst deviation from the analog laws: %.3f dB (%s Hz)\n", worst.value, worst.where.c_str());
}

// The switch positions' own facts: gain step 5 is flat (the low shelf to within its
// resistor tolerance), the high boost at step 10 is a first-order shelf of (f + e)/e = 11
// (+20.8 dB) for high freq 0, the cut at step 0 a first-order low-pass at
// 1/(2 pi 2570 f); the mid's boost peaks at (l + h)/h at sqrt(o/r); the cut filters sit
// at their corners.
TEST(W495bEq, SwitchPositionsGiveTheirCircuitFacts) {
  for (int f = 0; f < 3; ++f)
    for (double hz : {20.0, 300.0, 3000.0, 20000.0}) {
      EXPECT_NEAR(analogDb(w495b::low(f, 5), hz), 0.0, 0.01) << "low freq " << f << " " << hz;
      EXPECT_EQ(w495b::high(f, 5).order, 0);
      EXPECT_EQ(w495b::mid(3 * f, 5, f).order, 0);
    }
  const AnalogSection top = w495b::high(0, 10);
  EXPECT_EQ(top.order, 1);
  EXPECT_NEAR(analogDb(top, 1e7), 20.0 * std::log10(11.0), 1e-3);
  EXPECT_NEAR(analogDb(top, 1.0), 0.0, 1e-3);
  const AnalogSection roll = w495b::high(0, 0);
  EXPECT_EQ(roll.order, 1);
  const double corner = 1.0 / (2.0 * M_PI * 2570.0 * 4.7e-8);
  EXPECT_NEAR(analogDb(roll, corner), -3.0103, 1e-3);
  EXPECT_NEAR(analogDb(roll, 100.0 * corner), -40.0, 0.01);
  struct Peak {
    int freq, gain, q;
    double t;  // the gain resistor
  };
  for (const Peak& p : {Peak{5, 10, 1, 2210}, Peak{2, 7, 0, 7500}, Peak{9, 6, 2, 17800}}) {
    const double b = p.q == 0 ? 820 : (p.q == 1 ? 2200 : 1e6);
    const double c = (const double[]){90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870}[p.freq];
    const AnalogSection s = w495b::mid(p.freq, p.gain, p.q);
    const double w0 = std::sqrt(s.d0 / s.d2);
    const double h = 305.91 * b * c * p.t, l = 1479654.0 * b * c;
    EXPECT_NEAR(analogDb(s, w0 / (2 * M_PI)), 20.0 * std::log10((l + h) / h), 1e-3) << p.freq << " " << p.gain;
    const AnalogSection cut = w495b::mid(p.freq, 10 - p.gain, p.q);
    EXPECT_NEAR(analogDb(cut, w0 / (2 * M_PI)), -20.0 * std::log10((l + h) / h), 1e-3) << p.freq << " " << p.gain;
  }
  // High-pass steps 1-3: about 40, 62 and 79 Hz; low-pass steps 0-4 rising from 6.24 kHz.
  const double hpCorners[3] = {40.0, 62.0, 79.0};
  for (int step = 1; step <= 3; ++step) {
    const AnalogSection s = w495b::highPassSecond(step);
    EXPECT_NEAR(std::sqrt(s.d0 / s.d2) / (2 * M_PI), hpCorners[step - 1], 1.5) << "hpf " << step;
  }
  double last = 0.0;
  for (int step = 0; step <= 4; ++step) {
    const AnalogSection s = w495b::lowPassSecond(step);
    const double f0 = std::sqrt(s.d0 / s.d2) / (2 * M_PI);
    EXPECT_GT(f0, last) << "lpf " << step;
    last = f0;
  }
  EXPECT_NEAR(std::sqrt(w495b::lowPassSecond(0).d0 / w495b::lowPassSecond(0).d2) / (2 * M_PI), 6241.0, 5.0);
}

// The stage adds 0.2 x the square of its low-passed signal: a sine of amplitude A
// (after the 0.892 input factor) gains a second harmonic of 0.1 A relative to the
// fundamental; the DC the square makes is blocked.
TEST(W495bEq, StageAddsTheSquareOfItsSignal) {
  const float fs = 48000.0f;
  auto fx = make(fs, {"open", 1, 5, 5, 5, 1, 1, 5, 0, 4});
  const float a = 0.5f;
  const auto x = testsupport::sine(48000, 200.0, fs, a);
  const auto y = eqtest::run(*fx, 2, x);
  std::vector<float> tail(y.begin() + 24000, y.end());
  const double h1 = std::abs(testsupport::responseAt(tail, 200.0, fs));
  const double h2 = std::abs(testsupport::responseAt(tail, 400.0, fs));
  const double expected = 20.0 * std::log10(0.1 * a * 0.892);
  EXPECT_NEAR(20.0 * std::log10(h2 / h1), expected, 0.5);
  double mean = 0.0;
  for (float v : tail) mean += v;
  EXPECT_LT(std::fabs(mean / double(tail.size())), 1e-3);
}

TEST(W495bEq, GainsFollowTheirLaws) {
  struct Case {
    int row;
    float db;
  };
  const float fs = 48000.0f;
  for (const Case& c : {Case{9, -10}, Case{9, 6}, Case{10, -10}, Case{10, 10}}) {
    auto fx = make(fs, {"open", 1, 5, 5, 5, 1, 1, 5, 0, 4});
    auto ref = make(fs, {"open", 1, 5, 5, 5, 1, 1, 5, 0, 4});
    fx->setParameter(c.row, c.db, 0);
    const auto x = testsupport::sine(48000, 1000.0, fs, kSmall);
    const double g = testsupport::rmsDb(eqtest::run(*fx, 2, x), 24000) - testsupport::rmsDb(eqtest::run(*ref, 2, x), 24000);
    EXPECT_NEAR(g, c.db, 0.02) << "row " << c.row << " " << c.db << " dB";
  }
}

TEST(W495bEq, InfoPowerAndOversampling) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeW495bEq));
  ASSERT_NE(dynamic_cast<W495bEqEffect*>(fx.get()), nullptr);
  DspEffectInfo info{};
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 12);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  EXPECT_STREQ(info.params[7].name, "HPF");
  EXPECT_STREQ(info.params[10].name, "Out Level");
  EXPECT_EQ(dspParamTable(kTypeW495bEq), W495bEqEffect::kParams);
  EXPECT_FLOAT_EQ(fx->getValue(0), 0.0f);
  fx->setParameter(11, 1, 0);
  fx->getInfo(&info);
  EXPECT_EQ(info.latency, 3);
  // Off: frames pass unchanged, with the oversampled path's latency while it is on.
  eqtest::expectOffPassesAfter(*fx, 3);
  // On and oversampled: the main path is delayed by the same 3 samples, and in band the
  // response matches the direct one.
  const float fs = 48000.0f;
  auto direct = make(fs, {"boost", 1, 8, 6, 8, 1, 1, 7, 0, 4});
  auto over = make(fs, {"boost", 1, 8, 6, 8, 1, 1, 7, 0, 4});
  over->setParameter(11, 1, 0);
  eqtest::expectOversampledMatchesDirect(*direct, *over, fs, 3, 0.05);
}

TEST(W495bEq, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeW495bEq); }), "");
}

TEST(W495bEq, NoAllocationInProcessOrParameters) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeW495bEq));
  fx->setSampleRate(48000.0f, 2, 2);
  EXPECT_EQ(eqtest::allocationsSettingAndRunning(*fx, 12), 0u);
}

}  // namespace
