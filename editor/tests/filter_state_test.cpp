/*
 * Checks how the browser's search text and filter selections are saved to and restored from a text
 * block in the host's chunk. Parsing yields a plain record, which is applied to the browser model;
 * a record taken from the model is written out in the same statement form. The last test adds the
 * handoff between threads: the model is published first, the host thread leaves a restored record,
 * and the interface thread applies it later. Names that no longer exist and excessive sizes must
 * not get through.
 */
#include "editor/filter_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "editor/browser_model.h"
#include "editor/editor_settings.h"
#include "editor/tests/browser_fixture.h"
#include "shell/support/config_file.h"

using namespace browsertest;
using Strings = std::vector<std::string>;

namespace {

// The statements of a block as the chunk reader meets them: after "Filters {", up to "}".
FilterChunkRecord parse(const std::string& block) {
  // The file object reads from this local stream, so the record has to be complete before the
  // function returns. Reading ends at the closing brace, which each block passed in must therefore
  // contain.
  std::istringstream in(block);
  ConfigFile file;
  file.openStream(&in, "chunk");
  return readFilterStatements(file);
}

std::string written(const FilterChunkRecord& record) {
  std::ostringstream out;
  writeFilterStatements(record, out);
  return out.str();
}

// The model gets a bare pointer to the favourite, so favorite is declared ahead of model and
// outlives it.
struct FilterStateTest : testing::Test {
  FilterStateTest() {
    model.setAllEntries(library.all());
    model.setFavorites({&favorite});
    loadBrowserColumns(model);
    loadFilterColumns(model);
    model.sortPresets(true);
  }
  BrowserLibrary library;
  Favorite favorite{const_cast<PresetEntry*>(library.entry("Vocal Air")), 0.5f, 0.5f, 0.5f, 0.5f};
  BrowserModel model{library.table};
};

TEST_F(FilterStateTest, BlockTextRoundTrips) {
  // With no preset columns left, applying the record has to bring the Genre column back; otherwise
  // its selection could not appear in the text written below.
  model.presetFilters.columns.clear();
  model.setSearchText("drum \"big\"");
  applyFilterRecord(model, parse("SearchText \"drum \"\"big\"\"\"\n"
                                 "PresetsFilter \"Genre\" \"Rock\" \"Pop\"\n"
                                 "FavFilter \"Preset Pack\" \"Beta Pack\"\n}\n"));
  EXPECT_EQ(model.searchText(), "drum \"big\"");
  const std::string text = written(filterRecordOf(model));
  // Values in value-list order, the quote doubled.
  EXPECT_EQ(text,
            "SearchText \"drum \"\"big\"\"\"\n"
            "PresetsFilter \"Genre\" \"Pop\" \"Rock\"\n"
            "FavFilter \"Preset Pack\" \"Beta Pack\"\n");
  // A second pass through parser and writer must change nothing, now that the values are in the
  // model's order.
  EXPECT_EQ(written(parse(text + "}\n")), text);
}

// A chunk restores at most a sane search and sane filter lists, however much it says.
TEST_F(FilterStateTest, OversizedSearchAndFilterListsAreCut) {
  // 10 MB of search text ending in a two-byte character across the cut.
  std::string search(FilterChunkRecord::kMaxSearchTextBytes - 1, 'a');
  search += "\xC3\xA9";
  search += std::string(10 << 20, 'b');
  std::string block = "SearchText \"" + search + "\"\n";
  std::string values;
  for (int i = 0; i < 20000; ++i) values += " \"v" + std::to_string(i) + "\"";
  // Only the first of the 200 statements carries the 20000 values; the others hold one each, so
  // both limits are exceeded separately.
  for (int i = 0; i < 200; ++i) block += "PresetsFilter \"Genre\"" + (i == 0 ? values : std::string(" \"Rock\"")) + "\n";
  block += "}\n";
  const FilterChunkRecord record = parse(block);
  EXPECT_EQ(record.searchText, std::string(FilterChunkRecord::kMaxSearchTextBytes - 1, 'a'));
  ASSERT_EQ(record.selections.size(), FilterChunkRecord::kMaxSelections);
  EXPECT_EQ(record.selections[0].values.size(), FilterChunkRecord::kMaxSelectedValues);
  // The surplus values of the first statement are skipped cleanly and do not spill into the next
  // one.
  EXPECT_EQ(record.selections[1].values, Strings{"Rock"});
}

TEST_F(FilterStateTest, RestoreSelectsWhatStillExists) {
  model.setSearchText("old");
  applyFilterRecord(model, parse("PresetsFilter \"Genre\" \"Rock\" \"Rock\" \"Jazz\"\n"
                                 "PresetsFilter \"Colour\" \"Red\"\n"
                                 "Bogus 1\n"
                                 "PresetsFilter \"Instrument Group\" \"Drums\"\n}\n"));
  // The block has no search statement, so the old text is cleared: a restore replaces the state
  // and does not add to it.
  EXPECT_EQ(model.searchText(), "");
  EXPECT_EQ(model.presetFilters.selections, 2);  // Rock once, Drums; Jazz and Colour dropped
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Kick Punch"}));
  // The statements come out in the order of the model's columns, although the block named Genre
  // first. The unknown Bogus statement neither stops the reading nor is written back.
  EXPECT_EQ(written(filterRecordOf(model)),
            "PresetsFilter \"Instrument Group\" \"Drums\"\nPresetsFilter \"Genre\" \"Rock\"\n");
}

TEST_F(FilterStateTest, NoSelectionWritesOnlyTheSearch) {
  EXPECT_EQ(written(filterRecordOf(model)), "");
  model.setSearchText("kick");
  EXPECT_EQ(written(filterRecordOf(model)), "SearchText \"kick\"\n");
}

// The host restores on a thread of its own: the model is untouched until the
// user-interface thread applies the record, and a save meanwhile writes the restore.
TEST_F(FilterStateTest, RestoreIsHandedToTheInterfaceThread) {
  FilterStateHandoff handoff;
  handoff.publish(model);
  std::thread host([&handoff] {
    // The filter reader stops at the brace, so the active browser after it is handed over by a
    // separate call.
    std::istringstream in("SearchText \"snare\"\nPresetsFilter \"Genre\" \"Pop\"\n}\nActiveBrowser 1\n");
    ConfigFile file;
    file.openStream(&in, "chunk");
    handoff.readFiltersChunk(file);
    handoff.setActiveBrowser(1);
  });
  host.join();
  EXPECT_EQ(model.searchText(), "");
  EXPECT_EQ(model.presetFilters.selections, 0);
  std::ostringstream saved;
  // The record is still waiting to be applied, so the save must take it and not the model's
  // published, older state.
  handoff.writeFiltersChunk(saved);
  EXPECT_EQ(saved.str(), "SearchText \"snare\"\nPresetsFilter \"Genre\" \"Pop\"\n");
  EXPECT_EQ(handoff.activeBrowser(), 1);

  EXPECT_TRUE(handoff.applyPending(model));
  EXPECT_EQ(model.searchText(), "snare");
  EXPECT_EQ(model.activeBrowser(), 1);
  EXPECT_EQ(model.presetFilters.selections, 1);
  // The restore switched to browser 1, so the test goes back to 0 and refreshes before it looks at
  // the preset list.
  model.setActiveBrowser(0);
  model.refreshPresetList(true);
  EXPECT_EQ(names(model.shownPresets()), (Strings{"Snare Crack"}));
  // A pending record is used up by the first call, so later calls cannot overwrite what the user
  // has changed since.
  EXPECT_FALSE(handoff.applyPending(model));
  std::ostringstream again;
  handoff.writeFiltersChunk(again);
  EXPECT_EQ(again.str(), saved.str());
}

}  // namespace
