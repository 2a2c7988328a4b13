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
  if (changed) {
    model_.sortPresets(model_.activeBrowser() == 0);
    if (model_.activeBrowser()) model_.sortFavorites(true);
  }
  if (handoff_.applyPending(model_)) changed = true;
  return changed;
}
