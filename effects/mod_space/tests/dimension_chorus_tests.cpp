#include "effects/mod_space/dimension_chorus.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;
using Buttons = std::array<int, 4>;

modtest::Stereo renderWith(const Buttons& b, bool monoInput = false) {
  DimensionDEffect fx;
  fx.setSampleRate(kFs, monoInput ? 1 : 2, 2);
  fx.reset();
  for (int k = 0; k < 4; ++k) fx.setParameter(k, static_cast<float>(b[k]), 0);
  const auto l = testsupport::noise(16 * 3000, 0.5f, 11), r = testsupport::noise(16 * 3000, 0.5f, 12);
  if (monoInput) return render(fx, {l}, 2);
  return render(fx, {l, r}, 2);
}
}  // namespace

// Button combinations the settings make equal give bit-identical output.
TEST(DimensionDEffect, equivalentButtonCombinationsAreBitIdentical) {
  struct Case { Buttons a, b; } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 1, 0}},  // no button sounds like button 3
      {{0, 1, 0, 0}, {1, 1, 0, 0}},  // 1 and 2 together behave as 2
      {{0, 0, 1, 0}, {1, 1, 1, 0}},  // 3 overrides 1 and 2
      {{0, 0, 0, 1}, {1, 1, 0, 1}},  // so does 4
      {{0, 0, 0, 1}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto x = renderWith(c.a), y = renderWith(c.b);
    EXPECT_EQ(x[0], y[0]) << c.a[0] << c.a[1] << c.a[2] << c.a[3] << " vs " << c.b[0] << c.b[1] << c.b[2] << c.b[3];
    EXPECT_EQ(x[1], y[1]);
  }
  // Distinct settings differ.
  EXPECT_NE(renderWith({1, 0, 0, 0})[0], renderWith({0, 1, 0, 0})[0]);
  EXPECT_NE(renderWith({0, 0, 0, 0})[0], renderWith({1, 0, 0, 0})[0]);
}

// Button 4 differs from no button only in the own-side wet gain (-0.56 instead of -0.2):
// out = 0.92 (dry + g own + 0.75 other), so the difference is 0.92 * -0.36 * own, and the
// other side's wet follows from either output.
TEST(DimensionDEffect, buttonFourChangesOnlyTheOwnSideWetGain) {
  const auto plain = renderWith({0, 0, 0, 0}), four = renderWith({0, 0, 0, 1});
  const auto l = testsupport::noise(16 * 3000, 0.5f, 11), r = testsupport::noise(16 * 3000, 0.5f, 12);
  double worst = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    const double L = (four[0][i] - plain[0][i]) / (0.92 * -0.36);
    const double R = (four[1][i] - plain[1][i]) / (0.92 * -0.36);
    const double rebuilt = 0.92 * (l[i] - 0.2 * L + 0.75 * R);
    worst = std::max(worst, std::abs(rebuilt - plain[0][i]));
  }
  EXPECT_LT(worst, 1e-4);
}

// A mono input feeds both lines from input 0; the wet signals still move apart.
TEST(DimensionDEffect, monoInputUsesInputZeroForBothSides) {
  const auto y = renderWith({0, 0, 0, 0}, true);
  EXPECT_NE(y[0], y[1]);
  const auto l = testsupport::noise(16 * 3000, 0.5f, 11);
  DimensionDEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  const auto z = render(fx, {l, l}, 2);
  EXPECT_EQ(y[0], z[0]);
  EXPECT_EQ(y[1], z[1]);
}

// The default setting: the dry path at once, the wet copies between 4.1 and 7.08 ms.
TEST(DimensionDEffect, delayRangeOfTheDefaultSetting) {
  DimensionDEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  auto y = render(fx, {modtest::impulseTrain(8192, 1), modtest::impulseTrain(8192, 1)}, 2);
  EXPECT_NEAR(y[0][0], 0.92f, 1e-3f);
  const int first = static_cast<int>(0.0041f * kFs) - 40, last = static_cast<int>(0.00708f * kFs) + 200;
  double early = 0, inside = 0;
  for (int n = 1; n < first; ++n) early += std::abs(y[0][n]);
  for (int n = first; n < last; ++n) inside += std::abs(y[0][n]);
  EXPECT_LT(early, 0.05 * inside);
  EXPECT_GT(inside, 0.1);
}
