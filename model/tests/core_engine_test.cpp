// The engine object: layout changes, installation, tempo and state.

#include <gtest/gtest.h>

#include <cmath>

#include "model/core.h"
#include "model/globals.h"
#include "model/shared_res.h"
#include "model/tests/preset_test_support.h"

namespace {

class CountingCore : public Core {
 public:
  void configurationChanged(bool a, int in, bool b, int out, bool c, float rate) override {
    ++prepares;
    Core::configurationChanged(a, in, b, out, c, rate);
  }
  void tempoChanged(float tempo) override {
    ++tempos;
    Core::tempoChanged(tempo);
  }
  int prepares = 0;
  int tempos = 0;
};

}  // namespace

TEST(CoreEngine, layoutChangesPrepareOnce) {
  CountingCore core;
  core.prepare(44100.0, 128, 2, 2, nullptr);
  EXPECT_EQ(core.prepares, 0) << "nothing changed at 44100 Hz";
  core.prepare(48000.0, 128, 2, 2, nullptr);
  EXPECT_EQ(core.prepares, 1);
  EXPECT_EQ(core.getPreset()->getEngine()->sampleRate(), 48000.0f);
  std::vector<float> l(64), r(64);
  float* ch[2] = {l.data(), r.data()};
  Core::process(&core, ch, 2, 2, 64, 0);
  EXPECT_EQ(core.prepares, 1);
  Core::process(&core, ch, 1, 2, 64, 0);
  EXPECT_EQ(core.prepares, 2) << "a new layout prepares before the block";
  Core::process(&core, ch, 1, 2, 64, 0);
  EXPECT_EQ(core.prepares, 2);
  EXPECT_EQ(core.getPreset()->getEngine()->inChannels(), 1);
}

TEST(CoreEngine, tempoReachesThePresetOnlyWhenItChanges) {
  CountingCore core;
  core.setTempo(120.0f);
  EXPECT_EQ(core.tempos, 0);
  core.setTempo(121.0f);
  EXPECT_EQ(core.tempos, 1);
}

TEST(CoreEngine, installPreparesTheNewPresetAndReplacesTheOld) {
  Core core;
  core.prepare(48000.0, 128, 2, 2, nullptr);
  core.setTempo(90.0f);
  const auto e = presettest::parse(presettest::document({"TA_HARBECK_CASTRELL"}));
  ASSERT_TRUE(core.loadPresetXml(*e, false));
  EXPECT_EQ(core.getPreset()->getEngine()->sampleRate(), 48000.0f);
  EXPECT_EQ(core.getPreset()->getEffect(0, 0)->getId(), "TA_HARBECK_CASTRELL");
  const Preset* before = core.getPreset();
  const auto bad = presettest::parse("<preset format_version=\"6\"/>");
  EXPECT_FALSE(core.loadPresetXml(*bad, false));
  EXPECT_EQ(core.getPreset(), before);
  EXPECT_TRUE(core.clearPreset());
  EXPECT_TRUE(core.getPreset()->isEmptySlot(0, 0));
}

TEST(CoreEngine, stateRoundTrip) {
  Core core;
  const auto e = presettest::parse(presettest::document({"TA_HARBECK_CASTRELL"}));
  ASSERT_TRUE(core.loadPresetXml(*e, false));
  ASSERT_TRUE(core.getPreset()->setInformation("state"));
  const auto state = core.createStateXml();
  EXPECT_EQ(state->getTagName(), "internal_representation");
  EXPECT_EQ(state->getChildByName("current_preset")->getStringAttribute("changed"), "1");
  Core other;
  ASSERT_TRUE(other.loadState(*state, false));
  EXPECT_EQ(other.getPreset()->getInformation(), "state");
  EXPECT_TRUE(other.getPreset()->isModified());
  state->setAttribute("format_version", 2);
  EXPECT_FALSE(other.loadState(*state, false));
}

TEST(CoreEngine, captureAndSwapOfCrossFaderTargets) {
  Core core;
  Preset& p = *core.getPreset();
  ASSERT_TRUE(p.insertXfader(-1, 0));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "volume"), 0.1f, 0.9f, 0, true));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "bypass"), 0.0f, 1.0f, 0, true));
  ASSERT_TRUE(p.setNormalValue(MixParamAddress::forChannel(3, "volume"), 0.6f));
  EXPECT_TRUE(core.captureXfaderTarget(true, 0, 0));
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->max, 0.6f);
  EXPECT_TRUE(core.swapXfaderTargetMinMax(0, 0));
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->min, 0.6f);
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->max, 0.1f);
  EXPECT_FALSE(core.captureXfaderTarget(true, 0, 5));
}

TEST(CoreEngine, lastEngineObjectReleasesTheSharedResources) {
  {
    Core a;
    EXPECT_NE(SharedRes::getInstanceWithoutCreating(), nullptr);
  }
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr);
  Core b;
  EXPECT_NE(SharedRes::getInstanceWithoutCreating(), nullptr);
}

TEST(CoreEngine, shellFadeConstantSpans120Decibels) {
  EXPECT_FLOAT_EQ(velmor::fadeConstant(), 13.815511f);
  EXPECT_NEAR(20.0 * std::log10(std::exp(velmor::fadeConstant() * -1.0)), -120.0, 1e-4);
}
