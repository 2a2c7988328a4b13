/*
 * Turns the full preset and favourite lists into the rows on show and works out which values each
 * filter column offers. Rows pass through sorting, text search and the filter columns in that
 * order, and each stage keeps its own vector, so a later stage can be redone without the earlier
 * ones. The two filter sets, one per list, hold the same columns at the same positions but
 * separate selections. A set's total must equal the sum of its columns' counts, because a total of
 * zero skips filtering. Values are rebuilt after filtering, since most are counted from the shown
 * rows.
 */
#include "editor/browser_model.h"

#include <algorithm>
#include <cstring>

#include "shell/preset_document_reader.h"
#include "shell/preset_pack.h"
#include "shell/support/natural_order.h"

namespace {

// These overloads let the row templates below reach the preset behind either kind of row, so
// favourites are filtered by their preset's categories, pack and attributes.
const PresetEntry* presetOf(const PresetEntry* entry) { return entry; }
const PresetEntry* presetOf(const Favorite* favorite) { return favorite->preset; }

bool matchesSearchOf(const PresetEntry* entry, const MultiWordStringSearch& search) {
  return entry->matchesSearch(search);
}
bool matchesSearchOf(const Favorite* favorite, const MultiWordStringSearch& search) {
  return favorite->matchesSearch(search);
}

const std::string& packName(const PresetPack* pack) {
  // Static because the function returns a reference: a local string would be gone before the
  // caller could compare it.
  static const std::string none;
  return pack ? pack->displayName : none;
}

// Display order of a column's values: effect groups by the bytes of their names, packs
// and attribute values in natural order.
int compareValues(int kind, const FilterValue& a, const FilterValue& b) {
  switch (kind) {
    case filterkind::kEffect: {
      const int c = std::strcmp(getCategoryName(a.effectGroup), getCategoryName(b.effectGroup));
      // The group number breaks ties, so different groups never compare equal even when their
      // names match. Packs and attribute values have no such tie-break, which addValue allows for.
      return c != 0 ? c : a.effectGroup - b.effectGroup;
    }
    case filterkind::kPack:
      return compareNatural(packName(a.pack).c_str(), packName(b.pack).c_str());
    default:
      return compareNatural(a.attribute ? a.attribute->text.c_str() : "", b.attribute ? b.attribute->text.c_str() : "");
  }
}

// Adds a value once, at its sorted place; answers its position.
void addValue(int kind, std::vector<FilterValue>& values, const FilterValue& value) {
  // Sorting equal is not the same as being equal, as with two packs of one name, so the loop walks
  // the whole run of equals and compares identities. A true duplicate is dropped; otherwise the
  // value goes in after the run.
  auto at = std::lower_bound(values.begin(), values.end(), value,
                             [kind](const FilterValue& a, const FilterValue& b) { return compareValues(kind, a, b) < 0; });
  for (; at != values.end() && compareValues(kind, *at, value) == 0; ++at)
    if (at->sameValue(value)) return;
  FilterValue added = value;
  // recountValues passes in old values that are still flagged, and sets the flag again itself.
  added.selected = false;
  values.insert(at, added);
}

void addEntryValues(const FilterColumn& column, const PresetEntry& entry, std::vector<FilterValue>& values) {
  const int kind = column.item->kind;
  FilterValue v;
  if (kind == filterkind::kEffect) {
    for (int type : entry.categories) {
      const int group = getCategoryGroup(type);
      if (group < 0 || group >= kCategoryGroupCount) continue;  // no group: nothing to show or filter by
      v.effectGroup = group;
      addValue(kind, values, v);
    }
  } else if (kind == filterkind::kPack) {
    if (!entry.pack) return;
    v.pack = entry.pack;
    addValue(kind, values, v);
  } else if (kind == filterkind::kAttribute) {
    const AttributeValue* value = entry.findAttribute(column.item->key);
    if (!value) return;
    // A value with children is offered through its children, never as itself. matchesFilterColumn
    // splits it the same way; if the two differed, a column could offer a value that no row
    // matches.
    if (value->children.empty()) {
      v.attribute = value;
      addValue(kind, values, v);
    } else {
      for (const AttributeValue* child : value->children) {
        v.attribute = child;
        addValue(kind, values, v);
      }
    }
  }
}

}  // namespace

bool textLess(const std::string& a, const std::string& b) { return compareNatural(a.c_str(), b.c_str()) < 0; }

// ---------------------------------------------------------------------------- columns

int FilterColumn::countSelected() {
  // Overwrites the stored count, so a caller keeping a set's total must subtract the old
  // selectedCount first.
  selectedCount = static_cast<int>(std::count_if(values.begin(), values.end(), [](const FilterValue& v) { return v.selected; }));
  return selectedCount;
}

std::string FilterColumn::valueText(const FilterValue& value) const {
  switch (item->kind) {
    case filterkind::kEffect:
      return getCategoryName(value.effectGroup);
    case filterkind::kPack:
      return packName(value.pack);
    default:
      return value.attribute ? value.attribute->text : std::string();
  }
}

// A null listener is replaced by the do-nothing silent_, so the methods call listener_ without a
// check.
BrowserModel::BrowserModel(const AttributeTable& table, BrowserModelListener* listener)
    : listener_(listener ? listener : &silent_) {
  // Columns point at elements of these two vectors and are compared by address, so the vectors
  // must not grow or be reassigned after construction. The texts are lookup keys too: the default
  // columns and both toggles find items by them, so a text changed only here makes those lookups
  // return null.
  browserItems_ = {{browserkind::kEffects, "FXs", nullptr},
                   {browserkind::kAttribute, "Genre", table.genreKey},
                   {browserkind::kAttribute, "Instrument", table.instrumentKey},
                   {browserkind::kName, "Name", nullptr},
                   {browserkind::kPack, "Preset Pack", nullptr},
                   {browserkind::kAttribute, "Producer", table.producerKey},
                   {browserkind::kAttribute, "Type", table.typeKey}};
  filterItems_ = {{filterkind::kEffect, "Effect", nullptr},
                  {filterkind::kAttribute, "Genre", table.genreKey},
                  {filterkind::kAttribute, "Instrument", table.instrumentKey},
                  {filterkind::kAttribute, "Instrument Group", table.instrumentGroupKey},
                  {filterkind::kPack, "Preset Pack", nullptr},
                  {filterkind::kAttribute, "Producer", table.producerKey},
                  {filterkind::kAttribute, "Type", table.typeKey}};
}

namespace {

const BrowserColumnItem* findItem(const std::vector<BrowserColumnItem>& items, int kind, const AttributeKey* key) {
  for (const BrowserColumnItem& item : items)
    if (item.kind == kind && item.key == key) return &item;
  return nullptr;
}

const BrowserColumnItem* findItemByName(const std::vector<BrowserColumnItem>& items, const std::string& text) {
  for (const BrowserColumnItem& item : items)
    if (item.text == text) return &item;
  return nullptr;
}

}  // namespace

const BrowserColumnItem* BrowserModel::findBrowserColumnItem(int kind, const AttributeKey* key) const {
  return findItem(browserItems_, kind, key);
}
const BrowserColumnItem* BrowserModel::findFilterColumnItem(int kind, const AttributeKey* key) const {
  return findItem(filterItems_, kind, key);
}
const BrowserColumnItem* BrowserModel::findBrowserColumnItemByName(const std::string& text) const {
  return findItemByName(browserItems_, text);
}
const BrowserColumnItem* BrowserModel::findFilterColumnItemByName(const std::string& text) const {
  return findItemByName(filterItems_, text);
}

int BrowserModel::indexOfBrowserColumn(const BrowserColumnItem* item) const {
  for (size_t i = 0; i < browserColumns.size(); ++i)
    if (browserColumns[i].item == item) return static_cast<int>(i);
  return -1;
}

// The position holds for favoriteFilters as well, because columns are added and removed in both
// sets together.
int BrowserModel::indexOfPresetFilterColumn(const BrowserColumnItem* item) const {
  for (size_t i = 0; i < presetFilters.columns.size(); ++i)
    if (presetFilters.columns[i].item == item) return static_cast<int>(i);
  return -1;
}

void BrowserModel::setDefaultBrowserColumns() {
  clearBrowserColumns();
  const std::pair<const char*, int> defaults[] = {{"Name", kNameColumnWidth}, {"Preset Pack", 82}, {"Instrument", 82},
                                                  {"Type", 57},   {"Genre", 73},       {"FXs", kFxsColumnWidth}};
  for (const auto& [text, width] : defaults) browserColumns.push_back({width, findBrowserColumnItemByName(text), false});
  sortColumn = 0;
}

void BrowserModel::setDefaultFilterColumns() {
  clearFilterColumns();
  for (const char* text : {"Instrument Group", "Effect", "Type", "Genre", "Preset Pack"})
    appendFilterColumn(findFilterColumnItemByName(text));
  layoutFilterColumnWidths();
}

void BrowserModel::clearBrowserColumns() {
  browserColumns.clear();
  sortColumn = 0;
}

void BrowserModel::clearFilterColumns() {
  presetFilters = FilterSet();
  favoriteFilters = FilterSet();
}

void BrowserModel::appendFilterColumn(const BrowserColumnItem* item) {
  presetFilters.columns.emplace_back(item);
  favoriteFilters.columns.emplace_back(item);
}

void BrowserModel::layoutFilterColumnWidths() {
  const int n = static_cast<int>(presetFilters.columns.size());
  if (n == 0) return;
  // The first r columns get one unit more than the rest, and one unit per column stays unused.
  // With five columns a is 99 and r is 3, so the widths are 99, 99, 99, 98 and 98, which is 493 of
  // the 498.
  const int a = kFilterAreaWidth / n;
  const int r = kFilterAreaWidth - n * a;
  for (int i = 0; i < n; ++i) {
    const int width = i < r ? a : a - 1;
    presetFilters.columns[i].width = width;
    favoriteFilters.columns[i].width = width;
  }
}

bool BrowserModel::toggleFilterColumn(const std::string& text, bool checked) {
  const BrowserColumnItem* item = findFilterColumnItemByName(text);
  if (!item) return false;
  const int i = indexOfPresetFilterColumn(item);
  if (checked && i == -1) {
    // Instrument sits beside its group when both are shown.
    size_t at = presetFilters.columns.size();
    const BrowserColumnItem* group = findFilterColumnItemByName("Instrument Group");
    const BrowserColumnItem* instrument = findFilterColumnItemByName("Instrument");
    // With the group at 0, Instrument goes in at 1. With Instrument at 2, the group goes in at 2
    // and pushes it to 3.
    if (item == instrument && indexOfPresetFilterColumn(group) >= 0)
      at = static_cast<size_t>(indexOfPresetFilterColumn(group)) + 1;
    else if (item == group && indexOfPresetFilterColumn(instrument) >= 0)
      at = static_cast<size_t>(indexOfPresetFilterColumn(instrument));
    presetFilters.columns.emplace(presetFilters.columns.begin() + static_cast<std::ptrdiff_t>(at), item);
    favoriteFilters.columns.emplace(favoriteFilters.columns.begin() + static_cast<std::ptrdiff_t>(at), item);
    layoutFilterColumnWidths();
    listener_->filterColumnsChanged();
    // Fetched after the insertion, which may have moved the columns in memory. The new column has
    // no selections, so the shown rows still stand and can be counted at once. Only the active
    // set's column gets values here.
    FilterSet& set = activeFilters();
    FilterColumn& added = set.columns[at];
    if (activeBrowser_)
      recountValues(set, added, shownFavorites_);
    else
      recountValues(set, added, shownPresets_);
  } else if (!checked && i != -1) {
    // Read before the erase takes the count away. A column without selections lets every row
    // through, so removing one needs no new filtering.
    const bool hadSelection = activeFilters().columns[static_cast<size_t>(i)].selectedCount > 0;
    for (FilterSet* set : {&presetFilters, &favoriteFilters}) {
      // The column's share has to leave the total while the column still exists, or the set would
      // go on counting selections that are gone.
      set->selections -= set->columns[static_cast<size_t>(i)].selectedCount;
      set->columns.erase(set->columns.begin() + i);
    }
    layoutFilterColumnWidths();
    listener_->filterColumnsChanged();
    if (hadSelection) {
      activeBrowser_ ? applyFavoriteFilters() : applyPresetFilters();
      rebuildOtherFilterValues(-1);
      listener_->filterCountChanged(activeFilters().selections);
    }
  } else {
    return false;
  }
  listener_->filterBrowserChanged();
  return true;
}

bool BrowserModel::toggleBrowserColumn(const std::string& text, bool checked) {
  const BrowserColumnItem* item = findBrowserColumnItemByName(text);
  if (!item) return false;
  const int i = indexOfBrowserColumn(item);
  if (checked && i == -1) {
    browserColumns.push_back({item->kind == browserkind::kEffects ? kFxsColumnWidth : kAddedColumnWidth, item, false});
  } else if (!checked && i != -1) {
    if (item->kind == browserkind::kName) return false;  // the list always keeps its Name column
    browserColumns.erase(browserColumns.begin() + i);
    // Losing the sort column falls back to sorting by Name, and only the active list is sorted
    // again.
    if (i == sortColumn) {
      sortColumn = std::max(0, indexOfBrowserColumn(findBrowserColumnItemByName("Name")));
      activeBrowser_ ? sortFavorites(false) : sortPresets(false);
    } else if (i < sortColumn) {
      // The sort column moved one place left: with sortColumn 3 and column 1 removed, it is now at
      // 2.
      --sortColumn;
    }
  } else {
    return false;
  }
  listener_->browserColumnsChanged();
  listener_->listChanged(true);
  return true;
}

// ---------------------------------------------------------------------------- lists

void BrowserModel::setSearchText(const std::string& text) {
  searchText_ = text;
  search_.setQuery(text.c_str());
}

void BrowserModel::sortKey(int& type, const AttributeKey*& key, bool& descending) const {
  // The type numbers are those lessThan takes and differ from the browserkind values: a pack
  // column is kind 1 but type 2, an attribute column kind 2 but type 1. A Name column or a
  // sortColumn out of range gives type 0.
  type = 0;
  key = nullptr;
  descending = false;
  if (sortColumn < 0 || static_cast<size_t>(sortColumn) >= browserColumns.size()) return;
  const BrowserColumn& column = browserColumns[static_cast<size_t>(sortColumn)];
  descending = column.descending;
  switch (column.item->kind) {
    case browserkind::kPack:
      type = 2;
      break;
    case browserkind::kAttribute:
      type = 1;
      key = column.item->key;
      break;
    case browserkind::kEffects:
      type = 3;
      break;
    default:
      break;
  }
}

// A stable sort keeps equal entries in their previous order, as inserting each before
// the first it sorts ahead of would; descending compares the other way round so that
// the order stays a strict one.
void BrowserModel::sortPresets(bool full) {
  int type;
  const AttributeKey* key;
  bool descending;
  sortKey(type, key, descending);
  // Starts from allEntries_ each time, so ties fall in that order whatever the list was sorted by
  // before.
  presetEntries_ = allEntries_;
  std::stable_sort(presetEntries_.begin(), presetEntries_.end(), [&](const PresetEntry* a, const PresetEntry* b) {
    return descending ? b->lessThan(*a, type, key, false) : a->lessThan(*b, type, key, false);
  });
  refreshPresetList(full);
}

void BrowserModel::sortFavorites(bool full) {
  int type;
  const AttributeKey* key;
  bool descending;
  sortKey(type, key, descending);
  // Sorted in place, unlike the presets, so rows that tie on this column keep the order left by
  // the previous sort.
  std::stable_sort(favorites_.begin(), favorites_.end(), [&](const Favorite* a, const Favorite* b) {
    return descending ? b->lessThan(*a, type, key, false) : a->lessThan(*b, type, key, false);
  });
  refreshFavoriteList(full);
}

void BrowserModel::refreshPresetList(bool full) {
  // Walks the already sorted entries, so the result is in order and a new search text can be
  // applied without sorting again.
  searchedPresets_.clear();
  for (const PresetEntry* e : presetEntries_)
    if (matchesSearchOf(e, search_)) searchedPresets_.push_back(e);
  applyPresetFilters();
  // fullRefresh works on the active filter set whichever list was refreshed, so full is meant for
  // the active list.
  if (full) fullRefresh();
}

void BrowserModel::refreshFavoriteList(bool full) {
  searchedFavorites_.clear();
  for (const Favorite* f : favorites_)
    if (matchesSearchOf(f, search_)) searchedFavorites_.push_back(f);
  applyFavoriteFilters();
  if (full) fullRefresh();
}

void BrowserModel::fullRefresh() {
  rebuildOtherFilterValues(-1);
  listener_->filterBrowserChanged();
  listener_->filterCountChanged(activeFilters().selections);
}

// A null except tests every column. Otherwise it is matched by address, so it must point into
// set.columns; a copy of the column would not be left out.
template <typename Row>
bool BrowserModel::passesOtherColumns(const FilterSet& set, const FilterColumn* except, const Row* row) const {
  const PresetEntry* entry = presetOf(row);
  for (const FilterColumn& c : set.columns)
    if (&c != except && !matchesFilterColumn(*entry, c)) return false;
  return true;
}

template <typename Row>
void BrowserModel::applyFilters(const FilterSet& set, const std::vector<const Row*>& searched,
                                std::vector<const Row*>& shown) {
  // The listener learns only whether the number of rows differs: five rows replaced by five others
  // report false.
  const size_t before = shown.size();
  if (set.selections == 0) {
    shown = searched;
  } else {
    shown.clear();
    for (const Row* row : searched)
      if (passesOtherColumns(set, nullptr, row)) shown.push_back(row);
  }
  listener_->listChanged(shown.size() != before);
}

void BrowserModel::applyPresetFilters() { applyFilters(presetFilters, searchedPresets_, shownPresets_); }
void BrowserModel::applyFavoriteFilters() { applyFilters(favoriteFilters, searchedFavorites_, shownFavorites_); }

// Selected effects narrow the result, while selected packs and attribute values widen it. With two
// effect groups selected an entry needs both; with two packs selected it may belong to either. A
// column without selections passes everything, even entries that lack the attribute; once
// something is selected, those fail.
bool BrowserModel::matchesFilterColumn(const PresetEntry& entry, const FilterColumn& column) const {
  if (column.selectedCount == 0) return true;
  switch (column.item->kind) {
    case filterkind::kEffect:
      for (const FilterValue& v : column.values)
        if (v.selected && !entry.hasCategoryBit(v.effectGroup)) return false;
      return true;
    case filterkind::kPack:
      for (const FilterValue& v : column.values)
        if (v.selected && v.pack == entry.pack) return true;
      return false;
    case filterkind::kAttribute: {
      const AttributeValue* value = entry.findAttribute(column.item->key);
      if (!value) return false;
      auto selected = [&column](const AttributeValue* a) {
        for (const FilterValue& v : column.values)
          if (v.selected && v.attribute == a) return true;
        return false;
      };
      if (value->children.empty()) return selected(value);
      return std::any_of(value->children.begin(), value->children.end(), selected);
    }
    default:
      return false;
  }
}

// Replaces a column's values with those found in the rows and carries its selections over, so
// recounting over fewer rows, or none, loses no choice and leaves the filter's result unchanged.
template <typename Row>
void BrowserModel::recountValues(FilterSet& set, FilterColumn& column, const std::vector<const Row*>& rows) {
  std::vector<FilterValue> values;
  for (const Row* row : rows) addEntryValues(column, *presetOf(row), values);
  // A selected value stays offered, and selected, whatever the rows hold.
  const int kind = column.item->kind;
  for (const FilterValue& old : column.values) {
    if (!old.selected) continue;
    addValue(kind, values, old);
    for (FilterValue& v : values)
      if (v.sameValue(old)) v.selected = true;
  }
  // With a set total of 5, of which 2 are in this column, the total drops to 3 and returns to 5
  // once both are carried over.
  set.selections -= column.selectedCount;
  column.values = std::move(values);
  set.selections += column.countSelected();
}

template <typename Row>
void BrowserModel::rebuildValues(FilterSet& set, FilterColumn& column, const std::vector<const Row*>& searched,
                                 const std::vector<const Row*>& shown) {
  // A selected pack or attribute column is counted from the rows passing the other columns, so
  // alternatives stay on offer. With one pack selected the shown rows hold only that pack, and
  // counting them would hide a second pack that could still be added. Selected effects must all be
  // present, so only groups found among the shown rows can be added and still leave a match.
  // Without a selection, the shown rows already are those passing the other columns.
  if (column.selectedCount > 0 && column.item->kind != filterkind::kEffect) {
    std::vector<const Row*> candidates;
    for (const Row* row : searched)
      if (passesOtherColumns(set, &column, row)) candidates.push_back(row);
    recountValues(set, column, candidates);
  } else {
    recountValues(set, column, shown);
  }
}

void BrowserModel::rebuildFilterValues(size_t column) {
  FilterSet& set = activeFilters();
  if (column >= set.columns.size()) return;
  if (activeBrowser_)
    rebuildValues(set, set.columns[column], searchedFavorites_, shownFavorites_);
  else
    rebuildValues(set, set.columns[column], searchedPresets_, shownPresets_);
}

void BrowserModel::rebuildOtherFilterValues(int except) {
  const size_t n = activeFilters().columns.size();
  // The order does not matter: a recount keeps the selections, so rebuilding one column does not
  // alter which rows pass for the next.
  for (size_t i = 0; i < n; ++i)
    if (static_cast<int>(i) != except) rebuildFilterValues(i);
}

void BrowserModel::recountPresetFilterColumns(const std::vector<const PresetEntry*>& entries) {
  for (FilterColumn& c : presetFilters.columns) recountValues(presetFilters, c, entries);
}

void BrowserModel::recountFavoriteFilterColumns(const std::vector<const Favorite*>& favorites) {
  for (FilterColumn& c : favoriteFilters.columns) recountValues(favoriteFilters, c, favorites);
}

void BrowserModel::clearFilterSelections() {
  FilterSet& set = activeFilters();
  for (FilterColumn& c : set.columns) {
    // Flags and counts are cleared together, since matchesFilterColumn goes by the count to decide
    // whether there is anything to test.
    for (FilterValue& v : c.values) v.selected = false;
    c.selectedCount = 0;
  }
  set.selections = 0;
  listener_->filterCountChanged(0);
  activeBrowser_ ? applyFavoriteFilters() : applyPresetFilters();
  rebuildOtherFilterValues(-1);
  listener_->filterBrowserChanged();
}

void BrowserModel::setFilterValueSelected(size_t column, size_t value, bool selected) {
  FilterSet& set = activeFilters();
  if (column >= set.columns.size() || value >= set.columns[column].values.size()) return;
  FilterColumn& c = set.columns[column];
  if (c.values[value].selected == selected) return;
  c.values[value].selected = selected;
  set.selections -= c.selectedCount;
  set.selections += c.countSelected();
  activeBrowser_ ? applyFavoriteFilters() : applyPresetFilters();
  // The clicked column is left out, so its values keep their positions. The others are counted
  // from the newly filtered rows, which is why filtering comes first.
  rebuildOtherFilterValues(static_cast<int>(column));
  listener_->filterBrowserChanged();
  listener_->filterCountChanged(set.selections);
}

// Marks the value and raises both counts but neither filters nor notifies, so the rows stay as
// they were until the filters are applied. The first value with the text decides the answer.
bool BrowserModel::selectValueByText(FilterSet& set, FilterColumn& column, const std::string& text) {
  for (FilterValue& v : column.values) {
    if (column.valueText(v) != text) continue;
    if (v.selected) return false;
    v.selected = true;
    ++column.selectedCount;
    ++set.selections;
    return true;
  }
  return false;
}

namespace {
template <typename Row>
int rowOf(const std::vector<const Row*>& rows, const Row* current) {
  // No current entry and one that is filtered out of the rows both give -1.
  if (!current) return -1;
  auto at = std::find(rows.begin(), rows.end(), current);
  return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}
}  // namespace

int BrowserModel::currentPresetRow() const { return rowOf(shownPresets_, currentPreset_); }
int BrowserModel::currentFavoriteRow() const { return rowOf(shownFavorites_, currentFavorite_); }
