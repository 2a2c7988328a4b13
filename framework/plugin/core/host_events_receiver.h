#pragma once
// Moves host calls that arrive on the audio thread (MIDI, a state block) to the message
// thread, in order, locking only to append and to take the oldest event.

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/plugin/core/asap_updater.h"

namespace rk {

class HostEventsReceiver : public AsapUpdater {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void handleHostMidiMessage(const juce::MidiMessage&) {}
    virtual void handleHostSetStateInformation(const juce::MemoryBlock&) {}
  };

  class HostEvent {
   public:
    virtual ~HostEvent() = default;
    // Runs on the posting thread, before the event is queued.
    virtual void eventQueued(Delegate&) {}
    // Runs on the delivering thread.
    virtual void deliver(Delegate&) {}
  };

  HostEventsReceiver() = default;
  ~HostEventsReceiver() override;

  // Takes the buffer's events by swapping; the caller's buffer is left empty.
  void hostHasSentMidi(juce::MidiBuffer& buffer);
  void hostHasSetStateInformation(const void* data, int size);
  // Takes ownership.
  void post(HostEvent* event);

  void handleAsapUpdate() override;

  Delegate* delegate = nullptr;

 private:
  juce::CriticalSection lock_;
  juce::OwnedArray<HostEvent> events_;
};

}  // namespace rk
