// What every modulation effect shares: registration by type code, descriptor tables,
// the parameter guards, the channel clamp, no allocation, and the full parameter sweep.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/tests/effect_checks.h"
#include "effects/mod_space/tests/mod_render.h"
#include "effects/mod_space/tremolo.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"

namespace {
using modtest::joinedNames;
using modtest::Registered;

// Each row holds the type code, the parameter count, the group and the names in row order. The
// count must match the number of names, and a renamed or reordered parameter needs the same change
// here.
const Registered kRegistered[] = {
    {23, 6, 2, "Speed|Depth|Mix|sync_speed|sync_speed|Stereo"},
    {32, 10, 2, "Speed|Depth|Delay|Resonance|Mix|Dest|Amount|Out Level|sync_speed|sync_speed"},
    {40, 5, 2, "Speed|Depth|Level|sync_speed|sync_speed"},
    {53, 5, 2, "Speed|Resonance|Level|sync_speed|sync_enable"},
    {197, 6, 2, "Effect|Filter|Speed|sync_speed|sync_speed|Depth"},
    {60, 6, 3, "Waveform|Speed|Intens|sync_speed|sync_speed|panning"},
};

// Every creator under test: the registered codes and the pedal in both filter modes.
std::vector<std::pair<std::string, std::function<DspEffect*()>>> creators() {
  std::vector<std::pair<std::string, std::function<DspEffect*()>>> v;
  // The code is captured by value, so the creator does not depend on the loop variable. Each call
  // has to return a new object, because the checks take ownership of it and expectIndexGuards
  // compares two instances.
  for (const auto& r : kRegistered) v.push_back({"type " + std::to_string(r.code), [c = r.code] { return dspCreateEffect(c); }});
  v.push_back({"chorus pedal", [] { return new ChorusPedalEffect(0); }});
  v.push_back({"chorus pedal, wet-only filter", [] { return new ChorusPedalEffect(1); }});
  return v;
}
}  // namespace

// The pedal is built directly instead of by type code, so its info is read from the object and the
// factory's table lookups are left out for it.
TEST(ModulationEffects, factoryCreatesEachClassWithItsInfo) {
  for (const auto& r : kRegistered) modtest::expectRegisteredInfo(r, 1);
  ChorusPedalEffect pedal(0);
  DspEffectInfo info;
  pedal.getInfo(&info);
  EXPECT_EQ(joinedNames(info), "Speed|Depth|Effect|sync_speed|sync_speed");
  EXPECT_EQ(info.group, 2);
}

TEST(ModulationEffects, indexOutsideTheTableAnswersZeroAndChangesNothing) {
  for (const auto& [label, create] : creators()) modtest::expectIndexGuards(label, create);
}

TEST(ModulationEffects, moreThanTwoChannelsProcessesTwoAndLeavesTheRest) {
  for (const auto& [label, create] : creators()) {
    std::unique_ptr<DspEffect> fx(create());
    fx->setSampleRate(48000.0f, 6, 6);
    fx->reset();
    AlignedBlock16 in[6], out[6];
    for (int c = 0; c < 6; ++c) {
      in[c].fill(2);
      // The marker value 7 shows which output samples process writes: channels 2 to 5 must still
      // hold it after 50 frames.
      for (int k = 0; k < kFrameSize; ++k) out[c][k] = 7.0f;
    }
    for (int f = 0; f < 50; ++f) fx->process(out, in, 0);
    for (int c = 2; c < 6; ++c)
      for (int k = 0; k < kFrameSize; ++k) ASSERT_EQ(out[c][k], 7.0f) << label << " channel " << c;
    // Channel 1 must have lost the marker in every sample, so an effect that wrote nothing, or
    // only the left side, would not pass.
    for (int k = 0; k < kFrameSize; ++k) ASSERT_NE(out[1][k], 7.0f) << label;
  }
}

// Counting starts after the effect is created, given its sample rate and reset, so allocations in
// those steps are allowed.
TEST(ModulationEffects, processAndParameterChangesDoNotAllocate) {
  for (const auto& [label, create] : creators()) modtest::expectNoAllocation(label, create);
}

TEST(ModulationEffects, everyRowAtItsEndsAndDefaultsGivesFiniteOutputWithoutDenormals) {
  // sweepEffect answers with a text that is empty when the sweep finds nothing, so a failure
  // prints its findings next to the creator's label.
  for (const auto& [label, create] : creators()) EXPECT_EQ(testsupport::sweepEffect(create), "") << label;
}
