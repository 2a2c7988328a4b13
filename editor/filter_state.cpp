/*
 * Turns the search text and filter selections of a browser model into statements of a state block
 * and back, and hands them between the host's threads and the interface thread. A block that was
 * read becomes the pending record; applyPending takes it, rebuilds and selects in the model, then
 * publishes the outcome as the snapshot that the next save writes. One mutex guards the pending
 * record and the snapshot, two atomics carry the tab, and the held favourite selections go without
 * a lock because one thread alone uses them.
 */
#include "editor/filter_state.h"

#include <algorithm>

#include "editor/browser_model.h"
#include "editor/editor_settings.h"
#include "shell/support/chunk_reader.h"
#include "shell/support/config_file.h"
#include "shell/support/trace_log.h"

namespace {

// The text cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string cutText(const char* text, size_t limit) {
  std::string cut(text);
  if (cut.size() <= limit) return cut;
  // The text is longer than the limit here, so cut[end] exists. If a two-byte character fills
  // bytes 1023 and 1024 and the limit is 1024, byte 1024 is a continuation byte, end steps back to
  // 1023 and the whole character is dropped.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
  cut.resize(end);
  return cut;
}

// Hands each statement of the block to the record.
class FilterChunkReader : public ChunkReader {
 public:
  explicit FilterChunkReader(FilterChunkRecord& record) : record_(record) {}

  int handleStatement(RawConfigFile& file) override {
    const std::string command = file.nextToken();
    debugTrace("Parse %s\n", command.c_str());
    if (command == "SearchText") {
      record_.searchText = cutText(file.nextToken(), FilterChunkRecord::kMaxSearchTextBytes);
    } else if (command == "PresetsFilter" || command == "FavFilter") {
      // Selections past the maximum are dropped with the same return value as a stored one, so
      // they raise no error.
      if (record_.selections.size() >= FilterChunkRecord::kMaxSelections) return 1;
      FilterSelection selection;
      selection.favorites = command == "FavFilter";
      selection.column = cutText(file.nextToken(), FilterChunkRecord::kMaxValueBytes);
      // Two of the tokens, command and column, are not values. The inner min keeps the unsigned
      // subtraction from wrapping: 5 tokens leave 3 values, 1 token leaves 1 - 1 = 0.
      const size_t count = std::min(file.tokenCount() - std::min<size_t>(file.tokenCount(), 2),
                                    FilterChunkRecord::kMaxSelectedValues);
      selection.values.reserve(count);
      for (size_t i = 0; i < count; ++i)
        selection.values.push_back(cutText(file.nextToken(), FilterChunkRecord::kMaxValueBytes));
      record_.selections.push_back(std::move(selection));
    } else {
      debugTrace("Illegal command '%s'\n", command.c_str());
      file.error("Illegal command '%s'", command.c_str());
    }
    return 1;
  }

 private:
  // The caller's record, filled in place; it has to outlive the reader.
  FilterChunkRecord& record_;
};

void writeQuoted(std::ostream& stream, const std::string& text) {
  stream << '"' << escapeConfigString(text) << '"';
}

}  // namespace

// An empty search text and a selection without values leave no line, so an empty record writes
// nothing. Pop and Rock selected in the preset column Genre become PresetsFilter "Genre" "Pop"
// "Rock".
void writeFilterStatements(const FilterChunkRecord& record, std::ostream& stream) {
  if (!record.searchText.empty()) {
    stream << "SearchText ";
    writeQuoted(stream, record.searchText);
    stream << '\n';
  }
  // The preset columns first, then the favourite ones.
  for (bool favorites : {false, true}) {
    for (const FilterSelection& s : record.selections) {
      if (s.favorites != favorites || s.values.empty()) continue;
      stream << (favorites ? "FavFilter " : "PresetsFilter ");
      writeQuoted(stream, s.column);
      for (const std::string& v : s.values) {
        stream << ' ';
        writeQuoted(stream, v);
      }
      stream << '\n';
    }
  }
}

FilterChunkRecord readFilterStatements(RawConfigFile& file) {
  FilterChunkRecord record;
  FilterChunkReader reader(record);
  reader.readBlock(file);
  return record;
}

FilterChunkRecord filterRecordOf(const BrowserModel& model) {
  FilterChunkRecord record;
  record.searchText = model.searchText();
  for (const FilterSet* set : {&model.presetFilters, &model.favoriteFilters}) {
    for (const FilterColumn& c : set->columns) {
      // The count decides before the flags are looked at, so the two must agree for a selection to
      // be recorded.
      if (c.selectedCount <= 0) continue;
      FilterSelection s;
      s.favorites = set == &model.favoriteFilters;
      s.column = c.item->text;
      for (const FilterValue& v : c.values)
        if (v.selected) s.values.push_back(c.valueText(v));
      record.selections.push_back(std::move(s));
    }
  }
  return record;
}

namespace {

// Selects the selection's values in the first column of its set that it names.
void selectRecorded(BrowserModel& model, const FilterSelection& s) {
  FilterSet& set = s.favorites ? model.favoriteFilters : model.presetFilters;
  for (FilterColumn& c : set.columns) {
    if (c.item->text != s.column) continue;
    for (const std::string& v : s.values) model.selectValueByText(set, c, v);
    break;
  }
}

}  // namespace

void applyFilterRecord(BrowserModel& model, const FilterChunkRecord& record) {
  model.setSearchText(std::string());
  // The order matters: the counts fill the columns loaded here, and selectRecorded finds its
  // values by text among those counted, so selecting has to come after both.
  loadFilterColumns(model);
  model.recountPresetFilterColumns(model.allEntries());
  model.recountFavoriteFilterColumns(model.favorites());
  model.setSearchText(record.searchText);
  for (const FilterSelection& s : record.selections) selectRecorded(model, s);
  model.refreshActiveList(true);
}

// ---------------------------------------------------------------------------- hand-over

int FilterStateHandoff::readFiltersChunk(RawConfigFile& file) {
  // Parsed before the lock is taken, so a long block holds up no other thread. A second restore
  // that arrives before the first is applied replaces it.
  FilterChunkRecord record = readFilterStatements(file);
  std::lock_guard<std::mutex> hold(lock_);
  pending_ = std::move(record);
  return 1;
}

void FilterStateHandoff::writeFiltersChunk(std::ostream& stream) {
  FilterChunkRecord record;
  {
    // Copied under the lock but written after it, so slow stream output does not block publish.
    std::lock_guard<std::mutex> hold(lock_);
    record = pending_ ? *pending_ : snapshot_;  // a restore not yet applied is the state
  }
  writeFilterStatements(record, stream);
}

void FilterStateHandoff::setActiveBrowser(int tab) {
  // Any non-zero tab counts as 1. activeBrowser_ changes at once, so a save right afterwards sees
  // the requested tab, while pendingTab_ waits for the model to follow.
  tab = tab != 0 ? 1 : 0;
  activeBrowser_.store(tab);
  pendingTab_.store(tab);
}

void FilterStateHandoff::publish(const BrowserModel& model) {
  FilterChunkRecord record = filterRecordOf(model);
  // Without a favourites list there is nothing to select in; the restored favourite
  // selections are saved as they came so that they are not lost.
  if (model.favorites().empty())
    record.selections.insert(record.selections.end(), heldFavoriteSelections_.begin(), heldFavoriteSelections_.end());
  std::lock_guard<std::mutex> hold(lock_);
  snapshot_ = std::move(record);
  // A tab the host asked for meanwhile stays the saved one until it is applied.
  if (pendingTab_.load() < 0) activeBrowser_.store(model.activeBrowser());
}

bool FilterStateHandoff::applyPending(BrowserModel& model) {
  bool changed = false;
  if (std::optional<FilterChunkRecord> record = takePending()) {
    applyFilterRecord(model, *record);
    // A new restore replaces whatever an earlier one left held, even when it names no favourite
    // columns.
    heldFavoriteSelections_.clear();
    if (model.favorites().empty())
      for (const FilterSelection& s : record->selections)
        if (s.favorites) heldFavoriteSelections_.push_back(s);
    changed = true;
  }
  const int tab = takePendingTab();
  // A request for the tab already shown needs no work, since setActiveBrowser has stored it for
  // saving.
  if (tab >= 0 && tab != model.activeBrowser()) {
    model.setActiveBrowser(tab);
    tab ? model.sortFavorites(true) : model.sortPresets(true);
    changed = true;
  }
  // Publishing comes after the tab was taken: takePendingTab left -1 behind, so publish stores the
  // model's tab unless the host has asked for another in between.
  if (changed) publish(model);
  return changed;
}

bool FilterStateHandoff::applyHeldFavoriteSelections(BrowserModel& model) {
  // With the favourites still empty the selections stay held, and a later call can try again.
  if (heldFavoriteSelections_.empty() || model.favorites().empty()) return false;
  // Every value of every favourite offered first, so that each selection can select it.
  model.recountFavoriteFilterColumns(model.favorites());
  for (const FilterSelection& s : heldFavoriteSelections_) selectRecorded(model, s);
  heldFavoriteSelections_.clear();
  model.refreshFavoriteList(model.activeBrowser() == 1);
  publish(model);
  return true;
}

std::optional<FilterChunkRecord> FilterStateHandoff::takePending() {
  std::lock_guard<std::mutex> hold(lock_);
  std::optional<FilterChunkRecord> taken = std::move(pending_);
  // A moved-from optional still holds a value. Without the reset the next call would take the
  // emptied record and apply it as another restore.
  pending_.reset();
  return taken;
}
