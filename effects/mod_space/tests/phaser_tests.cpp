#include "effects/mod_space/phaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;
}

TEST(Phase90Effect, levelZeroIsTheDrySignalOnceTheWetGainSettles) {
  Phase90Effect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  fx.setParameter(Phase90Effect::kLevel, 0, 0);
  fx.setParameter(Phase90Effect::kResonance, 100, 0);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  fx.process(out, in, 0);  // before it settles the phased signal is still audible
  EXPECT_GT(std::fabs(out[0][5] - in[0][5]), 1e-4f);
  modtest::expectDryOnceSettled(fx, 600, 800);
}

TEST(Phase90Effect, levelHundredKeepsEightyFivePercentOfTheDry) {
  // With the sweep at rest (depth 0) the stage is a fixed all-pass: the output is the
  // phased copy plus 0.85 of the dry; where the chain turns the phase by 180 degrees the
  // two nearly cancel, at 0 degrees they add.
  Phase90Effect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.reset();
  fx.core.depth = SmoothedParam{0.0f};
  fx.setParameter(Phase90Effect::kLevel, 100, 0);
  fx.core.setResonance(0.0f);  // below the knob's range: a pure all-pass pair
  modtest::settle(fx, 400);
  const int n = 16 * 1024;
  // A small impulse keeps the waveshaping between the pairs negligible.
  auto y = render(fx, {testsupport::impulse(n, 0.01f)}, 1);
  for (float& v : y[0]) v *= 100.0f;
  // The response spans from |1 - 0.85| to 1 + 0.85 (less the post filter near 10 kHz).
  double lo = 1e9, hi = -1e9;
  for (double hz = 100; hz < 5000; hz *= 1.02) {
    const double db = testsupport::magnitudeDbAt(y[0], hz, kFs);
    lo = std::min(lo, db);
    hi = std::max(hi, db);
  }
  EXPECT_LT(lo, 20 * std::log10(0.3));
  EXPECT_NEAR(hi, 20 * std::log10(1.85), 0.5);
}

TEST(PhaserStage, cornerCurveOneAtTheLfoExtremes) {
  PhaserStage s;
  s.curve = 1;
  struct Case { float x; float c; float tol; } cases[] = {
      {-1.0f, 1.0f, 1e-5f}, {0.0f, 2.2f, 0.05f}, {0.9f, 9.749f, 1e-3f}, {1.0f, 11.074f, 1e-3f}};
  for (auto c : cases) EXPECT_NEAR(s.cornerMultiplier(c.x), c.c, c.tol) << "x " << c.x;
  // The two pieces meet at b = 0.95 (x = 0.9).
  EXPECT_NEAR(s.cornerMultiplier(0.8999f), s.cornerMultiplier(0.9001f), 0.01f);
}

TEST(PhaserStage, sectionCountWithBitOneSetInvertsTheChain) {
  auto run = [](int sections) {
    PhaserStage s;
    s.setSampleRate(kFs);
    s.curve = 1;
    s.tc1 = s.tc2 = Phase90Effect::kCornerTime;
    s.setSections(sections);
    AlignedBlock16 in, out;
    std::vector<float> y;
    for (int f = 0; f < 8; ++f) {
      in.clear();
      if (f == 0) in[0] = 1.0f;
      s.process(out.data, in.data, 0.0f);
      for (int k = 0; k < kFrameSize; ++k) y.push_back(out[k]);
    }
    return y;
  };
  const auto plain = run(1), inverted = run(2);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(inverted[i], -plain[i]) << i;
  EXPECT_GT(std::fabs(plain[0]), 0.1f);
}

// The stage is an all-pass: unity magnitude through the band above the DC block.
TEST(PhaserStage, withoutResonanceTheChainIsAnAllpass) {
  PhaserStage s;
  s.setSampleRate(kFs);
  s.curve = 1;
  s.tc1 = s.tc2 = Phase90Effect::kCornerTime;
  s.setSections(4);
  std::vector<float> y;
  AlignedBlock16 in, out;
  for (int f = 0; f < 1024; ++f) {
    in.clear();
    if (f == 0) in[0] = 1.0f;
    s.process(out.data, in.data, 0.3f);
    for (int k = 0; k < kFrameSize; ++k) y.push_back(out[k]);
  }
  for (double hz : {300.0, 1000.0, 2400.0, 8000.0, 15000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(y, hz, kFs), 0.0, 0.1) << hz << " Hz";
}

TEST(Phase90Effect, depthOpensGraduallyAfterConstruction) {
  Phase90Effect fx;
  fx.setSampleRate(kFs, 1, 1);
  EXPECT_EQ(fx.core.depth.current, 0.0f);
  modtest::settle(fx, 1);
  EXPECT_NEAR(fx.core.depth.current, 0.04f, 1e-6f);
  modtest::settle(fx, 200);
  EXPECT_NEAR(fx.core.depth.current, 1.0f, 1e-3f);
}
