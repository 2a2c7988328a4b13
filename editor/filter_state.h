#pragma once
// The search text, filter selections and active tab as the state chunk carries them
// (the statements of its "Filters { }" block and the tab after it). The host saves and
// restores the state on threads of its own while the user-interface thread draws the
// lists, so a restore is only parsed where it arrives: the record waits until the
// user-interface thread applies it to the browser model, and saving writes a snapshot
// the user-interface thread published, never the live model.

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class BrowserModel;
class RawConfigFile;

struct FilterSelection {
  bool favorites = false;  // a favourite column, else a preset column
  std::string column;
  std::vector<std::string> values;
};

struct FilterChunkRecord {
  // What a chunk may restore: a search is a few words, and there are a handful of
  // filter columns with at most a few thousand values. A chunk that says more is cut
  // (the text at a character boundary), so a hostile one cannot stall the window.
  static constexpr size_t kMaxSearchTextBytes = 1024;
  static constexpr size_t kMaxSelections = 64;
  static constexpr size_t kMaxSelectedValues = 4096;
  static constexpr size_t kMaxValueBytes = 1024;

  std::string searchText;
  std::vector<FilterSelection> selections;  // in statement order
};

// The block's statements, without the "Filters {" and "}" lines.
void writeFilterStatements(const FilterChunkRecord& record, std::ostream& stream);
// Reads the statements up to the closing "}"; unknown commands are reported and skipped.
FilterChunkRecord readFilterStatements(RawConfigFile& file);

// The selections of the model as the chunk names them.
FilterChunkRecord filterRecordOf(const BrowserModel& model);
// A restore: search text and selections of the record on a model whose filter columns
// were just rebuilt from the setting. Every value of every entry and favourite is
// offered first, so that each statement can select it; texts that no column or value
// has are dropped. Then the active list is searched and filtered again.
void applyFilterRecord(BrowserModel& model, const FilterChunkRecord& record);

class FilterStateHandoff {
 public:
  // ---- any thread (the host's save and restore)
  // Parses the block into the pending record; always succeeds.
  int readFiltersChunk(RawConfigFile& file);
  void writeFiltersChunk(std::ostream& stream);
  void setActiveBrowser(int tab);
  int activeBrowser() const { return activeBrowser_.load(); }

  // ---- the user-interface thread
  // After a change of the search text or the selections.
  void publish(const BrowserModel& model);
  // Takes the pending record, if any.
  std::optional<FilterChunkRecord> takePending();
  // The tab a restore asked for, once (-1 when none).
  int takePendingTab() { return pendingTab_.exchange(-1); }
  // Applies a waiting restore and then a waiting tab to the model and publishes the
  // result; true when anything was waiting. A built window redraws after it.
  bool applyPending(BrowserModel& model);
  // A restore applied while no favourites were loaded (the window closed) holds its
  // favourite selections; once the favourites are loaded they are selected in them.
  // True when any were held.
  bool applyHeldFavoriteSelections(BrowserModel& model);

 private:
  std::mutex lock_;
  std::optional<FilterChunkRecord> pending_;
  FilterChunkRecord snapshot_;
  std::vector<FilterSelection> heldFavoriteSelections_;  // the interface thread's
  std::atomic<int> activeBrowser_{0};
  std::atomic<int> pendingTab_{-1};
};
