#pragma once
// The user's favourites: one list, kept in the order of the browser's sort column, and
// the per-user file "favorites.xml" that every plug-in instance of every host shares.
// The file is replaced whole on every change (written beside it and renamed over it), so
// a failure part-way never leaves a partial file behind. Favourites whose pack or preset
// is not installed right now are not shown but stay in the file. A file that cannot be
// read is moved aside before anything could replace it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/preset_entry.h"

class BrowserModel;

// How the list is ordered: `Favorite::lessThan`'s column type (0 name, 1 attribute,
// 2 pack, 3 number of effect groups), its attribute key and the direction.
struct FavoriteSortKey {
  int type = 0;
  const AttributeKey* key = nullptr;
  bool descending = false;
};
// The key of the model's sort column.
FavoriteSortKey favoriteSortKeyOf(const BrowserModel& model);
// True when `a` belongs before `b`. Favourites that sort equal keep their order in
// both directions, so inserting one by one and a stable sort give the same list.
bool favoriteSortsBefore(const Favorite& a, const Favorite& b, const FavoriteSortKey& key);

// The preset of a pack id and a preset path, or none when it is not installed.
using FavoritePresetLookup = std::function<PresetEntry*(const std::string& packId, const std::string& path)>;
// The lookup through the process-wide packs.
FavoritePresetLookup installedPresetLookup();

// The display name: the favourite's own name, else its preset's.
inline const std::string& favoriteDisplayName(const Favorite& favorite) { return favorite.sortName(); }

// Six significant digits, the shorter of fixed and exponent notation ("0.5", "1e-05").
std::string formatFavoriteValue(float value);
// The CP1252 text of the legacy file as UTF-8; none when it does not convert or the
// result has 500 bytes or more.
bool legacyNameToUtf8(const std::string& text, std::string& out);

// The editor's favourites, in the order of the sort column.
using FavoriteList = std::vector<std::unique_ptr<Favorite>>;

// Adds favourites to a sorted list: the same list as inserting them one by one in their
// order, in O(n log n).
void appendFavoritesSorted(FavoriteList& list, FavoriteList added, const FavoriteSortKey& key);
// Inserts before the first favourite it sorts ahead of (after any it sorts equal to).
Favorite* insertFavoriteSorted(FavoriteList& list, std::unique_ptr<Favorite> favorite, const FavoriteSortKey& key);
// Takes a favourite out of the list (none when it is not in it).
std::unique_ptr<Favorite> takeFavorite(FavoriteList& list, const Favorite* favorite);
// Orders the list under another sort column; the same order as inserting one by one.
void sortFavoriteList(FavoriteList& list, const FavoriteSortKey& key);
bool hasFavoriteNamed(const FavoriteList& list, const std::string& name);
// Renames the favourite until no favourite of the list shows the same name: a second
// "Big Room" becomes "Big Room 2", another "Drums 7" (an own name) "Drums 8".
void makeFavoriteNameUnique(const FavoriteList& list, Favorite& favorite);

// The favourites' files in the writable folder, and what a load learnt about them.
class FavoritesFile {
 public:
  static constexpr const char* kFileName = "favorites.xml";
  static constexpr const char* kLegacyFileName = "favorites";
  static constexpr const char* kDemoFileName = "demofavorites.xml";
  static constexpr float kDefaultInput = 0.75f;
  static constexpr size_t kLegacyLineBytes = 500;
  // A larger file is no favourites file (40,000 favourites take about 6 MB).
  static constexpr size_t kMaxFileBytes = 64u << 20;

  enum class Source { kFile, kLegacy, kDemo };

  FavoritesFile(std::string folder, FavoritePresetLookup lookup);
  FavoritesFile(const FavoritesFile&) = delete;
  FavoritesFile& operator=(const FavoritesFile&) = delete;

  std::string filePath() const { return folder_ + "/" + kFileName; }
  std::string legacyFilePath() const { return folder_ + "/" + kLegacyFileName; }
  std::string demoFilePath() const { return folder_ + "/" + kDemoFileName; }
  const std::string& folder() const { return folder_; }
  void setFolder(std::string folder) { folder_ = std::move(folder); }

  // Appends the favourites of "favorites.xml", else of the legacy file, else of the demo
  // file, each in sorted position; the list is not emptied first. The favourites that
  // are not installed are remembered anew.
  Source load(FavoriteList& list, const FavoriteSortKey& key);
  // One file's favourites in sorted position; false when it could not be read or parsed
  // (a missing or empty file reads as nothing, successfully).
  bool readXml(FavoriteList& list, const std::string& path, const FavoriteSortKey& key);
  bool readLegacy(FavoriteList& list, const std::string& path, const FavoriteSortKey& key);
  // The whole file: the root lines, one line per favourite in list order, then the kept
  // lines (favourites that are not installed, and whatever else the file held that this
  // reader does not use); every line ends in CR LF.
  std::string format(const FavoriteList& list) const;
  // Replaces "favorites.xml"; false (and the old file untouched) on any failure, also
  // while an unreadable file could not be moved aside. Other editors, in this process or
  // others, may have changed the file since it was read: under a lock on the folder the
  // file is read again and this list's changes since then (favourites added, removed,
  // changed) are applied to it; the rest of the file stays as it is, also what this
  // reader does not understand (a newer format's root, comments, other elements and
  // attributes, favourites of packs not installed).
  bool write(const FavoriteList& list);
  // After a successful write: the file holds favourites the list does not (others'
  // changes merged in), so the list should be read again.
  bool changedElsewhere() const { return changedElsewhere_; }

  // Where an unreadable file went ("" when none was moved aside).
  const std::string& keptAsidePath() const { return keptAside_; }
  const std::vector<std::string>& keptLines() const { return kept_; }

 private:
  // Moves an unreadable "favorites.xml" aside; blocks writing when that fails.
  void keepAside(const std::string& path);
  void keepLine(std::string line) { kept_.push_back(std::move(line)); }

  std::string folder_;
  FavoritePresetLookup lookup_;
  std::vector<std::string> kept_;
  // The lines of the installed favourites the list held when it was last read or
  // written, sorted: what the list's changes are measured against.
  std::vector<std::string> base_;
  bool changedElsewhere_ = false;
  std::string keptAside_;
  bool writeBlocked_ = false;
};

// The line of one favourite, without its line end.
std::string favoriteLine(const Favorite& favorite);
