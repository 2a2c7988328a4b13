/*
 * Pins down how the core's state is stored as XML attributes and as a binary block. The cases
 * cover which attributes each kind of state carries, how older attribute names and odd tempo
 * sources are read, and which error a bad block reports.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/core_state.h"
#include "framework/plugin/core/plugin_core.h"

namespace {

using namespace rk::corestate;

TEST(CoreStateDocument, attributesByKind) {
  const SourceFields source{true, "Warm Lead", "42"};
  const TempoFields tempo{97.5f, rk::PluginCore::kInternalBpm};
  juce::XmlElement host("setup"), preset("setup"), undo("setup");
  addCoreAttributes(host, rk::PluginCore::kHostState, source, tempo);
  addCoreAttributes(preset, rk::PluginCore::kPresetState, source, tempo);
  addCoreAttributes(undo, rk::PluginCore::kUndoState, source, tempo);

  EXPECT_EQ(host.getStringAttribute("setup_dirty"), "1");
  EXPECT_EQ(host.getStringAttribute("source_preset_name"), "Warm Lead");
  EXPECT_EQ(host.getStringAttribute("source_preset_id"), "42");
  // 97.5 is exact in binary, so the float survives the trip through text and double without a
  // tolerance.
  EXPECT_DOUBLE_EQ(host.getDoubleAttribute("core_bpm"), 97.5);
  EXPECT_EQ(host.getIntAttribute("bpm_source"), 1);
  // The totals catch stray attributes as well as missing ones: three source fields and two tempo
  // fields for the host, none for a preset, and only the tempo pair for undo.
  EXPECT_EQ(host.getNumAttributes(), 5);
  EXPECT_EQ(preset.getNumAttributes(), 0);
  EXPECT_EQ(undo.getNumAttributes(), 2);
  EXPECT_TRUE(undo.hasAttribute("core_bpm") && undo.hasAttribute("bpm_source"));

  const SourceFields back = readSourceFields(host);
  EXPECT_TRUE(back.dirty);
  EXPECT_EQ(back.presetName, "Warm Lead");
  EXPECT_EQ(back.presetId, "42");
}

TEST(CoreStateDocument, olderNamesAreFallbacks) {
  juce::XmlElement old("setup");
  old.setAttribute("_statedirty", "true");
  old.setAttribute("_statename", "Old");
  old.setAttribute("_stateId", "7");
  SourceFields f = readSourceFields(old);
  EXPECT_TRUE(f.dirty);
  EXPECT_EQ(f.presetName, "Old");
  EXPECT_EQ(f.presetId, "7");

  // The current names win over the older ones.
  old.setAttribute("setup_dirty", 0);
  old.setAttribute("source_preset_name", "");
  // The fallback works per attribute. No current id was set, so the id still comes from _stateId
  // while the dirty flag now follows setup_dirty.
  f = readSourceFields(old);
  EXPECT_FALSE(f.dirty);
  EXPECT_EQ(f.presetName, "");
  EXPECT_EQ(f.presetId, "7");

  EXPECT_FALSE(readSourceFields(juce::XmlElement("setup")).dirty);
}

TEST(CoreStateDocument, tempoSourceRule) {
  // Only 0, 1 and 2 are kept; a number outside that range or text that is no number reads as 0.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"7", 0}, {"-1", 0}, {"x", 0}};
  for (const auto& [text, source] : cases) {
    juce::XmlElement e("setup");
    e.setAttribute("bpm_source", text);
    EXPECT_EQ(readTempoFields(e).source, source) << text;
  }
  const TempoFields none = readTempoFields(juce::XmlElement("setup"));
  EXPECT_EQ(none.internalBpm, 120.0f);
  EXPECT_EQ(none.source, rk::PluginCore::kHostBpm);
}

TEST(CoreStateDocument, blocksRoundTripAndBadOnesAreNamed) {
  juce::XmlElement doc("setup");
  doc.setAttribute("gain", 0.25);
  juce::MemoryBlock block;
  writeBlock(doc, block);
  juce::String error;
  auto back = readBlock(block.getData(), (int)block.getSize(), error);
  ASSERT_NE(back, nullptr);
  // The false argument makes attribute order count in the comparison.
  EXPECT_TRUE(back->isEquivalentTo(&doc, false));
  EXPECT_TRUE(error.isEmpty());

  // Text after the marker must not hide it, so both this longer form and the bare nine characters
  // report kNoDataError.
  const std::string noData = "RK_NODATA and more";
  const unsigned char notUtf8[] = {0x56, 0x43, 0x32, 0x21, 4, 0, 0, 0, 0xff, 0xfe, 0x3c, 0x61};
  // A null pointer counts as empty even with a size of 5. Plain XML text without the block form,
  // and a real block cut to 8 bytes, count as invalid.
  const struct {
    const void* data;
    int size;
    const char* error;
  } bad[] = {
      {block.getData(), 0, kEmptyBlockError},
      {nullptr, 5, kEmptyBlockError},
      {noData.data(), (int)noData.size(), kNoDataError},
      {"RK_NODATA", 9, kNoDataError},
      {"<setup/>", 8, kInvalidBlockError},
      {block.getData(), 8, kInvalidBlockError},
      {notUtf8, (int)sizeof(notUtf8), kInvalidBlockError},
  };
  for (const auto& b : bad) {
    // Cleared for each row, so a message left by the row before cannot satisfy the check.
    error.clear();
    EXPECT_EQ(readBlock(b.data, b.size, error), nullptr) << b.error;
    EXPECT_EQ(error, b.error);
  }
}

}  // namespace
