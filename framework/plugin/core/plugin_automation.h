#pragma once
// One host-visible automation parameter (0..1) standing for one or more parameters of the
// core's current setup. Host writes reach the core on the message thread, coalesced;
// changes made in the core follow back to the host; user edits are bracketed by host
// change gestures, during which the host's writes are ignored. A product derives one class
// per kind of mapping.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

#include "framework/gui/editor/parameter_address.h"

namespace rk {

class PluginCore;

class PluginAutomation : public juce::AudioProcessorParameterWithID {
 public:
  PluginAutomation(PluginCore& core, const juce::String& identifier, const juce::String& name,
                   float defaultValue);
  ~PluginAutomation() override;

  float getValue() const override { return value_.load(); }
  // The host's write, from any thread.
  void setValue(float newValue) override;
  float getDefaultValue() const override { return defaultValue_; }
  float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }

  // Whether this parameter stands for the given core parameter.
  virtual bool refersTo(const ParameterAddress& address) const = 0;
  // Re-reads the core's values after a state load.
  virtual void refreshFromCore() {}
  // Follows a change made in the core.
  virtual void coreParameterChanged(const ParameterAddress& address, bool changed) = 0;
  // Writes the current value into the core.
  virtual void applyHostValue(bool changed) = 0;
  // Called once, when the core registers the parameter.
  virtual void addedToCore() {}

  // Core-side gestures; they nest, and only the outermost reaches the host.
  void beginGesture();
  void endGesture();
  void notifyCoreChange(const ParameterAddress& address, bool changed);
  void deliver(bool changed);
  juce::String describe() const;

  void setSkipsUnchangedValues(bool b) { skipsUnchangedValues_ = b; }
  void setIgnoresUnchangedCoreNotifications(bool b) { ignoresUnchangedCoreNotifications_ = b; }
  void setDeliversOnMessageThread(bool b) { deliversOnMessageThread_ = b; }
  // While the host renders offline, also deliver on the host's thread; `keepPending` lets
  // the asynchronous delivery still run afterwards.
  void setDeliversSynchronouslyOffline(bool deliver, bool keepPending) {
    deliversSynchronouslyOffline_ = deliver;
    keepsPendingAfterOfflineDelivery_ = keepPending;
  }

  PluginCore& getCore() const { return core_; }
  int getGestureDepth() const { return gestureDepth_; }
  bool isApplyingHostValue() const { return applyingHostValue_; }

 private:
  class ActionFromHostAsyncCaller : public juce::AsyncUpdater {
   public:
    explicit ActionFromHostAsyncCaller(PluginAutomation& a) : automation(a) {}
    void handleAsyncUpdate() override { automation.deliver(pendingChanged.exchange(false)); }

    PluginAutomation& automation;
    // OR of the changed flags of all writes since the last delivery.
    std::atomic<bool> pendingChanged{false};
  };

  void handleHostChange(bool changed);
  bool hostRendersOffline() const;

  PluginCore& core_;
  const float defaultValue_;
  std::atomic<float> value_;
  bool skipsUnchangedValues_ = true;
  bool ignoresUnchangedCoreNotifications_ = true;
  bool deliversOnMessageThread_ = true;
  bool deliversSynchronouslyOffline_ = true;
  bool keepsPendingAfterOfflineDelivery_ = true;
  std::atomic<int> gestureDepth_{0};
  std::atomic<bool> changedSinceGesture_{false};
  bool applyingHostValue_ = false;
  std::unique_ptr<ActionFromHostAsyncCaller> asyncCaller_;
};

}  // namespace rk
