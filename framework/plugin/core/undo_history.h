#pragma once
// The core's undo history: a list of state snapshots with a label each and the index of
// the current one. Pushing drops everything above the current snapshot.

#include <juce_core/juce_core.h>

#include <memory>

namespace rk {

class UndoHistory {
 public:
  UndoHistory() = default;
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  void clear();
  // The snapshot after the current one becomes current; the ones above it are deleted.
  void push(std::unique_ptr<juce::XmlElement> snapshot, const juce::String& name);

  bool canUndo() const { return position_ > 0; }
  bool canRedo() const { return size() > 0 && position_ < size() - 1; }
  // Moves one step and answers the snapshot to load, or null when the step is not possible.
  const juce::XmlElement* stepBack();
  const juce::XmlElement* stepForward();

  int getPosition() const { return position_; }
  int size() const { return snapshots_.size(); }
  const juce::XmlElement* getSnapshot(int index) const { return snapshots_[index]; }
  juce::String getName(int index) const { return names_[index]; }

 private:
  int position_ = -1;
  juce::OwnedArray<juce::XmlElement> snapshots_;
  juce::StringArray names_;
};

}  // namespace rk
