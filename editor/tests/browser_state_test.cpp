/*
 * Checks how the browser's model follows settings that another editor instance has written. Each
 * test lets update() fill the model from a small in-memory library, writes a new column list to
 * the registry, marks the state dirty and calls update() again. The result of update() tells
 * whether there was something to do.
 */
#include "editor/browser_state.h"

#include <gtest/gtest.h>

#include "editor/editor_settings.h"
#include "editor/tests/browser_fixture.h"
#include "shell/preset_library.h"
#include "shell/support/registry.h"

using namespace browsertest;
using Strings = std::vector<std::string>;

namespace {

// state is built from library, so library has to be declared before it.
struct BrowserStateTest : testing::Test {
  BrowserStateTest() {
    for (const char* name : {"Alpha Pack", "Beta Pack"}) {
      library.packData.packFiles.push_back(std::make_unique<PresetPack>("&x", name));
      library.packData.packFiles.back()->displayName = name;
    }
    const struct {
      const char* name;
      size_t pack;
      const char* genre;
    } presets[] = {{"Kick", 0, "Rock"}, {"Snare", 0, "Pop"}, {"Bass", 1, "Rock"}};
    for (const auto& p : presets) {
      const std::string text = packtest::presetDocument({{"Genre", p.genre}});
      library.packData.presetEntries.push_back(readPresetEntry(library.packData.attributeTable,
                                                               library.packData.packFiles[p.pack].get(), p.name,
                                                               p.name, text.data(), text.size()));
    }
  }
  // Finds the column and the value by their texts. Both must exist, because a negative index would
  // become a huge one in the casts.
  void select(const std::string& column, const std::string& value) {
    BrowserModel& m = state.model();
    const int c = columnIndex(m.presetFilters, column);
    m.setFilterValueSelected(static_cast<size_t>(c),
                             static_cast<size_t>(valueIndex(m.presetFilters.columns[static_cast<size_t>(c)], value)), true);
  }

  packtest::PackFolder folder;
  PresetLibrary library;
  EditorBrowserState state{library};
};

TEST_F(BrowserStateTest, AnotherInstancesFilterColumnsKeepTheSelectionsThatStay) {
  ASSERT_TRUE(state.update());
  EXPECT_EQ(names(state.model().shownPresets()), (Strings{"Bass", "Kick", "Snare"}));
  select("Genre", "Rock");
  select("Preset Pack", "Alpha Pack");
  EXPECT_EQ(names(state.model().shownPresets()), (Strings{"Kick"}));

  ASSERT_TRUE(writeRegistryString(1, "FilterColumns", "Genre;Effect;", kEditorSettingsKey));
  state.markFiltersDirty();  // the window is closed: nothing to do
  EXPECT_FALSE(state.update());
  state.setWindowBuilt(true);
  // The mark is set again now that the window is built, since the update after the first mark had
  // nothing to do.
  state.markFiltersDirty();
  EXPECT_TRUE(state.update());
  const BrowserModel& m = state.model();
  EXPECT_EQ(columnTexts(m.presetFilters), (Strings{"Genre", "Effect"}));
  EXPECT_EQ(columnTexts(m.favoriteFilters), (Strings{"Genre", "Effect"}));
  // The star marks the selected value.
  EXPECT_EQ(valueTexts(m.presetFilters.columns[0]), (Strings{"Pop", "Rock*"}));
  EXPECT_EQ(m.presetFilters.selections, 1);
  // The pack selection went with its column: the list is filtered again without it.
  EXPECT_EQ(names(m.shownPresets()), (Strings{"Bass", "Kick"}));
}

TEST_F(BrowserStateTest, AnotherInstancesBrowserColumnsResortTheList) {
  state.setWindowBuilt(true);
  state.update();
  // The fields are name, width, sort flag and descending flag, so this sorts by Genre in
  // descending order.
  ASSERT_TRUE(writeRegistryString(1, "BrowserColumns", "Genre,90,1,1;", kEditorSettingsKey));
  state.markBrowserDirty();
  EXPECT_TRUE(state.update());
  const BrowserModel& m = state.model();
  // Name is added although the stored value lacks it.
  ASSERT_EQ(m.browserColumns.size(), 2u);
  EXPECT_EQ(m.browserColumns[static_cast<size_t>(m.sortColumn)].item->text, "Genre");
  EXPECT_EQ(names(m.shownPresets()), (Strings{"Kick", "Bass", "Snare"}));  // Rock before Pop, names turned too
}

}  // namespace
