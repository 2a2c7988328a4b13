// The factory pack's preset documents as the browser reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "shell/tests/pack_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
// Relative to the working directory, so the tests must be started two levels below the folder that
// holds content.
const fs::path kContent = "../../content/factory";

TEST(FactoryContent, EveryPresetGivesATaggedDescribedEntry) {
  // Collects the errors reported while the presets are read; they are checked once at the end.
  packtest::PackFolder folder;
  AttributeTable table;
  PresetPack pack("&core", kFactoryPackId);
  pack.displayName = "Core Mixes";
  pack.isFactoryPack = true;
  int count = 0;
  // Subfolders are included. The order of the files is unspecified, and nothing below depends on
  // it.
  for (const auto& f : fs::recursive_directory_iterator(kContent / "Presets")) {
    if (!f.is_regular_file()) continue;
    const std::string text = testsupport::readFileText(f.path().string());
    const std::string name = f.path().stem().string();
    auto e = readPresetEntry(table, &pack, name, name, text.data(), text.size());
    // A fatal check, because the lines below read through the entry.
    ASSERT_NE(e, nullptr) << name;
    ++count;
    EXPECT_EQ(e->getAttribute(table.producerKey), "Velmor") << name;
    EXPECT_FALSE(e->getAttribute(table.typeKey).empty()) << name;
    EXPECT_FALSE(e->getAttribute(table.genreKey).empty()) << name;
    const std::string instrument = e->getAttribute(table.instrumentKey);
    // The group is not free text: it must be the one instrumentGroupOf() gives for the preset's
    // own instrument.
    EXPECT_EQ(e->getAttribute(table.instrumentGroupKey), instrumentGroupOf(instrument)) << name;
    // The default preset must carry the tags checked above, but it has no effects to describe, so
    // it skips the rest.
    if (name == kDefaultPresetPath) {
      EXPECT_FALSE(e->effectDescription) << "the default preset is an empty mix";
      EXPECT_FALSE(e->hasShape);
      EXPECT_FALSE(e->hasBlend);
      continue;
    }
    // Our own presets name only instruments of the browser's groups.
    EXPECT_TRUE(instrument == "Any" || std::string(instrumentGroupOf(instrument)) != "Misc") << name << ": " << instrument;
    EXPECT_TRUE(e->effectDescription) << name;
    EXPECT_TRUE(e->hasShape) << name;
    EXPECT_TRUE(e->hasBlend) << name;
    // A lone dash does not count as a description.
    EXPECT_TRUE(e->shapeDescription && *e->shapeDescription != "-") << name;
    EXPECT_TRUE(e->blendDescription && *e->blendDescription != "-") << name;
    EXPECT_GT(e->categoryGroupCount, 0) << name;
  }
  // A lower bound: new presets can be added freely, but an empty folder, for which the loop checks
  // nothing, fails here.
  EXPECT_GE(count, 13);
  EXPECT_TRUE(folder.errors().empty()) << folder.errors();
}

TEST(FactoryContent, PackEntriesMarkTheFactoryPack) {
  EXPECT_EQ(testsupport::readFileText((kContent / "i").string()), kFactoryPackId);
  EXPECT_TRUE(fs::exists(kContent / kFactoryPackMarker));
  // The default preset must lie directly under Presets, with a file name whose stem is the path
  // constant compared in the test above.
  EXPECT_TRUE(fs::exists(kContent / "Presets" / (std::string(kDefaultPresetPath) + ".xml")));
}

}  // namespace
