#include "dsp/waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

struct CurveCase {
  int type;
  float a, b, c, d;
  float x;
  float expected;
};

TEST(Waveshaper, curvesAtKneeAndLimitPoints) {
  const float sineEnd = 0.5f + 0.5f * 1.5707964f;
  const std::vector<CurveCase> cases = {
      // hard clip to [b, a]
      {0, 0.8f, -0.6f, 0, 0, 1.0f, 0.8f},
      {0, 0.8f, -0.6f, 0, 0, -1.0f, -0.6f},
      {0, 0.8f, -0.6f, 0, 0, 0.3f, 0.3f},
      {0, 0.8f, -0.6f, 0, 0, 0.8f, 0.8f},
      // quadratic knee: from the knee (0.5) to the end 2a - c = 1.5
      {1, 1, -1, 0.5f, -0.5f, 0.5f, 0.5f},
      {1, 1, -1, 0.5f, -0.5f, 1.0f, 0.875f},
      {1, 1, -1, 0.5f, -0.5f, 1.5f, 1.0f},
      {1, 1, -1, 0.5f, -0.5f, 2.0f, 1.0f},
      {1, 1, -1, 0.5f, -0.5f, -1.0f, -0.875f},
      {1, 1, -1, 0.5f, -0.5f, -3.0f, -1.0f},
      {1, 1, -1, 0.5f, -0.5f, 0.2f, 0.2f},
      // asymmetric: the lower side reaches -0.5 at 2b - d = -0.75
      {1, 1, -0.5f, 0.5f, -0.25f, -0.75f, -0.5f},
      // between the lower knee and the end: b - (x - h)^2 / (4 (b - d)) = -0.4375 at -0.5
      {1, 1, -0.5f, 0.5f, -0.25f, -0.5f, -0.4375f},
      // sine knee reaches the level at c + (a - c) pi/2
      {2, 1, -1, 0.5f, -0.5f, 0.5f, 0.5f},
      {2, 1, -1, 0.5f, -0.5f, 0.75f, std::sin(0.25f * 2.0f) * 0.5f + 0.5f},
      {2, 1, -1, 0.5f, -0.5f, sineEnd, 1.0f},
      {2, 1, -1, 0.5f, -0.5f, 3.0f, 1.0f},
      {2, 1, -1, 0.5f, -0.5f, -sineEnd, -1.0f},
      // soft threshold: 0 up to the knee, f (x - c)^2 up to 2a - c, then x - a
      {3, 1, 0, 0.5f, 0, 0.4f, 0.0f},
      {3, 1, 0, 0.5f, 0, 0.75f, 0.03125f},
      {3, 1, 0, 0.5f, 0, 1.5f, 0.5f},
      {3, 1, 0, 0.5f, 0, 2.0f, 1.0f},
      {3, 1, 0, 0.5f, 0, -5.0f, 0.0f},
      // gain form of the quadratic knee
      {4, 1, -1, 0.5f, -0.5f, 0.2f, 1.0f},
      {4, 1, -1, 0.5f, -0.5f, 1.0f, 0.875f},
      {4, 1, -1, 0.5f, -0.5f, 2.0f, 0.5f},
      {4, 1, -1, 0.5f, -0.5f, -4.0f, 0.25f},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    Waveshaper s;
    s.configure(c.type, c.a, c.b, c.c, c.d);
    float buf[1] = {c.x};
    s.process(buf, 1);
    EXPECT_NEAR(buf[0], c.expected, 1e-6f) << "type " << c.type << " x " << c.x;
    EXPECT_NEAR(s.shape(c.x), c.expected, 1e-6f) << "type " << c.type << " x " << c.x;
  }
}

TEST(Waveshaper, kneesJoinWithMatchingSlope) {
  // Types 1 and 2 leave the identity with slope 1 and meet the level with slope 0; type 3
  // meets x - a with slope 1.
  const float h = 1e-3f;
  for (int type : {1, 2}) {
    Waveshaper s;
    s.configure(type, 1, -1, 0.5f, -0.5f);
    EXPECT_NEAR((s.shape(0.5f + h) - s.shape(0.5f)) / h, 1.0f, 5e-3f) << type;
    EXPECT_NEAR((s.shape(s.upperEnd) - s.shape(s.upperEnd - h)) / h, 0.0f, 5e-3f) << type;
  }
  Waveshaper t;
  t.configure(3, 1, 0, 0.5f, 0);
  EXPECT_NEAR((t.shape(1.5f) - t.shape(1.5f - h)) / h, 1.0f, 5e-3f);
}

TEST(Waveshaper, measuredSumAndUnknownType) {
  Waveshaper s;
  s.configure(1, 1, -1, 0.5f, -0.5f);
  std::vector<float> between = {0.1f, -0.4f, 0.5f, 0.0f, -0.5f, 0.3f, 0.2f};
  EXPECT_EQ(s.processMeasured(between.data(), 7), 0.0f);
  std::vector<float> some = {1.0f, 0.2f, -2.0f, 0.0f, 0.0f};  // odd count: remainder path
  EXPECT_NEAR(s.processMeasured(some.data(), 5), 0.125f + 1.0f, 1e-6f);
  EXPECT_NEAR(some[0], 0.875f, 1e-6f);
  EXPECT_EQ(some[2], -1.0f);
  Waveshaper g;
  g.configure(4, 1, -1, 0.5f, -0.5f);
  std::vector<float> gx = {2.0f, 0.1f};
  EXPECT_NEAR(g.processMeasured(gx.data(), 2), (2.0f - 0.5f) + (1.0f - 0.1f), 1e-6f);
  Waveshaper bad;
  bad.configure(1, 1, -1, 0.5f, -0.5f);
  bad.type = 7;
  std::vector<float> keep = {3.0f, -3.0f};
  EXPECT_EQ(bad.processMeasured(keep.data(), 2), 0.0f);
  bad.process(keep.data(), 2);
  EXPECT_EQ(keep[0], 3.0f);
  EXPECT_EQ(keep[1], -3.0f);
}

TEST(Waveshaper, scaledAddsShapedDrivenInput) {
  for (int type : {0, 1, 2, 3}) {
    Waveshaper s;
    s.configure(type, 1, -1, 0.5f, -0.5f);
    std::vector<float> x = {0.3f, -0.9f, 1.7f};
    const auto orig = x;
    waveshapeScaled(s, x.data(), 0.0f, 3);  // + shape(0) = 0
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], orig[i]) << type;
    waveshapeScaled(s, x.data(), 2.0f, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], orig[i] + s.shape(2.0f * orig[i]), 1e-6f) << type;
  }
  Waveshaper hard;
  hard.configure(0, 0.8f, -0.8f, 0, 0);
  float v[1] = {0.6f};
  waveshapeScaled(hard, v, 2.0f, 1);
  EXPECT_NEAR(v[0], 1.4f, 1e-6f);
  Waveshaper gain;
  gain.configure(4, 1, -1, 0.5f, -0.5f);
  float w[1] = {0.6f};
  waveshapeScaled(gain, w, 2.0f, 1);
  EXPECT_EQ(w[0], 0.6f);  // the gain form is not a curve to add
}

TEST(Waveshaper, kneeEqualToLevelStaysFinite) {
  // a = c makes the knee coefficients infinite, but the end then coincides with the knee
  // so the polynomial is never evaluated.
  for (int type : {1, 2, 3, 4}) {
    Waveshaper s;
    s.configure(type, 0.5f, -0.5f, 0.5f, -0.5f);
    for (float x : {-2.0f, -0.5f, -0.2f, 0.0f, 0.4f, 0.5f, 0.6f, 3.0f})
      EXPECT_TRUE(std::isfinite(s.shape(x))) << "type " << type << " x " << x;
  }
}

TEST(Waveshaper, allocatesNothing) {
  Waveshaper s;
  AlignedBlock16 f;
  f.fill(2);
  testsupport::AllocationScope scope;
  for (int type = 0; type < 5; ++type) {
    s.configure(type, 1, -1, 0.5f, -0.5f);
    s.process(f);
    s.processMeasured(f);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
