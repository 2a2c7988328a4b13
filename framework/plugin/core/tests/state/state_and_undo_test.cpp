/*
 * Checks how a core writes and reads its state as host blocks, undo snapshots, database presets
 * and files, and what must stay untouched when a load is refused. The usual pattern is to set
 * values, save, set other values so that the load has something to change, then load and compare
 * parameters, dirty flag, source preset and undo history. Failure tests note the number of undo
 * steps beforehand and compare it afterwards. Expected values lean on the test product, where gain
 * starts at -12 and mode's item values are one above its indices.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/core_state.h"
#include "framework/plugin/core/tests/state/core_test_product.h"
#include "framework/plugin/presets/tests/preset_test_support.h"

namespace {

using coretest::at;
using coretest::RecordingListener;
using coretest::TestCore;
using rk::PluginCore;

// Packs XML in the core's own block form, so a test can alter a document and still feed it to
// readState as bytes.
juce::MemoryBlock blockOf(const juce::XmlElement& e) {
  juce::MemoryBlock b;
  rk::corestate::writeBlock(e, b);
  return b;
}

// The core's host state after a few edits, then the same core edited further.
struct Edited {
  TestCore core;
  juce::MemoryBlock saved;
  Edited() {
    core.setParameterValue(at("gain"), -3.0f, false);
    core.setParameterIndex(at("mode"), 2, false);
    core.setSourcePreset("Bright", "17", false);
    core.setBpmSource(PluginCore::kInternalBpm, false);
    core.setInternalBpm(90.0f, false);
    // The block holds gain -3, mode index 2 and the internal tempo of 90. The edits below move the
    // live core to gain -30, index 0 and the host tempo, so a load that does nothing shows at
    // once. Source preset and internal tempo are not changed again here.
    core.writeState(saved, PluginCore::kHostState);
    core.setParameterValue(at("gain"), -30.0f, false);
    core.setParameterIndex(at("mode"), 0, false);
    core.setBpmSource(PluginCore::kHostBpm, false);
  }
};

TEST(CoreState, hostStateHoldsTheSetupAndTheCoreAttributesAndReadsBack) {
  Edited e;
  auto doc = juce::AudioProcessor::getXmlFromBinary(e.saved.getData(), (int)e.saved.getSize());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->hasTagName("teststate"));
  EXPECT_EQ(doc->getIntAttribute("kind"), 0);
  EXPECT_EQ(doc->getStringAttribute("setup_dirty"), "1");
  EXPECT_EQ(doc->getStringAttribute("source_preset_name"), "Bright");
  EXPECT_EQ(doc->getStringAttribute("source_preset_id"), "17");
  EXPECT_DOUBLE_EQ(doc->getDoubleAttribute("core_bpm"), 90.0);
  // The internal source chosen in Edited is stored as 1.
  EXPECT_EQ(doc->getIntAttribute("bpm_source"), 1);

  RecordingListener l;
  e.core.addListener(&l);
  // Edited left the flag, the preset name and the tempo as they were saved. Changing them first
  // means that the matching values after the load come from the block.
  e.core.setStateDirty(false, false);
  e.core.setSourcePreset("", "", false);
  e.core.setInternalBpm(100.0f, false);
  // A tempo of 0 goes out first, so an older 90 in the engine's list cannot pass for the one the
  // load has to send.
  e.core.getSetup()->sendTempo(0.0);
  EXPECT_TRUE(e.core.readState(e.saved.getData(), (int)e.saved.getSize(), PluginCore::kHostState).wasOk());
  auto& setup = e.core.setup();
  EXPECT_FLOAT_EQ(setup.getParameter(at("gain"))->getUserValue(), -3.0f);
  EXPECT_EQ(setup.getParameterIndex(at("mode")), 2);
  // The flag comes from setup_dirty in the block, not from the act of loading.
  EXPECT_TRUE(e.core.isStateDirty());
  EXPECT_EQ(setup.getSourcePresetName(), "Bright");
  EXPECT_EQ(setup.getSourcePresetId(), "17");
  EXPECT_EQ(e.core.getBpmSource(), PluginCore::kInternalBpm);
  EXPECT_DOUBLE_EQ(e.core.getBpm(), 90.0);
  EXPECT_DOUBLE_EQ(setup.engine.tempi.back(), 90.0) << "the engine plays at the loaded tempo";
  EXPECT_EQ(l.count("loaded 0"), 1);
  EXPECT_EQ(l.count("bpm"), 0) << "no tempo notice";
  EXPECT_EQ(e.core.loadedKinds, std::vector<int>{0});
  // A fresh history whose snapshot holds the loaded tempo.
  ASSERT_EQ(e.core.getUndoHistory().size(), 1);
  EXPECT_EQ(e.core.getUndoHistory().getName(0), "State loaded from host");
  EXPECT_DOUBLE_EQ(e.core.getUndoHistory().getSnapshot(0)->getDoubleAttribute("core_bpm"), 90.0);
  EXPECT_TRUE(e.core.getLoadError().isEmpty());
  // The listener was declared after the core and is destroyed before it, so it has to leave the
  // core's list first.
  e.core.removeListener(&l);
}

// A preset carries neither the dirty flag nor the tempo. An undo snapshot carries the tempo and
// its source, but not the preset name.
TEST(CoreState, presetAndSnapshotDocumentsCarryTheirAttributesOnly) {
  TestCore core;
  auto preset = core.createStateXml(PluginCore::kPresetState);
  auto snapshot = core.createStateXml(PluginCore::kUndoState);
  EXPECT_FALSE(preset->hasAttribute("setup_dirty") || preset->hasAttribute("core_bpm"));
  EXPECT_TRUE(snapshot->hasAttribute("core_bpm") && snapshot->hasAttribute("bpm_source"));
  EXPECT_FALSE(snapshot->hasAttribute("source_preset_name"));
}

TEST(CoreState, emptyMarkedAndForeignBlocksChangeNothing) {
  Edited e;
  e.core.pushUndoState("edit", false);
  // A load that went through would start a fresh history of one step, so the history needs more
  // than one for the size check to notice.
  const int steps = e.core.getUndoHistory().size();
  const std::string marker = "RK_NODATA";
  const std::string junk = "not a state block at all";
  // JUCE's binary form around a text its own parser loops on for ever: refused at once.
  juce::MemoryBlock looping;
  {
    const juce::String text = "<penfect id=\"T\"><paramcters><?arameter n><parametersd=\"T<effet id=\"T\">"
                              "<paramcters<?>arameter n><parameu%";
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    // Length and write both count one byte beyond the text, its terminating zero.
    out.writeInt((int)text.getNumBytesAsUTF8() + 1);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    looping = out.getMemoryBlock();
  }
  // The table holds bare pointers, so the buffers must outlive the loop. Its first entry points at
  // a good block with size 0: the size alone has to get it refused.
  const struct {
    const void* data;
    int size;
  } blocks[] = {{e.saved.getData(), 0},
                {marker.data(), (int)marker.size()},
                {junk.data(), (int)junk.size()},
                {looping.getData(), (int)looping.getSize()}};
  for (const auto& b : blocks) {
    EXPECT_TRUE(e.core.readState(b.data, b.size, PluginCore::kHostState).failed());
    // The host's path too: through the host events receiver, on the message thread.
    e.core.setStateInformation(b.data, b.size);
    // The live gain is -30 and the saved one -3, so even a partly applied block would show.
    // setStateInformation returns nothing, which leaves these checks as the evidence for that
    // path.
    EXPECT_FLOAT_EQ(e.core.setup().getParameter(at("gain"))->getUserValue(), -30.0f);
    EXPECT_EQ(e.core.getUndoHistory().size(), steps);
    EXPECT_TRUE(e.core.loadedKinds.empty());
  }
  // The same path with the full block does load, so the refusals above were due to the content.
  e.core.setStateInformation(e.saved.getData(), (int)e.saved.getSize());
  EXPECT_FLOAT_EQ(e.core.setup().getParameter(at("gain"))->getUserValue(), -3.0f);
}

TEST(CoreState, olderDirtyFlagAndTheTempoSourceRule) {
  TestCore core;
  // Taken from the setup rather than the core, this document has none of the core's own
  // attributes, so the older names below are the ones that get read.
  auto doc = core.getSetup()->createXml(PluginCore::kHostState);
  doc->setAttribute("_statedirty", "true");
  doc->setAttribute("_statename", "Old name");
  doc->setAttribute("bpm_source", 7);
  // Starting from the internal source shows that the unknown value 7 switches the core to the host
  // tempo instead of being ignored.
  core.setBpmSource(PluginCore::kInternalBpm, false);
  core.loadStateXml(*doc, PluginCore::kHostState);
  EXPECT_TRUE(core.isStateDirty());
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "Old name");
  EXPECT_EQ(core.getBpmSource(), PluginCore::kHostBpm);
  // With no core_bpm in the document and no host tempo given, the core reports 120.
  EXPECT_DOUBLE_EQ(core.getBpm(), 120.0);

  // The previous load left the core dirty, so a document without either flag has to clear it
  // actively.
  doc->removeAttribute("_statedirty");
  core.loadStateXml(*doc, PluginCore::kHostState);
  EXPECT_FALSE(core.isStateDirty());
}

// The history grows to gains -12, -10, -20, -30. Two undos land on -10 and a redo on -20. Pushing
// -40 from there cuts off -30, leaving -12, -10, -20, -40, and three undos walk back to position
// 0.
TEST(CoreState, undoAndRedo) {
  TestCore core;
  RecordingListener l;
  core.addListener(&l);
  for (float gain : {-10.0f, -20.0f, -30.0f}) {
    core.setParameterValue(at("gain"), gain, false);
    core.pushUndoState("gain", true);
  }
  // One notice per push; the value changes in between add none.
  EXPECT_EQ(l.count("history"), 3);
  // Cleared so that the dirty flag seen below must come from the undos.
  core.setStateDirty(false, false);
  core.undo();
  core.undo();
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -10.0f);
  EXPECT_TRUE(core.isStateDirty());
  // An undo goes through the load path and reports kind 2, once per step.
  EXPECT_EQ(core.loadedKinds, (std::vector<int>{2, 2}));
  EXPECT_TRUE(core.canUndo());  // "Default state" is below
  EXPECT_TRUE(core.canRedo());
  core.redo();
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -20.0f);

  core.setParameterValue(at("gain"), -40.0f, false);
  core.pushUndoState("gain", true);
  EXPECT_FALSE(core.canRedo());
  core.undo();
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -20.0f);
  core.undo();
  core.undo();
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -12.0f) << "the default state";
  EXPECT_FALSE(core.canUndo());
  core.undo();  // nothing below: harmless
  EXPECT_EQ(core.getUndoHistory().getPosition(), 0);
  core.removeListener(&l);
}

// Three steps result: host source at 120, internal at 120, internal at 100. The first undo
// therefore changes the tempo and the second the source.
TEST(CoreState, snapshotsRestoreTheTempo) {
  TestCore core;
  core.setBpmSource(PluginCore::kInternalBpm, false);  // pushes "BPM source"
  core.setInternalBpm(100.0f, false);                  // pushes "Internal BPM"
  core.undo();
  EXPECT_DOUBLE_EQ(core.getBpm(), 120.0);
  core.undo();
  EXPECT_EQ(core.getBpmSource(), PluginCore::kHostBpm);
  core.redo();
  core.redo();
  EXPECT_DOUBLE_EQ(core.getBpm(), 100.0);
}

TEST(CoreState, aReplacingLoadRetiresTheOldSetupAndKeepsWhatTheStateLeavesOut) {
  TestCore core;
  // From here a load builds a new setup instead of writing into the current one.
  core.setLoadsStatesInPlace(false);
  core.setParameterValue(at("gain"), -6.0f, false);
  core.setParameterBoolValue(at("master"), true, false);
  // Kept to question the old setup after the swap, so the test relies on the core retiring it
  // rather than destroying it during the load.
  auto* before = core.getSetup();
  juce::XmlElement partial("teststate");
  auto mode = core.getSetup()->getParameter(at("mode"))->createStateXml();
  // The document stores the item value, not the index: 3 is the third item, expected below as
  // index 2.
  mode->setAttribute("user_value", 3);
  partial.addChildElement(mode.release());
  core.loadStateXml(partial, PluginCore::kPresetState);
  EXPECT_NE(core.getSetup(), before);
  EXPECT_TRUE(before->isDismissed());
  EXPECT_EQ(core.setup().getParameterIndex(at("mode")), 2);
  // The document names mode alone. A new setup would start with gain at -12, so -6 shows that the
  // old value was carried over.
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -6.0f);
  EXPECT_TRUE(core.setup().getParameterBoolValue(at("master")));

  // Undo snapshots always load in place.
  auto* current = core.getSetup();
  core.pushUndoState("x", false);
  core.undo();
  core.undo();
  EXPECT_EQ(core.getSetup(), current);
}

TEST(CoreState, whatTheSetupCouldNotTakeIsKeptAndTheRestLoads) {
  TestCore core;
  auto* automation = new coretest::SingleAutomation(core, at("gain"), "gain");
  core.addAutomationParameter(automation);
  auto doc = core.getSetup()->createXml(PluginCore::kPresetState);
  doc->getChildByAttribute("name", "gain")->setAttribute("user_value", -24);
  // The test setup finds parameters by the name attribute, so this child is well formed but
  // matches nothing.
  auto* stray = doc->createNewChildElement("parameter");
  stray->setAttribute("name", "nonsense");
  const juce::MemoryBlock block = blockOf(*doc);
  // A state that loads in part still counts as ok. The complaint ends up in getLoadError, and gain
  // is applied although the stray child is in the same document.
  EXPECT_TRUE(core.readState(block.getData(), (int)block.getSize(), PluginCore::kPresetState).wasOk());
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -24.0f);
  EXPECT_EQ(core.getLoadError(), "unknown parameter \"nonsense\"");
  // One refresh for the load as a whole. Gain -24 lies at (-24 + 60) / 60 = 0.6 of its range,
  // which is what the host parameter must then show.
  EXPECT_EQ(automation->refreshes, 1);
  EXPECT_FLOAT_EQ(automation->getValue(), core.setup().normalised("gain"));
}

// A bank with one filled and one empty slot in a database file of a temporary folder.
struct Bank {
  presettest::Db db;
  // Both slots start without content. Tests that need a filled one write to slot 0 themselves;
  // slot 1 stays empty.
  Bank() {
    db.manager.insertNewBank(0, "Bank", "", false);
    db.manager.insertEmptyPreset(0, 0, false);
    db.manager.insertEmptyPreset(0, 1, false);
  }
};

TEST(CorePresets, saveAndLoadThroughTheDatabase) {
  Bank bank;
  ASSERT_TRUE(bank.db.opened);
  TestCore core;
  core.setParameterValue(at("gain"), -9.0f, true);
  ASSERT_TRUE(core.isStateDirty());
  ASSERT_TRUE(core.savePresetToManager(bank.db.manager, 0, 0, "Crunch"));
  EXPECT_FALSE(core.isStateDirty());
  EXPECT_EQ(bank.db.manager.getPresetName(0, 0), "Crunch");
  const juce::String id(bank.db.manager.getPresetId(0, 0));
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "Crunch");
  EXPECT_EQ(core.getSetup()->getSourcePresetId(), id);
  EXPECT_EQ(core.getUndoHistory().size(), 1);
  // The content is a preset document in the file itself.
  const auto rows = presettest::query(bank.db.file, "SELECT COUNT(1) FROM presetcontents");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "1");

  // Moves gain away from the saved -9, so the load has something to bring back.
  core.setParameterValue(at("gain"), -50.0f, true);
  core.setParameterBoolValue(at("master"), true, true);  // retainable: survives the preset
  ASSERT_TRUE(core.loadPresetFromManager(bank.db.manager, 0, 0));
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -9.0f);
  // The preset was saved while master was off, yet it stays on: for a preset the setup skips
  // retainable parameters.
  EXPECT_TRUE(core.setup().getParameterBoolValue(at("master")));
  EXPECT_FALSE(core.isStateDirty());
  EXPECT_EQ(core.getUndoHistory().getName(0), "Crunch");

  core.setParameterValue(at("gain"), -1.0f, true);
  // Overwriting takes no name, so the slot keeps the one it was saved under. It stores -1; the -2
  // set next exists in the live core only and must be gone after the load.
  ASSERT_TRUE(core.overwritePreset(bank.db.manager, 0, 0));
  core.setParameterValue(at("gain"), -2.0f, true);
  ASSERT_TRUE(core.loadPresetFromManager(bank.db.manager, 0, 0));
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -1.0f);
  EXPECT_EQ(bank.db.manager.getPresetName(0, 0), "Crunch");
}

TEST(CorePresets, anEmptySlotLoadsTheDefaultSound) {
  Bank bank;
  TestCore core;
  core.setParameterValue(at("gain"), -50.0f, true);
  // Set beforehand so that the empty name and the slot's own id below are seen to replace
  // something.
  core.setSourcePreset("Before", "3", false);
  ASSERT_TRUE(core.loadPresetFromManager(bank.db.manager, 0, 1));
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -12.0f);
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "");
  EXPECT_EQ(core.getSetup()->getSourcePresetId(), juce::String(bank.db.manager.getPresetId(0, 1)));
  EXPECT_FALSE(core.isStateDirty());

  // A slot that exists but is empty loads successfully, while an absent slot or bank is a failure.
  EXPECT_FALSE(core.loadPresetFromManager(bank.db.manager, 0, 2)) << "no such slot";
  EXPECT_FALSE(core.loadPresetFromManager(bank.db.manager, 3, 0));
}

TEST(CorePresets, anInvalidPresetIsRefusedAndTheCoreStaysAsItWas) {
  Bank bank;
  TestCore core;
  // Written through the manager because the core itself would store a valid state. The name set
  // next has to turn up in the error text.
  ASSERT_TRUE(bank.db.manager.setPresetContent(0, 0, presettest::blob("garbage"), false));
  ASSERT_TRUE(bank.db.manager.renamePreset(0, 0, "Broken", false));
  core.setParameterValue(at("gain"), -7.0f, true);
  // Gives the core a source preset and an extra undo step, so that a refused load which cleared
  // either would be noticed.
  core.setSourcePreset("Mine", "1", false);
  core.pushUndoState("edit", false);
  const int steps = core.getUndoHistory().size();

  EXPECT_FALSE(core.loadPresetFromManager(bank.db.manager, 0, 0));
  EXPECT_EQ(core.getLoadError(), "Preset \"Broken\" cannot be loaded because it is not a valid state");
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -7.0f);
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "Mine");
  EXPECT_TRUE(core.isStateDirty());
  EXPECT_EQ(core.getUndoHistory().size(), steps);
  EXPECT_TRUE(core.loadedKinds.empty());
}

// Saving fails first on a manager opened read-only on the same file, then on a closed one. Neither
// attempt may clear the dirty flag, take over the name or restart the history.
TEST(CorePresets, aFailedSaveKeepsTheStateDirty) {
  Bank bank;
  TestCore core;
  core.setParameterValue(at("gain"), -7.0f, true);
  const int steps = core.getUndoHistory().size();

  rk::PresetManager readOnly("Zentorum", 0, bank.db.file);
  ASSERT_TRUE(readOnly.open(false, false));
  EXPECT_FALSE(core.savePresetToManager(readOnly, 0, 0, "Nope"));
  bank.db.manager.close(false);
  EXPECT_FALSE(core.savePresetToManager(bank.db.manager, 0, 0, "Nope"));
  EXPECT_FALSE(core.overwritePreset(bank.db.manager, 0, 0));
  EXPECT_TRUE(core.isStateDirty());
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "");
  EXPECT_EQ(core.getUndoHistory().size(), steps);
  // Asked through the read-only manager, since the other one is closed by now.
  EXPECT_TRUE(readOnly.isPresetEmpty(0, 0));
}

TEST(CoreFiles, stateFilesAndTheirErrors) {
  testsupport::TempFolder folder;
  const juce::File root(juce::String(folder.path()));
  TestCore core;
  core.setParameterValue(at("gain"), -5.0f, true);
  juce::MemoryBlock preset;
  core.writeState(preset, PluginCore::kPresetState);
  const juce::File good = root.getChildFile("good.state");
  good.replaceWithData(preset.getData(), preset.getSize());
  const juce::File empty = root.getChildFile("empty.state");
  // Creates a file of zero length, which must be told apart from one that does not exist.
  empty.create();
  const juce::File junk = root.getChildFile("junk.state");
  // The root tag is the right one, but the file is plain text rather than a state block, and that
  // is enough to refuse it.
  junk.replaceWithText("<teststate/>");
  const juce::File missing = root.getChildFile("missing.state");

  core.setParameterValue(at("gain"), -40.0f, true);
  const int steps = core.getUndoHistory().size();
  auto path = [](const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };
  const std::pair<juce::File, juce::String> failures[] = {
      {root, "Cannot load from " + path(root) + " because it is a directory"},
      {missing, "Cannot load from " + path(missing) + " because it does not exist"},
      {empty, "Cannot load from " + path(empty) + " because it is empty"},
      {junk, "Cannot load from " + path(junk) + " because it is not a valid state"},
  };
  for (const auto& [file, text] : failures) {
    // Name and id are passed on every attempt and may take effect only on success, so the source
    // preset stays empty here.
    EXPECT_EQ(core.loadStateFromFile(file, "X", "9"), text);
    EXPECT_EQ(core.getLoadError(), text);
    EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -40.0f);
    EXPECT_TRUE(core.isStateDirty());
    EXPECT_EQ(core.getSetup()->getSourcePresetName(), "");
    EXPECT_EQ(core.getUndoHistory().size(), steps);
  }
  // Success returns an empty string. Name and id come from the caller, and the name also labels
  // the single step of the new history.
  EXPECT_EQ(core.loadStateFromFile(good, "From file", "f1"), "");
  EXPECT_FLOAT_EQ(core.setup().getParameter(at("gain"))->getUserValue(), -5.0f);
  EXPECT_FALSE(core.isStateDirty());
  EXPECT_EQ(core.getSetup()->getSourcePresetName(), "From file");
  EXPECT_EQ(core.getSetup()->getSourcePresetId(), "f1");
  EXPECT_EQ(core.getUndoHistory().getName(0), "From file");
  EXPECT_EQ(core.getUndoHistory().size(), 1);
}

}  // namespace
