#include "effects/eq_dynamics/transient_designer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

std::unique_ptr<TransientDesignerEffect> makeDesigner(int mode, float attack, float sustain, int channels = 1) {
  auto fx = std::make_unique<TransientDesignerEffect>();
  fx->reset();
  fx->setSampleRate(kFs, channels, channels);
  fx->setParameter(0, attack, 0);
  fx->setParameter(1, sustain, 0);
  fx->setParameter(2, static_cast<float>(mode), 0);
  return fx;
}

// Decaying tone bursts: 1 s of a 1 kHz tone falling by 1/e each 0.2 s, then 0.5 s of
// silence.
constexpr int kBurstPeriod = 72000;
std::vector<float> toneBursts(int count) {
  std::vector<float> x(count * kBurstPeriod, 0.0f);
  for (int b = 0; b < count; ++b)
    for (int i = 0; i < 48000; ++i)
      x[b * kBurstPeriod + i] =
          static_cast<float>(0.8 * std::exp(-i / 9600.0) * std::sin(2.0 * dyntest::kPi * 1000.0 * i / kFs));
  return x;
}

TEST(TransientDesignerEffect, DescriptorsAndFactory) { dyntest::expectDynamicsDescriptors(kTypeTransientDesigner, 3); }

// Attack and Sustain at 0 pass the signal exactly, in both versions, mono and stereo.
TEST(TransientDesignerEffect, ZeroSettingsAreExactIdentity) {
  const auto l = toneBursts(1), r = testsupport::noise(kBurstPeriod, 0.3f, 5);
  for (int mode : {0, 1})
    for (int channels : {1, 2}) {
      auto fx = makeDesigner(mode, 0.0f, 0.0f, channels);
      std::vector<float> yl, yr;
      dyntest::run(*fx, l, yl, channels == 2 ? &r : nullptr, channels == 2 ? &yr : nullptr);
      for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(yl[i], l[i]) << "mode " << mode << " channels " << channels << " sample " << i;
        if (channels == 2) {
          ASSERT_EQ(yr[i], r[i]) << "mode " << mode << " sample " << i;
        }
      }
      EXPECT_FLOAT_EQ(fx->getValue(0), -12.0f);
    }
}

// The first version's amounts: ka = 10^(x k/300) - 1 (k 5 up, 10 down), ks with k 7.5
// up and 5 down.
TEST(TransientDesignerEffect, FirstVersionAmounts) {
  const struct {
    int row;
    float x, expected;
  } cases[] = {{0, 15.0f, 0.7783f}, {0, -15.0f, -0.6838f}, {0, 0.0f, 0.0f},
               {1, 24.0f, 2.9811f}, {1, -24.0f, -0.6019f}, {1, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    TransientDesignerV1Effect v1;
    v1.setParameter(c.row, c.x, 0);
    EXPECT_NEAR(c.row == 0 ? v1.attackAmount : v1.sustainAmount, c.expected, 1e-4f) << c.row << " " << c.x;
  }
}

// Attack up lifts the onsets against the decays, attack down lowers them, sustain up
// lifts the decays against the onsets. Measured as the level change (dB, against the
// unprocessed signal) of the first 2 ms of each burst and of its last half second.
TEST(TransientDesignerEffect, AttackAndSustainShapeTheEnvelope) {
  const auto x = toneBursts(3);
  auto regionDb = [&](const std::vector<float>& y, int from, int to) {
    double ey = 0.0, ex = 0.0;
    for (int b = 0; b < 3; ++b)
      for (int i = b * kBurstPeriod + from; i < b * kBurstPeriod + to; ++i) {
        ey += double(y[i]) * y[i];
        ex += double(x[i]) * x[i];
      }
    return 10.0 * std::log10(ey / ex);
  };
  const struct {
    float attack, sustain;
    double sign;  // +1: the onsets rise against the tails by more than 1 dB; -1: the reverse
  } cases[] = {{15.0f, 0.0f, 1.0}, {-15.0f, 0.0f, -1.0}, {0.0f, 24.0f, -1.0}};
  for (int mode : {0, 1})
    for (const auto& c : cases) {
      auto fx = makeDesigner(mode, c.attack, c.sustain);
      std::vector<float> y;
      dyntest::run(*fx, x, y);
      const double onset = regionDb(y, 0, 96), tail = regionDb(y, 24000, 48000);
      EXPECT_GT(c.sign * (onset - tail), 1.0)
          << "mode " << mode << " attack " << c.attack << " sustain " << c.sustain << ": onset " << onset
          << " dB, tail " << tail << " dB";
    }
}

// The second version's gain is a power of ten: never negative, at most 0.07 |Attack| +
// the sustain term decades up.
TEST(TransientDesignerEffect, SecondVersionGainBounds) {
  const auto x = toneBursts(1);
  for (float attack : {15.0f, -15.0f}) {
    auto fx = makeDesigner(1, attack, 0.0f);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    const float bound = std::pow(10.0f, 0.07f * 15.0f) * 1.0001f;
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i] == 0.0f) continue;
      const float g = y[i] / x[i];
      ASSERT_GT(g, 0.0f) << i;
      ASSERT_LE(g, bound) << i;
      ASSERT_GE(g, 1.0f / bound) << i;
    }
  }
}

// Mode: index 2 sets the version (returns 1 or 0), with the no-apply flag it returns
// the value unchanged; a new object runs the second version; the version not selected
// keeps its state.
TEST(TransientDesignerEffect, ModeSwitch) {
  TransientDesignerEffect fx;
  EXPECT_EQ(fx.mode, 1);
  EXPECT_EQ(fx.setParameter(2, 0.3f, 1), 0.3f);
  EXPECT_EQ(fx.mode, 1);
  EXPECT_EQ(fx.setParameter(2, 0.3f, 0), 0.0f);
  EXPECT_EQ(fx.mode, 0);
  EXPECT_EQ(fx.setParameterNormalised(2, 1.0f, 0), 1.0f);
  EXPECT_EQ(fx.mode, 1);
  EXPECT_EQ(fx.setParameter(5, 1.0f, 0), 0.0f);
  fx.setSampleRate(kFs, 1, 1);
  fx.reset();
  fx.setParameter(0, 10.0f, 0);
  EXPECT_NEAR(fx.first.attackAmount, std::pow(10.0f, 50.0f / 300.0f) - 1.0f, 1e-6f);
  EXPECT_NEAR(fx.second.attackScale, 0.5f, 1e-6f);
  const auto x = toneBursts(1);
  std::vector<float> y;
  dyntest::run(fx, x, y);
  EXPECT_EQ(fx.first.e1.sampleEnvelope, 0.0f);  // the first version did not run
  EXPECT_GT(fx.second.f1.sampleEnvelope, 0.0f);
}

TEST(TransientDesignerEffect, NoAllocationInProcess) {
  EXPECT_EQ(dyntest::allocationsInProcess(kTypeTransientDesigner, 2), 0u);
}

TEST(TransientDesignerEffect, EveryParameterExtremeIsFinite) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTransientDesigner); }), "");
}

}  // namespace
