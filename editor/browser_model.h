#pragma once
// The model behind the preset and favourite lists and their filter columns: the column
// menus' items, the list columns and the two filter sets, the search text, and how the
// shown rows and the values each filter column offers follow from them. It runs on the
// user-interface thread; the views re-query it when its listener says so.

#include <cstddef>
#include <string>
#include <vector>

#include "shell/preset_entry.h"
#include "shell/support/string_search.h"

class PresetPack;

// Kinds of the "Browser Columns" items.
namespace browserkind {
constexpr int kName = 0;
constexpr int kPack = 1;
constexpr int kAttribute = 2;
constexpr int kEffects = 3;
}  // namespace browserkind

// Kinds of the "Preset Filter Columns" items.
namespace filterkind {
constexpr int kEffect = 0;
constexpr int kPack = 1;
constexpr int kAttribute = 2;
}  // namespace filterkind

struct BrowserColumnItem {
  int kind;
  std::string text;
  const AttributeKey* key;  // attribute columns only
};

struct BrowserColumn {
  int width;
  const BrowserColumnItem* item;
  bool descending = false;
};

// One value a filter column offers: an effect category group, a pack or an attribute
// value, depending on the column's kind.
struct FilterValue {
  int effectGroup = -1;
  const PresetPack* pack = nullptr;
  const AttributeValue* attribute = nullptr;
  bool selected = false;

  bool sameValue(const FilterValue& other) const {
    return effectGroup == other.effectGroup && pack == other.pack && attribute == other.attribute;
  }
};

struct FilterColumn {
  static constexpr int kNewWidth = 80;

  explicit FilterColumn(const BrowserColumnItem* i) : item(i) {}
  int countSelected();
  std::string valueText(const FilterValue& value) const;

  int width = kNewWidth;
  const BrowserColumnItem* item;
  std::vector<FilterValue> values;
  int selectedCount = 0;
};

struct FilterSet {
  std::vector<FilterColumn> columns;
  int selections = 0;
};

// Told when a view must re-query the model or a setting must be saved.
class BrowserModelListener {
 public:
  virtual ~BrowserModelListener() = default;
  // The active list's rows changed (`rowsChanged`: their number changed too).
  virtual void listChanged(bool /*rowsChanged*/) {}
  // The active filter browser must re-query its columns and values.
  virtual void filterBrowserChanged() {}
  virtual void filterCountChanged(int /*count*/) {}
  // The column choice changed: save it and tell the other instances.
  virtual void filterColumnsChanged() {}
  virtual void browserColumnsChanged() {}
};

// True when `a` sorts before `b` in natural order.
bool textLess(const std::string& a, const std::string& b);

class BrowserModel {
 public:
  static constexpr int kFilterAreaWidth = 498;
  static constexpr int kFxsColumnWidth = 31;
  static constexpr int kAddedColumnWidth = 82;
  static constexpr int kNameColumnWidth = 157;

  explicit BrowserModel(const AttributeTable& table, BrowserModelListener* listener = nullptr);
  BrowserModel(const BrowserModel&) = delete;
  BrowserModel& operator=(const BrowserModel&) = delete;

  void setListener(BrowserModelListener* listener) { listener_ = listener ? listener : &silent_; }

  // ---- the column menus and lookups
  const std::vector<BrowserColumnItem>& browserColumnItems() const { return browserItems_; }
  const std::vector<BrowserColumnItem>& filterColumnItems() const { return filterItems_; }
  const BrowserColumnItem* findBrowserColumnItem(int kind, const AttributeKey* key) const;
  const BrowserColumnItem* findFilterColumnItem(int kind, const AttributeKey* key) const;
  const BrowserColumnItem* findBrowserColumnItemByName(const std::string& text) const;
  const BrowserColumnItem* findFilterColumnItemByName(const std::string& text) const;
  int indexOfBrowserColumn(const BrowserColumnItem* item) const;
  int indexOfPresetFilterColumn(const BrowserColumnItem* item) const;

  // ---- columns
  void setDefaultBrowserColumns();
  void setDefaultFilterColumns();
  void clearBrowserColumns();
  void clearFilterColumns();
  // A column of the item at the end of both filter sets.
  void appendFilterColumn(const BrowserColumnItem* item);
  void layoutFilterColumnWidths();
  // The menus' check or uncheck of a column named by its text; false when nothing changed.
  bool toggleFilterColumn(const std::string& text, bool checked);
  bool toggleBrowserColumn(const std::string& text, bool checked);

  // ---- lists
  // The process-wide entries in their order; sorting rebuilds the preset list from them.
  void setAllEntries(std::vector<const PresetEntry*> entries) { allEntries_ = std::move(entries); }
  void setFavorites(std::vector<const Favorite*> favorites) { favorites_ = std::move(favorites); }
  void setSearchText(const std::string& text);
  const std::string& searchText() const { return searchText_; }
  void setActiveBrowser(int tab) { activeBrowser_ = tab != 0 ? 1 : 0; }
  int activeBrowser() const { return activeBrowser_; }
  FilterSet& activeFilters() { return activeBrowser_ ? favoriteFilters : presetFilters; }

  void sortPresets(bool full);
  void sortFavorites(bool full);
  void refreshPresetList(bool full);
  void refreshFavoriteList(bool full);
  void refreshActiveList(bool full) { activeBrowser_ ? refreshFavoriteList(full) : refreshPresetList(full); }
  void applyPresetFilters();
  void applyFavoriteFilters();

  bool matchesFilterColumn(const PresetEntry& entry, const FilterColumn& column) const;
  // Rebuilds the values of one column of the active set from the entries passing the
  // other columns (selected, non-effect columns) or from the shown entries.
  void rebuildFilterValues(size_t column);
  // Every column of the active set except `except` (none for a negative index).
  void rebuildOtherFilterValues(int except);
  // Recounts the columns of a set over all preset entries / all favourites.
  void recountPresetFilterColumns(const std::vector<const PresetEntry*>& entries);
  void recountFavoriteFilterColumns(const std::vector<const Favorite*>& favorites);
  void clearFilterSelections();
  // The user's click on a value of the active set: select or deselect it, filter the
  // list and narrow the other columns.
  void setFilterValueSelected(size_t column, size_t value, bool selected);
  // Selects the value of `column` whose text is `text` in the set; false when absent or
  // already selected.
  bool selectValueByText(FilterSet& set, FilterColumn& column, const std::string& text);

  // Row of the current entry among the shown rows, or -1.
  void setCurrentPreset(const PresetEntry* entry) { currentPreset_ = entry; }
  void setCurrentFavorite(const Favorite* favorite) { currentFavorite_ = favorite; }
  int currentPresetRow() const;
  int currentFavoriteRow() const;

  const std::vector<const PresetEntry*>& presetEntries() const { return presetEntries_; }
  const std::vector<const PresetEntry*>& searchedPresets() const { return searchedPresets_; }
  const std::vector<const PresetEntry*>& shownPresets() const { return shownPresets_; }
  const std::vector<const Favorite*>& favorites() const { return favorites_; }
  const std::vector<const Favorite*>& searchedFavorites() const { return searchedFavorites_; }
  const std::vector<const Favorite*>& shownFavorites() const { return shownFavorites_; }
  const std::vector<const PresetEntry*>& allEntries() const { return allEntries_; }

  // The sort column as `lessThan` takes it: column type, attribute key, direction.
  void sortKey(int& type, const AttributeKey*& key, bool& descending) const;

  std::vector<BrowserColumn> browserColumns;
  int sortColumn = 0;
  FilterSet presetFilters;
  FilterSet favoriteFilters;

 private:
  template <typename Row>
  void rebuildValues(FilterSet& set, FilterColumn& column, const std::vector<const Row*>& searched,
                     const std::vector<const Row*>& shown);
  template <typename Row>
  void recountValues(FilterSet& set, FilterColumn& column, const std::vector<const Row*>& rows);
  template <typename Row>
  bool passesOtherColumns(const FilterSet& set, const FilterColumn* except, const Row* row) const;
  template <typename Row>
  void applyFilters(const FilterSet& set, const std::vector<const Row*>& searched, std::vector<const Row*>& shown);
  void fullRefresh();

  std::vector<BrowserColumnItem> browserItems_;
  std::vector<BrowserColumnItem> filterItems_;
  BrowserModelListener silent_;
  BrowserModelListener* listener_;

  std::string searchText_;
  MultiWordStringSearch search_;
  int activeBrowser_ = 0;
  std::vector<const PresetEntry*> allEntries_;
  std::vector<const PresetEntry*> presetEntries_;
  std::vector<const PresetEntry*> searchedPresets_;
  std::vector<const PresetEntry*> shownPresets_;
  std::vector<const Favorite*> favorites_;
  std::vector<const Favorite*> searchedFavorites_;
  std::vector<const Favorite*> shownFavorites_;
  const PresetEntry* currentPreset_ = nullptr;
  const Favorite* currentFavorite_ = nullptr;
};
