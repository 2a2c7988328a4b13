#include "framework/plugin/core/plugin_automation.h"

#include "framework/plugin/core/asap_updater.h"
#include "framework/plugin/core/plugin_core.h"

namespace rk {

PluginAutomation::PluginAutomation(PluginCore& core, const juce::String& identifier,
                                   const juce::String& name, float defaultValue)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(identifier, 1), name),
      core_(core),
      defaultValue_(defaultValue),
      value_(defaultValue),
      asyncCaller_(std::make_unique<ActionFromHostAsyncCaller>(*this)) {}

PluginAutomation::~PluginAutomation() = default;

void PluginAutomation::setValue(float newValue) {
  if (newValue == value_.load()) {
    handleHostChange(false);
    return;
  }
  value_.store(newValue);
  handleHostChange(true);
}

void PluginAutomation::handleHostChange(bool changed) {
  // The user is editing this parameter through the core.
  if (gestureDepth_.load() > 0) return;
  // The first write after a gesture goes through even when it repeats the value.
  if (!changedSinceGesture_.exchange(false) && !changed && skipsUnchangedValues_) return;

  if (!deliversOnMessageThread_ || AsapUpdater::callerIsMessageThread()) {
    deliver(changed);
    return;
  }
  if (changed) asyncCaller_->pendingChanged.store(true);
  asyncCaller_->triggerAsyncUpdate();

  if (hostRendersOffline()) {
    juce::Thread::sleep(0);
    if (asyncCaller_->isUpdatePending() && deliversSynchronouslyOffline_) {
      applyHostValue(changed);
      if (!keepsPendingAfterOfflineDelivery_) asyncCaller_->cancelPendingUpdate();
    }
  }
}

// The host writes to these parameters only when it holds the core itself (the fallback
// registers none), so the core's own flag is the host processor's; asking for the host
// processor here could build the fallback on the audio thread.
bool PluginAutomation::hostRendersOffline() const { return core_.isNonRealtime(); }

void PluginAutomation::beginGesture() {
  if (gestureDepth_.load() == 0) beginChangeGesture();
  ++gestureDepth_;
}

void PluginAutomation::endGesture() {
  if (gestureDepth_.load() <= 0) return;
  if (--gestureDepth_ == 0) {
    endChangeGesture();
    changedSinceGesture_.store(true);
  }
}

void PluginAutomation::notifyCoreChange(const ParameterAddress& address, bool changed) {
  if (!changed && ignoresUnchangedCoreNotifications_) return;
  coreParameterChanged(address, changed);
}

void PluginAutomation::deliver(bool changed) {
  applyingHostValue_ = true;
  applyHostValue(changed);
  applyingHostValue_ = false;
}

juce::String PluginAutomation::describe() const {
  return "auto:" + getName(1024) + " value:" + juce::String(getValue()) +
         " gestures:" + juce::String(gestureDepth_.load());
}

void PluginCore::addAutomationParameter(PluginAutomation* p) {
  addParameter(p);
  automationParameters_.add(p);
  p->addedToCore();
}

}  // namespace rk
