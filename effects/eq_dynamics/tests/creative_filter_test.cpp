// Creative filter: responses measured from impulse responses against the section laws.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/eq_dynamics/creative_filter.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr int kLpf = 0, kHpf = 1, kBpf = 2, kBrf = 3;

// A filter at rest at `hz` with resonance q (no modulation).
std::unique_ptr<CreativeFilterEffect> restingFilter(float fs, int poles, int mode, int analog, float hz, float q) {
  auto fx = std::make_unique<CreativeFilterEffect>();
  fx->setSampleRate(fs, 1, 1);
  fx->setParameter(2, poles, 0);
  fx->setParameter(3, mode, 0);
  fx->setParameter(4, analog, 0);
  fx->setParameter(0, hz, 0);
  fx->centre = SmoothedGain(hz);  // centre at rest as well
  fx->resonance = SmoothedGain(q);  // resonance at rest: no glide during the measurement
  fx->reset();
  return fx;
}

struct ResponseCase {
  int poles, mode;
  float q;
  int sections;
  double dbAtCentre;  // the analog law at the (prewarped) centre frequency
};

class CreativeFilterResponse : public ::testing::TestWithParam<std::tuple<ResponseCase, float>> {};

// Gains at the centre: a second-order low/high-pass gives Q, a first-order -3 dB, a
// band-pass k D s/(s^2 + D s + w^2) gives k; a notch nulls.
TEST_P(CreativeFilterResponse, gainAtCentre) {
  const auto [c, fs] = GetParam();
  const float hz = 1000.0f;
  auto fx = restingFilter(fs, c.poles, c.mode, 0, hz, c.q);
  EXPECT_EQ(fx->design(hz), c.sections);
  fx->reset();
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15);
  const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
  if (c.mode == kBrf)
    EXPECT_LT(measured, -50.0) << "notch, poles " << c.poles;
  else
    EXPECT_NEAR(measured, c.dbAtCentre, 0.05) << "poles " << c.poles << " mode " << c.mode << " fs " << fs;
}

const double kQ4 = 20 * std::log10(4.0);
const double kFirst = -10 * std::log10(2.0);

INSTANTIATE_TEST_SUITE_P(
    Digital, CreativeFilterResponse,
    ::testing::Combine(
        ::testing::Values(ResponseCase{0, kLpf, 1, 1, kFirst}, ResponseCase{1, kLpf, 4, 1, kQ4},
                          ResponseCase{2, kLpf, 4, 2, kQ4 + 20 * std::log10(1.1 / std::sqrt(2.21))},
                          ResponseCase{3, kLpf, 4, 2, 2 * kQ4}, ResponseCase{0, kHpf, 1, 1, kFirst},
                          ResponseCase{1, kHpf, 2, 1, 20 * std::log10(2.0)},
                          ResponseCase{2, kHpf, 1, 2, 20 * std::log10(1.0 / std::sqrt(1.81))},
                          ResponseCase{3, kHpf, 4, 2, 2 * kQ4}, ResponseCase{0, kBpf, 3, 1, 0.0},
                          ResponseCase{1, kBpf, 3, 2, 20 * std::log10(1.2)},
                          ResponseCase{3, kBpf, 3, 4, 60 * std::log10(1.2)}, ResponseCase{0, kBrf, 1, 1, 0},
                          ResponseCase{3, kBrf, 1, 4, 0}),
        ::testing::Values(44100.0f, 48000.0f, 96000.0f)));

struct SlopeCase {
  int poles, analog;
  double dbPerOctave;
};
class CreativeFilterSlope : public ::testing::TestWithParam<SlopeCase> {};

// Three octaves below a high-pass corner each pole adds about 6 dB per octave.
TEST_P(CreativeFilterSlope, highPassStopband) {
  const SlopeCase c = GetParam();
  const float fs = 48000.0f;
  auto fx = restingFilter(fs, c.poles, kHpf, c.analog, 1000.0f, 0.707f);
  // A small impulse stays inside the analog flavour's linear range.
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 15, 0, 0.05f);
  const double octave = testsupport::magnitudeDbAt(ir, 125.0, fs) - testsupport::magnitudeDbAt(ir, 62.5, fs);
  // The analog flavour's resonant sections reach their asymptote more slowly.
  EXPECT_NEAR(octave, c.dbPerOctave, c.analog ? 1.5 : 0.25) << "poles " << c.poles << " analog " << c.analog;
}

INSTANTIATE_TEST_SUITE_P(Slopes, CreativeFilterSlope,
                         ::testing::Values(SlopeCase{0, 0, 6}, SlopeCase{1, 0, 12}, SlopeCase{2, 0, 18},
                                           SlopeCase{3, 0, 24}, SlopeCase{2, 1, 18}, SlopeCase{3, 1, 24}));

// The analog flavour saturates before its shelf: a settled DC input of 1.0 through the
// low-pass leaves as the curve's value 1 - 0.8^2 / 15.2 (the shelf passes DC).
TEST(CreativeFilter, analogSaturationAtDc) {
  auto fx = restingFilter(44100.0f, 1, kLpf, 1, 1000.0f, 0.707f);
  const auto y = eqtest::run(*fx, 1, testsupport::constant(8192, 1.0f));
  EXPECT_NEAR(y.back(), 1.0f - 0.64f / 15.2f, 1e-4);
  // Small signals pass the curve unchanged; the shelf then sets the top octave.
  auto hp = restingFilter(44100.0f, 0, kHpf, 1, 20.0f, 0.707f);
  const double f = 19845.0;
  const auto small = testsupport::sine(8192, f, 44100.0, 0.1f);
  const auto ys = eqtest::run(*hp, 1, small);
  EXPECT_NEAR(testsupport::rmsDb(ys, 4096) - testsupport::rmsDb(small, 4096),
              20 * std::log10(hp->shelves[0].magnitudeAt(f)), 0.05);
  EXPECT_LT(20 * std::log10(hp->shelves[0].magnitudeAt(f)), -2.5);
}

// The ramp can reach exactly +1: the position then stays inside the pattern.
TEST(CreativeFilter, sequencePositionStaysInsidePattern) {
  for (const auto& p : kCreativeFilterPatterns) {
    EXPECT_EQ(CreativeFilterSequencer::valueAt(p, 1.0f), p.values[0]) << p.steps << " steps";
    EXPECT_EQ(CreativeFilterSequencer::valueAt(p, -1.0f), p.values[0]);
    // Halfway through the first step, halfway between its value and the next.
    const float v = -1.0f + 1.0f / p.steps;
    EXPECT_NEAR(CreativeFilterSequencer::valueAt(p, v), 0.5f * (p.values[0] + p.values[1]), 1e-5);
  }
}

// A song position at a multiple of twice the note length starts the pattern.
TEST(CreativeFilter, syncedSequenceStartsOnWholeMultiples) {
  CreativeFilterEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(5, 5, 0);   // synced sequence
  fx.setParameter(13, 3, 0);  // pattern 4: 0.125, 0.25, ...
  fx.setParameter(15, 8, 0);  // 1/4: the clock runs over half a note
  fx.setTempo(120.0f);
  fx.setSongPosition(3.0);  // six clock cycles
  EXPECT_NEAR(fx.sequencer.next(), 0.125f, 1e-3);
  fx.setSongPosition(3.25);  // half a clock cycle: step 8 of 16 (value 1)
  EXPECT_NEAR(fx.sequencer.next(), 1.0f, 1e-3);
}

// Envelope modulation drives any audible input to the range ends.
TEST(CreativeFilter, envelopeDrivesFrequencyToLimits) {
  for (int polarity : {0, 1}) {
    CreativeFilterEffect fx;
    fx.setSampleRate(44100.0f, 1, 1);
    fx.setParameter(5, 2, 0);
    fx.setParameterNormalised(6, 1.0f, 0);
    fx.setParameter(7, polarity, 0);
    eqtest::run(fx, 1, testsupport::noise(16 * 400, 0.5f));
    EXPECT_EQ(fx.lastFrequency, polarity == 0 ? 20000.0f : 20.0f);
  }
}

TEST(CreativeFilter, noModulationKeepsCentreAndAmount) {
  CreativeFilterEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(0, 2500.0f, 0);
  fx.setParameterNormalised(6, 1.0f, 0);  // amount set, but source None
  eqtest::run(fx, 1, testsupport::noise(16 * 600));
  EXPECT_NEAR(fx.lastFrequency, 2500.0f, 0.01f);
  EXPECT_EQ(fx.amount.current, 0.0f);
}

// A new "Center Freq" does not jump: the frequency moves 4 % of the remaining distance
// per frame, from 1000 Hz toward 2500 Hz: 2500 - 1500 x 0.96^n after n frames.
TEST(CreativeFilter, centreFrequencyGlidesFourPercentPerFrame) {
  CreativeFilterEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(0, 2500.0f, 0);
  const auto silence = testsupport::noise(16, 0.0f);
  for (int n = 1; n <= 120; ++n) {
    eqtest::run(fx, 1, silence);
    ASSERT_NEAR(fx.lastFrequency, 2500.0 - 1500.0 * std::pow(0.96, n), 0.05) << "frame " << n;
  }
}

TEST(CreativeFilter, outLevelBottomIsSilence) {
  CreativeFilterEffect fx;
  fx.setSampleRate(44100.0f, 2, 2);
  EXPECT_EQ(fx.setParameterNormalised(8, 0.0f, 0), kDspOffValue);
  const auto y = eqtest::run(fx, 2, testsupport::noise(16 * 500));
  for (int n = 16 * 400; n < 16 * 500; ++n) ASSERT_EQ(y[n], 0.0f) << n;
}

TEST(CreativeFilter, monoLeavesSecondChannelAlone) {
  CreativeFilterEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  AlignedBlock16 in[2], out[2];
  for (int i = 0; i < 16; ++i) in[0][i] = in[1][i] = 0.5f, out[1][i] = 7.0f;
  fx.process(out, in, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[1][i], 7.0f);
}

TEST(CreativeFilter, reportsTableGroupAndLatency) {
  auto fx = std::unique_ptr<DspEffect>(createCreativeFilterEffect());
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 16);
  EXPECT_EQ(info.group, 5);
  EXPECT_EQ(info.latency, 0);
  EXPECT_STREQ(info.params[14].name, "Sequence Speed");
  EXPECT_EQ(fx->setParameter(99, 1.0f, 0), 0.0f);
}

TEST(CreativeFilter, processAndParametersDoNotAllocate) {
  CreativeFilterEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  testsupport::AllocationScope scope;
  for (int source = 0; source <= 5; ++source) {
    fx.setParameter(5, source, 0);
    fx.setParameterNormalised(6, 0.7f, 0);
    for (int f = 0; f < 20; ++f) fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(CreativeFilter, sweepStaysFiniteWithoutDenormals) {
  EXPECT_EQ(testsupport::sweepEffect([] { return createCreativeFilterEffect(); }), "");
}

}  // namespace
