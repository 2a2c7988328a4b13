// The rate rule for the engine's own effects: each sounds the same at 44.1, 48 and
// 96 kHz (levels within 0.5 dB, distortion within a factor of 1.5, times within 5 %),
// built as the mix model builds a preset (settings at the construction rate, then the
// host's rate).

#include <gtest/gtest.h>

#include "engine/factory.h"
#include "engine/pass_through.h"
#include "engine/sample_player.h"
#include "tests/support/rate_rule.h"

using raterule::Case;

namespace {

// MIDI Note 45 plays note 57: 55 * 2^((57 - 21) / 12) = 440 Hz.
constexpr float kNote = 45.0f;
constexpr double kNoteHz = 440.0;

std::vector<Case> cases() {
  return {
      {kTypeDummy, "empty slot", {}, {raterule::tone(), raterule::program()}},
      {kTypeSamplePicker, "sample picker", {}, {raterule::tone(), raterule::program()}},
      {kTypeSamplePlayer, "sample player, defaults", {}, {raterule::tone(), raterule::program()}},
      // Untriggered, the generator plays at mix times level all the time.
      {kTypeSamplePlayer, "sample player, sine", {{0, 0.0f}, {1, kNote}, {11, -6.0f}, {12, 50.0f}},
       {raterule::tone(997.0, -12.0, 1.0, kNoteHz)}},
      {kTypeSamplePlayer, "sample player, square", {{0, 1.0f}, {1, kNote}, {11, -6.0f}, {12, 50.0f}},
       {raterule::tone(997.0, -12.0, 1.0, kNoteHz), raterule::tone(997.0, -12.0, 1.0, 3.0 * kNoteHz)}},
      // Triggered by the tone's rise: the note's attack and decay to its sustain, then its
      // release when the tone falls.
      {kTypeSamplePlayer,
       "sample player, triggered",
       {{0, 0.0f}, {1, kNote}, {3, 1.0f}, {5, -20.0f}, {13, -30.0f}, {7, 0.02f}, {8, 0.3f}, {9, -20.0f},
        {10, 0.2f}, {11, -6.0f}, {12, 50.0f}},
       {raterule::burst(-40.0, -10.0, 1.0, 997.0, kNoteHz)}},
  };
}

class RateRule : public testing::TestWithParam<Case> {};

TEST_P(RateRule, sameAt44And48And96kHz) {
  const std::string report = raterule::check(GetParam());
  EXPECT_TRUE(report.empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(Engine, RateRule, testing::ValuesIn(cases()),
                         [](const auto& info) {
                           return std::to_string(info.index) + "_" + std::to_string(info.param.code);
                         });

}  // namespace
