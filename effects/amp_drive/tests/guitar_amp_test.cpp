// Guitar amp and its dual amp model: descriptor rows, model mapping, morph end points,
// voicing changes, small-signal responses and drive laws, measured.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/amp_drive/guitar_amp.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;

std::unique_ptr<DualAmpModelEffect> dualAmp(int modelA, int modelB, float morphPercent) {
  auto fx = std::make_unique<DualAmpModelEffect>();
  fx->setSampleRate(kFs, 1, 1);
  fx->setParameter(0, static_cast<float>(modelA), 0);
  fx->setParameter(1, static_cast<float>(modelB), 0);
  fx->setParameter(2, morphPercent, 0);
  fx->reset();
  return fx;
}

TEST(GuitarAmp, createdByTypeCodeWithTheDualAmpRows) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeGuitarAmp));
  ASSERT_NE(dynamic_cast<GuitarAmpEffect*>(fx.get()), nullptr);
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 18);
  EXPECT_EQ(info.group, 0);
  EXPECT_EQ(info.latency, 13);
  EXPECT_STREQ(info.params[0].name, "ModelA");
  EXPECT_STREQ(info.params[17].name, "Fireball On/Off");
  EXPECT_EQ(dspParamTable(kTypeGuitarAmp), info.params);
  EXPECT_EQ(dspParamCount(kTypeGuitarAmp), 18);
  // The latency stays the dual amp model's while the multi-model amp runs.
  fx->setParameter(0, 6, 0);
  fx->getInfo(&info);
  EXPECT_EQ(info.latency, 13);
}

TEST(GuitarAmp, modelsMapToTheirEngines) {
  struct Case {
    int model;
    bool multi;
    int value, mode;  // ModelA and Mode1, or Amp Model and Amp Channel
  };
  const Case cases[] = {{0, false, 0, 1},  {1, false, 5, 0}, {2, false, 13, 1}, {3, false, 1, 1}, {4, false, 12, 0},
                        {5, false, 3, 0},  {6, true, 9, 0},  {7, true, 9, 1},   {8, false, 2, 1}};
  for (const Case& c : cases) {
    GuitarAmpEffect fx;
    EXPECT_FLOAT_EQ(fx.setParameter(0, static_cast<float>(c.model), 0), c.model / 8.0f);
    EXPECT_EQ(fx.multiRuns(), c.multi) << "model " << c.model;
    if (c.multi) {
      EXPECT_EQ(fx.multi.ampModel, c.value) << "model " << c.model;
      EXPECT_EQ(fx.multi.ampChannel, c.mode) << "model " << c.model;
    } else {
      EXPECT_EQ(fx.dual.voicings[0], fx.dual.voicings[2 + c.value]) << "model " << c.model;
      EXPECT_EQ(fx.dual.mode1, c.mode) << "model " << c.model;
    }
  }
  GuitarAmpEffect fx;
  EXPECT_FLOAT_EQ(fx.setParameter(0, 42.0f, 0), 1.0f);  // clamped to 8, "JTM45"
  EXPECT_EQ(fx.model, 8);
  EXPECT_EQ(fx.setParameter(18, 1.0f, 0), 0.0f);  // beyond the table: rejected
}

TEST(GuitarAmp, toneKnobsReachBothEngines) {
  GuitarAmpEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.setParameter(0, 1, 0);
  struct Knob {
    int index;
    float* dual;
    float* multi;
  };
  const Knob knobs[] = {{3, &fx.dual.drive, &fx.multi.drive},     {4, &fx.dual.bass, &fx.multi.bass},
                        {5, &fx.dual.mid, &fx.multi.mid},         {6, &fx.dual.treble, &fx.multi.treble},
                        {7, &fx.dual.presence, &fx.multi.presence}, {8, &fx.dual.volume, &fx.multi.volume}};
  for (const Knob& k : knobs) {
    fx.setParameter(k.index, 3.0f, 0);
    EXPECT_FLOAT_EQ(*k.dual, 0.3f) << "index " << k.index;
    EXPECT_FLOAT_EQ(*k.multi, 0.3f) << "index " << k.index;
  }
  fx.setParameter(11, 6.0f, 0);
  EXPECT_NEAR(fx.dual.levelTarget, std::pow(10.0f, 0.3f), 1e-5f);
  EXPECT_NEAR(fx.multi.level.target, std::pow(10.0f, 0.3f), 1e-5f);
  // Switching 6 -> 7 changes only the multi-model amp's channel.
  fx.setParameter(0, 6, 0);
  DualAmpVoicing* kept = fx.dual.voicings[0];
  fx.setParameter(0, 7, 0);
  EXPECT_EQ(fx.dual.voicings[0], kept);
  EXPECT_EQ(fx.multi.ampChannel, 1);
  EXPECT_EQ(fx.multi.current, fx.multi.voicings[34]);
}

// Morph at 0 % is side A alone and at 100 % side B alone, sample for sample.
TEST(DualAmp, morphEndsReproduceEachSide) {
  const int pairs[][2] = {{0, 5}, {12, 3}, {1, 2}, {5, 12}};
  const std::vector<float> x = testsupport::noise(4096, 0.3f);
  for (const auto& p : pairs) {
    auto mixedA = dualAmp(p[0], p[1], 0.0f), onlyA = dualAmp(p[0], p[0], 0.0f);
    EXPECT_EQ(amptest::run(*mixedA, 1, x), amptest::run(*onlyA, 1, x)) << "side A " << p[0] << " with B " << p[1];
    auto mixedB = dualAmp(p[0], p[1], 100.0f), onlyB = dualAmp(p[1], p[1], 0.0f);
    EXPECT_EQ(amptest::run(*mixedB, 1, x), amptest::run(*onlyB, 1, x)) << "side B " << p[1] << " with A " << p[0];
  }
}

TEST(DualAmp, selectingTheCurrentVoicingChangesNothing) {
  const std::vector<float> x = testsupport::noise(2048, 0.3f);
  auto a = dualAmp(12, 3, 30.0f), b = dualAmp(12, 3, 30.0f);
  amptest::run(*a, 1, x);
  amptest::run(*b, 1, x);
  b->setParameter(0, 12, 0);
  b->setParameter(1, 3, 0);
  b->setParameter(12, 7, 0);  // amp 7 channel 0 is model 11: no voicing, nothing changes
  EXPECT_EQ(amptest::run(*a, 1, x), amptest::run(*b, 1, x));
}

// A side's mode set before or after its voicing gives the same sound, sample for
// sample: whatever the mode switches (a bright capacitor of the volume or of the tone
// network, the drive network, a shelf) is designed again when it changes.
TEST(DualAmp, modeSetBeforeOrAfterTheVoicingSoundsTheSame) {
  const std::vector<float> x = testsupport::noise(4096, 0.3f);
  for (int model : {0, 1, 2, 3, 5, 12, 13})
    for (int mode : {1, 2}) {
      DualAmpModelEffect after, before;
      for (DualAmpModelEffect* fx : {&after, &before}) fx->setSampleRate(kFs, 1, 1);
      after.setParameter(DualAmpModelEffect::kModelA, static_cast<float>(model), 0);
      after.setParameter(DualAmpModelEffect::kMode1, static_cast<float>(mode), 0);
      before.setParameter(DualAmpModelEffect::kMode1, static_cast<float>(mode), 0);
      before.setParameter(DualAmpModelEffect::kModelA, static_cast<float>(model), 0);
      for (DualAmpModelEffect* fx : {&after, &before}) fx->reset();
      EXPECT_EQ(amptest::run(after, 1, x), amptest::run(before, 1, x)) << "voicing " << model << ", mode " << mode;
    }
}

TEST(DualAmp, voicingChangeRestartsTheFadeIn) {
  auto fx = dualAmp(0, 0, 0.0f);
  amptest::settle(*fx, 1, 200);
  EXPECT_EQ(fx->fadeIn, 1.0f);
  fx->setParameter(0, 13, 0);
  EXPECT_EQ(fx->fadeIn, 0.0f);
  const int frames = static_cast<int>(std::ceil(kFs * 0.018f / 16.0f));
  amptest::settle(*fx, 1, frames - 1);
  EXPECT_LT(fx->fadeIn, 1.0f);
  // Float steps of 1/54 may leave the 54th just below 1; the next frame ends the ramp.
  amptest::settle(*fx, 1, 2);
  EXPECT_EQ(fx->fadeIn, 1.0f) << "after " << frames + 1 << " frames (18 ms), never above";
}

TEST(DualAmp, fireballSwitchesTheShelfAndRaisesTheInput) {
  auto fx = dualAmp(0, 0, 0.0f);
  fx->setParameter(16, 12.0f, 0);
  EXPECT_EQ(fx->fireball, 1);
  EXPECT_NEAR(20.0f * std::log10(fx->fireballGain), 7.0f, 0.01f);
  EXPECT_NEAR(20.0f * std::log10(fx->shelf[0].magnitudeAt(20000.0f)), 0.4f * 7.0f, 0.3f);
  fx->setParameter(17, 0.0f, 0);
  EXPECT_EQ(fx->fireball, 0);
  EXPECT_NEAR(20.0f * std::log10(fx->fireballGain), 7.0f, 0.01f);  // the input gain stays
  fx->setParameter(16, 0.0f, 0);
  EXPECT_EQ(fx->fireballGain, 1.0f);
}

// Small-signal response at the knob centres from an impulse at -60 dBFS: linear (an
// impulse at -80 dBFS gives the same response within 0.5 dB from 300 Hz to 3 kHz) and
// DC blocked. The shape (dB at 300 Hz, 1 kHz, 3 kHz, within 0.5 dB) is a REGRESSION
// SNAPSHOT: the figures were measured from this implementation, and nothing independent
// gives them, so they catch an unintended change of a voicing, not a wrong one.
struct VoicingResponse {
  int model;
  double db300, db1k, db3k;
};
const VoicingResponse kSnapshotResponses[] = {{0, 1.6, 0.6, 7.5},   {1, 7.7, 12.6, 16.6}, {2, 31.7, 32.4, 31.7},
                                      {3, 6.1, 1.1, 7.4},   {4, 33.3, 40.1, 38.3}, {5, -2.8, 2.9, 13.8},
                                      {6, -2.1, 3.2, 9.6},  {7, -2.9, 2.9, 3.6},  {8, 9.4, 7.4, 15.5}};

std::vector<float> centredResponse(int model, float amplitude) {
  GuitarAmpEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.setParameter(0, static_cast<float>(model), 0);
  for (int i = 3; i <= 8; ++i) fx.setParameter(i, 5.0f, 0);
  amptest::settle(fx, 1, 400);
  return amptest::smallSignalResponse(fx, 1 << 15, amplitude);
}

// An identity interstage section does no work; the history it keeps must still be the
// identity's, so that a design arriving later (a mode change) starts from the same
// state. The reference runs the general loop with an almost-identity section (a pole
// term of 1e-30, far below the samples' last bit), then both get the same shelf.
TEST(DualAmp, passedThroughInterstageKeepsItsHistory) {
  for (int channels : {1, 2}) {
    DualAmpModelEffect skipped, general;
    for (DualAmpModelEffect* fx : {&skipped, &general}) {
      fx->setSampleRate(kFs, channels, channels);
      fx->setParameter(DualAmpModelEffect::kModelA, 0, 0);
      fx->reset();
      ASSERT_EQ(fx->interBiquad[0].b0, 1.0f);
      ASSERT_EQ(fx->interBiquad[0].a2, 0.0f) << "the voicing's interstage section is the identity";
    }
    for (int c = 0; c < 2; ++c) general.interBiquad[c].a2 = 1e-30f;
    const auto x = testsupport::noise(16 * 200, 0.3f, 4);
    Biquad shelf;
    shelf.sampleRate = 2.0f * kFs;
    shelf.setHighShelf(6.0f, 3000.0f, 0.7f, 0.7f);
    for (int f = 0; f < 200; ++f) {
      if (f == 100)
        for (DualAmpModelEffect* fx : {&skipped, &general})
          for (Biquad& q : fx->interBiquad) q.copyCoefficients(shelf);
      AlignedBlock16 in[2], a[2], b[2];
      for (int i = 0; i < 16; ++i) in[0][i] = x[16 * f + i], in[1][i] = -0.5f * x[16 * f + i];
      skipped.process(a, in, 0);
      general.process(b, in, 0);
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(a[c][i], b[c][i]) << channels << " channels, frame " << f << " channel " << c;
    }
  }
}

TEST(GuitarAmp, smallSignalResponseAtKnobCentres) {
  for (const VoicingResponse& r : kSnapshotResponses) {
    const std::vector<float> ir = centredResponse(r.model, amptest::kSmallImpulse);
    const std::vector<float> quiet = centredResponse(r.model, 0.0001f);
    const double hz[3] = {300.0, 1000.0, 3000.0}, want[3] = {r.db300, r.db1k, r.db3k};
    for (int i = 0; i < 3; ++i) {
      const double db = testsupport::magnitudeDbAt(ir, hz[i], kFs);
      EXPECT_NEAR(db, want[i], 0.5) << "model " << r.model << " at " << hz[i] << " Hz (snapshot)";
      EXPECT_NEAR(testsupport::magnitudeDbAt(quiet, hz[i], kFs), db, 0.5) << "model " << r.model << " at " << hz[i];
    }
    EXPECT_LT(testsupport::magnitudeDbAt(ir, 5.0, kFs), r.db1k - 6.0) << "model " << r.model << ": DC blocked";
  }
}

// Drive law: the THD of a 1 kHz sine at -40 dBFS (-60 dBFS for the high-gain
// "Peavey 5150") rises as Drive and Volume rise together.
TEST(GuitarAmp, distortionRisesWithDrive) {
  for (int model = 0; model < 9; ++model) {
    const float amplitude = model == 4 ? 0.001f : 0.01f;
    double previous = -1.0;
    for (float setting : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
      GuitarAmpEffect fx;
      fx.setSampleRate(kFs, 1, 1);
      fx.setParameter(0, static_cast<float>(model), 0);
      fx.setParameter(3, setting, 0);
      fx.setParameter(8, setting, 0);
      amptest::settle(fx, 1, 400);
      const double d = amptest::thd(fx, 1000.0, kFs, amplitude);
      EXPECT_GT(d, previous) << "model " << model << " at " << setting;
      previous = d;
    }
  }
}

TEST(GuitarAmp, finiteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeGuitarAmp); }), "");
}

TEST(GuitarAmp, processAndParameterChangesDoNotAllocate) {
  GuitarAmpEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[4], out[4];
  for (auto& b : in)
    for (int i = 0; i < kFrameSize; ++i) b[i] = 0.1f * static_cast<float>(i % 5);
  testsupport::AllocationScope scope;
  for (int model = 0; model < 9; ++model) {
    fx.setParameter(0, static_cast<float>(model), 0);
    for (int i = 1; i < 18; ++i) fx.setParameterNormalised(i, 0.37f, 0);
    for (int f = 0; f < 8; ++f) fx.process(out, in, 0);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
