#pragma once
// The user's favourites: one list, kept in the order of the browser's sort column, and
// the per-user file "favorites.xml" that every plug-in instance of every host shares.
// The file is replaced whole on every change (written beside it and renamed over it), so
// a failure part-way never leaves a partial file behind. Favourites whose pack or preset
// is not installed right now are not shown but stay in the file. A file that cannot be
// read is moved aside before anything could replace it.

#include <cstddef>
#include <functional>
#include <list>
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

class FavoritesList {
 public:
  using List = std::list<std::unique_ptr<Favorite>>;
  static constexpr const char* kFileName = "favorites.xml";
  static constexpr const char* kLegacyFileName = "favorites";
  static constexpr const char* kDemoFileName = "demofavorites.xml";
  static constexpr float kDefaultInput = 0.75f;
  static constexpr size_t kLegacyLineBytes = 500;

  enum class Source { kFile, kLegacy, kDemo };

  FavoritesList(std::string folder, FavoritePresetLookup lookup);
  FavoritesList(const FavoritesList&) = delete;
  FavoritesList& operator=(const FavoritesList&) = delete;

  // ---- files
  std::string filePath() const { return folder_ + "/" + kFileName; }
  std::string legacyFilePath() const { return folder_ + "/" + kLegacyFileName; }
  std::string demoFilePath() const { return folder_ + "/" + kDemoFileName; }
  const std::string& folder() const { return folder_; }
  void setFolder(std::string folder) { folder_ = std::move(folder); }

  // Appends the favourites of "favorites.xml", else of the legacy file, else of the demo
  // file, each in sorted position. The list is not emptied first.
  Source load(const FavoriteSortKey& key);
  // Append one file's favourites in sorted position; false when it could not be read or
  // parsed (a missing or empty file reads as nothing, successfully).
  bool readXml(const std::string& path, const FavoriteSortKey& key);
  bool readLegacy(const std::string& path, const FavoriteSortKey& key);
  // The whole file's text: the root lines, one line per favourite in list order, then
  // the kept lines of favourites that are not installed; every line ends in CR LF.
  std::string formatFile() const;
  // Replaces "favorites.xml"; false (and the old file untouched) on any failure, also
  // while an unreadable file could not be moved aside.
  bool write() const;
  // Where an unreadable file went ("" when none was moved aside).
  const std::string& keptAsidePath() const { return keptAside_; }

  // ---- the list
  Favorite* insertSorted(std::unique_ptr<Favorite> favorite, const FavoriteSortKey& key);
  // Takes a favourite out of the list (none when it is not in it).
  std::unique_ptr<Favorite> take(const Favorite* favorite);
  // Orders the list under another sort column.
  void sort(const FavoriteSortKey& key);
  // Empties the list and forgets the kept lines (a reload reads them again).
  void clear();
  // Renames the favourite until no favourite of the list shows the same name.
  void makeNameUnique(Favorite& favorite) const;
  bool hasDisplayName(const std::string& name) const;
  bool contains(const Favorite* favorite) const;

  const List& items() const { return list_; }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  std::vector<const Favorite*> pointers() const;
  const std::vector<std::string>& keptLines() const { return kept_; }

 private:
  // Moves an unreadable "favorites.xml" aside; blocks writing when that fails.
  void keepAside(const std::string& path);
  void keepLine(std::string line) { kept_.push_back(std::move(line)); }

  std::string folder_;
  FavoritePresetLookup lookup_;
  List list_;
  std::vector<std::string> kept_;
  std::string keptAside_;
  bool writeBlocked_ = false;
};

// The line of one favourite, without its line end.
std::string favoriteLine(const Favorite& favorite);
