#pragma once
// The browser state an editor object keeps for the life of its plug-in instance, open
// window or not: the list and filter model over the process-wide preset entries, and
// the hand-over of the state chunk's filter block between the host's threads and the
// user-interface thread.

#include <atomic>

#include "editor/browser_model.h"
#include "editor/filter_state.h"

class PresetLibrary;

class EditorBrowserState {
 public:
  // Reads the stored column choice (or takes the defaults).
  explicit EditorBrowserState(PresetLibrary& library);

  BrowserModel& model() { return model_; }
  FilterStateHandoff& handoff() { return handoff_; }
  const FilterStateHandoff& handoff() const { return handoff_; }

  // The user-interface thread, when the window is built and at each idle: takes the
  // current entries, applies a waiting restore and acts on the dirty flags. True when
  // the lists changed.
  bool update();

  // Another instance changed a stored column choice (its thread, under the plug-in
  // lock): re-read it at the next update. Only while the window is built.
  void setWindowBuilt(bool built) { windowBuilt_.store(built); }
  void markBrowserDirty() {
    if (windowBuilt_.load()) browserDirty_.store(true);
  }
  void markFiltersDirty() {
    if (windowBuilt_.load()) filtersDirty_.store(true);
  }
  // The reactions: the filter columns re-read with the selections of columns that
  // stay, and the list columns re-read (the list sorted again when its order changed).
  void rebuildFilterColumnsKeepingSelections();
  void reloadBrowserColumns();

 private:
  PresetLibrary& library_;
  BrowserModel model_;
  FilterStateHandoff handoff_;
  size_t entryCount_ = 0;
  std::atomic<bool> windowBuilt_{false};
  std::atomic<bool> browserDirty_{false};
  std::atomic<bool> filtersDirty_{false};
};
