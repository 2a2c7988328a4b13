// Multi-model tube amp, its graphic equaliser and gate: rows, voicing selection, the
// index check, measured responses and drive laws per voicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tube_amp.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

TEST(AmpModel, createdByTypeCode) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeAmpModel));
  ASSERT_NE(dynamic_cast<AmpModelEffect*>(fx.get()), nullptr);
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 26);
  EXPECT_EQ(info.group, 0);
  EXPECT_EQ(info.latency, 18);
  EXPECT_STREQ(info.params[25].name, "Model");
  EXPECT_EQ(dspParamTable(kTypeAmpModel), info.params);
}

TEST(AmpModel, indicesBeyondTheTableAreRejectedBeforeAnyRowIsRead) {
  AmpModelEffect fx;
  AmpModelVoicing* before = fx.current;
  for (int index : {26, 27, 1000, -1}) {
    EXPECT_EQ(fx.setParameter(index, 5.0f, 0), 0.0f) << "index " << index;
    EXPECT_EQ(fx.setParameterNormalised(index, 0.5f, 0), 0.0f) << "index " << index;
  }
  EXPECT_EQ(fx.current, before);
}

// The catalog's constants: Mesa model 7 channel 0/1, Superbass and Superlead by index 25.
TEST(AmpModel, voicingsSelectedByModelChannelAndNumber) {
  struct Case {
    int index;
    float value;
    int voicing;
    int eq;
  };
  const Case cases[] = {{1, 1, 30, 1}, {1, 0, 29, 1}, {0, 9, 33, 0}, {1, 1, 34, 0},
                        {25, 37, 37, 0}, {25, 38, 38, 0}, {25, 5, 38, 0}, {0, 3, 38, 0}};
  AmpModelEffect fx;
  EXPECT_EQ(fx.current, fx.voicings[29]);
  for (const Case& c : cases) {
    fx.setParameter(c.index, c.value, 0);
    EXPECT_EQ(fx.current, fx.voicings[c.voicing]) << "index " << c.index << " = " << c.value;
    EXPECT_EQ(fx.equaliserFlag, c.eq) << "index " << c.index << " = " << c.value;
  }
  // The channel clamps through the current model's row: model 9 has channels 0..1.
  fx.setParameter(0, 9, 0);
  EXPECT_FLOAT_EQ(fx.setParameter(1, 5.0f, 0), 1.0f);
  EXPECT_EQ(fx.ampChannel, 1);
}

TEST(AmpModel, midFreqDensityAndBoostChangeNothingAudible) {
  const std::vector<float> x = testsupport::noise(4096, 0.2f);
  for (int voicing : {29, 30, 33, 34, 37, 38}) {
    AmpModelEffect a, b;
    for (AmpModelEffect* fx : {&a, &b}) {
      fx->setSampleRate(kFs, 1, 1);
      fx->setParameter(25, static_cast<float>(voicing), 0);
    }
    b.setParameter(5, 9.0f, 0);
    b.setParameter(7, 1.0f, 0);
    b.setParameter(10, 8.0f, 0);
    EXPECT_EQ(amptest::run(a, 1, x), amptest::run(b, 1, x)) << "voicing " << voicing;
  }
}

TEST(AmpModel, equaliserBandsComeFromIndices17To24) {
  AmpModelEffect fx;
  fx.setParameter(17, 15.0f, 0);
  fx.setParameter(21, -15.0f, 0);
  EXPECT_FLOAT_EQ(fx.equaliser.values[0], 1.0f);
  EXPECT_FLOAT_EQ(fx.equaliser.values[4], 0.0f);
}

// Centred bands add nothing: out = in x level, sample for sample.
TEST(ModelGraphicEq, centredBandsPassTheInputTimesTheLevel) {
  for (int model : {0, 1, 2}) {
    ModelGraphicEqEffect eq;
    eq.setSampleRate(kFs, 1, -1);
    eq.setParameter(0, static_cast<float>(model), 0);
    const std::vector<float> x = testsupport::noise(1024, 0.5f);
    const std::vector<float> y = amptest::run(eq, 1, x);
    EXPECT_EQ(y, x) << "model " << model;
    EXPECT_EQ(eq.bandCount, model == 0 ? 5 : 7);
  }
}

// A boosted band lifts its own region: band 2 of model 0 (a series L-C near 723 Hz).
TEST(ModelGraphicEq, boostedBandLiftsItsRegion) {
  ModelGraphicEqEffect eq;
  eq.setSampleRate(kFs, 1, -1);
  eq.setParameter(4, 15.0f, 0);
  const std::vector<float> ir = amptest::run(eq, 1, testsupport::impulse(1 << 14, 1.0f));
  const double at = testsupport::magnitudeDbAt(ir, 723.0, kFs);
  EXPECT_GT(at, 6.0);
  EXPECT_LT(testsupport::magnitudeDbAt(ir, 60.0, kFs), at - 3.0);
  EXPECT_LT(testsupport::magnitudeDbAt(ir, 10000.0, kFs), at - 3.0);
}

TEST(AmpGate, quietFramesAreMutedWholeAndStereoSharesOneGain) {
  AmpGateEffect gate;
  gate.setSampleRate(kFs, 2, -1);
  gate.setParameter(0, -40.0f, 0);
  gate.setParameter(1, -30.0f, 0);
  gate.reset();  // closed, hold elapsed
  AlignedBlock16 in[2], out[2];
  for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.001f, in[1][i] = -0.001f;
  gate.process(out, in, 0);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(out[0][i], 0.0f);
  // Opposite channels average to silence: both stay muted, and the level reads -1000.
  EXPECT_EQ(gate.getValue(0), -1000.0f);
  for (int i = 0; i < kFrameSize; ++i) in[0][i] = in[1][i] = 0.5f;
  for (int f = 0; f < 20; ++f) gate.process(out, in, 0);
  EXPECT_GT(out[0][15], 0.4f);
  EXPECT_EQ(out[0][15], out[1][15]);
  EXPECT_NEAR(gate.getValue(0), 20.0f * std::log10(0.5f), 1e-4f);
  EXPECT_EQ(gate.getValue(1), 0.0f);
}

std::unique_ptr<AmpModelEffect> voiced(int voicing, float knobs) {
  auto fx = std::make_unique<AmpModelEffect>();
  fx->setSampleRate(kFs, 1, 1);
  fx->setParameter(25, static_cast<float>(voicing), 0);
  for (int i = 2; i <= 10; ++i) fx->setParameter(i, knobs, 0);
  amptest::settle(*fx, 1, 600);
  return fx;
}

// Small-signal response at the knob centres from an impulse at -60 dBFS: linear against
// an impulse at -80 dBFS (0.5 dB, 300 Hz to 3 kHz), DC blocked.
TEST(AmpModel, smallSignalResponseAtKnobCentres) {
  for (int voicing : {29, 30, 33, 34, 37, 38}) {
    const std::vector<float> ir = amptest::smallSignalResponse(*voiced(voicing, 5.0f), 1 << 15);
    const std::vector<float> quiet = amptest::smallSignalResponse(*voiced(voicing, 5.0f), 1 << 15, 0.0001f);
    for (double hz : {300.0, 1000.0, 3000.0}) {
      const double db = testsupport::magnitudeDbAt(ir, hz, kFs);
      ASSERT_TRUE(std::isfinite(db)) << "voicing " << voicing << " at " << hz;
      EXPECT_NEAR(testsupport::magnitudeDbAt(quiet, hz, kFs), db, 0.5) << "voicing " << voicing << " at " << hz;
    }
    EXPECT_LT(testsupport::magnitudeDbAt(ir, 5.0, kFs), testsupport::magnitudeDbAt(ir, 1000.0, kFs) - 6.0)
        << "voicing " << voicing;
  }
}

// Drive law: THD of a 1 kHz sine at -40 dBFS rises with Drive (Volume with it).
TEST(AmpModel, distortionRisesWithDrive) {
  for (int voicing : {29, 30, 33, 34, 37, 38}) {
    double previous = -1.0;
    for (float setting : {0.0f, 5.0f, 10.0f}) {
      auto fx = std::make_unique<AmpModelEffect>();
      fx->setSampleRate(kFs, 1, 1);
      fx->setParameter(25, static_cast<float>(voicing), 0);
      fx->setParameter(2, setting, 0);
      fx->setParameter(9, setting, 0);
      amptest::settle(*fx, 1, 600);
      const double d = amptest::thd(*fx, 1000.0, kFs, 0.01f);
      EXPECT_GT(d, previous) << "voicing " << voicing << " at " << setting;
      previous = d;
    }
  }
}

// A preset load sets its rows on a new effect before the first frame: the output must not
// start above its settled level (within 0.5 dB, measured as startAboveSettledDb says).
TEST(AmpModel, presetLoadDoesNotBurst) {
  struct Row {
    int index;
    float value;
  };
  // The rows of the factory presets that use these amps (the rest at the catalog's defaults).
  const std::vector<std::vector<Row>> presets = {
      {{0, 7}, {1, 0}, {2, 4}, {3, 5}, {4, 5}, {6, 5}, {8, 5}, {9, 0}, {16, 6}},  // 50 Caliber Clean
      {{25, 37}, {11, 0}, {2, 5}, {3, 5}, {4, 5}, {6, 5}, {8, 5}, {9, 0}, {16, 7}},  // Superbass
      {{25, 38}, {11, 0}, {2, 6}, {3, 5}, {4, 5}, {6, 5}, {8, 5}, {9, 5}, {16, 7}},  // Superlead
  };
  // Rows in either order: the voicing row before or after the knobs.
  for (size_t p = 0; p < 2 * presets.size(); ++p) {
    std::vector<Row> rows = presets[p % presets.size()];
    if (p >= presets.size()) std::reverse(rows.begin(), rows.end());
    AmpModelEffect fx;
    fx.setSampleRate(kFs, 2, 2);
    for (const Row& r : rows) fx.setParameter(r.index, r.value, 0);
    EXPECT_LT(amptest::startAboveSettledDb(fx, 2, kFs), 0.5) << "preset " << p;
  }
}

TEST(AmpModel, finiteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeAmpModel); }), "");
  for (int voicing : {33, 34, 37, 38})
    EXPECT_EQ(testsupport::sweepEffect([voicing] {
                auto* fx = new AmpModelEffect();
                fx->setParameter(25, static_cast<float>(voicing), 0);
                return fx;
              }),
              "")
        << "voicing " << voicing;
}

TEST(AmpModel, processAndParameterChangesDoNotAllocate) {
  AmpModelEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[4], out[4];
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) b[i] = 0.05f * static_cast<float>(i % 7);
  testsupport::AllocationScope scope;
  for (int voicing : {29, 30, 33, 34, 37, 38}) {
    fx.setParameter(25, static_cast<float>(voicing), 0);
    for (int i = 2; i < 25; ++i) fx.setParameterNormalised(i, 0.61f, 0);
    for (int f = 0; f < 8; ++f) fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
