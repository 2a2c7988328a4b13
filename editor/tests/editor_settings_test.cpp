/*
 * Checks how the editor's settings travel between registry text and the browser model. Column
 * lists are stored as entries that each end in a semicolon. A malformed list is rejected as a
 * whole and the defaults take its place, while widths out of range and repeated columns are put
 * right. The height and visibility of the filters are single values with their own fallbacks, and
 * the last test turns the model and these settings into the state of the settings menu.
 */
#include "editor/editor_settings.h"

#include <gtest/gtest.h>

#include "editor/browser_model.h"
#include "editor/tests/browser_fixture.h"
#include "shell/support/registry.h"

using namespace browsertest;
using Strings = std::vector<std::string>;

namespace {

// model refers to the library's table, so library has to come first.
struct EditorSettingsTest : testing::Test {
  BrowserLibrary library;
  BrowserModel model{library.table};

  // Writes the columns in a readable form of its own, so that the tests do not depend on the
  // formatter they check.
  std::string browserColumns() {
    std::string text;
    for (size_t i = 0; i < model.browserColumns.size(); ++i) {
      const BrowserColumn& c = model.browserColumns[i];
      text += c.item->text + " " + std::to_string(c.width) + (c.descending ? " desc" : "") +
              (static_cast<int>(i) == model.sortColumn ? " sort" : "") + ";";
    }
    return text;
  }
};

TEST_F(EditorSettingsTest, BrowserColumnsValues) {
  // Widths are kept within 22 and 500, as 10 and 900 show. A missing Name column is put in front.
  // The second Type is ignored, and of two sort flags the later one wins. A missing last
  // semicolon, an unknown name, a flag other than 0 or 1, or a bad width gives the defaults.
  const struct {
    const char* stored;
    const char* columns;  // "" for the defaults
  } cases[] = {
      {"Genre,10,0,0;", "Name 157 sort;Genre 22;"},
      {"Name,900,0,1;Type,80,1,0;", "Name 500 desc;Type 80 sort;"},
      {"Name,157,1,0;Preset Pack,120,0,0;Genre,90,0,1;", "Name 157 sort;Preset Pack 120;Genre 90 desc;"},
      {"Type,80,1,0;Genre,70,1,1;Type,99,0,0;", "Name 157;Type 80;Genre 70 desc sort;"},
      {"Genre,90,0,0", ""},
      {"Colour,90,0,0;", ""},
      {"Genre,90,2,0;", ""},
      {"Genre,,0,0;", ""},
      {"Genre,9x,0,0;", ""},
      {"Genre,", ""},
      {"Genre,90,0,0;junk", ""},
      {"", "Name 157 sort;"},
  };
  BrowserModel defaults(library.table);
  defaults.setDefaultBrowserColumns();
  for (const auto& c : cases) {
    // Writing an empty value may fail, and only that row is allowed to.
    ASSERT_TRUE(writeRegistryString(1, "BrowserColumns", c.stored, kEditorSettingsKey) || !*c.stored);
    if (!*c.stored) {
      // An empty value is no value in this store: the defaults.
      loadBrowserColumns(model);
      EXPECT_EQ(model.browserColumns.size(), 6u);
      continue;
    }
    // The same model serves all rows, so each load has to replace the columns of the row before.
    loadBrowserColumns(model);
    if (*c.columns) {
      EXPECT_EQ(browserColumns(), c.columns) << c.stored;
    } else {
      EXPECT_EQ(formatBrowserColumns(model), formatBrowserColumns(defaults)) << c.stored;
    }
  }
  // Given directly to the parser, an empty text is a valid list and leaves just the Name column.
  EXPECT_TRUE(parseBrowserColumns("", model));
  EXPECT_EQ(browserColumns(), "Name 157 sort;");
}

TEST_F(EditorSettingsTest, BrowserColumnsWrittenAndReadBack) {
  model.setDefaultBrowserColumns();
  // Column 4 is Genre, so its entry is the one that ends in 1,1 for sorted and descending.
  model.browserColumns[4].descending = true;
  model.sortColumn = 4;
  writeBrowserColumns(model);
  EXPECT_EQ(readRegistryString(1, "BrowserColumns", kEditorSettingsKey).value_or(""),
            "Name,157,0,0;Preset Pack,82,0,0;Instrument,82,0,0;Type,57,0,0;Genre,73,1,1;FXs,31,0,0;");
  const std::string before = browserColumns();
  EXPECT_TRUE(readBrowserColumns(model));
  EXPECT_EQ(browserColumns(), before);
}

TEST_F(EditorSettingsTest, FilterColumnsValues) {
  EXPECT_TRUE(parseFilterColumns("Genre;Genre;Type;", model));
  EXPECT_EQ(columnTexts(model.presetFilters), (Strings{"Genre", "Type"}));
  EXPECT_EQ(columnTexts(model.favoriteFilters), (Strings{"Genre", "Type"}));
  EXPECT_EQ(model.presetFilters.columns[0].width, 248);  // 498 over two, none gets the full 249
  EXPECT_EQ(formatFilterColumns(model), "Genre;Type;");
  // In turn: a column that cannot filter, a missing last semicolon, an empty name and a name in
  // the wrong case.
  for (const char* bad : {"FXs;Genre;", "Genre;Type", "Genre;;", "genre;"}) {
    ASSERT_TRUE(writeRegistryString(1, "FilterColumns", bad, kEditorSettingsKey));
    EXPECT_FALSE(readFilterColumns(model)) << bad;
    // A failed read leaves both lists empty, so the caller has to fill in the defaults, as
    // loadFilterColumns does.
    EXPECT_TRUE(model.presetFilters.columns.empty() && model.favoriteFilters.columns.empty()) << bad;
    loadFilterColumns(model);
    EXPECT_EQ(columnTexts(model.presetFilters), (Strings{"Instrument Group", "Effect", "Type", "Genre", "Preset Pack"}))
        << bad;
  }
  writeFilterColumns(model);
  EXPECT_EQ(readRegistryString(1, "FilterColumns", kEditorSettingsKey).value_or(""),
            "Instrument Group;Effect;Type;Genre;Preset Pack;");
}

TEST_F(EditorSettingsTest, HeightAndShownFlag) {
  EXPECT_EQ(readFiltersHeight(), 130);  // absent
  // Heights from 24 to 242 are taken as they are. Anything else, even 243, gives 130 and is not
  // moved to the nearest limit.
  const struct {
    const char* stored;
    int height;
  } heights[] = {{"23", 130}, {"243", 130}, {"24", 24}, {"242", 242}, {"100", 100}, {"-5", 130},
                 {"abc", 130}, {"100x", 130}, {"99999999999999999999", 130}};
  for (const auto& h : heights) {
    ASSERT_TRUE(writeRegistryString(1, "FiltersHeight", h.stored, kEditorSettingsKey));
    EXPECT_EQ(readFiltersHeight(), h.height) << h.stored;
    EXPECT_EQ(filterAreaHeight(), h.height) << h.stored;
  }
  writeFiltersHeight(77);
  EXPECT_EQ(readFiltersHeight(), 77);

  EXPECT_TRUE(readFiltersShown());  // absent
  // Only a value that begins with 0 hides the filters; other text, an empty value and no value
  // show them.
  const struct {
    std::optional<std::string> stored;
    bool shown;
  } flags[] = {{"0", false}, {"00", false}, {"0x", false}, {"1", true}, {"yes", true}, {"", true}, {std::nullopt, true}};
  for (const auto& f : flags) EXPECT_EQ(parseFiltersShown(f.stored), f.shown) << f.stored.value_or("(none)");
  bool shown = true;
  // The toggle flips the variable passed in, stores the new state and returns it.
  EXPECT_FALSE(toggleFiltersShown(shown));
  EXPECT_FALSE(readFiltersShown());
  EXPECT_TRUE(toggleFiltersShown(shown));
  EXPECT_TRUE(readFiltersShown());
}

TEST_F(EditorSettingsTest, SettingsMenuAsItOpens) {
  model.setDefaultBrowserColumns();
  parseFilterColumns("Genre;Producer;", model);
  const SettingsMenuState s = prepareSettingsMenu(model, true, 1, 2, true);
  EXPECT_EQ(s.filtersEntryText, "Hide Preset Filters");
  // Genre and Producer are the second and sixth of the seven entries.
  EXPECT_EQ(s.filterColumnChecks, (std::vector<bool>{false, true, false, false, false, true, false}));
  EXPECT_EQ(s.browserColumnChecks, (std::vector<bool>{true, true, true, true, true, false, true}));
  EXPECT_EQ(s.knobDefaultText, "Default (Linear)");
  EXPECT_EQ(s.knobModeEntry, 4);
  EXPECT_TRUE(s.reportLatencyChecked);
  // The entry does not follow the order of the modes: 0, 1 and 2 give entries 3, 4 and 2. An unset
  // or unknown mode gives entry 0, the default, and an unknown default mode reads as Circular.
  const struct {
    int mode, defaultMode, entry;
    const char* text;
  } modes[] = {{-1, 0, 0, "Default (Circular)"}, {0, 1, 3, "Default (Relative Circular)"}, {2, 5, 2, "Default (Circular)"},
               {7, 0, 0, "Default (Circular)"}};
  for (const auto& m : modes) {
    const SettingsMenuState k = prepareSettingsMenu(model, false, m.mode, m.defaultMode, false);
    EXPECT_EQ(k.knobModeEntry, m.entry) << m.mode;
    EXPECT_EQ(k.knobDefaultText, m.text) << m.defaultMode;
    EXPECT_EQ(k.filtersEntryText, "Show Preset Filters");
  }
}

}  // namespace
