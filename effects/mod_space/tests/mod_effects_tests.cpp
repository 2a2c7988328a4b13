// What every modulation effect shares: registration by type code, descriptor tables,
// the parameter guards, the channel clamp, no allocation, and the full parameter sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/tests/mod_render.h"
#include "effects/mod_space/tremolo.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {
struct Registered {
  int code;
  int rows;
  int group;
  const char* names;  // the rows' names, '|' separated
};

const Registered kRegistered[] = {
    {23, 6, 2, "Speed|Depth|Mix|sync_speed|sync_speed|Stereo"},
    {32, 10, 2, "Speed|Depth|Delay|Resonance|Mix|Dest|Amount|Out Level|sync_speed|sync_speed"},
    {40, 5, 2, "Speed|Depth|Level|sync_speed|sync_speed"},
    {53, 5, 2, "Speed|Resonance|Level|sync_speed|sync_enable"},
    {197, 6, 2, "Effect|Filter|Speed|sync_speed|sync_speed|Depth"},
    {60, 6, 3, "Waveform|Speed|Intens|sync_speed|sync_speed|panning"},
};

std::string joinedNames(const DspEffectInfo& info) {
  std::string s;
  for (int r = 0; r < info.paramCount; ++r) s += (r ? "|" : "") + std::string(info.params[r].name);
  return s;
}

// Every creator under test: the registered codes and the pedal in both filter modes.
std::vector<std::pair<std::string, std::function<DspEffect*()>>> creators() {
  std::vector<std::pair<std::string, std::function<DspEffect*()>>> v;
  for (const auto& r : kRegistered) v.push_back({"type " + std::to_string(r.code), [c = r.code] { return dspCreateEffect(c); }});
  v.push_back({"chorus pedal", [] { return new ChorusPedalEffect(0); }});
  v.push_back({"chorus pedal, wet-only filter", [] { return new ChorusPedalEffect(1); }});
  return v;
}

std::vector<float> noiseOf(int frames, uint32_t seed) { return testsupport::noise(frames * kFrameSize, 0.7f, seed); }
}  // namespace

TEST(ModulationEffects, factoryCreatesEachClassWithItsInfo) {
  for (const auto& r : kRegistered) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(r.code));
    ASSERT_TRUE(fx) << r.code;
    DspEffectInfo info;
    info.weight = 0x4000;
    EXPECT_EQ(fx->getInfo(&info), 1);
    EXPECT_EQ(info.paramCount, r.rows) << r.code;
    EXPECT_EQ(info.group, r.group) << r.code;
    EXPECT_EQ(info.stereoCapable, 1) << r.code;
    EXPECT_EQ(info.latency, 0) << r.code;
    EXPECT_EQ(info.weight, 0x4000) << r.code << ": the flags word stays as the caller preset it";
    EXPECT_EQ(joinedNames(info), r.names) << r.code;
    EXPECT_EQ(dspParamTable(r.code), info.params) << r.code;
    EXPECT_EQ(dspParamCount(r.code), r.rows) << r.code;
  }
  ChorusPedalEffect pedal(0);
  DspEffectInfo info;
  pedal.getInfo(&info);
  EXPECT_EQ(joinedNames(info), "Speed|Depth|Effect|sync_speed|sync_speed");
  EXPECT_EQ(info.group, 2);
}

TEST(ModulationEffects, indexOutsideTheTableAnswersZeroAndChangesNothing) {
  const auto noise = noiseOf(300, 5);
  for (const auto& [label, create] : creators()) {
    std::unique_ptr<DspEffect> probe(create()), reference(create());
    DspEffectInfo info;
    probe->getInfo(&info);
    for (int index : {info.paramCount, info.paramCount + 1, 10000, -1}) {
      EXPECT_EQ(probe->setParameter(index, 50.0f, 0), 0.0f) << label << " index " << index;
      EXPECT_EQ(probe->setParameterNormalised(index, 0.7f, 0), 0.0f) << label << " index " << index;
    }
    // A non-finite value is refused the same way.
    EXPECT_EQ(probe->setParameter(0, std::nanf(""), 0), 0.0f) << label;
    for (DspEffect* fx : {probe.get(), reference.get()}) {
      fx->setSampleRate(48000.0f, 2, 2);
      fx->reset();
    }
    EXPECT_EQ(modtest::render(*probe, {noise, noise}, 2), modtest::render(*reference, {noise, noise}, 2)) << label;
  }
}

TEST(ModulationEffects, moreThanTwoChannelsProcessesTwoAndLeavesTheRest) {
  for (const auto& [label, create] : creators()) {
    std::unique_ptr<DspEffect> fx(create());
    fx->setSampleRate(48000.0f, 6, 6);
    fx->reset();
    AlignedBlock16 in[6], out[6];
    for (int c = 0; c < 6; ++c) {
      in[c].fill(2);
      for (int k = 0; k < kFrameSize; ++k) out[c][k] = 7.0f;
    }
    for (int f = 0; f < 50; ++f) fx->process(out, in, 0);
    for (int c = 2; c < 6; ++c)
      for (int k = 0; k < kFrameSize; ++k) ASSERT_EQ(out[c][k], 7.0f) << label << " channel " << c;
    for (int k = 0; k < kFrameSize; ++k) ASSERT_NE(out[1][k], 7.0f) << label;
  }
}

TEST(ModulationEffects, processAndParameterChangesDoNotAllocate) {
  for (const auto& [label, create] : creators()) {
    std::unique_ptr<DspEffect> fx(create());
    fx->setSampleRate(48000.0f, 2, 2);
    fx->reset();
    DspEffectInfo info;
    fx->getInfo(&info);
    AlignedBlock16 in[2], out[2];
    in[0].fill(2);
    in[1].fill(2);
    testsupport::AllocationScope scope;
    for (int f = 0; f < 200; ++f) {
      fx->setParameterNormalised(f % info.paramCount, (f % 7) / 6.0f, 0);
      fx->setTempo(100.0f + f);
      fx->setSongPosition(f * 0.1);
      fx->process(out, in, 0);
    }
    EXPECT_EQ(scope.count(), 0u) << label;
  }
}

TEST(ModulationEffects, everyRowAtItsEndsAndDefaultsGivesFiniteOutputWithoutDenormals) {
  for (const auto& [label, create] : creators()) EXPECT_EQ(testsupport::sweepEffect(create), "") << label;
}
