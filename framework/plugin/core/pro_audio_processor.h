#pragma once
// A base for audio processors that never do real work on the host's audio or
// automation thread: parameter changes from the host, host state blocks and incoming
// MIDI become queued actions that run on the message thread (at once when the caller
// already is on it, or while the host renders offline). Subclasses implement a few
// hooks and never see the threading.
//
// The host reaches the parameters through one parameter object per index that forwards
// the host's writes here (JUCE's index-based parameter calls are deprecated).

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

#include "framework/plugin/core/midi_queue.h"
#include "framework/plugin/core/single_program_processor.h"

namespace rk {

class ProAudioProcessor;

class HostAction {
 public:
  virtual ~HostAction() = default;
  virtual void perform(ProAudioProcessor& processor) = 0;
};

class HostSetParameter : public HostAction {
 public:
  HostSetParameter(int index, float value, int source) : index_(index), value_(value), source_(source) {}
  void perform(ProAudioProcessor& processor) override;

 private:
  juce::int32 index_;
  float value_;
  juce::int32 source_;
};

class HostSetState : public HostAction {
 public:
  HostSetState(const void* data, int size, int source)
      : data_(data, static_cast<size_t>(juce::jmax(0, size))), source_(source) {}
  void perform(ProAudioProcessor& processor) override;

 private:
  juce::MemoryBlock data_;
  juce::int32 source_;
};

// Runs host actions on the message thread, in order of posting.
class HostAsyncUpdater : public juce::AsyncUpdater {
 public:
  static constexpr size_t kReservedActions = 1024;

  explicit HostAsyncUpdater(ProAudioProcessor& processor);
  ~HostAsyncUpdater() override;

  void postAction(HostAction* action);  // takes ownership
  void postSetParameter(int index, float value, int source);
  void postSetState(const void* data, int size, int source);

  void handleAsyncUpdate() override;

 private:
  ProAudioProcessor& processor_;
  juce::CriticalSection lock_;
  std::vector<std::unique_ptr<HostAction>> actions_;
  std::vector<std::unique_ptr<HostAction>> running_;  // only the delivering thread touches it
  bool delivering_ = false;
};

class MidiAsyncUpdater : public juce::AsyncUpdater {
 public:
  explicit MidiAsyncUpdater(ProAudioProcessor& processor) : processor_(processor) {}
  ~MidiAsyncUpdater() override { cancelPendingUpdate(); }
  void handleAsyncUpdate() override;

 private:
  ProAudioProcessor& processor_;
};

class ProAudioProcessor : public SingleProgramProcessor {
 public:
  // The source code of every change that comes from the host.
  static constexpr int kSourceHost = 2;
  using BusesProperties = juce::AudioProcessor::BusesProperties;

  struct Settings {
    Settings();
    juce::String name;
    bool acceptsMidi = false;
    bool producesMidi = false;
    BusesProperties busesProperties;

    Settings withName(const juce::String& newName) const;
    Settings withAcceptsMidi(bool accepts) const;
    Settings withProducesMidi(bool produces) const;
    Settings withBusesProperties(const BusesProperties& properties) const;
  };

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void processorNotification(ProAudioProcessor& processor, int code) = 0;
  };

  ProAudioProcessor(const juce::String& name, bool acceptsMidi, bool producesMidi);
  explicit ProAudioProcessor(const Settings& settings);
  ~ProAudioProcessor() override;

  // juce::AudioProcessor
  const juce::String getName() const override { return name_; }
  bool acceptsMidi() const override { return acceptsMidi_; }
  bool producesMidi() const override { return producesMidi_; }
  void getStateInformation(juce::MemoryBlock& block) override { writeState(block, kSourceHost); }
  void setStateInformation(const void* data, int size) override;

  // The host's write to parameter index: queued, applied on the message thread.
  void setParameterFromHostThread(int index, float value);
  virtual float getHostParameterDefaultValue(int index) = 0;

  // Hooks.
  virtual void processQueuedMidiMessage(const juce::MidiMessage& message) = 0;
  virtual void applyParameter(int index, float value, int source) = 0;
  virtual void parameterFlagChanged(int /*index*/) {}
  virtual void writeState(juce::MemoryBlock& block, int source) = 0;
  virtual void readState(const void* data, int size, int source) = 0;

  // Applies a change unless one is already being applied on this thread; a change from
  // anywhere but the host is echoed to the host.
  void setParameterFromHost(int index, float value, int source);
  void postSetState(const void* data, int size, int source);

  void queueMidiMessage(const juce::MidiMessage& message);
  void queueMidiBuffer(const juce::MidiBuffer& buffer, int numSamples);
  void dispatchQueuedMidi();

  void setParameterFlag(int index, bool flag);
  bool getParameterFlag(int index) const;

  void addListener(Listener* listener);
  void removeListener(Listener* listener);
  void notifyListeners(int code);

  void setCustomText(const juce::String& text) { customText_ = text; }
  const juce::String& getCustomText() const { return customText_; }
  juce::PropertySet& getProperties() { return properties_; }

  // Pause after each delivered MIDI message (outside every lock).
  static constexpr int kMidiPauseMs = 1;

 protected:
  // One host parameter per name, index by index.
  void addHostParameters(const juce::StringArray& names);

 private:
  juce::String name_;
  bool acceptsMidi_;
  bool producesMidi_;
  MidiQueue midiQueue_;
  std::unique_ptr<MidiAsyncUpdater> midiUpdater_;
  std::unique_ptr<HostAsyncUpdater> hostUpdater_;
  int parameterReentrancy_ = 0;
  juce::PropertySet properties_;
  juce::HeapBlock<juce::uint8> parameterFlags_;
  int numParameterFlags_ = 0;
  juce::String customText_;
  juce::Array<Listener*> listeners_;
};

}  // namespace rk
