// What the pitch and ensemble effects share: registration by type code, descriptor
// tables, the parameter guards, the channel clamp, no allocation, and the full sweep.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/mod_space/auto_wah.h"
#include "effects/mod_space/dimension_chorus.h"
#include "effects/mod_space/octave_divider.h"
#include "effects/mod_space/poly_octave.h"
#include "effects/mod_space/string_ensemble.h"
#include "effects/mod_space/tests/effect_checks.h"
#include "effects/mod_space/tests/mod_render.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {
using modtest::joinedNames;
using modtest::Registered;

// The second figure of a row equals the number of names in its string, and the names stand in
// parameter index order, so a new parameter changes both.
const Registered kRegistered[] = {
    {100, 10, 5, "Filter|Speed|Depth|Sensitivity|Release|Mode|Polarity|Out Level|sync_speed|sync_enable"},
    {145, 4, 6, "Tone|Oct1|Oct2|Dry"},
    {318, 10, 6, "Dry|-2 Octave|-1 Octave|+1 Octave|+2 Octave|Attack|Cutoff|Q|Detune|DryIntoAttack"},
    {327, 4, 6, "Switch1|Switch2|Switch3|Switch4"},
    {328, 3, 6, "Mod Depth|Mix|Level"},
};

// Each entry builds a new instance on every call and the caller owns it. The lambdas copy the type
// code, so they stay valid after the loop. The level octaver has no type code in the table above
// and is added by hand, which makes six effects for the shared checks.
std::vector<std::pair<std::string, std::function<DspEffect*()>>> creators() {
  std::vector<std::pair<std::string, std::function<DspEffect*()>>> v;
  for (const auto& r : kRegistered) v.push_back({"type " + std::to_string(r.code), [c = r.code] { return dspCreateEffect(c); }});
  v.push_back({"level octaver", [] { return createOctaverLevelEffect(); }});
  return v;
}
}  // namespace

TEST(PitchEnsembleEffects, factoryCreatesEachClassWithItsInfo) {
  for (const auto& r : kRegistered) modtest::expectRegisteredInfo(r, 0);
  OctaverLevelEffect level;
  DspEffectInfo info;
  level.getInfo(&info);
  EXPECT_EQ(joinedNames(info), "Tone|Dynamic|Oct1|Oct2|Level");
  EXPECT_EQ(info.group, 6);
  // Index 4 is Level, the last of the five names; its range ends at 0, so it can only lower the
  // signal.
  EXPECT_EQ(info.params[4].max, 0.0f);
}

TEST(PitchEnsembleEffects, indexOutsideTheTableAnswersZeroAndChangesNothing) {
  for (const auto& [label, create] : creators()) modtest::expectIndexGuards(label, create);
}

// Six channels: the first two are processed, the rest repeat channel 0.
TEST(PitchEnsembleEffects, moreThanTwoChannelsProcessesTwoAndCopiesChannelZero) {
  for (const auto& [label, create] : creators()) {
    std::unique_ptr<DspEffect> fx(create());
    fx->setSampleRate(48000.0f, 6, 6);
    fx->reset();
    AlignedBlock16 in[6], out[6];
    for (int f = 0; f < 50; ++f) {
      for (int c = 0; c < 6; ++c) {
        in[c].fill(2);
        // The marker is written again before every frame, so an output left over from an earlier
        // frame cannot pass as a fresh one.
        for (int k = 0; k < kFrameSize; ++k) out[c][k] = 7.0f;
      }
      fx->process(out, in, 0);
    }
    for (int c = 2; c < 6; ++c)
      for (int k = 0; k < kFrameSize; ++k) ASSERT_EQ(out[c][k], out[0][k]) << label << " channel " << c;
    // Channel 1 must have been written, but it need not equal channel 0, so only the marker is
    // ruled out.
    for (int k = 0; k < kFrameSize; ++k) ASSERT_NE(out[1][k], 7.0f) << label;
  }
}

TEST(PitchEnsembleEffects, processAndParameterChangesDoNotAllocate) {
  for (const auto& [label, create] : creators()) modtest::expectNoAllocation(label, create);
}

TEST(PitchEnsembleEffects, everyRowAtItsEndsAndDefaultsGivesFiniteOutputWithoutDenormals) {
  // The sweep answers with text, and an empty string means it found nothing; otherwise the failure
  // message shows what it reported.
  for (const auto& [label, create] : creators()) EXPECT_EQ(testsupport::sweepEffect(create), "") << label;
}
