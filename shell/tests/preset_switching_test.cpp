// Choosing presets and favourites: the engine loads them out of their packs with the
// preset's level and macro controls, failures empty the engine and keep what they must,
// and a new sample rate re-makes the engine with the user's controls.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/engine_holder.h"
#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;
using packtest::ArchiveNode;

namespace {

// A preset that has both macro controls, asserted before its first use below, so Shape and Blend
// reach the engine. The default preset, which has neither, serves as the opposite case.
constexpr const char* kKickPunch = "Drums/Kick Punch";

class PresetSwitching : public PresetPlugTest {
 protected:
  // A fixture pack "TST" with the presets "Kick" and "Snare".
  std::string writeTestPack() {
    // Both presets carry the same document, so they differ in name alone. The returned path lets a
    // test delete the archive after the packs were discovered: the entry stays listed, but its
    // data can no longer be read.
    packtest::PackContent c;
    c.presets = {ArchiveNode::file("Kick", packtest::presetDocument()),
                 ArchiveNode::file("Snare", packtest::presetDocument())};
    return folder.write("test.hrfs", packtest::packSpec(c));
  }
  // Copies the automation recorded after a mark. Take the mark as host.automated.size() just
  // before the action, and don't clear the log in between, or the start would lie past the end.
  std::vector<std::pair<VstInt32, float>> automatedSince(size_t from) const {
    return {host.automated.begin() + static_cast<long>(from), host.automated.end()};
  }
};

// The order of the two passes matters: the host can become the own host but isn't turned back, so
// the other host goes first. The fixture lives through both passes.
TEST_F(PresetSwitching, resumeWithoutStateLoadsTheDefaultPresetAndTellsOnlyTheOwnHost) {
  for (bool velmorHost : {false, true}) {
    SCOPED_TRACE(velmorHost ? "own host" : "other host");
    if (velmorHost) makeVelmorHost(host);
    // The copy from the first pass is still in the folder, and copy_file fails when its target
    // exists, so the pack is installed once.
    if (!velmorHost) installFactoryPack();
    VelmorPlug& p = make();
    p.resume();
    PresetEntry* none = entry(kFactoryPackId, kDefaultPresetPath);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(p.getCurrentPreset(), none);
    EXPECT_TRUE(p.getEngineHasPreset());
    EXPECT_TRUE(p.getPresetApplied());
    // The message log isn't cleared between passes. The first pass must leave it empty for the
    // second to find exactly one name.
    EXPECT_EQ(presNames(), velmorHost ? std::vector<std::string>{none->displayName} : std::vector<std::string>{});
  }
}

TEST_F(PresetSwitching, withoutTheFactoryPackResumeLeavesTheEngineEmpty) {
  VelmorPlug& p = make();
  p.resume();
  EXPECT_EQ(p.getCurrentPreset(), nullptr);
  EXPECT_FALSE(p.getEngineHasPreset());
  // An empty engine is still an engine holder, just without a preset, so callers get a non-null
  // pointer here.
  ASSERT_NE(p.getEngineHolder(), nullptr);
  EXPECT_TRUE(errors().find("No preset packs loaded") != std::string::npos) << errors();
}

TEST_F(PresetSwitching, loadingAPresetTakesItsMacroControlsTheEngineLevelAndItsLatency) {
  installFactoryPack();
  VelmorPlug& p = make();
  p.resume();
  // Moves Input off 0.75, so that its return to 0.75 is a visible effect of the load and shows up
  // in the automation.
  p.setInput(0.9f);
  PresetEntry* kick = entry(kFactoryPackId, kKickPunch);
  ASSERT_NE(kick, nullptr);
  ASSERT_TRUE(kick->hasShape && kick->hasBlend);
  const size_t mark = host.automated.size();
  p.loadPreset(kick, true);
  ASSERT_TRUE(p.getEngineHasPreset());
  EXPECT_TRUE(p.getPresetApplied());
  EXPECT_EQ(p.getParameter(2), engineValue(p, VelmorPlug::kEngineLevel)) << "no table row: the preset's own volume";
  EXPECT_EQ(p.getParameter(0), engineValue(p, VelmorPlug::kEngineShape));
  EXPECT_EQ(p.getParameter(1), engineValue(p, VelmorPlug::kEngineBlend));
  EXPECT_EQ(p.getParameter(3), 0.75f) << "Input returns to unity";
  EXPECT_EQ(p.getLoadedLevel(), p.getParameter(2));
  EXPECT_FALSE(p.isModified());
  // The host hears what changed, once each with its final value: the preset's macros sit
  // at 0.5, where Shape and Blend already stood.
  ASSERT_EQ(p.getParameter(0), 0.5f);
  ASSERT_EQ(p.getParameter(1), 0.5f);
  // Pairs of parameter index and value, in the order sent: Level first, then Input. A repeated or
  // intermediate value would make the list longer and fail the comparison.
  const std::vector<std::pair<VstInt32, float>> told = {{2, p.getParameter(2)}, {3, 0.75f}};
  EXPECT_EQ(automatedSince(mark), told);
  EXPECT_EQ(p.getReportedLatency(), p.getEngineHolder()->latency() + 16) << "the engine's and its frame's";

  p.setReportLatency(false);
  p.loadPreset(kick, true);
  EXPECT_EQ(p.getReportedLatency(), 0) << "latency reporting off";

  // Modified: more than 0.008 away from the preset's values (Input from 0.75). In float
  // 0.75 + 0.008 lies just above the limit, so the case below it uses 0.0079.
  struct Case {
    int param;
    float delta;
    bool modified;
  };
  // From Input at 0.75, a step of 0.01 gives 0.76 and counts as modified, while 0.0079 gives
  // 0.7579 and doesn't. The negative steps show that the distance counts in both directions.
  for (const Case& c : {Case{3, 0.01f, true}, Case{3, 0.0079f, false}, Case{2, 0.01f, true}, Case{2, -0.005f, false},
                        Case{0, 0.02f, true}, Case{1, -0.02f, true}}) {
    // Loading again puts the controls back on the preset's values. Without it the moves would add
    // up: the second case would start at 0.76 and end at 0.7679, which is modified.
    p.loadPreset(kick, true);
    p.setParameter(c.param, p.getParameter(c.param) + c.delta);
    EXPECT_EQ(p.isModified(), c.modified) << "parameter " << c.param << " moved by " << c.delta;
  }
}

TEST_F(PresetSwitching, aFirstGenerationPackOutsideTheLevelTableUsesThePresetsOwnVolume) {
  packtest::PackContent c;
  // The explicit length keeps the zero byte as the fourth character; built from the plain literal,
  // the string would end after three.
  c.header = std::string("QPK\0", 4);
  c.version = "1.0.0";
  c.id = "OLD";
  folder.write("old.hrfs", packtest::packSpec(c));
  VelmorPlug& p = make();
  p.resume();
  PresetEntry* kick = entry("OLD", "Kick");
  ASSERT_NE(kick, nullptr);
  ASSERT_TRUE(kick->pack->isFirstGeneration());
  // The version text packs into one number with the major part from bit 16 up, so 1.0.0 becomes
  // 0x10000.
  ASSERT_EQ(kick->pack->version, 0x10000u);
  p.loadPreset(kick, true);
  ASSERT_TRUE(p.getEngineHasPreset());
  EXPECT_EQ(p.getParameter(2), engineValue(p, VelmorPlug::kEngineLevel));
  EXPECT_FALSE(p.isModified());
}

TEST_F(PresetSwitching, aPresetWithoutMacroControlsKeepsShapeAndBlendAwayFromTheEngine) {
  installFactoryPack();
  VelmorPlug& p = make();
  p.resume();
  p.loadPreset(entry(kFactoryPackId, kDefaultPresetPath), true);
  ASSERT_TRUE(p.getEngineHasPreset());
  EXPECT_FALSE(p.getPresetHasShape());
  EXPECT_FALSE(p.getPresetHasBlend());
  EXPECT_EQ(p.getParameter(0), 0.5f);
  EXPECT_EQ(p.getParameter(1), 0.5f);
  // Read before the knob moves, as the reference for showing that the engine's value stays put
  // while the plug-in's own Shape goes to 0.9.
  const float engineShape = engineValue(p, VelmorPlug::kEngineShape);
  p.setParameter(0, 0.9f);
  EXPECT_EQ(p.getParameter(0), 0.9f);
  EXPECT_EQ(engineValue(p, VelmorPlug::kEngineShape), engineShape);
  EXPECT_FALSE(p.isModified()) << "a control the preset lacks does not count";
}

TEST_F(PresetSwitching, aPackThatCannotDeliverThePresetEmptiesTheEngineAndResetsTheControls) {
  installFactoryPack();
  // The pack has to be in the folder before make(), because opening the plug-in is what discovers
  // the packs.
  const std::string archive = writeTestPack();
  VelmorPlug& p = make();
  p.resume();
  editor(p).open = true;
  p.loadPreset(entry(kFactoryPackId, kKickPunch), true);
  ASSERT_TRUE(p.getEngineHasPreset());
  const EngineHolder* before = p.getEngineHolder();
  // A level away from both the preset's and the neutral 0.75, so the reset after the failure can't
  // be mistaken for an untouched knob.
  p.setLevel(0.2f);
  std::filesystem::remove(archive);
  folder.clearErrors();
  PresetEntry* kick = entry("TST", "Kick");
  p.loadPreset(kick, true);
  // The preset that failed stays selected, although the engine is empty and the preset counts as
  // not applied.
  EXPECT_EQ(p.getCurrentPreset(), kick);
  EXPECT_FALSE(p.getEngineHasPreset());
  EXPECT_FALSE(p.getPresetApplied());
  EXPECT_NE(p.getEngineHolder(), before) << "a fresh, empty engine";
  EXPECT_EQ(p.getParameter(2), 0.75f);
  EXPECT_EQ(p.getParameter(1), 0.5f);
  EXPECT_EQ(p.getParameter(0), 0.5f);
  EXPECT_NE(errors().find("Loading preset Kick failed.\n"), std::string::npos) << errors();
  EXPECT_EQ(editor(p).alerts, std::vector<std::string>{"Couldn't load preset \"Kick\"."});
}

TEST_F(PresetSwitching, aFavouriteOfAMissingPresetKeepsItsControlsAndIsNotTriedAgain) {
  writeTestPack();
  VelmorPlug& p = make();
  p.resume();
  editor(p).open = true;
  folder.clearErrors();
  {
    PresetLookup missing = findPresetByName(presetLibrary().packData, presetLibrary().findPackByName("TST", false),
                                            "Drums/Missing", true);
    ASSERT_TRUE(missing.placeholder);
    // The values are Level 0.3, Blend 0.4, Shape 0.6 and Input 0.8, in that order: Blend comes
    // before Shape, the reverse of their parameter indices.
    Favorite favorite(missing.entry, 0.3f, 0.4f, 0.6f, 0.8f);
    p.loadFavorite(favorite);
  }  // the caller's placeholder is gone; the selection holds its own
  EXPECT_TRUE(p.isSelectedPresetPlaceholder());
  EXPECT_EQ(p.getSelectedPresetName(), "Missing");
  // Applied is true here although the engine holds no preset, unlike after a real preset fails to
  // load. The selection counts as dealt with, which fits the later resume not trying it again.
  EXPECT_TRUE(p.getPresetApplied());
  EXPECT_FALSE(p.getEngineHasPreset());
  EXPECT_EQ(p.getParameter(2), 0.3f);
  EXPECT_EQ(p.getParameter(3), 0.8f);
  // The loaded level is the neutral 0.75, not the favourite's 0.3 that the Level knob shows.
  EXPECT_EQ(p.getLoadedLevel(), 0.75f);
  EXPECT_EQ(errors(), "Loading preset Missing failed.\n");
  EXPECT_EQ(editor(p).alerts, std::vector<std::string>{"Couldn't load preset \"Missing\".\n"});
  // A changed rate makes resume build a new engine, the moment when a selected preset would
  // normally be loaded again. The log and the alerts must stay as they were.
  p.setSampleRate(48000.0f);
  p.resume();
  EXPECT_FALSE(p.getEngineHasPreset());
  EXPECT_EQ(errors(), "Loading preset Missing failed.\n") << "nothing is tried for a placeholder";
  EXPECT_EQ(editor(p).alerts.size(), 1u);
}

TEST_F(PresetSwitching, aFavouriteSendsItsOwnValuesOverThePresetsAndRespectsTheInputLock) {
  installFactoryPack();
  VelmorPlug& p = make();
  p.resume();
  PresetEntry* kick = entry(kFactoryPackId, kKickPunch);
  Favorite favorite(kick, 0.3f, 0.4f, 0.6f, 0.9f);
  // Input is set before the lock, to a value that differs from both the favourite's 0.9 and the
  // 0.75 of an unlocked load.
  p.setInput(0.6f);
  p.setInputLock(true);
  const size_t mark = host.automated.size();
  p.loadFavorite(favorite);
  ASSERT_TRUE(p.getEngineHasPreset());
  EXPECT_EQ(p.getParameter(3), 0.6f) << "the lock keeps Input";
  EXPECT_EQ(p.getInputGain(), VelmorPlug::inputGainFor(0.6f));
  for (const auto& [index, value] : automatedSince(mark)) EXPECT_NE(index, 3) << "Input is not sent: " << value;
  EXPECT_EQ(engineValue(p, VelmorPlug::kEngineLevel), 0.3f);
  EXPECT_EQ(engineValue(p, VelmorPlug::kEngineShape), 0.6f);
  EXPECT_EQ(engineValue(p, VelmorPlug::kEngineBlend), 0.4f);
  EXPECT_TRUE(p.levelDiffersFrom(favorite)) << "Input is compared whatever the lock";
  // The lock holds back loads, not direct parameter changes. With Input at 0.9 all four knobs
  // match the favourite.
  p.setParameter(3, 0.9f);
  EXPECT_FALSE(p.levelDiffersFrom(favorite));
  EXPECT_TRUE(p.isModified()) << "the favourite's knobs are not the preset's";
}

TEST_F(PresetSwitching, aFactoryPackWithoutTheDefaultPresetEmptiesEngineAndSelection) {
  // The preset name is sent to the own host alone, and the end of this test reads those messages.
  makeVelmorHost(host);
  packtest::PackContent c;
  c.id = kFactoryPackId;
  folder.write("core.hrfs", packtest::packSpec(c));
  VelmorPlug& p = make();
  p.resume();
  EXPECT_EQ(p.getCurrentPreset(), nullptr);
  p.loadPreset(entry(kFactoryPackId, "Kick"), true);
  ASSERT_TRUE(p.getEngineHasPreset());
  const EngineHolder* before = p.getEngineHolder();
  p.loadDefaultPreset();
  EXPECT_EQ(p.getCurrentPreset(), nullptr);
  EXPECT_FALSE(p.getEngineHasPreset());
  EXPECT_NE(p.getEngineHolder(), before);
  ASSERT_FALSE(presNames().empty());
  // The cleared selection is announced too, as an empty name, so the host doesn't go on showing
  // Kick.
  EXPECT_EQ(presNames().back(), "");
}

TEST_F(PresetSwitching, aNewRateRemakesTheEngineWithTheSamePresetAndTheUsersControls) {
  installFactoryPack();
  VelmorPlug& p = make(44100.0f);
  p.resume();
  PresetEntry* kick = entry(kFactoryPackId, kKickPunch);
  p.loadPreset(kick, true);
  p.setLevel(0.3f);
  p.setInput(0.5f);
  const EngineHolder* first = p.getEngineHolder();
  p.resume();
  EXPECT_EQ(p.getEngineHolder(), first) << "same rate: same engine";
  p.setSampleRate(48000.0f);
  p.resume();
  EXPECT_NE(p.getEngineHolder(), first);
  EXPECT_EQ(p.getEngineSampleRate(), 48000.0f);
  EXPECT_EQ(p.getCurrentPreset(), kick);
  EXPECT_TRUE(p.getEngineHasPreset());
  // The user's 0.3 survives the new engine and, as the next check shows, is also sent into it in
  // place of the preset's own volume.
  EXPECT_EQ(p.getParameter(2), 0.3f);
  EXPECT_EQ(engineValue(p, VelmorPlug::kEngineLevel), 0.3f);
  EXPECT_EQ(p.getParameter(3), 0.5f);
}

TEST_F(PresetSwitching, aPresetChosenBeforeTheEngineLoadsAtResumeAndAFailureKeepsTheUsersControls) {
  for (bool packGone : {false, true}) {
    SCOPED_TRACE(packGone ? "pack gone" : "pack there");
    // Written anew in each pass, since the second one deletes the archive.
    const std::string archive = writeTestPack();
    VelmorPlug& p = make();
    PresetEntry* kick = entry("TST", "Kick");
    p.loadPreset(kick, true);  // no engine yet: the selection and controls only
    EXPECT_EQ(p.getCurrentPreset(), kick);
    EXPECT_FALSE(p.getPresetApplied());
    p.setLevel(0.3f);
    p.setInput(0.5f);
    if (packGone) std::filesystem::remove(archive);
    p.resume();
    EXPECT_EQ(p.getEngineHasPreset(), !packGone);
    EXPECT_EQ(p.getPresetApplied(), !packGone);
    // When the load succeeds, the preset's volume and an Input of 0.75 replace the user's 0.3 and
    // 0.5. When it fails, those two stay, whereas a failed load into an existing engine resets the
    // controls.
    EXPECT_EQ(p.getParameter(2), packGone ? 0.3f : engineValue(p, VelmorPlug::kEngineLevel));
    EXPECT_EQ(p.getParameter(3), packGone ? 0.5f : 0.75f);
    // Destroys this pass's plug-in, so p must not be used after this line.
    plugs.clear();
  }
}

TEST_F(PresetSwitching, nudgeEndsWhereItBegan) {
  VelmorPlug& p = make();
  struct Case {
    float level, away;
  };
  // The nudge goes 0.1 up where there is room and down near the top: 0.5 goes to 0.6, 0.9 to 0.8.
  for (const Case& c : {Case{0.5f, 0.6f}, Case{0.9f, 0.8f}, Case{0.0f, 0.1f}}) {
    p.setParameter(2, c.level);
    host.automated.clear();
    host.edits.clear();
    p.nudgeLevel();
    ASSERT_EQ(host.automated.size(), 2u);
    EXPECT_EQ(host.automated[0].first, 2);
    EXPECT_NEAR(host.automated[0].second, c.away, 1e-6f) << "from " << c.level;
    // Compared exactly, unlike the step away: the end value must be the starting level itself, not
    // a sum carrying rounding error.
    EXPECT_EQ(host.automated[1], (std::pair<VstInt32, float>{2, c.level}));
    // Both changes sit inside a single begin and end, so the host sees one gesture.
    EXPECT_EQ(host.edits, (std::vector<std::pair<char, VstInt32>>{{'b', 2}, {'e', 2}}));
    EXPECT_EQ(p.getParameter(2), c.level);
  }
}

TEST(LevelCompensation, onlyFirstGenerationVersionOneUserPacksMatchExactOrByPrefix) {
  // A row holds pack id, path, prefix length and level. Length 0 asks for the whole path;
  // otherwise that many leading characters must match.
  const LevelCompensationRow rows[] = {
      {"OLD", "Drums/Kick", 0, 0.6f}, {"OLD", "Vox", 3, 0.7f}, {"OLD", "V", 1, 0.8f}, {"OTHER", "Drums/Kick", 0, 0.9f}};
  PresetPack old("&old", "OLD");
  old.setUserHeader("QPK\0", 4);
  PresetPack second("&second", "OLD");
  second.setUserHeader("QPK2", 4);
  PresetPack newer("&newer", "OLD");
  newer.setUserHeader("QPK\0", 4);
  // Version 1.1.0 in packed form, which is enough to rule out a pack that is otherwise like the
  // first.
  newer.version = 0x10100;
  PresetPack factory("&factory", "OLD");
  factory.setUserHeader("QPK\0", 4);
  factory.isFactoryPack = true;
  struct Case {
    const PresetPack* pack;
    const char* path;
    bool found;
    float level;
  };
  // "Vox Lead" fits both prefix rows and takes 0.7 from "Vox", listed first. "Vo" is too short for
  // that row and falls to "V" with 0.8. "Drums/Kick 2" fails because its row wants the exact path.
  for (const Case& c : {Case{&old, "Drums/Kick", true, 0.6f}, Case{&old, "Drums/Kick 2", false, 0.0f},
                        Case{&old, "Vox Lead", true, 0.7f}, Case{&old, "Verb", true, 0.8f}, Case{&old, "Vo", true, 0.8f},
                        Case{&old, "Bass", false, 0.0f}, Case{&second, "Drums/Kick", false, 0.0f},
                        Case{&newer, "Drums/Kick", false, 0.0f}, Case{&factory, "Drums/Kick", false, 0.0f}}) {
    // Starts outside the table's values, so a match that forgot to write the level would be
    // noticed.
    float level = -1.0f;
    EXPECT_EQ(levelCompensationFor(rows, *c.pack, c.path, level), c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(level, c.level) << c.path;
    }
  }
}

}  // namespace
