#include "effects/eq_dynamics/console_eq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <cstring>
#include <memory>
#include <string>

#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "effects/eq_dynamics/tests/section_response.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using cd = std::complex<double>;

cd evalSecond(const AnalogSecondOrder& h, double hz) {
  const cd s(0.0, 2.0 * M_PI * hz);
  return (double(h.n2) * s * s + double(h.n1) * s + double(h.n0)) /
         (double(h.d2) * s * s + double(h.d1) * s + double(h.d0));
}

cd evalPoly(const Polynomial& p, const cd& s) {
  cd v = 0.0;
  for (int k = p.count - 1; k >= 0; --k) v = v * s + double(p.c[k]);
  return v;
}

cd evalThird(const AnalogThirdOrder& t, double hz) {
  const cd s(0.0, 2.0 * M_PI * hz);
  return evalPoly(t.num, s) / evalPoly(t.den, s);
}

double db(cd v) { return 20.0 * std::log10(std::abs(v)); }

// A Neve at fs with both cut filters bypassed: impulse amplitude small enough that the
// stages' square terms stay 90 dB down.
std::unique_ptr<Neve1084EqEffect> neveAt(float fs) {
  auto fx = std::make_unique<Neve1084EqEffect>();
  fx->setSampleRate(fs, 2, 2);
  fx->setParameter(16, 1, 0);
  fx->setParameter(18, 1, 0);
  return fx;
}

constexpr float kSmall = 1e-4f;

struct NeveSetting {
  const char* label;
  float highFreq, highDb, midFreq, midDb, midQ, lowFreq, lowDb;
};

using eqtest::sectionDb;
using eqtest::WorstDeviation;

// The two DC blockers the full path always runs (11 Hz, plain bilinear: exact here).
double dcBlockersDb(float fs, double hz) {
  OnePole dc;
  dc.sampleRate = fs;
  dc.setHighpass(11.0f);
  return 2.0 * sectionDb(dc, hz);
}

// The whole channel's measured magnitude against the product of the analog section laws
// (bands from 150 Hz up, above the DC blockers, whose bilinear law is exact here). The
// sections come from the warping-matched second-order design, which keeps the analog
// magnitude closely below 0.1 fs and only to within about 1 dB up to 0.45 fs. Measured
// worst cases over these settings and rates: 0.777 dB below 0.1 fs (the high-shelf cut at
// 3 kHz, 44.1 kHz: its corner lies near the top, so the shelf departs early) and 0.944 dB
// above (the same at 6 kHz); the bounds are 0.8 dB and 1.0 dB.
TEST(ConsoleEq, NeveMagnitudeFollowsTheCircuitLaws) {
  const NeveSetting settings[] = {
      {"flat", 0.5f, 0, 0.5f, 0, 0, 0.5f, 0},
      {"high boost", 0.0f, 15, 0.5f, 0, 0, 0.5f, 0},
      {"high cut", 1.0f, -15, 0.5f, 0, 0, 0.5f, 0},
      {"mid boost narrow", 0.5f, 0, 0.33334f, 12, 1, 0.5f, 0},
      {"mid cut wide", 0.5f, 0, 0.9f, -15, 0, 0.5f, 0},
      {"low boost", 0.5f, 0, 0.5f, 0, 0, 0.333f, 15},
      {"low cut", 0.5f, 0, 0.5f, 0, 0, 1.0f, -10},
      {"all", 0.2f, 6, 0.6f, -8, 1, 0.7f, 9},
  };
  eqtest::BandedDeviation worst{0.1};
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    for (const NeveSetting& c : settings) {
      auto fx = neveAt(fs);
      fx->setParameter(1, c.highFreq, 0);
      fx->setParameter(2, c.highDb, 0);
      fx->setParameter(4, c.midFreq, 0);
      fx->setParameter(5, c.midDb, 0);
      fx->setParameter(6, c.midQ, 0);
      fx->setParameter(12, c.lowFreq, 0);
      fx->setParameter(13, c.lowDb, 0);
      const std::vector<float> ir = eqtest::impulseResponse(*fx, 2, 1 << 16, 0, kSmall);
      const float hk = (c.highDb + 15) / 30, mk = (c.midDb + 15) / 30, lk = (c.lowDb + 15) / 30;
      for (double hz : {150.0, 300.0, 700.0, 1500.0, 3000.0, 6000.0, 10000.0, 0.4 * fs}) {
        const double law = db(evalSecond(console_eq::highShelf(c.highFreq, hk, false), hz)) +
                           db(evalSecond(console_eq::midPeak(c.midFreq, mk, c.midQ, false), hz)) +
                           db(evalThird(console_eq::lowShelf(c.lowFreq, lk, false), hz)) + dcBlockersDb(fs, hz);
        const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
        const std::string at = std::string(c.label) + " fs " + std::to_string(int(fs)) + " at " + std::to_string(int(hz));
        EXPECT_NEAR(measured, law, worst.bound(hz, fs, 0.8, 1.0)) << at << " Hz (analog laws)";
        worst.add(hz, fs, measured - law, at);
      }
    }
  }
  worst.print("the analog laws");
}

// A gain knob at its centre makes its section flat whatever the frequency knob, in the
// circuit law and in the digital section (an exact pass-through, not the matched design's
// near-flat ripple).
TEST(ConsoleEq, CentredGainKnobsAreFlat) {
  for (float f : {0.0f, 0.3f, 0.77f, 1.0f}) {
    for (double hz : {30.0, 500.0, 8000.0}) {
      EXPECT_NEAR(db(evalSecond(console_eq::highShelf(f, 0.5f, false), hz)), 0.0, 1e-3) << f << " " << hz;
      EXPECT_NEAR(db(evalSecond(console_eq::midPeak(f, 0.5f, 1.0f, false), hz)), 0.0, 1e-3) << f << " " << hz;
      EXPECT_NEAR(db(evalThird(console_eq::lowShelf(f, 0.5f, false), hz)), 0.0, 1e-3) << f << " " << hz;
    }
    ConsoleEqEffect e;
    e.setSampleRate(48000.0f, 2, 2);
    for (int row : {1, 4, 8, 12}) e.setParameter(row, f, 0);
    for (const Biquad* b : {&e.high[1], &e.mid1[1], &e.mid2[1], &e.low[1]}) {
      EXPECT_EQ(b->b0, 1.0f) << "freq knob " << f;
      EXPECT_EQ(b->b1, 0.0f) << "freq knob " << f;
      EXPECT_EQ(b->b2, 0.0f) << "freq knob " << f;
      EXPECT_EQ(b->a1, 0.0f) << "freq knob " << f;
      EXPECT_EQ(b->a2, 0.0f) << "freq knob " << f;
    }
    EXPECT_EQ(e.lowFirst[1].b0, 1.0f);
    EXPECT_EQ(e.lowFirst[1].a1, 0.0f);
  }
}

// Third-order cut filters, measured with the bands flat, against the analog laws times
// the two DC blockers. Their sections come from the warping-matched design (close below
// 0.1 fs, within about 1 dB up to 0.45 fs); the worst cases measured here are 0.34 dB
// below 0.1 fs and 0.85 dB above (low-pass at knob 0, 18 kHz = 0.41 fs at 44.1 kHz), so
// the bounds are 0.4 dB and 1.0 dB.
TEST(ConsoleEq, CutFiltersFollowTheirLaws) {
  eqtest::BandedDeviation worst{0.1};
  for (float fs : {44100.0f, 48000.0f, 96000.0f})
    for (float k : {0.0f, 0.333f, 0.5f, 1.0f}) {
      auto fx = std::make_unique<Neve1084EqEffect>();
      fx->setSampleRate(fs, 2, 2);
      fx->setParameter(15, k, 0);
      fx->setParameter(17, k, 0);
      const std::vector<float> ir = eqtest::impulseResponse(*fx, 2, 1 << 16, 0, kSmall);
      for (double hz : {40.0, 100.0, 300.0, 1000.0, 5000.0, 12000.0, 18000.0}) {
        const double law =
            db(evalThird(console_eq::highPass(k), hz)) + db(evalThird(console_eq::lowPass(k), hz)) + dcBlockersDb(fs, hz);
        const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
        const std::string at = "knob " + std::to_string(k) + " fs " + std::to_string(int(fs)) + " at " + std::to_string(int(hz));
        EXPECT_NEAR(measured, law, worst.bound(hz, fs, 0.4, 1.0)) << at << " Hz (analog laws)";
        worst.add(hz, fs, measured - law, at);
      }
    }
  worst.print("the analog laws");
}

// Cued: only that section, without stages or cut filters; the cued law is the band's own
// contribution. The knobs are at their construction positions (0.5, the Q switches
// too). Against the analog law the matched design's bounds: worst measured 0.30 dB
// below 0.1 fs, 0.40 dB above (the cued mid's band-pass at 10 kHz); bounds 0.35 dB
// and 0.5 dB.
TEST(ConsoleEq, CuedSectionIsHeardAlone) {
  eqtest::BandedDeviation worst{0.1};
  for (float fs : {44100.0f, 48000.0f, 96000.0f})
    for (int cue = 1; cue <= 4; ++cue) {
      auto fx = std::make_unique<Neve1084EqEffect>();
      fx->setSampleRate(fs, 2, 2);
      fx->setParameter(19, float(cue), 0);
      const std::vector<float> ir = eqtest::impulseResponse(*fx, 2, 1 << 16, 0, 1.0f);
      for (double hz : {60.0, 300.0, 1000.0, 3000.0, 10000.0}) {
        cd h;
        if (cue == 1) {
          h = evalThird(console_eq::lowShelf(0.5f, 0.5f, true), hz);
        } else if (cue == 4) {
          h = evalSecond(console_eq::highShelf(0.5f, 0.5f, true), hz);
        } else {
          h = evalSecond(console_eq::midPeak(0.5f, 0.5f, 0.5f, true), hz);  // mid 1 and mid 2 share knobs
        }
        const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
        const std::string at = "cue " + std::to_string(cue) + " fs " + std::to_string(int(fs)) + " at " + std::to_string(int(hz));
        EXPECT_NEAR(measured, db(h), worst.bound(hz, fs, 0.35, 0.5)) << at << " Hz (analog law)";
        worst.add(hz, fs, measured - db(h), at);
      }
    }
  worst.print("the analog law");
}

// Input gain law and output level, measured on a small 1 kHz sine with flat bands.
TEST(ConsoleEq, GainsFollowTheirLaws) {
  struct Case {
    int row;
    float value;
    double expectedDb;
  };
  const Case cases[] = {{0, -12, -12}, {0, 0, 0}, {0, 12, 12}, {22, -15, -15}, {22, 9, 9}};
  const float fs = 48000.0f;
  for (const Case& c : cases) {
    auto fx = neveAt(fs);
    fx->setParameter(c.row, c.value, 0);
    const auto x = testsupport::sine(48000, 1000.0, fs, kSmall);
    const auto y = eqtest::run(*fx, 2, x);
    const double g = testsupport::rmsDb(y, 24000) - testsupport::rmsDb(x, 24000);
    EXPECT_NEAR(g, c.expectedDb, 0.05) << "row " << c.row << " value " << c.value;
  }
  ConsoleEqEffect bare;  // the dead zone of the bare effect's input law
  bare.setParameter(0, 0.5f, 0);
  const auto y = eqtest::run(bare, 2, testsupport::sine(48000, 1000.0, fs, 0.5f));
  EXPECT_LT(testsupport::peak(y, 24000), 1e-6);
  EXPECT_FALSE(console_eq::inputGain(0.4f).stageOn);
  EXPECT_TRUE(console_eq::inputGain(0.6f).stageOn);
  EXPECT_NEAR(console_eq::inputGain(1.0f).gain, std::pow(10.0, 12.0 / 20.0), 1e-4);
}

// "EQ Power" off keeps the stages and gains: a loud sine gains even harmonics; the
// output shaper bounds the peak.
TEST(ConsoleEq, StagesSaturateAndAddEvenHarmonics) {
  const float fs = 48000.0f;
  auto fx = neveAt(fs);
  fx->setParameter(21, 0, 0);
  fx->setParameter(0, 12, 0);
  const auto x = testsupport::sine(48000, 200.0, fs, 1.0f);
  const auto y = eqtest::run(*fx, 2, x);
  std::vector<float> tail(y.begin() + 24000, y.end());
  const double h1 = std::abs(testsupport::responseAt(tail, 200.0, fs));
  const double h2 = std::abs(testsupport::responseAt(tail, 400.0, fs));
  EXPECT_GT(20 * std::log10(h2 / h1), -40.0) << "second harmonic";
  EXPECT_LT(testsupport::peak(tail), 1.4 + 0.2 * 1.96 + 0.05);
  // Below the knees the shapers pass; only the small square terms remain.
  auto quiet = neveAt(fs);
  quiet->setParameter(21, 0, 0);
  const auto q = eqtest::run(*quiet, 2, testsupport::sine(48000, 1000.0, fs, 0.5f));
  const auto x2 = testsupport::sine(48000, 1000.0, fs, 0.5f);
  EXPECT_NEAR(testsupport::rmsDb(q, 24000), testsupport::rmsDb(x2, 24000), 0.3);
}

TEST(ConsoleEq, InfoAndOversamplingLatency) {
  std::unique_ptr<DspEffect> neve(dspCreateEffect(kTypeNeve1084Eq));
  ASSERT_NE(dynamic_cast<Neve1084EqEffect*>(neve.get()), nullptr);
  DspEffectInfo info{};
  neve->getInfo(&info);
  EXPECT_EQ(info.paramCount, 23);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  EXPECT_STREQ(info.params[3].name, "High Enable");
  EXPECT_STREQ(info.params[22].name, "Threshold");
  EXPECT_EQ(dspParamCount(kTypeNeve1084Eq), 23);
  EXPECT_EQ(dspParamTable(kTypeNeve1084Eq), Neve1084EqEffect::kParams);

  ConsoleEqEffect bare;
  bare.getInfo(&info);
  EXPECT_EQ(info.paramCount, 24);
  EXPECT_EQ(info.latency, 0);
  bare.setParameter(23, 1, 0);
  bare.getInfo(&info);
  EXPECT_EQ(info.latency, 6);
  // Off with oversampling on: frames pass with the oversampled path's latency.
  eqtest::expectOffPassesAfter(bare, 6);
}

TEST(ConsoleEq, OversampledPathMatchesTheDirectOneInBand) {
  const float fs = 48000.0f;
  ConsoleEqEffect a, b;
  for (ConsoleEqEffect* e : {&a, &b}) {
    e->setSampleRate(fs, 2, 2);
    e->setParameter(2, 0.9f, 0);
  }
  b.setParameter(23, 1, 0);
  const auto ia = eqtest::impulseResponse(a, 2, 1 << 15, 0, kSmall);
  const auto ib = eqtest::impulseResponse(b, 2, 1 << 15, 0, kSmall);
  for (double hz : {100.0, 1000.0, 5000.0, 12000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(ib, hz, fs), testsupport::magnitudeDbAt(ia, hz, fs), 0.3) << hz;
}

TEST(ConsoleEq, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeNeve1084Eq); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return createConsoleEqEffect(); }), "");
}

TEST(ConsoleEq, NoAllocationInProcessOrParameters) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeNeve1084Eq));
  fx->setSampleRate(48000.0f, 2, 2);
  EXPECT_EQ(eqtest::allocationsSettingAndRunning(*fx, 23), 0u);
}

}  // namespace
