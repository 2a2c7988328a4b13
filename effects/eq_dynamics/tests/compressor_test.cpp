#include "effects/eq_dynamics/compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;
constexpr double kNepersToDb = 8.685889638;  // 20 / ln 10

double stageReductionDb(double level, double k) {
  return dyntest::feedbackReductionDb(level, k, CompressorEffect::kStageThreshold);
}

// The gain law is measured sample by sample, without the output coupling that takes the
// DC off the compressed signal (the bass drive DC test measures that).
void withoutCoupling(CompressorEffect& fx) {
  for (OnePole& s : fx.coupling.section) s.b0 = 1.0f, s.b1 = s.a1 = 0.0f;
}

std::unique_ptr<CompressorEffect> makeCompressor(float threshold, float ratio, float makeup, float attack,
                                                 float release) {
  auto fx = std::make_unique<CompressorEffect>();
  fx->setSampleRate(kFs, 1, 1);
  withoutCoupling(*fx);
  fx->setParameter(0, threshold, 0);
  fx->setParameter(1, attack, 0);
  fx->setParameter(2, release, 0);
  fx->setParameter(3, ratio, 0);
  fx->setParameter(4, makeup, 0);
  fx->setParameter(5, 20.0f, 0);
  fx->reset();
  fx->stage.inputGain = fx->stage.inputGainTarget;  // start at rest on the settings
  fx->stage.outputGain = fx->stage.outputGainTarget;
  return fx;
}

TEST(CompressorEffect, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeCompressor, 8);
  dyntest::expectDynamicsDescriptors(kTypeCompressorMs, 14);
  EXPECT_STREQ(CompressorMsEffect::kParams[5].name, "Mid Sidechain");
  EXPECT_EQ(CompressorMsEffect::kParams[5].unit, nullptr);
}

// Stepped-level 1 kHz sine (rising, so each step settles by attack) through the
// compressor: the measured gain of each step against the feedback law, within 0.1 dB.
// Make-up -6 dB keeps the output under the soft clip's knee.
TEST(CompressorEffect, StaticCurveOfSteppedSine) {
  struct Case {
    float threshold, ratio, makeup;
  };
  const Case cases[] = {{-20.0f, 20.0f, -6.0f}, {-20.0f, 1.0f, -6.0f}, {-10.0f, 4.0f, -6.0f}, {-30.0f, 2.0f, -12.0f}};
  const std::vector<double> levelsDb = {-50, -40, -30, -20, -12, -6, 0};
  std::vector<double> amps;
  for (double d : levelsDb) amps.push_back(std::pow(10.0, d / 20.0));
  const int segment = 24000;
  const auto x = dyntest::stepped(amps, segment, 1000.0, kFs, false);
  for (const Case& c : cases) {
    auto fx = makeCompressor(c.threshold, c.ratio, c.makeup, 0.001f, 4.0f);
    const double k = 1.0 + 4.0 * std::log(c.ratio) / std::log(20.0);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    for (size_t s = 0; s < amps.size(); ++s) {
      const double driven = amps[s] * std::pow(10.0, -c.threshold / 20.0);
      const double expected = -c.threshold + 0.7 * c.threshold + c.makeup + stageReductionDb(driven, k);
      const int to = static_cast<int>(s + 1) * segment;
      const double measured = dyntest::rmsRatioDb(y, x, to - 4800, to);
      EXPECT_NEAR(measured, expected, 0.1) << "threshold " << c.threshold << " ratio " << c.ratio << " input "
                                           << levelsDb[s] << " dB";
    }
  }
}

// Below threshold the net gain is M - 0.3 T: -30 dB and 0 dB make-up give +9 dB.
TEST(CompressorEffect, GainBelowThreshold) {
  struct Case {
    float threshold, makeup, expectedDb;
  };
  for (const Case& c : {Case{-30.0f, 0.0f, 9.0f}, Case{0.0f, 0.0f, 0.0f}, Case{-40.0f, -15.0f, -3.0f},
                        Case{10.0f, 6.0f, 3.0f}}) {
    auto fx = makeCompressor(c.threshold, 4.0f, c.makeup, 0.01f, 0.1f);
    const auto x = testsupport::sine(48000, 1000.0, kFs, 0.001f);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    EXPECT_NEAR(dyntest::rmsRatioDb(y, x, 24000, 48000), c.expectedDb, 0.01) << "threshold " << c.threshold;
  }
}

// Release: after compression the input drops far below threshold and the reduction state
// decays by the factor 10^(-2/(t fs)) per sample, so the gain reduction in dB falls to a
// tenth in t/2. Measured from the output over input ratio of a -60 dB sine; within 10 %.
TEST(CompressorEffect, ReleaseTimeFromLevelStep) {
  for (float release : {0.04f, 0.3f, 1.0f, 4.0f}) {
    auto fx = makeCompressor(-20.0f, 4.0f, 0.0f, 0.001f, release);
    const int loud = 24000;
    const int quiet = static_cast<int>(release * kFs) + 9600;
    auto x = dyntest::stepped({1.0, 0.001}, loud, 1000.0, kFs, false);
    x.resize(loud + quiet);
    for (int n = loud; n < loud + quiet; ++n) x[n] = static_cast<float>(0.001 * std::sin(2.0 * dyntest::kPi * 1000.0 * n / kFs));
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    const double restDb = 20.0 * std::log10(std::pow(10.0, -14.0 / 20.0) * 10.0);  // +6 dB below threshold
    auto reductionAt = [&](int n) { return 20.0 * std::log10(std::fabs(y[n] / x[n])) - restDb; };
    int first = loud;
    while (std::fabs(x[first]) < 0.0008) ++first;
    const double start = reductionAt(first);
    ASSERT_LT(start, -3.0) << release;
    int n = first;
    while (n < loud + quiet - 1 && (std::fabs(x[n]) < 0.0008 || reductionAt(n) < 0.1 * start)) ++n;
    const double measured = (n - loud) / kFs;
    EXPECT_NEAR(measured, release / 2.0, 0.1 * release / 2.0) << "release " << release;
  }
}

// Attack, measured with a square wave at half the sample rate (the side-chain
// high-pass passes it with a steady magnitude, so the detector level is constant): after a 0.25 dB
// level step the gain's distance to its new rest decays by 1 - (1 - ca)(1 + r + |K| T)
// per sample (the loop linearised at the rest r), ca = 10^(-2/(t fs)). Time to fall to
// 1/e of the step, within 10 %.
TEST(CompressorEffect, AttackTimeFromLevelStep) {
  struct Case {
    float attack, ratio;
  };
  for (const Case& c : {Case{0.01f, 20.0f}, Case{0.03f, 4.0f}, Case{0.1f, 1.0f}, Case{0.3f, 20.0f}}) {
    auto fx = makeCompressor(-20.0f, c.ratio, -6.0f, c.attack, 4.0f);
    const double a1 = 0.3, a2 = 0.3 * std::pow(10.0, 0.25 / 20.0);
    const int segment = static_cast<int>(c.attack * kFs * 2.0) + 48000;
    const auto x = dyntest::stepped({a1, a2}, segment, 24000.0, kFs, true);
    std::vector<float> y;
    dyntest::run(*fx, x, y);
    auto gainDb = [&](int n) { return 20.0 * std::log10(std::fabs(y[n] / x[n])); };
    const double k = 1.0 + 4.0 * std::log(c.ratio) / std::log(20.0);
    const double rest = gainDb(2 * segment - 1);
    const double start = gainDb(segment) - rest;
    ASSERT_GT(std::fabs(start), 0.02) << c.attack;
    int n = segment;
    while (n < 2 * segment - 1 && std::fabs(gainDb(n) - rest) > std::exp(-1.0) * std::fabs(start)) ++n;
    const double measured = (n - segment) / kFs;
    const double r = -stageReductionDb(a2 * 10.0, k) / kNepersToDb;
    const double step = (1.0 - std::pow(10.0, -2.0 / (c.attack * kFs))) * (1.0 + r + k * CompressorEffect::kStageThreshold);
    const double expected = 1.0 / -std::log(1.0 - step) / kFs;
    EXPECT_NEAR(measured, expected, 0.1 * expected) << "attack " << c.attack << " ratio " << c.ratio;
  }
}

TEST(CompressorEffect, SoftClipBendsFullScale) {
  CompressorEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  withoutCoupling(fx);
  fx.reset();
  AlignedBlock16 in[1], out[1];
  for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.0f;
  in[0][0] = 1.0f;
  fx.process(out, in, 0);
  EXPECT_NEAR(out[0][0], 1.0f - 0.49f / 14.8f, 1e-5f);  // x - (x - 0.3)^2 / (4 (4 - 0.3))
  EXPECT_EQ(out[0][1], 0.0f);
}

TEST(CompressorEffect, MixZeroIsInputTimesLevelAndStillReports) {
  auto fx = makeCompressor(-30.0f, 20.0f, 0.0f, 0.001f, 1.0f);
  fx->setParameter(6, 0.0f, 0);
  fx->setParameter(7, -6.0f, 0);
  fx->mix.current = fx->mix.target;
  fx->level.current = fx->level.target;
  const auto x = testsupport::sine(9600, 1000.0, kFs, 0.5f);
  std::vector<float> y;
  dyntest::run(*fx, x, y);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i] * std::pow(10.0f, -6.0f / 20.0f), 1e-6f) << i;
  EXPECT_LT(fx->getValue(0), -10.0f);
}

TEST(CompressorEffect, CurveDisplay) {
  CompressorEffect fx;
  fx.setParameter(0, -30.0f, 0);
  fx.setParameter(3, 4.0f, 0);
  float xy[2 * kCurvePairs];
  fx.getDisplayData(0, 0, xy);
  EXPECT_EQ(xy[0], -96.0f);
  EXPECT_EQ(xy[2 * 119], 23.0f);
  // Far below threshold the curve is the input plus M - 0.3 T.
  EXPECT_NEAR(xy[1], -96.0f + 9.0f, 1e-3f);
  for (int j = 1; j < kCurvePairs; ++j) EXPECT_GE(xy[2 * j + 1], xy[2 * j - 1] - 1e-4f) << j;
}

TEST(CompressorMsEffect, MonoCompatibleSignalCompressesMidOnly) {
  CompressorMsEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  for (int i : {0, 6}) {
    fx.setParameter(i, -30.0f, 0);
    fx.setParameter(i + 3, 8.0f, 0);
  }
  const auto x = testsupport::sine(48000, 500.0, kFs, 0.5f);
  std::vector<float> l, r;
  dyntest::run(fx, x, l, &x, &r);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(l[i], r[i]) << i;
  EXPECT_LT(fx.getMeter(3, 0, 0, 0), -3.0f);
  EXPECT_EQ(fx.getMeter(3, 0, 1, 0), fx.side.getValue(0));
  EXPECT_NEAR(fx.getMeter(4, 0, 0, 0), 20.0f * std::log10(0.5f), 0.01f);
  EXPECT_EQ(fx.getMeter(4, 0, 1, 0), kPeakFloorDb);  // S is silent
  EXPECT_EQ(fx.getMeter(4, 0, 0, 0), kPeakFloorDb);  // the read cleared it
  EXPECT_EQ(fx.getMeter(7, 0, 0, 0), -1.0f);
}

TEST(CompressorMsEffect, ParametersReachInnerCompressors) {
  CompressorMsEffect fx;
  fx.setParameter(6, -20.0f, 0);
  EXPECT_EQ(fx.side.thresholdDb, -20.0f);
  EXPECT_EQ(fx.mid.thresholdDb, 0.0f);
  fx.setParameterNormalised(4, 1.0f, 0);
  EXPECT_EQ(fx.mid.makeupDb, 15.0f);
  fx.setParameter(12, 50.0f, 0);
  EXPECT_FLOAT_EQ(fx.mix.target, 0.5f);
  EXPECT_EQ(fx.setParameter(20, 1.0f, 0), 0.0f);
}

// The stereo frame keeps its side-chain and coupling coefficients spread between frames:
// a change made after frames have run (through a row, the rate, or on the sections
// themselves) renders as the same change made before them, bit for bit, on the baseline
// frame and on the wide one where the processor has it.
TEST(CompressorEffect, StereoFrameFollowsCoefficientChangesBetweenFrames) {
  struct Change {
    const char* name;
    void (*apply)(CompressorEffect&);
  };
  const Change changes[] = {
      {"side-chain corner", [](CompressorEffect& fx) { fx.setParameter(CompressorEffect::kSidechain, 600.0f, 0); }},
      {"rate", [](CompressorEffect& fx) { fx.setSampleRate(96000.0f, 2, 2); }},
      {"coupling sections set directly", [](CompressorEffect& fx) { withoutCoupling(fx); }},
  };
  const auto l = testsupport::noise(16 * 64, 0.5f, 1), r = testsupport::noise(16 * 64, 0.5f, 2);
  for (bool wide : {false, true}) {
    if (wide && !cpu::hasAvx2Fma()) continue;
    for (const Change& change : changes) {
      std::unique_ptr<CompressorEffect> before, after;
      {
        std::unique_ptr<cpu::ForceBaseline> force(wide ? nullptr : new cpu::ForceBaseline);
        before = std::make_unique<CompressorEffect>();
        after = std::make_unique<CompressorEffect>();
      }
      for (CompressorEffect* fx : {before.get(), after.get()}) {
        fx->setSampleRate(kFs, 2, 2);
        fx->setParameter(CompressorEffect::kThreshold, -30.0f, 0);
      }
      // Both run the same silent frames (which leave the same state), one after the change
      // and one before it.
      change.apply(*before);
      AlignedBlock16 in[2], out[2], other[2];
      for (int f = 0; f < 3; ++f) {
        before->process(out, in, 0);
        after->process(out, in, 0);
      }
      change.apply(*after);
      before->reset();
      after->reset();
      for (int f = 0; f < 64; ++f) {
        in[0].load(l.data() + 16 * f);
        in[1].load(r.data() + 16 * f);
        before->process(out, in, 0);
        after->process(other, in, 0);
        ASSERT_EQ(0, std::memcmp(out[0].data, other[0].data, sizeof(float) * kFrameSize))
            << change.name << (wide ? ", wide" : "") << ", frame " << f;
        ASSERT_EQ(0, std::memcmp(out[1].data, other[1].data, sizeof(float) * kFrameSize))
            << change.name << (wide ? ", wide" : "") << ", frame " << f;
      }
    }
  }
}

TEST(CompressorEffects, NoAllocationInProcess) {
  for (int code : {kTypeCompressor, kTypeCompressorMs}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(kFs, 2, 2);
    AlignedBlock16 in[4], out[4];
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = in[2][i] = 0.5f;
    testsupport::AllocationScope scope;
    for (int f = 0; f < 100; ++f) {
      fx->process(out, in, f & 1);
      fx->setParameterNormalised(0, 0.01f * f, 0);
    }
    EXPECT_EQ(scope.count(), 0) << code;
  }
}

TEST(CompressorEffects, EveryParameterExtremeIsFinite) {
  for (int code : {kTypeCompressor, kTypeCompressorMs})
    EXPECT_EQ(testsupport::sweepEffect([code] { return dspCreateEffect(code); }), "") << code;
}

}  // namespace
