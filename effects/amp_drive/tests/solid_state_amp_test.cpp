// Solid-state combo amp, clean and distortion: interface facts, the linear fade-in after
// reset, the multifilter only in the distortion variant, the compressor path and the
// unchanged set-up on a repeated rate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/solid_state_amp.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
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

std::unique_ptr<LabSeries5AmpEffect> amp(int variant, int channels = 1) {
  auto fx = std::make_unique<LabSeries5AmpEffect>(variant);
  fx->setSampleRate(kFs, channels, channels);
  return fx;
}

double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0.0;
  for (size_t n = 0; n < a.size(); ++n) d = std::max(d, static_cast<double>(std::fabs(a[n] - b[n])));
  return d;
}

TEST(SolidStateAmp, interfaceFactsByTypeCode) {
  amptest::expectInterfaceFacts({kTypeLabSeries5Clean, 11, 0, 0});
  amptest::expectInterfaceFacts({kTypeLabSeries5Dist, 11, 0, 0});
  std::unique_ptr<DspEffect> c(dspCreateEffect(kTypeLabSeries5Clean));
  std::unique_ptr<DspEffect> d(dspCreateEffect(kTypeLabSeries5Dist));
  EXPECT_EQ(dynamic_cast<LabSeries5AmpEffect*>(c.get())->variant, 0);
  EXPECT_EQ(dynamic_cast<LabSeries5AmpEffect*>(d.get())->variant, 1);
  LabSeries5AmpEffect fx(1);
  for (int index : {-1, 11, 500}) EXPECT_EQ(fx.setParameter(index, 3.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(fx.setParameter(2, 800.0f, 0), std::log(8.0f) / std::log(64.0f));
}

// The fade is the last multiplier, so a reset amp divided by one that was not reset (its
// states are the construction ones) reads the fade itself: k·16/(0.078 fs), then 1.
TEST(SolidStateAmp, linearFadeInOverSeventyEightMsAfterReset) {
  for (int variant = 0; variant < 2; ++variant) {
    auto faded = amp(variant);
    auto steady = amp(variant);
    faded->reset();
    const auto x = sine(220.0f, 0.1f, 300);
    const auto a = amptest::run(*faded, 1, x);
    const auto b = amptest::run(*steady, 1, x);
    const float step = kFrameSize / (kFs * 0.078f);
    for (int f : {0, 10, 50, 100, 200, 299}) {
      const float expected = std::min(1.0f, step * (f + 1));
      for (int i = 0; i < kFrameSize; ++i) {
        const size_t n = f * kFrameSize + i;
        if (std::fabs(b[n]) > 1e-4f) {
          ASSERT_NEAR(a[n] / b[n], expected, 1e-4f) << "variant " << variant << " frame " << f;
        }
      }
    }
    // 78 ms is 234 frames at 48 kHz: fully open from there on.
    EXPECT_LT(step * 233, 1.0f);
    EXPECT_GE(step * 235, 1.0f);
  }
}

TEST(SolidStateAmp, multifilterOnlyInTheDistortionVariant) {
  const auto x = sine(1400.0f, 0.05f, 200);
  for (int variant = 0; variant < 2; ++variant) {
    auto off = amp(variant);
    auto on = amp(variant);
    off->setParameter(5, 0.0f, 0);
    on->setParameter(5, 10.0f, 0);
    EXPECT_FLOAT_EQ(on->multifilterAmount, 0.3f);
    const double d = maxDifference(amptest::run(*off, 1, x), amptest::run(*on, 1, x));
    if (variant == 0)
      EXPECT_EQ(d, 0.0);
    else
      EXPECT_GT(d, 1e-3);
  }
}

// Each band is its analog prototype (a s^2 + b s + 1)/(a s^2 + c s + 1) through the
// bilinear transform: the digital response at f equals the analog one at the unwarped
// frequency (fs/pi) tan(pi f/fs); the peak is b/c (about 347 for band 1 near 1034 Hz).
TEST(SolidStateAmp, multifilterBandsFollowTheirPrototypes) {
  auto fx = amp(1);
  const double proto[6][3] = {{2.36925e-8, 0.0040617, 1.17e-5},     {1.29e-8, 0.0030086, 8.6e-6},
                              {6.293664e-9, 0.001974396, 6.396e-6}, {3.71112e-9, 0.001415264, 5.264e-6},
                              {1.895322e-9, 0.001037666, 3.666e-6}, {9.9405e-10, 7.0782e-4, 2.82e-6}};
  const double kPi = 3.141592653589793;
  for (int k = 0; k < 6; ++k) {
    const double a = proto[k][0], b = proto[k][1], c = proto[k][2];
    const Biquad& band = fx->multifilterBand[0][k];
    double peak = 0.0;
    for (double f = 100.0; f < 20000.0; f *= 1.002) {
      const double w = 2.0 * kFs * std::tan(kPi * f / kFs);
      const double re = 1.0 - a * w * w;
      const double analog = std::hypot(re, b * w) / std::hypot(re, c * w);
      peak = std::max(peak, analog);
      ASSERT_NEAR(band.magnitudeAt(static_cast<float>(f)), analog, 0.02 * analog + 1e-3) << "band " << k << " " << f;
    }
    EXPECT_NEAR(peak, b / c, 0.02 * b / c) << "band " << k;
  }
  EXPECT_NEAR(1.0 / (2.0 * kPi * std::sqrt(2.36925e-8)), 1034.0, 1.0);
}

TEST(SolidStateAmp, compressorSwitchRunsTheSignalThroughTheCompressorAtZero) {
  const auto x = sine(300.0f, 0.3f, 400);
  auto plain = amp(0);
  auto comp = amp(0);
  comp->setParameter(9, 0.0f, 0);
  plain->setParameter(9, 0.0f, 0);
  comp->setParameter(8, 1.0f, 0);
  const auto a = amptest::run(*plain, 1, x);
  const auto b = amptest::run(*comp, 1, x);
  EXPECT_GT(maxDifference(a, b), 1e-4);
  for (float v : b) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(comp->compression, 0.0f);
}

TEST(SolidStateAmp, repeatedRateChangesNothing) {
  const auto x = sine(300.0f, 0.3f, 300);
  auto a = amp(1);
  auto b = amp(1);
  for (auto* fx : {a.get(), b.get()}) {
    fx->setParameter(8, 1.0f, 0);
    fx->compressor->setParameterNormalised(1, 0.9f, 0);  // attack away from the amp's 0.3
  }
  a->setSampleRate(kFs, 1, 1);
  EXPECT_EQ(maxDifference(amptest::run(*a, 1, x), amptest::run(*b, 1, x)), 0.0);
}

TEST(SolidStateAmp, noAllocationAndFiniteEverywhere) {
  LabSeries5AmpEffect fx(1);
  fx.setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  {
    testsupport::AllocationScope scope;
    for (int r = 0; r < LabSeries5AmpEffect::kRows; ++r) fx.setParameterNormalised(r, 0.8f, 0);
    for (int f = 0; f < 100; ++f) fx.process(out, in, 0);
    EXPECT_EQ(scope.count(), 0u);
  }
  testsupport::SweepOptions opts;
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLabSeries5Clean); }, opts), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeLabSeries5Dist); }, opts), "");
}

}  // namespace
