// The core's parameter edits: setters, the dirty flag and source preset, change gestures
// that tie user edits to the host's automation, control events and MIDI learn.

#include "framework/plugin/core/plugin_automation.h"
#include "framework/plugin/core/plugin_core.h"
#include "model/catalog/parameter.h"

namespace rk {

// Listeners hear of transitions only: writing the value the flag already holds returns before the
// call, and notify false changes the flag silently.
void PluginCore::setStateDirty(bool dirty, bool notify) {
  if (dirty == dirty_) return;
  dirty_ = dirty;
  if (notify) callListeners([this](Listener& l) { l.dirtyStateChanged(*this); });
}

bool PluginCore::setSourcePreset(const juce::String& name, const juce::String& identifier,
                                 bool notify) {
  if (setup_ == nullptr) return false;
  // Both setters run before the test. Joined in one || expression, a changed name would skip the
  // write of the identifier.
  const bool nameChanged = setup_->setSourcePresetName(name);
  const bool idChanged = setup_->setSourcePresetId(identifier);
  if (!(nameChanged || idChanged)) return false;
  if (notify) callListeners([this](Listener& l) { l.namesChanged(*this); });
  return true;
}

// Common end of every setter here: the setup has already taken the value, and changed is its
// answer. It tells the open gesture, the dirty flag and the listeners, in that order. The caller
// must have checked setup_, which is used below without a test.
bool PluginCore::parameterSetterDone(const ParameterAddress& address, bool changed, bool notify,
                                     bool syncSwitch) {
  // Only the automation parameters of an open gesture follow the core; the others would
  // echo the edit back to the host as automation.
  if (auto open = gestures_.open.find(address); open != gestures_.open.end())
    for (PluginAutomation* a : *open->second) a->notifyCoreChange(address, changed);
  // Placed after the loop, so that the automation parameters of an open gesture also hear of a
  // write that changed nothing. The dirty flag and the listeners do not.
  if (!changed) return false;
  // An ordinary parameter always marks the state dirty; a retainable one does so only when
  // retainableChangesMakeDirty() agrees.
  if (!setup_->isParameterRetainable(address) || retainableChangesMakeDirty())
    setStateDirty(true, notify);
  if (notify)
    callListeners([&](Listener& l) {
      if (syncSwitch)
        l.parameterSyncChanged(*this, address);
      else
        l.parameterValueChanged(*this, address);
    });
  return true;
}

bool PluginCore::setParameterNormalisedValue(const ParameterAddress& address, float value, bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterNormalisedValue(address, value), notify, false);
}

bool PluginCore::setParameterValue(const ParameterAddress& address, float value, bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterValue(address, value), notify, false);
}

bool PluginCore::setParameterBoolValue(const ParameterAddress& address, bool value, bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterBoolValue(address, value), notify, false);
}

// The true passed at the end makes listeners get parameterSyncChanged instead of
// parameterValueChanged.
bool PluginCore::setParameterSynced(const ParameterAddress& address, bool synced, bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterSynced(address, synced), notify, true);
}

bool PluginCore::setParameterIndex(const ParameterAddress& address, int index, bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterIndex(address, index), notify, false);
}

bool PluginCore::setParameterString(const ParameterAddress& address, const juce::String& text,
                                    bool notify) {
  if (setup_ == nullptr) return false;
  return parameterSetterDone(address, setup_->setParameterString(address, text), notify, false);
}

// The first begin on an address collects the automation parameters that refer to it, and nested
// begins reuse that set. gestures_.order gets one entry per begin and so serves as the nesting
// count: after two begins and one end, one entry is left and the set stays open.
void PluginCore::beginParameterGesture(const ParameterAddress& address, bool notify) {
  auto open = gestures_.open.find(address);
  if (open == gestures_.open.end()) {
    auto involved = std::make_unique<std::set<PluginAutomation*>>();
    for (PluginAutomation* a : automationParameters_)
      if (a->refersTo(address)) involved->insert(a);
    // An address that no automation parameter refers to is not stored. Its end then finds nothing
    // to close, while listeners still hear both begin and end.
    if (!involved->empty()) open = gestures_.open.emplace(address, std::move(involved)).first;
  }
  if (open != gestures_.open.end()) {
    // A gesture opened inside another on the same address (a MIDI event while the user
    // holds the widget) nests: each begin is matched by one end.
    for (PluginAutomation* a : *open->second) a->beginGesture();
    gestures_.order.add(address);
  }
  if (notify) callListeners([&](Listener& l) { l.parameterGestureBegan(*this, address); });
}

void PluginCore::endParameterGesture(const ParameterAddress& address, bool notify) {
  if (auto open = gestures_.open.find(address); open != gestures_.open.end()) {
    for (PluginAutomation* a : *open->second) a->endGesture();
    // Searching from the back takes out the latest begin of this address and leaves the entries of
    // other addresses in their order.
    for (int i = gestures_.order.size(); --i >= 0;)
      if (gestures_.order.getReference(i) == address) {
        gestures_.order.remove(i);
        break;
      }
    // The set goes only with the last entry of the address; erased earlier, the outer end would
    // find no automation parameters to close.
    if (!gestures_.order.contains(address)) gestures_.open.erase(open);
  }
  // Each end pushes an entry, nested ends included, whether or not a value changed. The history's
  // listeners are told whatever notify says.
  if (keepsUndoHistory_ && setup_ != nullptr) pushUndoState(setup_->getParameterLabel(address), true);
  if (notify) callListeners([&](Listener& l) { l.parameterGestureEnded(*this, address); });
}

// The whole event runs inside a gesture, so that the setters find the address open and pass the
// edit to its automation parameters. A level below zero means that the event carries no value,
// only a press; without value or press just the empty gesture takes place.
void PluginCore::applyControlEvent(const ParameterAddress& address, const ControlEvent& event,
                                   bool notify) {
  if (setup_ == nullptr) return;
  beginParameterGesture(address, notify);
  const bool hasValue = event.level >= 0;
  switch (setup_->getParameterKind(address)) {
    case Parameter::kEngineContinuous:
      if (hasValue) setParameterNormalisedValue(address, event.value, notify);
      break;
    case Parameter::kBool:
    case Parameter::kEngineBool:
      if (hasValue)
        setParameterBoolValue(address, event.value >= 0.5f, notify);
      else if (event.pressed)
        setParameterBoolValue(address, !setup_->getParameterBoolValue(address), notify);
      break;
    case Parameter::kEngineDiscrete:
    case Parameter::kEngineList:
      if (hasValue)
        setParameterNormalisedValue(address, event.value, notify);
      else if (event.pressed)
        stepParameter(address, notify);
      break;
    // A press has two meanings here: when synced it moves to the next step, when unsynced it
    // counts as a tap that sets the time or rate.
    case Parameter::kEngineSyncable:
      if (hasValue)
        setParameterNormalisedValue(address, event.value, notify);
      else if (event.pressed && setup_->isParameterSynced(address))
        stepParameter(address, notify);
      else if (event.pressed)
        tapParameter(address, notify);
      break;
    // The setup hands a non-zero value to the engine and sets the parameter back to zero, so every
    // press can write 1 again.
    case Parameter::kEvent:
      if (hasValue)
        setParameterValue(address, event.value, notify);
      else if (event.pressed)
        setParameterValue(address, 1.0f, notify);
      break;
    default:
      break;
  }
  endParameterGesture(address, notify);
}

// Moves one step on and wraps from the last to the first. With 4 steps, index 1 goes to 2 and is
// written as 2/3, while index 3 goes to 0. A single step would divide by zero, so it is written as
// 0.5.
void PluginCore::stepParameter(const ParameterAddress& address, bool notify) {
  const int n = setup_->getParameterNumSteps(address);
  // A parameter without steps (an empty label list) has nowhere to go.
  if (n <= 0) return;
  const int next = (setup_->getParameterIndex(address) + 1) % n;
  setParameterNormalisedValue(address, n == 1 ? 0.5f : (float)next / (float)(n - 1), notify);
}

void PluginCore::tapParameter(const ParameterAddress& address, bool notify) {
  // Taps count towards one address only. A tap on another parameter starts afresh, since the
  // interval between the two would mean nothing.
  if (tapTarget_.parameterName.isEmpty() || !(tapTarget_ == address)) {
    tapTarget_ = address;
    tapDetector_.reset();
  }
  tapDetector_.tap();
  // Until the detector has an interval to offer, a tap leaves the parameter alone.
  if (!tapDetector_.isReady()) return;
  // The unit decides whether the interval or its frequency is written; the match is exact, and
  // with another unit the taps have no effect.
  const juce::String unit = setup_->getParameterUnit(address);
  if (unit == "s")
    setParameterValue(address, tapDetector_.getIntervalSeconds(), notify);
  else if (unit == "Hz")
    setParameterValue(address, tapDetector_.getFrequency(), notify);
}

void PluginCore::handleHostMidiMessage(const juce::MidiMessage& message) {
  // Recorded before the learn test, so that the last controller values stay current while
  // learning. The mask keeps the index within 0 to 127.
  if (message.isController())
    lastControllerValues_[(size_t)(message.getControllerNumber() & 127)] = message.getControllerValue();
  // While learning, messages are only collected and do not reach handleMidiMessage.
  if (learning_) {
    capturedMessages_.add(message);
    return;
  }
  handleMidiMessage(message);
}

// Blocks in the dialog's modal loop while handleHostMidiMessage collects messages, then derives
// the binding from them. Without a source or a dialog, learning ends at once and the result is 0.
int PluginCore::startMidiLearn(MidiLearnSource* source) {
  learnSource_ = source;
  learning_ = true;
  capturedMessages_.clearQuick();
  learnedBinding_ = MidiBinding();
  int result = 0;
  if (juce::Component* dialog = source != nullptr ? source->getMidiLearnDialog() : nullptr) {
    result = dialog->runModalLoop();
    dialog->setVisible(false);
  }
  learning_ = false;
  learnedBinding_ = MidiBinding::learn(capturedMessages_);
  return result;
}

}  // namespace rk
