/*
 * Keeps a browser model in step with the preset library and the column settings. Each update takes
 * in new entries, then a pending handoff, then the two dirty flags, and returns whether any of
 * them had something to do. Reloaded filter columns get their old selections back, and reloaded
 * list columns cause a sort only when the sort column or its direction differs.
 */
#include "editor/browser_state.h"

#include "editor/editor_settings.h"
#include "shell/preset_library.h"

EditorBrowserState::EditorBrowserState(PresetLibrary& library)
    : library_(library), model_(library.packData.attributeTable) {
  loadBrowserColumns(model_);
  loadFilterColumns(model_);
}

bool EditorBrowserState::update() {
  bool changed = false;
  {
    // The entries are only added to, by the one-time pack discovery.
    ScopedLock hold(library_.lock);
    const auto& entries = library_.packData.presetEntries;
    if (entries.size() != entryCount_) {
      std::vector<const PresetEntry*> all;
      all.reserve(entries.size());
      for (const auto& e : entries) all.push_back(e.get());
      model_.setAllEntries(std::move(all));
      entryCount_ = entries.size();
      changed = true;
    }
  }
  // The lock is released by now, so sorting and listener calls do not hold up the library. Only
  // the active list gets the full refresh, which works on the active filter set.
  if (changed) {
    model_.sortPresets(model_.activeBrowser() == 0);
    if (model_.activeBrowser()) model_.sortFavorites(true);
  }
  if (handoff_.applyPending(model_)) changed = true;
  // exchange reads and clears the flag in one step, so a request raised during the reload stays
  // set for the next update.
  if (browserDirty_.exchange(false)) {
    reloadBrowserColumns();
    changed = true;
  }
  if (filtersDirty_.exchange(false)) {
    rebuildFilterColumnsKeepingSelections();
    changed = true;
  }
  return changed;
}

void EditorBrowserState::rebuildFilterColumnsKeepingSelections() {
  const FilterSet oldPresets = model_.presetFilters;
  const FilterSet oldFavorites = model_.favoriteFilters;
  loadFilterColumns(model_);
  bool lost = false;
  for (size_t i = 0; i < oldPresets.columns.size() && i < oldFavorites.columns.size(); ++i) {
    const FilterColumn& p = oldPresets.columns[i];
    const FilterColumn& f = oldFavorites.columns[i];
    if (p.selectedCount == 0 && f.selectedCount == 0) continue;
    const int at = model_.indexOfPresetFilterColumn(p.item);
    if (at < 0) {
      // Only a selection lost from the active set changes its rows; selections carried over filter
      // as before.
      if ((model_.activeBrowser() ? f : p).selectedCount > 0) lost = true;
      continue;
    }
    for (auto [old, set] : {std::pair{&p, &model_.presetFilters}, std::pair{&f, &model_.favoriteFilters}}) {
      FilterColumn& column = set->columns[static_cast<size_t>(at)];
      for (const FilterValue& v : old->values) {
        if (!v.selected) continue;
        // Added without sorting or a check for repeats; the rebuild below does both for the active
        // set.
        column.values.push_back(v);
        ++column.selectedCount;
        ++set->selections;
      }
    }
  }
  if (lost) model_.activeBrowser() ? model_.applyFavoriteFilters() : model_.applyPresetFilters();
  model_.rebuildOtherFilterValues(-1);
  handoff_.publish(model_);
}

void EditorBrowserState::reloadBrowserColumns() {
  const BrowserColumnItem* sortItem = nullptr;
  bool descending = false;
  if (model_.sortColumn >= 0 && static_cast<size_t>(model_.sortColumn) < model_.browserColumns.size()) {
    sortItem = model_.browserColumns[static_cast<size_t>(model_.sortColumn)].item;
    descending = model_.browserColumns[static_cast<size_t>(model_.sortColumn)].descending;
  }
  loadBrowserColumns(model_);
  const BrowserColumn& now = model_.browserColumns[static_cast<size_t>(model_.sortColumn)];
  // Compares the item, not its position, since the column may have moved without changing the row
  // order.
  if (now.item != sortItem || now.descending != descending)
    model_.activeBrowser() ? model_.sortFavorites(false) : model_.sortPresets(false);
}
