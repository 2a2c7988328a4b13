// The core's state: its document and binary block, loading in place or by replacing the
// setup, the undo history, and presets over the bank database and over files.

#include <climits>

#include "framework/plugin/core/core_state.h"
#include "framework/plugin/core/plugin_automation.h"
#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/presets/preset_manager.h"

namespace rk {

// The setup writes its own content; the dirty flag, the source preset and the tempo settings are
// added here because loadStateXml reads them back into the core. Null means that there is no setup
// or that it gave no document.
std::unique_ptr<juce::XmlElement> PluginCore::createStateXml(int kind) {
  if (setup_ == nullptr) return nullptr;
  auto document = setup_->createXml(kind);
  if (document == nullptr) return nullptr;
  corestate::addCoreAttributes(*document, kind,
                               {dirty_, setup_->getSourcePresetName(), setup_->getSourcePresetId()},
                               {internalBpm_, bpmSource_.load()});
  return document;
}

void PluginCore::writeState(juce::MemoryBlock& block, int kind) {
  // Emptied first, so that a failure leaves an empty block, which savePresetToManager takes as its
  // sign to stop.
  block.reset();
  if (auto document = createStateXml(kind)) corestate::writeBlock(*document, block);
}

// A failure leaves the setup untouched and its reason in loadError_. A missing setup takes
// precedence over what the parser reported. Success means that the block held a document; what the
// setup says while loading it goes to loadError_.
juce::Result PluginCore::readState(const void* data, int size, int kind) {
  juce::String error;
  auto document = corestate::readBlock(data, size, error);
  if (document == nullptr || setup_ == nullptr) {
    if (setup_ == nullptr) error = "the plug-in did not start";
    loadError_ = error;
    return juce::Result::fail(error);
  }
  loadStateXml(*document, kind);
  return juce::Result::ok();
}

// Works in three stages: the setup takes the document, in place or through a replacement; the core
// then takes its own fields, depending on the kind; last, listeners and automation parameters
// catch up with the result.
void PluginCore::loadStateXml(const juce::XmlElement& document, int kind) {
  if (setup_ == nullptr) return;
  const juce::ScopedValueSetter<bool> loading(loadingState_, true);
  // Only presets may spare the retainable parameters; host and undo states restore everything.
  const bool keepRetainable = kind == kPresetState && keepsRetainableParameters();
  // Read before the tempo fields below are overwritten, so that the comparison after them can tell
  // whether the tempo moved.
  const double bpmBefore = getBpm();

  std::unique_ptr<PluginSetup> fresh;
  // Undo states always load in place. A null from createPluginSetup also leads to loading in
  // place.
  if (!loadsStatesInPlace_ && kind != kUndoState) fresh.reset(createPluginSetup());
  if (fresh == nullptr) {
    if (locksWhileLoadingInPlace_) {
      const juce::ScopedLock audio(getCallbackLock());
      loadError_ = setup_->loadFromXml(document, keepRetainable);
    } else {
      loadError_ = setup_->loadFromXml(document, keepRetainable);
    }
  } else {
    // Values the state does not mention keep their present values.
    if (auto present = setup_->createXml(kind)) fresh->loadFromXml(*present, false);
    // Both loads into the new setup happen before the lock is taken, so that audio waits only for
    // the swap.
    loadError_ = fresh->loadFromXml(document, keepRetainable);
    // Held to the end of this branch: audio work under the same lock meets either the old setup or
    // the new one with its layout, rate, tempo and position already set.
    const juce::ScopedLock audio(getCallbackLock());
    // At this call setup_ is still the old setup. At setupChanged it is the new one, and the old
    // one is still alive to be compared with.
    setupWillChange(kind, fresh.get());
    std::unique_ptr<PluginSetup> old = std::move(setup_);
    setup_ = std::move(fresh);
    setupChanged(kind, old.get());
    setup_->setBusesLayout(busesLayout_);
    setup_->setSampleRate(sampleRate_);
    setup_->sendTempo(getBpm());
    sendPositionToSetup(*setup_);
    // Ownership of the old setup passes to the dismisser here.
    dismisser_.dismiss(old.release());
  }

  // A host state brings back the dirty flag and source as they were saved, and an undo step always
  // counts as an edit. For a preset the callers set both after the load.
  if (kind == kHostState) {
    const corestate::SourceFields source = corestate::readSourceFields(document);
    setStateDirty(source.dirty, true);
    setSourcePreset(source.presetName, source.presetId, true);
  } else if (kind == kUndoState) {
    setStateDirty(true, true);
  }
  // Presets do not touch the tempo; only host and undo states bring one along.
  if (kind == kHostState || kind == kUndoState) {
    const corestate::TempoFields tempo = corestate::readTempoFields(document);
    internalBpm_ = tempo.internalBpm;
    bpmSource_.store(tempo.source);
    // No listener hears of it, but the engine must play at the tempo it now has.
    if (getBpm() != bpmBefore) setup_->sendTempo(getBpm());
  }
  // After the tempo, so that the first snapshot holds the state's own tempo.
  if (kind == kHostState) resetUndoHistory("State loaded from host");

  stateLoaded(kind);
  callListeners([&](Listener& l) { l.stateLoaded(*this, kind); });
  // Each refresh is wrapped in a change gesture of its own, so the host sees a complete edit for
  // each parameter.
  for (PluginAutomation* a : automationParameters_) {
    a->beginChangeGesture();
    a->refreshFromCore();
    a->endChangeGesture();
  }
}

void PluginCore::handleHostSetStateInformation(const juce::MemoryBlock& block) {
  // An empty or marked block, or one that is no state, leaves the core as it is.
  readState(block.getData(), (int)block.getSize(), kHostState);
}

// The snapshot pushed here includes the dirty flag and the source preset, so callers must set both
// first.
void PluginCore::resetUndoHistory(const juce::String& name) {
  undoHistory_.clear();
  pushUndoState(name, true);
}

void PluginCore::pushUndoState(const juce::String& name, bool notify) {
  auto snapshot = createStateXml(kUndoState);
  // Without a snapshot the history stays as it was and nobody is notified.
  if (snapshot == nullptr) return;
  undoHistory_.push(std::move(snapshot), name);
  if (notify) callListeners([this](Listener& l) { l.historyChanged(*this); });
}

bool PluginCore::canUndo() const { return undoHistory_.canUndo(); }
bool PluginCore::canRedo() const { return undoHistory_.canRedo(); }

// With nothing to step back to, the core stays as it is. loadStateXml resets the history only for
// host states, so loading a snapshot does not itself drop the entries that redo needs.
void PluginCore::undo() {
  // A copy: a listener may push while the snapshot loads.
  if (const juce::XmlElement* snapshot = undoHistory_.stepBack()) loadStateXml(juce::XmlElement(*snapshot), kUndoState);
}

void PluginCore::redo() {
  if (const juce::XmlElement* snapshot = undoHistory_.stepForward()) loadStateXml(juce::XmlElement(*snapshot), kUndoState);
}

bool PluginCore::loadPresetFromManager(PresetManager& manager, int bank, int slot) {
  if (setup_ == nullptr) return false;
  // The bank is tested before the slot, so that the number of presets is only asked of a bank that
  // exists.
  if (bank < 0 || bank >= manager.getNumBanks() || slot < 0 || slot >= manager.getNumPresets(bank)) {
    loadError_ = "there is no preset slot " + juce::String(slot) + " in bank " + juce::String(bank);
    return false;
  }
  const juce::String name = manager.getPresetName(bank, slot);
  juce::MemoryBlock content;
  if (manager.isPresetEmpty(bank, slot)) {
    // An empty slot holds the product's default sound.
    std::unique_ptr<PluginSetup> fresh(createPluginSetup());
    if (auto document = fresh != nullptr ? fresh->createXml(kPresetState) : nullptr)
      corestate::writeBlock(*document, content);
  } else if (!manager.getPresetContent(bank, slot, content)) {
    loadError_ = "Preset \"" + name + "\" cannot be read from the database";
    return false;
  }
  if (const juce::Result read = readState(content.getData(), (int)content.getSize(), kPresetState);
      read.failed()) {
    // Replaces the bare reason that readState stored with one that names the preset.
    loadError_ = "Preset \"" + name + "\" cannot be loaded because " + read.getErrorMessage();
    return false;
  }
  // Source and dirty flag come before the history reset, so that the first snapshot shows the new
  // preset as unedited.
  setSourcePreset(name, juce::String(manager.getPresetId(bank, slot)), true);
  setStateDirty(false, true);
  resetUndoHistory(name);
  return true;
}

// A block without content is refused before the manager is asked to write, so a missing setup
// cannot empty a slot.
bool PluginCore::savePresetToManager(PresetManager& manager, int bank, int slot,
                                     const juce::String& name) {
  juce::MemoryBlock block;
  writeState(block, kPresetState);
  // A closed, read-only or missing slot takes nothing: the state stays unsaved.
  if (block.isEmpty() || !manager.setPresetContent(bank, slot, block, true) ||
      !manager.renamePreset(bank, slot, name, true))
    return false;
  setStateDirty(false, true);
  setSourcePreset(name, juce::String(manager.getPresetId(bank, slot)), true);
  resetUndoHistory(name);
  return true;
}

bool PluginCore::overwritePreset(PresetManager& manager, int bank, int slot) {
  return savePresetToManager(manager, bank, slot, manager.getPresetName(bank, slot));
}

// Returns an empty string on success, otherwise the message that is also kept in loadError_.
juce::String PluginCore::loadStateFromFile(const juce::File& file, const juce::String& presetName,
                                           const juce::String& presetId) {
  const juce::String path = file.getFullPathName();
  const juce::String from = "Cannot load from \"" + path + "\" because ";
  juce::String error;
  juce::MemoryBlock block;
  if (file.isDirectory()) {
    error = from + "it is a directory";
  } else if (!file.existsAsFile()) {
    error = from + "it does not exist";
  } else {
    // The length may not exceed INT_MAX because readState takes its size as an int. A read that
    // delivers fewer bytes than the file's length counts as a failure.
    juce::FileInputStream in(file);
    if (!in.openedOk())
      error = "Unable to read from \"" + path + "\"";
    else if (in.getTotalLength() == 0)
      error = from + "it is empty";
    else if (in.getTotalLength() > INT_MAX || in.readIntoMemoryBlock(block) != (size_t)in.getTotalLength())
      error = "Unable to read from \"" + path + "\"";
  }
  if (error.isEmpty()) {
    if (const juce::Result read = readState(block.getData(), (int)block.getSize(), kPresetState);
        read.failed())
      error = from + read.getErrorMessage();
  }
  if (error.isNotEmpty()) {
    loadError_ = error;
    return error;
  }
  setSourcePreset(presetName, presetId, true);
  setStateDirty(false, true);
  resetUndoHistory(presetName);
  return {};
}

}  // namespace rk
