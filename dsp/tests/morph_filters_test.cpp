/*
 * Checks the filters that blend between two settings, A and B. For the morph classes, setTargets
 * names the filters to be written, setting(0) and setting(1) hold the two ends, and setMorph
 * computes the blend and stores it in the targets. The ends must come out bit for bit, while the
 * middle moves geometrically, in ratios and not in differences. GainBlend does the same for a
 * level, and AsymmetricLowpass uses different corners for rising and falling input.
 */
#include "dsp/morph_filters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFs = 96000.0f;

OnePole lowpass(float hz) {
  OnePole p;
  p.sampleRate = kFs;
  p.setLowpass(hz);
  return p;
}

// Analog corner of a bilinear first-order pole a1 (y = ... + a1 y1).
double cornerHz(float a1) { return 2.0 * kFs * (1.0 - a1) / (1.0 + a1) / (2.0 * 3.14159265358979); }

TEST(FirstOrderMorph, endsAreExactAndTheMiddleIsGeometric) {
  FirstOrderMorph m;
  OnePole t1, t2;
  t1.sampleRate = t2.sampleRate = kFs;
  // setMorph writes through these pointers, so the targets must live as long as the morph is in
  // use. The second one may be null, as the later tests show.
  m.setTargets(&t1, &t2, 0, nullptr, nullptr);
  m.setting(0) = lowpass(100.0f);
  m.setting(1) = lowpass(10000.0f);
  m.setMorph(0.0f);
  EXPECT_EQ(t1.b0, m.settingA.b0);
  EXPECT_EQ(t1.b1, m.settingA.b1);
  EXPECT_EQ(t1.a1, m.settingA.a1);
  m.setMorph(1.0f);
  EXPECT_EQ(t2.b0, m.settingB.b0);
  EXPECT_EQ(t2.b1, m.settingB.b1);
  EXPECT_EQ(t2.a1, m.settingB.a1);
  m.setMorph(0.5f);
  // Halfway between 100 Hz and 10 kHz in ratio is sqrt(100 x 10000) = 1000 Hz.
  EXPECT_NEAR(cornerHz(t1.a1), 1000.0, 100.0) << "a crossfade would put the corner near 5 kHz";
  // Gain, zero and pole move each on their own path: the DC gain dips (0.9 here).
  EXPECT_NEAR(t1.magnitudeAt(1.0f), 1.0f, 0.12f);
}

TEST(FirstOrderMorph, leavingAnIdentityStartsFlatAndHighPassesKeepTheirDcZero) {
  FirstOrderMorph m;
  OnePole t;
  m.setTargets(&t, nullptr, 0, nullptr, nullptr);
  m.setting(0);  // identity
  m.setting(1) = lowpass(2000.0f);
  // A morph just above 0 runs the blending code and not the exact end, so this catches a jump on
  // leaving the identity.
  m.setMorph(1e-3f);
  for (float hz : {20.0f, 2000.0f, 20000.0f, 45000.0f}) EXPECT_NEAR(t.magnitudeAt(hz), 1.0f, 0.01f) << hz;
  m.setMorph(0.0f);
  EXPECT_EQ(t.b0, 1.0f);
  EXPECT_EQ(t.a1, 0.0f);

  OnePole a, b;
  a.sampleRate = b.sampleRate = kFs;
  a.setHighpass(50.0f);
  b.setHighpass(500.0f);
  m.setting(0) = a;
  m.setting(1) = b;
  for (float x : {0.1f, 0.5f, 0.9f}) {
    m.setMorph(x);
    // b1 = -b0 puts the zero exactly at DC. The comparison is exact because the smallest
    // difference would let some DC through.
    EXPECT_EQ(t.b1, -t.b0) << "x " << x;
  }
}

TEST(MorphFilters, nonPositiveGainsFallBackToSettingA) {
  FirstOrderMorph m;
  OnePole t;
  m.setTargets(&t, nullptr, 0, nullptr, nullptr);
  OnePole inverted = lowpass(300.0f);
  // Turning both feed-forward signs inverts the filter without moving its pole. A negative gain
  // and a positive one have no real geometric mean, so the middle of the morph has to return
  // setting A.
  inverted.b0 = -inverted.b0, inverted.b1 = -inverted.b1;
  m.setting(0) = inverted;
  m.setting(1) = lowpass(3000.0f);
  m.setMorph(0.5f);
  EXPECT_EQ(t.b0, inverted.b0);
  EXPECT_EQ(t.a1, inverted.a1);
  // The end at 1 needs no blending and still gives setting B.
  m.setMorph(1.0f);
  EXPECT_EQ(t.a1, m.settingB.a1);

  SecondOrderMorph s;
  Biquad bt;
  s.setTargets(&bt, nullptr, 0, nullptr, nullptr);
  // A gain of zero has no finite logarithm or usable ratio either, and a blend built on one would
  // fill the coefficients with NaN or infinity.
  s.setting(0).b0 = 0.0f;
  Biquad& b = s.setting(1);
  b.sampleRate = kFs;
  b.setPeak(6.0f, 1000.0f, 1.0f);
  s.setMorph(0.5f);
  for (float c : {bt.b0, bt.b1, bt.b2, bt.a1, bt.a2}) EXPECT_TRUE(std::isfinite(c));
  EXPECT_EQ(bt.b0, 0.0f);
}

TEST(SecondOrderMorph, endsAreExactFactoredOrNot) {
  struct Case {
    const char* name;
    // Overdamped low-passes have two real poles, so each can be split into first-order factors.
    // Resonant peaks have a complex pair and cannot. The morph takes a separate path for each
    // kind, reported in m.factored.
    bool factored;
  } cases[] = {{"overdamped low-passes", true}, {"resonant peaks", false}};
  for (const Case& c : cases) {
    SecondOrderMorph m;
    Biquad t1, t2;
    t1.sampleRate = t2.sampleRate = kFs;
    BiquadCascade4 cascade;
    m.setTargets(&t1, &t2, 1, &cascade, nullptr);
    Biquad& a = m.setting(0);
    Biquad& b = m.setting(1);
    a.sampleRate = b.sampleRate = kFs;
    if (c.factored) {
      a.setLowpass(200.0f, 3.0f);
      b.setLowpass(5000.0f, 2.5f);
    } else {
      a.setPeak(9.0f, 1000.0f, 4.0f);
      b.setPeak(9.0f, 4000.0f, 4.0f);
    }
    for (float x : {0.0f, 1.0f}) {
      m.setMorph(x);
      const Biquad& e = x == 0.0f ? m.settingA : m.settingB;
      EXPECT_EQ(m.factored, c.factored ? 1 : 0) << c.name;
      EXPECT_EQ(t1.b0, e.b0) << c.name << " x " << x;
      EXPECT_EQ(t1.b1, e.b1) << c.name;
      EXPECT_EQ(t1.b2, e.b2) << c.name;
      EXPECT_EQ(t1.a1, e.a1) << c.name;
      EXPECT_EQ(t2.a2, e.a2) << c.name;
    }
    m.setMorph(0.5f);
    if (!c.factored) {
      // The peak moves to the geometric middle, 2 kHz, keeping its height.
      float bestHz = 0.0f, best = 0.0f;
      // Steps of one per cent are about 20 Hz wide near 2 kHz, well inside the tolerance of 200
      // Hz.
      for (float hz = 500.0f; hz < 8000.0f; hz *= 1.01f)
        if (t1.magnitudeAt(hz) > best) best = t1.magnitudeAt(hz), bestHz = hz;
      EXPECT_NEAR(bestHz, 2000.0f, 200.0f);
      EXPECT_NEAR(20.0f * std::log10(best), 9.0f, 1.0f);
    } else {
      EXPECT_NEAR(t1.magnitudeAt(10.0f), 1.0f, 0.12f) << "DC gain of two low-passes";
      EXPECT_LT(t1.magnitudeAt(20000.0f), 0.5f);
    }
  }
}

TEST(GainBlend, levelsBlendGeometrically) {
  GainBlend g;
  g.setLevelDb(0, 0.0f);
  g.setLevelDb(1, -20.0f);
  g.setBlend(0.5f);
  // Blending in decibels gives -10 dB. Averaging the linear gains 1 and 0.1 would give 0.55, about
  // -5.2 dB.
  EXPECT_NEAR(20.0f * std::log10(g.output), -10.0f, 1e-4f);
  // Levels are stored as log10 of the gain, so a gain of 0 needs a floor to stay finite.
  g.setLevelLinear(0, 0.0f);
  EXPECT_FLOAT_EQ(g.levelA, -4.0f);  // 1e-4, -80 dB
  g.setBlend(0.0f);
  EXPECT_NEAR(g.output, 1e-4f, 1e-9f);
}

TEST(AsymmetricLowpass, bypassAboveTwentyKilohertzAndDirectionalCorners) {
  AsymmetricLowpass f;
  f.setFormat(48000.0f, 2);
  float frame[16], copy[16];
  for (int i = 0; i < 16; ++i) frame[i] = copy[i] = std::sin(0.7f * i);
  f.setCorner(0, 20000.0f);
  f.setCorner(1, 25000.0f);
  f.setMorph(0.3f);
  f.process(frame, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[i], copy[i]);

  f.setCorner(0, 1000.0f);
  f.setCorner(1, 1000.0f);
  // Clears the state left by the bypassed frame, so that the filter starts from zero like the
  // fresh reference sections. The morph is still 0.3, but with equal corners it has no effect on
  // the frequency.
  f.resetChannels();
  OnePole rising, falling;
  rising.sampleRate = falling.sampleRate = 48000.0f;
  rising.setLowpassMatched(1000.0f);
  // Falling input uses a corner six times the one set, 6000 Hz for 1000 Hz.
  falling.setLowpassMatched(6000.0f);
  float up[16], down[16];
  for (int block = 0; block < 8; ++block) {  // a step up: the rising section alone
    for (float& v : up) v = 1.0f;
    f.process(up, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(up[i], rising.tick(1.0f)) << block << ":" << i;
  }
  // Both directions continue from one shared state, so the change of section causes no jump in the
  // output.
  falling.x1 = rising.x1, falling.y1 = rising.y1;
  for (float& v : down) v = 0.0f;  // the step down: the falling section
  f.process(down, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(down[i], falling.tick(0.0f)) << i;
}

}  // namespace
