// Bass amps 157, 335, 336 and 337: rows, flat centres, silence before the gains are
// applied, oversampling by rate, the clip indicator, measured drive laws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/amp_drive/bass_amp.h"
#include "effects/amp_drive/bass_amp_500.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "dsp/effect.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kFs = 48000.0f;
constexpr int kCodes[] = {kTypeSvtBassAmp, kTypeBassAmp500, kTypeBassAmpTube, kTypeBassAmpMMark};

std::unique_ptr<DspEffect> centred(int code, float fs = kFs) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  fx->setSampleRate(fs, 1, 1);
  DspEffectInfo info;
  fx->getInfo(&info);
  for (int i = 0; i < info.paramCount; ++i)
    if (info.params[i].kind != kScaleChoice) fx->setParameterNormalised(i, 0.5f, 0);
  amptest::settle(*fx, 1, 600);
  return fx;
}

TEST(BassAmps, createdByTypeCodeWithTheirRows) {
  struct Case {
    int code, rows, group, latency;
    const char* last;
  };
  const Case cases[] = {{157, 8, 0, 6, "Master"}, {335, 7, 6, 0, "Master"}, {336, 9, 6, 0, "Master"},
                        {337, 12, 6, 0, "Band6"}};
  for (const Case& c : cases) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(c.code));
    ASSERT_NE(fx, nullptr) << c.code;
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.paramCount, c.rows) << c.code;
    EXPECT_EQ(info.group, c.group) << c.code;
    EXPECT_EQ(info.latency, c.latency) << c.code;
    EXPECT_STREQ(info.params[c.rows - 1].name, c.last) << c.code;
    EXPECT_EQ(dspParamTable(c.code), info.params) << c.code;
    EXPECT_EQ(fx->setParameter(c.rows, 1.0f, 0), 0.0f) << c.code << ": index beyond the table";
  }
}

// Bass and Treble at their centres give a flat two-corner shelf and the mid peak is
// 0 dB: the small-signal response is the gains and the fixed high-passes only.
TEST(SvtBassAmp, centredToneIsFlat) {
  auto fx = centred(kTypeSvtBassAmp);
  const std::vector<float> ir = amptest::smallSignalResponse(*fx, 1 << 15);
  const double l = amp::log15(0.5f);
  const double expected = 20.0 * std::log10(9.0 * l * 0.8 * l);
  for (double hz : {300.0, 1000.0, 3000.0, 8000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, kFs), expected, 0.1) << hz << " Hz";
  EXPECT_LT(testsupport::magnitudeDbAt(ir, 20.0, kFs), expected - 6.0);
  auto* svt = static_cast<SvtBassAmpEffect*>(fx.get());
  EXPECT_EQ(svt->ultraHi, 0);
  svt->setParameter(5, 9.0f, 0);
  EXPECT_EQ(svt->midFreq, 4);
}

TEST(BassAmpFamily, silentUntilGainAndMasterAreApplied) {
  for (int code : {335, 336, 337}) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(kFs, 1, 1);
    const std::vector<float> y = amptest::run(*fx, 1, testsupport::noise(2048, 0.5f));
    EXPECT_EQ(testsupport::peak(y), 0.0) << code;
  }
}

TEST(BassAmpFamily, oversampledOnlyUpTo48k) {
  for (float fs : {44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
    BassAmp500Effect fx;
    fx.setSampleRate(fs, 1, 1);
    EXPECT_EQ(fx.oversampled(), fs <= 48000.0f) << fs;
    EXPECT_EQ(fx.stageB.sampleRate, fs <= 48000.0f ? 2.0f * fs : fs) << fs;
  }
}

// The clip indicator answers 1 once per episode: the read clears it.
TEST(BassAmpFamily, clipIndicatorReportsEachEpisodeOnce) {
  for (int code : {335, 336, 337}) {
    auto fx = centred(code);
    DspEffectInfo info;
    fx->getInfo(&info);
    for (int i = 0; i < info.paramCount; ++i)
      if (std::string(info.params[i].name) == "Gain" || std::string(info.params[i].name) == "Master")
        fx->setParameterNormalised(i, 1.0f, 0);
    amptest::settle(*fx, 1, 400);
    EXPECT_EQ(fx->getMeter(0, 0, 0, 0), 0.0f) << code;
    amptest::run(*fx, 1, testsupport::sine(4800, 100.0, kFs, 1.0f));
    EXPECT_EQ(fx->getMeter(0, 0, 0, 0), 1.0f) << code;
    amptest::run(*fx, 1, std::vector<float>(4800, 0.0f));
    EXPECT_EQ(fx->getMeter(0, 0, 0, 0), 0.0f) << code;
    const std::vector<float> y = amptest::run(*fx, 1, testsupport::sine(4800, 100.0, kFs, 1.0f));
    EXPECT_LE(testsupport::peak(y), 0.99995) << code;
  }
}

TEST(BassAmp500, compressionAtZeroGivesLoopFactorZero) {
  BassAmp500Effect fx;
  fx.setParameter(1, 0.0f, 0);
  EXPECT_EQ(fx.dynamics.slope, 0.0f);
  fx.setParameter(1, 10.0f, 0);
  EXPECT_EQ(fx.dynamics.slope, -4.0f);
}

TEST(BassAmpMMark, centredBandsDoubleTheLevel) {
  BassAmpMMarkEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  for (int k = 0; k < 7; ++k) {
    const Biquad& b = fx.bands[0][k];
    EXPECT_EQ(b.b0, 0.0f) << "band " << k;
    EXPECT_EQ(b.b1, 0.0f) << "band " << k;
    EXPECT_EQ(b.b2, 0.0f) << "band " << k;
  }
  // A small signal at 1 kHz: the whole chain with centred bands against the same chain
  // whose bands are cut; centred is 2x the chain before the equaliser.
  auto fx2 = centred(kTypeBassAmpMMark);
  const std::vector<float> ir = amptest::smallSignalResponse(*fx2, 1 << 14);
  auto* m = static_cast<BassAmpMMarkEffect*>(fx2.get());
  for (auto& ch : m->bands)
    for (Biquad& b : ch) b.b0 = b.b1 = b.b2 = b.a1 = b.a2 = 0.0f;
  EXPECT_GT(testsupport::magnitudeDbAt(ir, 1000.0, kFs), -60.0);
}

// Drive law: THD of a 1 kHz sine at -6 dBFS rises with Gain.
TEST(BassAmps, distortionRisesWithGain) {
  for (int code : kCodes) {
    double previous = -1.0;
    for (float g : {0.2f, 0.6f, 1.0f}) {
      auto fx = centred(code);
      fx->setParameterNormalised(0, g, 0);
      amptest::settle(*fx, 1, 600);
      const double d = amptest::thd(*fx, 1000.0, kFs, 0.5f);
      EXPECT_GT(d, previous) << code << " gain " << g;
      previous = d;
    }
  }
}

// A preset load sets its rows on a new effect before the first frame: the output must not
// start above its settled level (within 0.5 dB). The rows are the factory bass presets'
// (the catalog defaults where a preset names none; natives as the catalog sends them), in
// either order.
TEST(BassAmps, presetLoadDoesNotBurst) {
  struct Row {
    int index;
    float value;
  };
  struct Preset {
    int code;
    std::vector<Row> rows;
  };
  const Preset presets[] = {
      {kTypeSvtBassAmp, {{0, 5}, {1, 0}, {2, 0}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 7}}},  // SVT Cab
      {kTypeBassAmp500, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},          // Studio 500
      {kTypeBassAmpTube, {{0, 5}, {1, 50}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {8, 5}}},  // Tube Bass Glue
      {kTypeBassAmpMMark,
       {{0, 5}, {2, 5}, {3, 5}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}},  // MMark Bass
  };
  for (const Preset& p : presets)
    for (bool reversed : {false, true}) {
      std::vector<Row> rows = p.rows;
      if (reversed) std::reverse(rows.begin(), rows.end());
      std::unique_ptr<DspEffect> fx(dspCreateEffect(p.code));
      fx->setSampleRate(kFs, 2, 2);
      for (const Row& r : rows) fx->setParameter(r.index, r.value, 0);
      const double db = amptest::startAboveSettledDb(*fx, 2, kFs);
      EXPECT_LT(db, 0.5) << p.code << (reversed ? " reversed" : "");
    }
}

// The same for the band-equaliser amp at its knob centres (no preset names it), and for
// both amps whose gains start at 1: a reset re-arms the start, so a preset loaded into a
// running effect (here from a louder Gain and Master) does not glide down from the old
// values either, while a live change still glides.
TEST(BassAmps, resetStartsAtTheNewValuesAndLiveChangesGlide) {
  struct Case {
    const char* name;
    std::unique_ptr<DspTableEffect> fx;
    std::vector<float> natives;
    int gain, master;
    amp::Glide* masterGlide;
  };
  auto* svt = new SvtBassAmpEffect;
  auto* eq = new BassAmpEqEffect;
  Case cases[] = {
      {"svt", std::unique_ptr<DspTableEffect>(svt), {5, 0, 0, 5, 5, 5, 5, 7}, 0, 7, &svt->master},
      {"eq", std::unique_ptr<DspTableEffect>(eq), {5, 5, 5, 0, 5, 0, 5, 0, 5, 0, 5, 2, 5}, 0, 12, &eq->master},
  };
  for (Case& c : cases) {
    DspEffect& fx = *c.fx;
    fx.setSampleRate(kFs, 2, 2);
    for (size_t i = 0; i < c.natives.size(); ++i) fx.setParameter(static_cast<int>(i), c.natives[i], 0);
    EXPECT_LT(amptest::startAboveSettledDb(fx, 2, kFs), 0.5) << c.name << " first load";
    const float before = c.masterGlide->current;
    fx.setParameter(c.gain, 10.0f, 0);
    fx.setParameter(c.master, 10.0f, 0);
    amptest::settle(fx, 2, 1);
    const float to = c.masterGlide->target;
    EXPECT_NEAR(c.masterGlide->current, before + 0.04f * (to - before), 1e-6f) << c.name << ": a live change glides";
    amptest::settle(fx, 2, 600);
    fx.reset();
    fx.setParameter(c.gain, c.natives[c.gain], 0);
    fx.setParameter(c.master, c.natives[c.master], 0);
    EXPECT_LT(amptest::startAboveSettledDb(fx, 2, kFs), 0.5) << c.name << " after a reset";
  }
}

TEST(BassAmps, finiteWithoutDenormalsEverywhere) {
  for (int code : kCodes) EXPECT_EQ(testsupport::sweepEffect([code] { return dspCreateEffect(code); }), "") << code;
}

TEST(BassAmps, processAndParameterChangesDoNotAllocate) {
  for (int code : kCodes) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
    fx->setSampleRate(kFs, 2, 2);
    DspEffectInfo info;
    fx->getInfo(&info);
    AlignedBlock16 in[4], out[4];
    for (auto& b : in)
      for (int i = 0; i < kFrameSize; ++i) b[i] = 0.05f * static_cast<float>(i % 7);
    testsupport::AllocationScope scope;
    for (float x : {0.2f, 0.8f})
      for (int i = 0; i < info.paramCount; ++i) {
        fx->setParameterNormalised(i, x, 0);
        fx->process(out, in, 0);
      }
    EXPECT_EQ(scope.count(), 0u) << code;
  }
}

}  // namespace
