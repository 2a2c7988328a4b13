#pragma once
// The browser state an editor object keeps for the life of its plug-in instance, open
// window or not: the list and filter model over the process-wide preset entries, and
// the hand-over of the state chunk's filter block between the host's threads and the
// user-interface thread.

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
  // current entries and applies a waiting restore. True when the lists changed.
  bool update();

 private:
  PresetLibrary& library_;
  BrowserModel model_;
  FilterStateHandoff handoff_;
  size_t entryCount_ = 0;
};
