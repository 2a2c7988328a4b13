// Bass and width enhancer: pass-through at rest, the width law, the bass bands.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "effects/eq_dynamics/enhancer.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

// TruBass 0 and Wow 0: the input times the volume.
TEST(SrsWow, restIsInputTimesVolume) {
  SrsWowEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(3, 6.0f, 0);
  // The volume glides from current to target; left gliding, the first samples would miss the fixed
  // gain g expected below.
  fx.volume.current = fx.volume.target;  // at rest
  const auto l = testsupport::noise(4096, 0.5f, 1), r = testsupport::noise(4096, 0.5f, 2);
  std::vector<float> yl, yr;
  eqtest::runStereo(fx, l, r, yl, yr);
  // 6 dB as a linear factor: 10^(6/20) = 10^0.3, about 1.995.
  const float g = std::pow(10.0f, 0.3f);
  for (int n = 0; n < 4096; ++n) {
    ASSERT_FLOAT_EQ(yl[n], l[n] * g) << n;
    ASSERT_FLOAT_EQ(yr[n], r[n] * g) << n;
  }
}

// Wow at 100 % with equal channels: the side path is silent and each channel leaves as
// 0.7 + 2 x 0.5376 = 1.7752 times itself.
TEST(SrsWow, fullWowOnEqualChannels) {
  SrsWowEffect fx;
  fx.setSampleRate(44100.0f, 2, 2);
  fx.setParameter(2, 100.0f, 0);
  // The comparison starts at sample 0 with a tolerance of 1e-5, so the Wow amount must have
  // arrived before the noise goes in.
  eqtest::settle(fx, 2, 600);
  const auto x = testsupport::noise(2048, 0.3f);
  std::vector<float> yl, yr;
  eqtest::runStereo(fx, x, x, yl, yr);
  for (int n = 0; n < 2048; ++n) {
    ASSERT_NEAR(yl[n], 1.7752f * x[n], 1e-5) << n;
    ASSERT_EQ(yr[n], yl[n]);
  }
}

// Two mono instances differ only in Wow, untouched in one and 100 % in the other; exact equality
// proves the row has no effect on a single channel.
TEST(SrsWow, monoSkipsWidth) {
  SrsWowEffect a, b;
  a.setSampleRate(44100.0f, 1, 1);
  b.setSampleRate(44100.0f, 1, 1);
  b.setParameter(2, 100.0f, 0);
  const auto x = testsupport::noise(16 * 300, 0.3f);
  const auto ya = eqtest::run(a, 1, x), yb = eqtest::run(b, 1, x);
  for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(ya[n], yb[n]) << n;
}

// The width network against its analog law, through the side path alone (L = -R).
TEST(SrsWow, widthNetworkFollowsItsLaw) {
  SrsWowEffect fx;
  fx.setSampleRate(96000.0f, 2, 2);
  fx.setParameter(2, 100.0f, 0);
  eqtest::settle(fx, 2, 600);
  // Order matters: settling brings Wow to its full amount, then the reset clears the filter
  // memory, so the impulse meets empty filters at full width.
  fx.reset();
  // 32768 samples at 96 kHz last 0.34 s, while the slowest pole of the law below decays in about 4
  // ms, so the tail is captured whole.
  std::vector<float> l(1 << 15, 0.0f), r(1 << 15, 0.0f);
  l[0] = 0.01f;
  r[0] = -0.01f;
  std::vector<float> yl, yr;
  eqtest::runStereo(fx, l, r, yl, yr);
  // L = 0.7 x + 1.9656 H(S), S = 2 x: the response of (yl - 0.7 l) / (2 x 1.9656).
  for (size_t n = 0; n < yl.size(); ++n) yl[n] = (yl[n] - 0.7f * l[n]) / (0.01f * 2.0f * 1.9656f);
  for (double hz : {100.0, 1000.0, 5000.0}) {
    const std::complex<double> s(0.0, 2 * M_PI * hz);
    // H is zero at DC and levels off at 16288.561 / 9782.127 = 1.665 far above the band. It is
    // evaluated at hz itself, without prewarping, so the 0.1 dB tolerance also covers the
    // discretisation error.
    const std::complex<double> h = s * (16288.561 * s * s + 348703296.0 * s + 1863730724864.0) /
                                   (9782.127 * s * s * s + 542857344.0 * s * s + 1047382458368.0 * s + 228354854748160.0);
    EXPECT_NEAR(testsupport::magnitudeDbAt(yl, hz, 96000.0), 20 * std::log10(std::abs(h)), 0.1) << hz;
  }
}

// The bass bands peak near their centres (about 38.7, 58.1, 96.8 Hz; 145, 194, 97 Hz).
TEST(SrsWow, bassBandsPeakAtTheirCentres) {
  const double centres[2][3] = {{38.7, 58.1, 96.8}, {145.1, 193.6, 96.8}};
  for (int mode = 0; mode < 2; ++mode) {
    SrsWowEffect fx;
    fx.setSampleRate(48000.0f, 1, 1);
    fx.setParameter(0, mode, 0);
    for (int i = 0; i < 3; ++i) {
      // No audio has run yet: the coefficients must already be in place when setParameter returns.
      const Biquad& b = fx.bassBands[i];
      const float c = static_cast<float>(centres[mode][i]);
      // 0.8 and 1.25 are reciprocal, so the probes sit equally far from the centre on a log axis.
      // For 96.8 Hz they are 77.4 and 121 Hz, and a single peak must lie between them.
      EXPECT_GT(b.magnitudeAt(c), b.magnitudeAt(c * 0.8f)) << mode << " " << i;
      EXPECT_GT(b.magnitudeAt(c), b.magnitudeAt(c * 1.25f)) << mode << " " << i;
    }
  }
}

TEST(SrsWow, truBassAddsLowContent) {
  SrsWowEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(1, 100.0f, 0);
  const auto x = testsupport::sine(44100, 60.0, 44100.0, 0.5f);
  const auto y = eqtest::run(fx, 1, x);
  // Both levels take the same offset, so their difference is the gain at 60 Hz.
  EXPECT_GT(testsupport::rmsDb(y, 22050) - testsupport::rmsDb(x, 22050), 0.5);
}

TEST(SrsWow, createdByFactoryWithTable) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeSrsWow));
  ASSERT_TRUE(fx);
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 4);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  // Compares addresses: the factory must hand out the class's own table, not an equal copy.
  EXPECT_EQ(dspParamTable(kTypeSrsWow), SrsWowEffect::kParams);
  EXPECT_EQ(fx->setParameterNormalised(3, 0.0f, 0), kDspOffValue);
}

TEST(SrsWow, processAndParametersDoNotAllocate) {
  SrsWowEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  // Opened after construction and setup, so just the parameter changes and the processing are
  // counted.
  testsupport::AllocationScope scope;
  for (int r = 0; r < SrsWowEffect::kRows; ++r) {
    fx.setParameterNormalised(r, 0.9f, 0);
    fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(SrsWow, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeSrsWow); }), "");
}

}  // namespace
