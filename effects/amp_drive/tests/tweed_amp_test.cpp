// Tweed amp framework and the Tweed Deluxe: interface facts, Level applied after the
// decimator, the sag law of the clip stage, the shared volume/tone network and the
// quiet floor of the volume.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tweed_amp.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"

namespace {

constexpr float kFs = 48000.0f;

std::vector<float> sine(float hz, float amplitude, int frames) {
  std::vector<float> x(static_cast<size_t>(frames) * kFrameSize);
  for (size_t n = 0; n < x.size(); ++n) x[n] = amplitude * std::sin(6.2831853f * hz * n / kFs);
  return x;
}

std::unique_ptr<TweedDeluxeAmpEffect> deluxe() {
  auto fx = std::make_unique<TweedDeluxeAmpEffect>();
  fx->setSampleRate(kFs, 1, 1);
  fx->reset();
  return fx;
}

TEST(TweedDeluxe, interfaceFactsByTypeCode) {
  amptest::expectInterfaceFacts({kTypeTweedDeluxe, 24, 0, 3});
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeTweedDeluxe));
  EXPECT_NE(dynamic_cast<TweedDeluxeAmpEffect*>(fx.get()), nullptr);
  TweedDeluxeAmpEffect d;
  for (int index : {-1, 24, 99}) EXPECT_EQ(d.setParameter(index, 1.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(d.setParameter(23, 10.0f, 0), 1.0f);  // converted, no effect
}

// Level is the last multiplier, at the base rate: the ratio of two otherwise equal amps is
// one constant per frame, following the 0.04 glide toward 10^(6/20).
TEST(TweedDeluxe, levelAppliedAfterDecimationWithItsGlide) {
  auto a = deluxe();
  auto b = deluxe();
  b->setParameter(14, 6.0f, 0);
  const auto x = sine(440.0f, 0.2f, 200);
  const auto ya = amptest::run(*a, 1, x);
  const auto yb = amptest::run(*b, 1, x);
  const float target = std::pow(10.0f, 0.3f);
  float g = 1.0f;
  for (int f = 0; f < 200; ++f) {
    g += (target - g) * 0.04f;
    for (int i = 0; i < kFrameSize; ++i) {
      const size_t n = f * kFrameSize + i;
      if (std::fabs(ya[n]) > 1e-4f) {
        ASSERT_NEAR(yb[n] / ya[n], g, 2e-5f * g) << "frame " << f << " sample " << i;
      }
    }
  }
}

TEST(TweedDeluxe, sagFollowsClippingAndReturnsToOne) {
  auto fx = deluxe();
  EXPECT_FLOAT_EQ(fx->clipStage.sagDepth, 0.35f);
  fx->setParameter(7, 10.0f, 0);
  amptest::run(*fx, 1, sine(200.0f, 1.0f, 2000));
  EXPECT_LT(fx->sagGain, 0.95f);
  EXPECT_GE(fx->sagGain, 0.65f - 1e-6f);
  amptest::settle(*fx, 1, 6000);  // 2 s of silence
  EXPECT_NEAR(fx->sagGain, 1.0f, 1e-3f);
  // An envelope above 1 holds the gain at 1 - depth.
  TweedClipStage stage;
  stage.configure(58.75f, -52.5f, 0.6f, 0.0f, 0.12f, 0.65f, 40.0f);
  stage.sagEnvelope = 1.5f;
  float x[16] = {};
  stage.sagCoefficient = 0.0f;
  EXPECT_FLOAT_EQ(stage.process(x, nullptr), 0.65f);
}

TEST(TweedDeluxe, toneAndModeRedesignTheSameNetworkAsVolume) {
  auto a = deluxe();
  auto b = deluxe();
  a->setParameter(2, 3.0f, 0);
  a->setParameter(9, 1.0f, 0);
  a->setParameter(7, 6.0f, 0);
  b->setParameter(7, 6.0f, 0);
  b->setParameter(9, 1.0f, 0);
  b->setParameter(2, 3.0f, 0);
  const Biquad& p = a->volumeToneNetwork[0];
  const Biquad& q = b->volumeToneNetwork[0];
  EXPECT_EQ(p.b0, q.b0);
  EXPECT_EQ(p.a1, q.a1);
  EXPECT_EQ(p.a2, q.a2);
  // Input Hi and Low are different networks.
  const float hi = p.magnitudeAt(1000.0f);
  a->setParameter(9, 0.0f, 0);
  EXPECT_GT(std::fabs(20 * std::log10(hi / a->volumeToneNetwork[0].magnitudeAt(1000.0f))), 0.5f);
}

TEST(TweedDeluxe, volumeZeroStillPassesSignal) {
  auto fx = deluxe();
  fx->setParameter(7, 0.0f, 0);
  EXPECT_NEAR(fx->volumeGain.value, 0.005f, 1e-6f);
  const auto y = amptest::run(*fx, 1, sine(440.0f, 0.5f, 400));
  double peak = 0;
  for (size_t n = 3200; n < y.size(); ++n) peak = std::max(peak, static_cast<double>(std::fabs(y[n])));
  EXPECT_GT(peak, 1e-5);
}

TEST(TweedDeluxe, noAllocationAndFiniteEverywhere) {
  TweedDeluxeAmpEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  {
    testsupport::AllocationScope scope;
    for (int r = 0; r < TweedAmpModel::kRows; ++r) fx.setParameterNormalised(r, 0.8f, 0);
    for (int f = 0; f < 100; ++f) fx.process(out, in, 0);
    EXPECT_EQ(scope.count(), 0u);
  }
  testsupport::SweepOptions opts;
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTweedDeluxe); }, opts), "");
}

}  // namespace
