/*
 * Keeps snapshots and names matched index for index, with position_ at the current entry, or -1
 * when empty.
 */
#include "framework/plugin/core/undo_history.h"

namespace rk {

void UndoHistory::clear() {
  snapshots_.clear();
  names_.clear();
  position_ = -1;
}

void UndoHistory::push(std::unique_ptr<juce::XmlElement> snapshot, const juce::String& name) {
  const int next = position_ + 1;
  if (next < snapshots_.size()) {
    // With four entries and position_ 1, indices 2 and 3 go, their snapshots deleted, and the new
    // entry lands at 2.
    snapshots_.removeRange(next, snapshots_.size() - next);
    names_.removeRange(next, names_.size() - next);
  }
  snapshots_.add(snapshot.release());
  names_.add(name);
  position_ = next;
}

const juce::XmlElement* UndoHistory::stepBack() {
  if (!canUndo()) return nullptr;
  return snapshots_[--position_];
}

const juce::XmlElement* UndoHistory::stepForward() {
  if (!canRedo()) return nullptr;
  return snapshots_[++position_];
}

}  // namespace rk
