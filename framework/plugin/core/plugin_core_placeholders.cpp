// Stand-ins for the core's parameter, state and undo operations that the audio path
// calls, so the core links before that code lands. The branch that brings the real
// definitions removes this file.

#include "framework/plugin/core/plugin_core.h"

namespace rk {

void PluginCore::setStateDirty(bool dirty, bool notify) {
  if (dirty == dirty_) return;
  dirty_ = dirty;
  if (notify) callListeners([this](Listener& l) { l.dirtyStateChanged(*this); });
}

void PluginCore::pushUndoState(const juce::String& name, bool notify) {
  const int position = undoHistory_.position + 1;
  while (undoHistory_.names.size() > position) {
    undoHistory_.names.remove(undoHistory_.names.size() - 1);
    undoHistory_.snapshots.removeLast();
  }
  undoHistory_.snapshots.add(new juce::XmlElement("state"));
  undoHistory_.names.add(name);
  undoHistory_.position = position;
  if (notify) callListeners([this](Listener& l) { l.historyChanged(*this); });
}

void PluginCore::resetUndoHistory(const juce::String& name) {
  undoHistory_.snapshots.clear();
  undoHistory_.names.clear();
  undoHistory_.position = -1;
  pushUndoState(name, true);
}

void PluginCore::handleHostMidiMessage(const juce::MidiMessage& message) {
  if (message.isController())
    lastControllerValues_[static_cast<size_t>(message.getControllerNumber() & 127)] = message.getControllerValue();
  if (learning_) {
    capturedMessages_.add(message);
    return;
  }
  handleMidiMessage(message);
}

void PluginCore::handleHostSetStateInformation(const juce::MemoryBlock&) {}

}  // namespace rk
