#include "dsp/dynamics_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// Three frames: left, right, side-chain.
struct Frames {
  AlignedBlock16 in[3];
  AlignedBlock16 out[2];
  void set(float l, float r, float key) {
    for (int i = 0; i < 16; ++i) in[0][i] = l, in[1][i] = r, in[2][i] = key;
  }
};

TEST(DynamicsProcessor, silentSidechainDecaysAndPassesInputTimesGains) {
  DynamicsProcessor d;
  d.setAttack(0.001f);
  d.setRelease(0.05f);
  d.threshold = 0.1f;
  d.reduction = 2.0f;
  d.inputGainTarget = 0.5f;
  d.outputGainTarget = 2.0f;
  Frames f;
  f.set(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 2000; ++i) d.processFrame(f.out, f.in, 0);
  EXPECT_FLOAT_EQ(d.reduction, 1e-6f);
  // External side-chain silent: a loud input passes with only the gains applied.
  f.set(0.9f, -0.7f, 0.0f);
  d.processFrame(f.out, f.in, 1);
  const float g = std::exp(-1e-6f) * d.inputGain * d.outputGain;
  EXPECT_NEAR(f.out[0][15], 0.9f * g, 1e-6f);
  EXPECT_NEAR(f.out[1][15], -0.7f * g, 1e-6f);
  EXPECT_NEAR(d.inputGain, 0.5f, 1e-4f);
  EXPECT_NEAR(d.outputGain, 2.0f, 1e-4f);
}

TEST(DynamicsProcessor, compressorGainIsTheExponentialOfTheReduction) {
  // Held reduction (release factor 1, no side-chain): each output is e^-r times the input.
  for (float r : {1e-6f, 0.001f, 0.37f, 1.0f, 2.5f, 7.77f, 15.99f, 16.0f, 25.0f}) {
    DynamicsProcessor d;
    d.releaseCoef = 1.0f;
    d.reduction = r;
    Frames f;
    f.set(1.0f, 1.0f, 0.0f);
    d.processFrame(f.out, f.in, 1);
    const double want = std::exp(-double(r));
    EXPECT_NEAR(f.out[0][5], want, want * 3e-6) << r;
  }
}

TEST(DynamicsProcessor, compressorSettlesWhereProcessedLevelMeetsTheLaw) {
  struct Case {
    float level, threshold, slope;
  };
  for (auto c : std::vector<Case>{{0.5f, 0.1f, -3.0f}, {1.0f, 0.3f, -5.0f}, {0.8f, 0.05f, -1.4f}}) {
    DynamicsProcessor d;
    d.setAttack(0.002f);
    d.setRelease(0.1f);
    d.threshold = c.threshold;
    d.slope = c.slope;
    Frames f;
    f.set(c.level, -c.level, 0.0f);
    for (int i = 0; i < 3000; ++i) d.processFrame(f.out, f.in, 0);
    // Fixed point r of (e^-r level - T)(-slope) = r, by bisection.
    double lo = 0, hi = 20;
    for (int it = 0; it < 100; ++it) {
      const double r = 0.5 * (lo + hi);
      ((std::exp(-r) * c.level - c.threshold) * -c.slope > r ? lo : hi) = r;
    }
    const double gain = std::exp(-lo);
    EXPECT_NEAR(f.out[0][15] / c.level, gain, gain * 2e-3) << c.level << " " << c.threshold << " " << c.slope;
    EXPECT_NEAR(d.getGainReductionDb(), 20 * std::log10(gain), 0.02);
  }
}

TEST(DynamicsProcessor, limiterHoldsProcessedLevelAtThreshold) {
  DynamicsProcessor d;
  d.setLimiterMode(1);
  d.setAttack(0.0005f);
  d.setRelease(0.05f);
  d.threshold = 0.5f;
  d.reset();
  EXPECT_EQ(d.getGainReductionDb(), 0.0f);
  Frames f;
  f.set(1.0f, 1.0f, 0.0f);
  // The limiter law hunts around the threshold (shrink above it, recover below it,
  // smoothed): the processed level stays just under 0.5 on average and never far above.
  double sum = 0, top = 0;
  int n = 0;
  for (int i = 0; i < 3000; ++i) {
    d.processFrame(f.out, f.in, 0);
    if (i < 2000) continue;
    for (int k = 0; k < 16; ++k, ++n) sum += f.out[0][k], top = std::max(top, double(f.out[0][k]));
  }
  EXPECT_NEAR(sum / n, 0.5, 0.06) << "top " << top;
  EXPECT_LT(top, 0.5 * 1.05);
  // Compressor law after reset reads about 0 dB.
  DynamicsProcessor c;
  c.reset();
  EXPECT_NEAR(c.getGainReductionDb(), 0.0f, 1e-5f);
  c.setLimiterMode(0);
  EXPECT_EQ(c.reduction, 1e-6f);
}

TEST(DynamicsProcessor, externalKeyDrivesBothChannelsAndMonoUsesOneFrame) {
  DynamicsProcessor d;
  d.setAttack(0.001f);
  d.threshold = 0.1f;
  Frames f;
  f.set(0.01f, 0.01f, 0.8f);  // quiet input, loud key
  for (int i = 0; i < 500; ++i) d.processFrame(f.out, f.in, 1);
  EXPECT_LT(d.getGainReductionDb(), -3.0f);
  EXPECT_FLOAT_EQ(f.out[0][7], f.out[1][7]);
  // Mono: only frame 0 is read and written; the key frame is in[1].
  DynamicsProcessor m;
  m.setSampleRate(44100.0f, 1);
  m.threshold = 0.1f;
  AlignedBlock16 in[2], out[2];
  in[0].fill(1);
  in[1].clear();
  out[1].fill(1);
  m.processFrame(out, in, 1);
  EXPECT_EQ(out[1][0], 1.0f);  // untouched
  EXPECT_NEAR(out[0][0], 1.0f, 1e-5f);
  DynamicsProcessor wide;
  wide.setSampleRate(48000.0f, 8);
  EXPECT_EQ(wide.channels, 2);
}

TEST(DynamicsProcessor, settersDesignTheirSections) {
  DynamicsProcessor d;
  d.setSampleRate(48000.0f, 2);
  EXPECT_EQ(d.gainSmoother.sampleRate, 48000.0f);
  d.setAttack(0.01f);
  EXPECT_FLOAT_EQ(d.attackCoef, std::pow(10.0f, -2.0f / (0.01f * 48000.0f)));
  OnePole lp;
  lp.sampleRate = 48000.0f;
  lp.setLowpass(314.0f);
  EXPECT_FLOAT_EQ(d.gainSmoother.b0, lp.b0);
  EXPECT_FLOAT_EQ(d.gainSmoother.a1, lp.a1);
  d.setRelease(0.2f);
  EXPECT_FLOAT_EQ(d.releaseCoef, std::pow(10.0f, -2.0f / (0.2f * 48000.0f)));
  d.setReleaseE(0.2f);
  EXPECT_FLOAT_EQ(d.releaseCoef, std::pow(2.718f, -1.0f / (0.2f * 48000.0f)));
  d.setSidechainHighPass(110.0f);
  EXPECT_EQ(d.sidechainFilter[1].b0, d.sidechainFilter[0].b0);
  EXPECT_EQ(d.sidechainFilter[1].a1, d.sidechainFilter[0].a1);
  EXPECT_NEAR(d.sidechainFilter[0].magnitudeAt(110.0f), std::sqrt(0.5f), 1e-3f);
  d.setAttack(0.0f);  // a zero time stays finite
  EXPECT_TRUE(std::isfinite(d.gainSmoother.b0));
}

// Times and the side-chain corner set at one rate, redesigned at another, equal those set
// at the other rate directly (the constructor's 10 ms and 100 ms too).
TEST(DynamicsProcessor, redesignForRateRepeatsTheSettersAtTheNewRate) {
  for (bool eLaw : {false, true}) {
    DynamicsProcessor moved, direct, untouched;
    moved.setAttack(0.02f);
    eLaw ? moved.setReleaseE(0.3f) : moved.setRelease(0.3f);
    moved.setSidechainHighPass(150.0f);
    moved.setSampleRate(96000.0f, 2);
    moved.redesignForRate();
    direct.setSampleRate(96000.0f, 2);
    direct.setAttack(0.02f);
    eLaw ? direct.setReleaseE(0.3f) : direct.setRelease(0.3f);
    direct.setSidechainHighPass(150.0f);
    EXPECT_EQ(moved.attackCoef, direct.attackCoef);
    EXPECT_EQ(moved.releaseCoef, direct.releaseCoef) << eLaw;
    EXPECT_EQ(moved.gainSmoother.b0, direct.gainSmoother.b0);
    EXPECT_EQ(moved.sidechainFilter[1].a1, direct.sidechainFilter[0].a1);
    untouched.setSampleRate(96000.0f, 2);
    untouched.redesignForRate();
    EXPECT_FLOAT_EQ(untouched.attackCoef, std::pow(10.0f, -2.0f / (0.01f * 96000.0f)));
    EXPECT_FLOAT_EQ(untouched.releaseCoef, std::pow(10.0f, -2.0f / (0.1f * 96000.0f)));
    EXPECT_EQ(untouched.gainSmoother.b0, DynamicsProcessor().gainSmoother.b0) << "never set: left alone";
  }
}

TEST(DynamicsProcessor, outputFilterAndGainFollowTheGain) {
  DynamicsProcessor d;
  d.outputFilter[0].setHighShelf(6, 1000, 0.7f, 0.7f);
  d.outputFilter[1].setHighShelf(6, 1000, 0.7f, 0.7f);
  d.threshold = 100.0f;  // never compresses
  std::vector<float> irL, irR;
  Frames f;
  for (int fr = 0; fr < 256; ++fr) {
    f.set(0, 0, 0);
    if (fr == 0) f.in[0][0] = f.in[1][0] = 1.0f;
    d.processFrame(f.out, f.in, 0);
    for (int i = 0; i < 16; ++i) irL.push_back(f.out[0][i]), irR.push_back(f.out[1][i]);
  }
  const double g = std::exp(-1e-6);
  EXPECT_NEAR(testsupport::magnitudeDbAt(irL, 50, 44100), 20 * std::log10(g), 0.01);
  EXPECT_NEAR(testsupport::magnitudeDbAt(irR, 20000, 44100),
              testsupport::toDb(d.outputFilter[0].magnitudeAt(20000)) + 20 * std::log10(g), 0.02);
}

TEST(DynamicsProcessor, displayCurve) {
  DynamicsProcessor d;
  d.thresholdDb = -20.0f;
  d.threshold = 0.1f;
  d.slope = -3.0f;
  float xy[240];
  for (float& v : xy) v = 123.0f;
  d.getCurve(1, xy);
  for (float v : xy) ASSERT_EQ(v, 123.0f);
  d.inputGainTarget = std::pow(10.0f, 6.0f / 20.0f);   // +6 dB in
  d.outputGainTarget = std::pow(10.0f, -3.0f / 20.0f);  // -3 dB out
  d.getCurve(0, xy);
  // The same curve from its formula: static value at e + 6, plus -3, averaged over five.
  auto value = [&](double e) {
    const double gdb = e + 6.0, T = -20.0;
    double v = gdb;
    if (gdb >= T) {
      const double m = 1.0 / ((-1.0 + 3.0) * 0.4 + 1.0);
      const double k = std::pow(m, T * 0.08 / 6.0 + 1.0) * 40.0 - 1.2 * T;
      v = T + (gdb - T) * k / (gdb + 80.0);
    }
    return v - 3.0;
  };
  for (int j = 0; j < 120; ++j) {
    double mean = 0;
    for (int q = 0; q < 5; ++q) mean += value(j - 98 + q) / 5.0;
    ASSERT_EQ(xy[2 * j], float(j - 96)) << j;
    ASSERT_NEAR(xy[2 * j + 1], mean, 2e-3) << "x " << j - 96;
  }
  // Far below the threshold the curve is the input shifted by the gains.
  EXPECT_NEAR(xy[1], -96 + 6 - 3, 1e-4);
  // Limiter law above the threshold rises at 0.09 dB per dB.
  d.setLimiterMode(1);
  EXPECT_NEAR(d.curveAt(0.0f), -20.0f + 20.0f * 0.09f, 1e-5f);
  EXPECT_EQ(d.curveAt(-30.0f), -30.0f);
  // Positive threshold branch of the compressor law.
  d.setLimiterMode(0);
  d.thresholdDb = 6.0f;
  d.threshold = 2.0f;
  const double m = 1.0 / 1.8;
  const double k = std::pow(m, 6.0 / 24.0 + 1.0) * 40.0 / std::sqrt(2.0);
  EXPECT_NEAR(d.curveAt(12.0f), 6.0 + 6.0 * k / 92.0, 1e-4);
  // A -80 dB threshold keeps the display finite.
  d.thresholdDb = -90.0f;
  d.getCurve(0, xy);
  for (float v : xy) ASSERT_TRUE(std::isfinite(v));
}

TEST(DynamicsProcessor, processingAllocatesNothing) {
  DynamicsProcessor d;
  Frames f;
  f.set(0.5f, 0.5f, 0.5f);
  float xy[240];
  testsupport::AllocationScope scope;
  d.processFrame(f.out, f.in, 0);
  d.setLimiterMode(1);
  d.processFrame(f.out, f.in, 1);
  d.setAttack(0.01f);
  d.getCurve(0, xy);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
