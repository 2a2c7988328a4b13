/*
 * Runs the browser model over four known presets and compares the rows, filter values, widths and
 * notifications it yields. Each test starts from a fresh library and model with the default
 * columns, sorted by name. Tests then select values, toggle columns or change the search, and read
 * the shown rows and the starred value lists back. Expected lists are written out in full, so a
 * change to the default specs alters the results of many tests.
 */
#include "editor/browser_model.h"

#include <gtest/gtest.h>

#include "editor/tests/browser_fixture.h"

using namespace browsertest;
using Strings = std::vector<std::string>;

namespace {

// Counts the model's notifications. The initial -1 differs from any real count, so a test can tell
// that no count was reported yet.
struct Recorder : BrowserModelListener {
  void filterColumnsChanged() override { ++filterSaves; }
  void browserColumnsChanged() override { ++browserSaves; }
  void filterCountChanged(int count) override { lastCount = count; }
  int filterSaves = 0;
  int browserSaves = 0;
  int lastCount = -1;
};

// The entries are set before the columns, and the final sort fills the shown rows and the filter
// values that the tests start from.
struct BrowserModelTest : testing::Test {
  BrowserModelTest() {
    model.setAllEntries(library.all());
    model.setDefaultBrowserColumns();
    model.setDefaultFilterColumns();
    model.sortPresets(true);
  }
  // Looked up by text on each call, because toggling columns moves them. The column has to be
  // shown.
  FilterColumn& column(const std::string& text) {
    return model.presetFilters.columns[static_cast<size_t>(columnIndex(model.presetFilters, text))];
  }
  // A failed ASSERT leaves this helper but not the calling test. The checks stand before the
  // casts, which would turn -1 into a huge index.
  void select(const std::string& columnText, const std::string& value, bool on = true) {
    const int c = columnIndex(model.presetFilters, columnText);
    ASSERT_GE(c, 0) << columnText;
    const int v = valueIndex(model.presetFilters.columns[static_cast<size_t>(c)], value);
    ASSERT_GE(v, 0) << value;
    model.setFilterValueSelected(static_cast<size_t>(c), static_cast<size_t>(v), on);
  }

  // The order of these members matters: the model is built last, from the library's table and the
  // recorder's address, and destroyed first.
  BrowserLibrary library;
  Recorder recorder;
  BrowserModel model{library.table, &recorder};
};

TEST_F(BrowserModelTest, DefaultsAndTheirWidths) {
  Strings texts;
  std::vector<int> widths;
  for (const BrowserColumn& c : model.browserColumns) {
    texts.push_back(c.item->text);
    widths.push_back(c.width);
    EXPECT_FALSE(c.descending);
  }
  EXPECT_EQ(texts, (Strings{"Name", "Preset Pack", "Instrument", "Type", "Genre", "FXs"}));
  EXPECT_EQ(widths, (std::vector<int>{157, 82, 82, 57, 73, 31}));
  EXPECT_EQ(model.sortColumn, 0);
  EXPECT_EQ(columnTexts(model.presetFilters), (Strings{"Instrument Group", "Effect", "Type", "Genre", "Preset Pack"}));
  EXPECT_EQ(columnTexts(model.favoriteFilters), columnTexts(model.presetFilters));
  // Name order, all entries shown, and every column offers the values of the shown rows.
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Bass Warm", "Kick Punch", "Snare Crack", "Vocal Air"}));
  // "Pop, Soul" is split, so Soul stands alone and Pop is listed once although two entries have
  // it.
  EXPECT_EQ(valueTexts(column("Genre")), (Strings{"Pop", "Rock", "Soul"}));
  // Kick and Snare both fall under Drums, so four entries give three groups.
  EXPECT_EQ(valueTexts(column("Instrument Group")), (Strings{"Bass", "Drums", "Vocals"}));
  EXPECT_EQ(valueTexts(column("Effect")), (Strings{"Compressor", "EQ", "Tape Simulator"}));
  EXPECT_EQ(valueTexts(column("Preset Pack")), (Strings{"Alpha Pack", "Beta Pack"}));
}

TEST_F(BrowserModelTest, FilterWidthsShareTheArea) {
  const struct {
    size_t columns;
    // Each width plus one adds up to 498, with spare pixels going to the first columns. Five
    // columns: 498 / 5 is 99 with 3 left over, so three get 100 and two get 99, less one each.
    std::vector<int> widths;
  } cases[] = {{5, {99, 99, 99, 98, 98}}, {1, {497}}, {3, {165, 165, 165}}, {4, {124, 124, 123, 123}}};
  for (const auto& c : cases) {
    model.clearFilterColumns();
    // One append adds the column to both sets, which is why the favourite widths are checked as
    // well.
    for (size_t i = 0; i < c.columns; ++i) model.appendFilterColumn(&model.filterColumnItems()[i]);
    model.layoutFilterColumnWidths();
    std::vector<int> got, fav;
    for (const FilterColumn& f : model.presetFilters.columns) got.push_back(f.width);
    for (const FilterColumn& f : model.favoriteFilters.columns) fav.push_back(f.width);
    EXPECT_EQ(got, c.widths) << c.columns << " columns";
    EXPECT_EQ(fav, c.widths) << c.columns << " columns";
  }
}

// A selection narrows the other columns but not its own.
TEST_F(BrowserModelTest, SelectionNarrowsTheOtherColumns) {
  // Instrument is not among the default filter columns, so it has to be shown before a value in it
  // can be selected.
  model.toggleFilterColumn("Instrument", true);
  select("Genre", "Rock");
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Bass Warm", "Kick Punch"}));
  EXPECT_EQ(valueTexts(column("Genre")), (Strings{"Pop", "Rock*", "Soul"}));
  // Only the instruments of the two Rock entries remain; Snare and Vocals belong to Pop entries.
  EXPECT_EQ(valueTexts(column("Instrument")), (Strings{"Bass", "Kick"}));
  EXPECT_EQ(valueTexts(column("Preset Pack")), (Strings{"Alpha Pack", "Beta Pack"}));
  EXPECT_EQ(model.presetFilters.selections, 1);
  EXPECT_EQ(recorder.lastCount, 1);

  // A second column's selection: Genre now offers only the genres of that instrument.
  select("Instrument", "Kick");
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Kick Punch"}));
  EXPECT_EQ(valueTexts(column("Genre")), (Strings{"Rock*"}));
  // Bass stays on offer because this column is narrowed by the Rock selection alone, not by its
  // own Kick.
  EXPECT_EQ(valueTexts(column("Instrument")), (Strings{"Bass", "Kick*"}));
  EXPECT_EQ(model.presetFilters.selections, 2);

  model.clearFilterSelections();
  EXPECT_EQ(model.shownPresets().size(), 4u);
  EXPECT_EQ(model.presetFilters.selections, 0);
  EXPECT_EQ(recorder.lastCount, 0);
  EXPECT_EQ(valueTexts(column("Genre")), (Strings{"Pop", "Rock", "Soul"}));
}

TEST_F(BrowserModelTest, ListValuesAndEffectsFilter) {
  select("Genre", "Soul");  // a piece of "Pop, Soul"
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Vocal Air"}));
  // Taken off again so that the effect checks below start from all four entries.
  select("Genre", "Soul", false);
  // Every selected effect must be present.
  select("Effect", "EQ");
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Kick Punch", "Vocal Air"}));
  // Right after the click the column still offers all its values, Tape Simulator included, though
  // no shown row has it.
  EXPECT_EQ(valueTexts(column("Effect")), (Strings{"Compressor", "EQ*", "Tape Simulator"}));
  // A full refresh rebuilds an effect column from the shown rows, even with a selection.
  model.refreshPresetList(true);
  // The shown rows are Kick Punch with EQ and Vocal Air with both effects, so Tape Simulator drops
  // out.
  EXPECT_EQ(valueTexts(column("Effect")), (Strings{"Compressor", "EQ*"}));
  select("Effect", "Compressor");
  // Matching either effect would also let Kick Punch through; only Vocal Air has both.
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Vocal Air"}));
}

TEST_F(BrowserModelTest, SelectedPackStaysListedWhateverTheSearch) {
  select("Preset Pack", "Beta Pack");
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Bass Warm", "Vocal Air"}));
  // The one preset that matches is in Alpha Pack, so together with the Beta Pack selection no row
  // is left.
  model.setSearchText("kick");
  model.refreshPresetList(true);
  EXPECT_TRUE(model.shownPresets().empty());
  EXPECT_EQ(valueTexts(column("Preset Pack")), (Strings{"Alpha Pack", "Beta Pack*"}));
  // The selection survives the empty list, so clearing the search brings both Beta Pack rows back.
  EXPECT_EQ(model.presetFilters.selections, 1);
  model.setSearchText("");
  model.refreshPresetList(true);
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Bass Warm", "Vocal Air"}));
}

TEST_F(BrowserModelTest, AddingAndRemovingFilterColumns) {
  EXPECT_FALSE(model.toggleFilterColumn("FXs", true));   // a list column, not a filter
  EXPECT_FALSE(model.toggleFilterColumn("Genre", true));  // already shown
  EXPECT_FALSE(model.toggleFilterColumn("Producer", false));
  // None of the three refused toggles may notify the listener, since nothing changed that would
  // need saving.
  EXPECT_EQ(recorder.filterSaves, 0);

  // Instrument goes right after its group, wherever that is.
  EXPECT_TRUE(model.toggleFilterColumn("Instrument", true));
  EXPECT_EQ(columnTexts(model.presetFilters),
            (Strings{"Instrument Group", "Instrument", "Effect", "Type", "Genre", "Preset Pack"}));
  EXPECT_EQ(columnTexts(model.favoriteFilters), columnTexts(model.presetFilters));
  EXPECT_EQ(valueTexts(column("Instrument")), (Strings{"Bass", "Kick", "Snare", "Vocals"}));
  EXPECT_EQ(column("Instrument").width, 82);  // 498 over six: none gets the full 83
  // ... and the group right before the instrument.
  model.toggleFilterColumn("Instrument Group", false);
  model.toggleFilterColumn("Genre", false);
  model.toggleFilterColumn("Instrument Group", true);
  EXPECT_EQ(columnTexts(model.presetFilters), (Strings{"Instrument Group", "Instrument", "Effect", "Type", "Preset Pack"}));
  // Four toggles took effect: Instrument on, its group off, Genre off and the group on again.
  EXPECT_EQ(recorder.filterSaves, 4);

  // Removing a column with a selection filters the list again without it.
  select("Preset Pack", "Alpha Pack");
  EXPECT_EQ(model.shownPresets().size(), 2u);
  model.toggleFilterColumn("Preset Pack", false);
  EXPECT_EQ(model.shownPresets().size(), 4u);
  EXPECT_EQ(model.presetFilters.selections, 0);
  EXPECT_EQ(recorder.lastCount, 0);
}

TEST_F(BrowserModelTest, BrowserColumnsAndTheSortColumn) {
  EXPECT_TRUE(model.toggleBrowserColumn("Producer", true));
  EXPECT_EQ(model.browserColumns.back().item->text, "Producer");
  EXPECT_EQ(model.browserColumns.back().width, 82);
  EXPECT_FALSE(model.toggleBrowserColumn("Producer", true));
  EXPECT_FALSE(model.toggleBrowserColumn("Nothing", true));
  // Name cannot be removed, so there is always a column for sorting to fall back on.
  EXPECT_FALSE(model.toggleBrowserColumn("Name", false));

  // Sorted by pack, descending: the whole comparison turns, names within a pack too.
  model.sortColumn = 1;
  // Each column keeps its own direction. Name stays ascending, which is why the order turns back
  // once this column is removed.
  model.browserColumns[1].descending = true;
  model.sortPresets(false);
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Vocal Air", "Bass Warm", "Snare Crack", "Kick Punch"}));
  // Removing the sort column sorts by Name again.
  EXPECT_TRUE(model.toggleBrowserColumn("Preset Pack", false));
  EXPECT_EQ(model.browserColumns[static_cast<size_t>(model.sortColumn)].item->text, "Name");
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Bass Warm", "Kick Punch", "Snare Crack", "Vocal Air"}));
  // A column left of the sort column moves it by one.
  model.sortColumn = 3;  // Genre after the removal
  // Instrument is at index 1, left of the sort column at 3, so the index has to drop to 2 to keep
  // meaning Genre.
  model.toggleBrowserColumn("Instrument", false);
  EXPECT_EQ(model.browserColumns[static_cast<size_t>(model.sortColumn)].item->text, "Genre");
  // One column added and two removed; the three refused toggles do not count.
  EXPECT_EQ(recorder.browserSaves, 3);
}

TEST_F(BrowserModelTest, EqualEntriesKeepTheirOrderInBothDirections) {
  // Same name and same pack, so only the genre tells the two apart. Turning a sorted list round
  // for descending order would swap them; turning the comparison leaves equal entries where they
  // were.
  BrowserLibrary same({{"Same", 0, {{"Genre", "Rock"}}, kEq}, {"Same", 0, {{"Genre", "Pop"}}, kEq}});
  BrowserModel m(same.table);
  m.setAllEntries(same.all());
  m.setDefaultBrowserColumns();
  m.setDefaultFilterColumns();
  for (bool descending : {false, true}) {
    m.browserColumns[0].descending = descending;
    m.sortPresets(false);
    ASSERT_EQ(m.shownPresets().size(), 2u);
    EXPECT_EQ(m.shownPresets()[0], same.entries[0].get()) << descending;
  }
}

TEST_F(BrowserModelTest, FavoritesFilterTheirPresets) {
  // The library hands out const entries while a Favorite takes a mutable pointer, hence the cast.
  // The last argument gives the favourite a name of its own, and without it the preset's name is
  // used for sorting.
  Favorite kick(const_cast<PresetEntry*>(library.entry("Kick Punch")), 0.5f, 0.5f, 0.5f, 0.5f, "My Kick");
  Favorite air(const_cast<PresetEntry*>(library.entry("Vocal Air")), 0.5f, 0.5f, 0.5f, 0.5f);
  // Given in the opposite of name order, so that the sort has to move them.
  model.setFavorites({&air, &kick});
  model.setActiveBrowser(1);
  model.sortFavorites(true);
  ASSERT_EQ(model.shownFavorites().size(), 2u);
  EXPECT_EQ(model.shownFavorites()[0], &kick);  // "My Kick" before "Vocal Air"
  const int c = columnIndex(model.favoriteFilters, "Preset Pack");
  // The call names no set: it acts on the one of the active browser, so tab 1 must be active
  // first. The two selection counts below show that the preset filters were left alone.
  model.setFilterValueSelected(static_cast<size_t>(c),
                               static_cast<size_t>(valueIndex(model.favoriteFilters.columns[static_cast<size_t>(c)], "Beta Pack")), true);
  ASSERT_EQ(model.shownFavorites().size(), 1u);
  EXPECT_EQ(model.shownFavorites()[0], &air);
  EXPECT_EQ(model.favoriteFilters.selections, 1);
  EXPECT_EQ(model.presetFilters.selections, 0);
  model.setCurrentFavorite(&air);
  EXPECT_EQ(model.currentFavoriteRow(), 0);
  model.setCurrentFavorite(&kick);
  // My Kick is from Alpha Pack and filtered out, so the current favourite has no row.
  EXPECT_EQ(model.currentFavoriteRow(), -1);
}

}  // namespace
