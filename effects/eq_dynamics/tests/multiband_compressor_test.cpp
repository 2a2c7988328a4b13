#include "effects/eq_dynamics/multiband_compressor.h"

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

// At the catalog defaults, the input gains at rest on their targets.
template <typename Fx = MultibandCompressorEffect>
std::unique_ptr<Fx> makeMultiband(int channels = 1, float x0 = 100.0f, float x1 = 800.0f, float x2 = 5000.0f) {
  auto fx = std::make_unique<Fx>();
  fx->reset();
  fx->setSampleRate(kFs, channels, channels);
  fx->setParameter(0, x0, 0);
  fx->setParameter(1, x1, 0);
  fx->setParameter(2, x2, 0);
  fx->setParameter(3, 0.0f, 0);
  fx->setParameter(4, 0.0f, 0);
  for (int k = 0; k < 4; ++k) {
    fx->setParameter(5 + 5 * k, 0.0f, 0);
    fx->setParameter(6 + 5 * k, 0.04f, 0);
    fx->setParameter(7 + 5 * k, 2.0f, 0);
    fx->setParameter(8 + 5 * k, 2.0f, 0);
    fx->setParameter(9 + 5 * k, 0.0f, 0);
  }
  fx->setParameter(29, 200.0f, 0);
  fx->setParameter(30, 100.0f, 0);
  for (auto& band : fx->bands) band.stage.inputGain = band.stage.inputGainTarget;
  return fx;
}

// An alternating square at half the sample rate: the crossover puts it wholly into the
// top band (the low pair and the band-pass are exactly 0 there, the high pair exactly 1),
// where the side-chain high-pass passes it at unit gain, so the detector level is its
// amplitude.
std::vector<float> nyquistSquare(const std::vector<double>& amplitudes, int segment) {
  std::vector<float> x;
  for (double a : amplitudes)
    for (int i = 0; i < segment; ++i) x.push_back(static_cast<float>(i & 1 ? -a : a));
  return x;
}

TEST(MultibandCompressorEffect, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeMultibandCompressor, 31);
  dyntest::expectDynamicsDescriptors(kTypeMultibandCompressorThreshold, 31);
  EXPECT_STREQ(MultibandCompressorEffect::kParams[10].name, "Drive");
  EXPECT_STREQ(MultibandCompressorThresholdEffect::kParams[10].name, "Threshold");
  EXPECT_EQ(MultibandCompressorThresholdEffect::kParams[24].max, 36.0f);
  EXPECT_STREQ(MultibandCompressorEffect::kParams[30].name, "Parallel Mix");
}

// With the band processors idle, unity levels, Drive 0 and Master Gain 0, every band is
// driven by +8 dB and given back -8 dB: the output is the input, for crossovers in or
// out of order, in both forms; within 2e-6 of full scale.
TEST(MultibandCompressorEffect, IdleIsIdentityForAnyCrossoverOrder) {
  const auto l = testsupport::noise(24000, 0.02f, 3), r = testsupport::noise(24000, 0.02f, 4);
  const float orders[][3] = {{100, 800, 5000}, {5000, 800, 100}, {800, 100, 5000}, {20, 20000, 20}, {3000, 3000, 3000}};
  for (const auto& o : orders)
    for (bool thresholdForm : {false, true}) {
      std::unique_ptr<MultibandCompressorEffect> fx;
      if (thresholdForm)
        fx = makeMultiband<MultibandCompressorThresholdEffect>(2, o[0], o[1], o[2]);
      else
        fx = makeMultiband(2, o[0], o[1], o[2]);
      std::vector<float> yl, yr;
      dyntest::run(*fx, l, yl, &r, &yr);
      for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(yl[i], l[i], 2e-6f) << o[0] << "/" << o[1] << "/" << o[2] << " form " << thresholdForm << " " << i;
        ASSERT_NEAR(yr[i], r[i], 2e-6f) << o[0] << "/" << o[1] << "/" << o[2] << " form " << thresholdForm << " " << i;
      }
    }
}

// A stepped-level square in the top band meets the feedback law of its gain stage,
// reduction r = K (L e^-r - T) with L the level driven by Drive + 8 dB, T = -10 dB and
// K = 1 + 4 (ratio - 1.5)/3.2, plus Drive and Level back at the output; within 0.1 dB.
// The threshold form drives by -Threshold and gives Threshold back in the level.
TEST(MultibandCompressorEffect, TopBandGainLawOfSteppedLevels) {
  const std::vector<double> levelsDb = {-40, -30, -20, -12, -6};
  std::vector<double> amps;
  for (double d : levelsDb) amps.push_back(std::pow(10.0, d / 20.0));
  const int segment = 24000;
  const auto x = nyquistSquare(amps, segment);
  const struct {
    bool thresholdForm;
    float drive, ratio, level;  // drive: Threshold in the threshold form
  } cases[] = {{false, 0.0f, 2.0f, 0.0f}, {false, 12.0f, 4.7f, -6.0f}, {false, -6.0f, 1.5f, 3.0f},
               {true, -20.0f, 3.0f, 0.0f}, {true, 0.0f, 4.7f, 6.0f}};
  for (const auto& c : cases) {
    std::unique_ptr<MultibandCompressorEffect> fx;
    if (c.thresholdForm)
      fx = makeMultiband<MultibandCompressorThresholdEffect>();
    else
      fx = makeMultiband();
    fx->setParameter(20, c.drive, 0);
    fx->setParameter(21, 0.01f, 0);
    fx->setParameter(23, c.ratio, 0);
    fx->setParameter(24, c.level, 0);
    fx->bands[3].stage.inputGain = fx->bands[3].stage.inputGainTarget;
    fx->bandLevel[3].current = fx->bandLevel[3].target;
    const double driveDb = c.thresholdForm ? -c.drive : c.drive;
    const double levelDb = c.thresholdForm ? c.level + c.drive : c.level;
    const double k = 1.0 + 4.0 * (c.ratio - 1.5) / 3.2;
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    for (size_t s = 0; s < amps.size(); ++s) {
      const double driven = amps[s] * std::pow(10.0, (driveDb + 8.0) / 20.0);
      const double expected = dyntest::feedbackReductionDb(driven, k, std::pow(10.0, -0.5)) + driveDb + levelDb;
      const int to = static_cast<int>(s + 1) * segment;
      EXPECT_NEAR(dyntest::rmsRatioDb(y, x, to - 4800, to), expected, 0.1)
          << "form " << c.thresholdForm << " drive " << c.drive << " ratio " << c.ratio << " input " << levelsDb[s];
    }
  }
}

// Release: once the level drops below the threshold the reduction state decays by
// 10^(-2/(t fs)) per sample, so the reduction in dB falls to a tenth in t/2; within 10 %.
TEST(MultibandCompressorEffect, ReleaseOfTheBandGain) {
  for (float release : {0.3f, 2.0f}) {
    auto fx = makeMultiband();
    fx->setParameter(20, 24.0f, 0);
    fx->setParameter(22, release, 0);
    fx->bands[3].stage.inputGain = fx->bands[3].stage.inputGainTarget;
    const auto loud = nyquistSquare({0.5}, 24000);
    std::vector<float> y;
    dyntest::run(*fx, loud, y);
    const float start = fx->getValue(3);
    ASSERT_LT(start, -6.0f);
    AlignedBlock16 in[2], out[2];
    int frames = 0;
    for (; frames < 20000 && fx->getValue(3) < 0.1f * start; ++frames) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.0f;
      fx->process(out, in, 0);
    }
    EXPECT_NEAR(frames * kFrameSize, 0.5 * release * kFs, 0.1 * 0.5 * release * kFs) << release;
  }
}

// Solo: the soloed bands with their levels; the parallel mix and master level apply
// afterwards (mix 0 gives the dry input times the master level). Meters: kind 4 reads
// and clears a band's held peak; indices outside 0..3 give 0 and no curve.
TEST(MultibandCompressorEffect, SoloMixAndMeters) {
  const auto x = nyquistSquare({0.01}, 4800);
  auto fx = makeMultiband();
  fx->setParameter(28, 1.0f, 0);  // top band solo
  fx->setParameter(24, 6.0f, 0);
  fx->bandLevel[3].current = fx->bandLevel[3].target;
  std::vector<float> y;
  dyntest::run(*fx, x, y);
  EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 2400, 4800), 6.0, 0.01);
  fx->setParameter(25, 1.0f, 0);  // lowest band too: it carries nothing at Nyquist
  dyntest::run(*fx, x, y);
  EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 2400, 4800), 6.0, 0.01);
  fx->setParameter(28, 0.0f, 0);
  fx->getMeter(4, 0, 0, 3);  // clears the onset's overshoot
  dyntest::run(*fx, x, y);
  EXPECT_LT(dyntest::rmsRatioDb(y, x, 2400, 4800), -100.0);
  EXPECT_NEAR(fx->getMeter(4, 0, 0, 3), 20.0f * std::log10(0.01f), 0.01f);
  EXPECT_EQ(fx->getMeter(4, 0, 0, 3), kPeakFloorDb);
  EXPECT_EQ(fx->getMeter(3, 0, 0, 3), fx->getValue(3));
  EXPECT_EQ(fx->getMeter(3, 0, 0, 4), 0.0f);
  EXPECT_EQ(fx->getValue(-1), 0.0f);
  float xy[2 * kCurvePairs];
  xy[0] = 7.0f;
  fx->getDisplayData(0, 4, xy);
  EXPECT_EQ(xy[0], 7.0f);
  fx->getDisplayData(0, 2, xy);
  EXPECT_EQ(xy[0], -96.0f);

  auto dry = makeMultiband();
  dry->setParameter(30, 0.0f, 0);
  dry->setParameter(4, -6.0f, 0);
  dry->parallelMix.current = dry->parallelMix.target;
  dry->masterLevel.current = dry->masterLevel.target;
  const auto loud = nyquistSquare({0.9}, 4800);
  dyntest::run(*dry, loud, y);
  for (size_t i = 0; i < loud.size(); ++i) ASSERT_NEAR(y[i], loud[i] * std::pow(10.0f, -6.0f / 20.0f), 1e-6f) << i;
  EXPECT_LT(dry->getValue(3), -1.0f);  // the bands keep running and metering
}

TEST(MultibandCompressorEffect, NoAllocationInProcess) {
  for (int code : {kTypeMultibandCompressor, kTypeMultibandCompressorThreshold})
    EXPECT_EQ(dyntest::allocationsInProcess(code, 0), 0u) << code;
}

TEST(MultibandCompressorEffect, EveryParameterExtremeIsFinite) {
  for (int code : {kTypeMultibandCompressor, kTypeMultibandCompressorThreshold})
    EXPECT_EQ(testsupport::sweepEffect([code] { return dspCreateEffect(code); }), "") << code;
}

}  // namespace
