#pragma once
// The framework's audio processor, the object a host talks to. It owns the current
// setup (the product's sound), the dismisser that lets replaced setups ring out, the
// receiver that moves MIDI and host state to the message thread, the host automation
// parameters, a tempo model with three sources, an undo history, MIDI learn and a list
// of listeners. A product derives from it, supplies rk::initialisePluginProcess and
// rk::createPluginSetup (plugin_process.h) and overrides the hooks it needs.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/gui/editor/parameter_address.h"
#include "framework/gui/util/tap_detector.h"
#include "framework/plugin/core/host_events_receiver.h"
#include "framework/plugin/core/midi_binding.h"
#include "framework/plugin/core/plugin_process.h"
#include "framework/plugin/core/plugin_setup.h"
#include "framework/plugin/core/plugin_setup_dismisser.h"
#include "framework/plugin/core/single_program_processor.h"
#include "framework/plugin/core/undo_history.h"

namespace rk {

class PluginCore;
class PluginAutomation;
class PresetManager;

// A post-processing stage the core owns and runs after the setup on every block.
class ProcessingUnit {
 public:
  virtual ~ProcessingUnit() = default;
  virtual void process(float** channels, int numSamples) = 0;
  void processIfActive(float** channels, int numSamples) {
    ++processCount;
    if (!bypassed) process(channels, numSamples);
  }

  PluginCore* core = nullptr;
  juce::int32 processCount = 0;
  bool bypassed = false;
};

// The object handed to MIDI learn: it supplies the learn dialog.
class MidiLearnSource {
 public:
  virtual ~MidiLearnSource() = default;
  virtual juce::Component* getMidiLearnDialog() = 0;
};

// Its JUCE base is reached through SingleProgramProcessor (the shared program answers).
class PluginCore : public SingleProgramProcessor, public HostEventsReceiver::Delegate {
 public:
  using BusesProperties = juce::AudioProcessor::BusesProperties;
  enum BpmSource { kHostBpm = 0, kInternalBpm = 1, kSetupBpm = 2 };
  enum StateKind { kHostState = 0, kPresetState = 1, kUndoState = 2 };

  struct Settings {
    Settings();
    BusesProperties busesProperties;
    bool followsHostPosition = true;
    std::shared_ptr<ProcessingUnit> processingUnit;
    bool keepsUndoHistory = true;
    bool reportsLatency = false;

    Settings withBusesProperties(const BusesProperties& properties) const;
    Settings withFollowsHostPosition(bool follows) const;
    Settings withProcessingUnit(ProcessingUnit* unit) const;  // takes ownership
    Settings withKeepsUndoHistory(bool keeps) const;
    Settings withReportsLatency(bool reports) const;
  };

  // All notifications default to nothing; called from the last registered to the first.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void bpmChanged(PluginCore&) {}
    virtual void busesLayoutChanged(PluginCore&) {}
    virtual void sampleRateChanged(PluginCore&) {}
    virtual void historyChanged(PluginCore&) {}
    virtual void stateLoaded(PluginCore&, int /*kind*/) {}
    virtual void namesChanged(PluginCore&) {}
    virtual void dirtyStateChanged(PluginCore&) {}
    virtual void parameterValueChanged(PluginCore&, const ParameterAddress&) {}
    virtual void parameterSyncChanged(PluginCore&, const ParameterAddress&) {}
    virtual void parameterGestureBegan(PluginCore&, const ParameterAddress&) {}
    virtual void parameterGestureEnded(PluginCore&, const ParameterAddress&) {}
  };

  explicit PluginCore(const Settings& settings = Settings());
  ~PluginCore() override;

  // juce::AudioProcessor
  const juce::String getName() const override;
  void prepareToPlay(double sampleRate, int blockSize) override;
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override;
  // Writes nothing: a product that wants host state overrides it with writeState.
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void* data, int sizeInBytes) override;
  void processorLayoutsChanged() override { updateBusesLayout(); }
  bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }

  // Hooks a product may override.
  virtual juce::Component* createEditorContent();
  virtual bool shouldConfirmLosingChanges();
  virtual bool keepsRetainableParameters() { return true; }
  virtual bool retainableChangesMakeDirty() { return !keepsRetainableParameters(); }
  virtual bool handleMidiMessage(const juce::MidiMessage&) { return false; }
  virtual void stateLoaded(int /*kind*/) {}
  virtual void setupWillChange(int /*kind*/, PluginSetup* /*newSetup*/) {}
  virtual void setupChanged(int /*kind*/, PluginSetup* /*oldSetup*/) {}

  PluginSetup* getSetup() const { return setup_.get(); }
  juce::NamedValueSet& getProperties() { return properties_; }
  void addListener(Listener* listener);
  void removeListener(Listener* listener);

  void markLoaded() { loaded_ = true; }
  bool isLoaded() const { return loaded_; }
  void setLoadsStatesInPlace(bool inPlace) { loadsStatesInPlace_ = inPlace; }
  void setLocksWhileLoadingInPlace(bool locks) { locksWhileLoadingInPlace_ = locks; }
  void setDismisserFeedsSilence(bool feedsSilence) { dismisser_.setFeedsSilence(feedsSilence); }
  // The dismisser of replaced setups (its clock is the tests' seam).
  PluginSetupDismisser& getDismisser() { return dismisser_; }

  bool isProcessing(juce::uint32 withinMs) const;
  int getLastControllerValue(int controller) const;

  double getBpm() const;
  int getBpmSource() const { return bpmSource_.load(); }
  void setBpmSource(int source, bool notify);
  bool setBpm(double bpm, bool notify);
  void setInternalBpm(float bpm, bool notify);
  void setSetupBpm(float bpm, bool notify);
  double getHostPosition() const { return hostPosition_.load(); }
  int getReportedLatency() const { return latencySamples_; }

  // Registers p with the host side and keeps it; defined beside the automation
  // parameter class, which it needs whole.
  void addAutomationParameter(PluginAutomation* p);
  const juce::Array<PluginAutomation*>& getAutomationParameters() const { return automationParameters_; }

  // The core itself when it started, else its silent fallback (created once; the host
  // owns it, and it owns the core).
  juce::AudioProcessor* getProcessorForHost();

  // Parameters, gestures, MIDI learn, state, presets, undo
  void setStateDirty(bool dirty, bool notify);
  bool isStateDirty() const { return dirty_; }
  bool setSourcePreset(const juce::String& name, const juce::String& identifier, bool notify);
  bool setParameterNormalisedValue(const ParameterAddress& address, float value, bool notify);
  bool setParameterValue(const ParameterAddress& address, float value, bool notify);
  bool setParameterBoolValue(const ParameterAddress& address, bool value, bool notify);
  bool setParameterSynced(const ParameterAddress& address, bool synced, bool notify);
  bool setParameterIndex(const ParameterAddress& address, int index, bool notify);
  bool setParameterString(const ParameterAddress& address, const juce::String& text, bool notify);
  void beginParameterGesture(const ParameterAddress& address, bool notify);
  void endParameterGesture(const ParameterAddress& address, bool notify);
  void applyControlEvent(const ParameterAddress& address, const ControlEvent& event, bool notify);
  int startMidiLearn(MidiLearnSource* source);
  const MidiBinding& getLearnedBinding() const { return learnedBinding_; }
  bool hasCapturedMidi() const { return !capturedMessages_.isEmpty(); }
  void handleHostMidiMessage(const juce::MidiMessage& message) override;

  std::unique_ptr<juce::XmlElement> createStateXml(int kind);
  void writeState(juce::MemoryBlock& block, int kind);
  // Whether a state was read; an empty or marked block, or one that is no state, leaves
  // the core unchanged and answers why.
  juce::Result readState(const void* data, int size, int kind);
  void loadStateXml(const juce::XmlElement& document, int kind);
  void handleHostSetStateInformation(const juce::MemoryBlock& block) override;
  void resetUndoHistory(const juce::String& name);
  void pushUndoState(const juce::String& name, bool notify);
  // Whether the core pushes an undo state itself at the end of every change gesture.
  bool keepsUndoHistory() const { return keepsUndoHistory_; }
  void undo();
  void redo();
  bool canUndo() const;
  bool canRedo() const;
  bool loadPresetFromManager(PresetManager& manager, int bank, int slot);
  bool savePresetToManager(PresetManager& manager, int bank, int slot, const juce::String& name);
  bool overwritePreset(PresetManager& manager, int bank, int slot);
  juce::String loadStateFromFile(const juce::File& file, const juce::String& presetName,
                                 const juce::String& presetId);
  // What went wrong in the last state load: a refused block or file, or what the setup
  // could not take from a state it loaded (empty when all of it loaded).
  const juce::String& getLoadError() const { return loadError_; }
  const UndoHistory& getUndoHistory() const { return undoHistory_; }

 protected:
  void updateBusesLayout();
  void updateSampleRate();
  void updateLatency(int blockSize);
  void readHostTempo();
  void readHostPosition();
  void sendPositionToSetup(PluginSetup& target);

  // Calls f(listener) from the last registered listener to the first; a listener may
  // remove itself.
  template <typename Function>
  void callListeners(Function&& f) {
    for (int i = listeners_.size(); --i >= 0;) {
      if (i >= listeners_.size()) continue;
      f(*listeners_.getUnchecked(i));
    }
  }

  struct GestureMap {
    std::map<ParameterAddress, std::unique_ptr<std::set<PluginAutomation*>>> open;
    juce::Array<ParameterAddress> order;  // addresses in the order their gestures opened
  };

 private:
  class Notifier;
  void renderPiece(juce::AudioBuffer<float>& buffer, int offset, int numSamples);

  bool loaded_ = false;
  bool loadsStatesInPlace_ = true;
  bool locksWhileLoadingInPlace_ = true;
  std::unique_ptr<PluginSetup> setup_;
  bool dirty_ = false;
  juce::NamedValueSet properties_;
  juce::Array<Listener*> listeners_;
  ParameterAddress tapTarget_;
  TapDetector tapDetector_;
  std::array<juce::int32, 128> lastControllerValues_;
  bool reportsLatency_;
  int latencySamples_ = 0;
  BusesLayout busesLayout_;
  std::unique_ptr<Notifier> busesLayoutNotifier_;
  float sampleRate_ = 0.0f;
  std::unique_ptr<Notifier> sampleRateNotifier_;
  std::atomic<int> bpmSource_{kHostBpm};
  float internalBpm_ = 120.0f;
  std::atomic<float> hostBpm_{120.0f};
  std::unique_ptr<Notifier> bpmNotifier_;
  bool followsHostPosition_;
  std::atomic<double> hostPosition_{0.0};
  std::atomic<juce::uint32> lastProcessTime_{0};
  bool loadingState_ = false;
  HostEventsReceiver hostEvents_;

  // Parameters, gestures, MIDI learn, state, presets, undo
  MidiLearnSource* learnSource_ = nullptr;
  bool learning_ = false;
  juce::Array<juce::MidiMessage> capturedMessages_;
  MidiBinding learnedBinding_;
  UndoHistory undoHistory_;
  bool keepsUndoHistory_;
  GestureMap gestures_;
  juce::String loadError_;
  bool parameterSetterDone(const ParameterAddress& address, bool changed, bool notify, bool syncSwitch);
  void stepParameter(const ParameterAddress& address, bool notify);
  void tapParameter(const ParameterAddress& address, bool notify);

  PluginSetupDismisser dismisser_{4};
  std::shared_ptr<ProcessingUnit> processingUnit_;
  juce::Array<PluginAutomation*> automationParameters_;  // owned by the JUCE base
  juce::AudioProcessor* failedProcessor_ = nullptr;      // owned by the host
  juce::AudioBuffer<float> inputCopy_;
  std::vector<float*> outputPointers_;
  std::vector<float*> inputPointers_;
  bool registeredInProcess_ = false;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginCore)
};

}  // namespace rk
