/*
 * Wraps each host call in an event that owns its data, queues it, and delivers the queue in order
 * to the delegate. Posting triggers the update, which drains the queue.
 */
#include "framework/plugin/core/host_events_receiver.h"

#include <memory>

namespace rk {

namespace {

class HostMidiMessages : public HostEventsReceiver::HostEvent {
 public:
  explicit HostMidiMessages(juce::MidiBuffer& source) { midi_.swapWith(source); }
  void deliver(HostEventsReceiver::Delegate& delegate) override {
    for (const auto metadata : midi_) delegate.handleHostMidiMessage(metadata.getMessage());
  }

 private:
  juce::MidiBuffer midi_;
};

class HostSetStateInformation : public HostEventsReceiver::HostEvent {
 public:
  // Copies the bytes, since delivery may come after the host's call has returned; a negative size
  // gives an empty block.
  HostSetStateInformation(const void* data, int size)
      : block_(data, static_cast<size_t>(juce::jmax(0, size))) {}
  void deliver(HostEventsReceiver::Delegate& delegate) override {
    delegate.handleHostSetStateInformation(block_);
  }

 private:
  juce::MemoryBlock block_;
};

}  // namespace

HostEventsReceiver::~HostEventsReceiver() {
  cancelPendingUpdate();
  const juce::ScopedLock sl(lock_);
  for (int i = events_.size(); --i >= 0;) events_.remove(i);
}

void HostEventsReceiver::hostHasSentMidi(juce::MidiBuffer& buffer) {
  if (buffer.isEmpty()) return;
  post(new HostMidiMessages(buffer));
}

void HostEventsReceiver::hostHasSetStateInformation(const void* data, int size) {
  post(new HostSetStateInformation(data, size));
}

void HostEventsReceiver::post(HostEvent* event) {
  if (event == nullptr) return;
  // Must come before the add: once queued, the event may be delivered and deleted by another
  // thread.
  if (delegate != nullptr) event->eventQueued(*delegate);
  {
    const juce::ScopedLock sl(lock_);
    events_.add(event);
  }
  triggerAsapUpdate();
}

void HostEventsReceiver::handleAsapUpdate() {
  for (;;) {
    std::unique_ptr<HostEvent> event;
    {
      const juce::ScopedLock sl(lock_);
      if (events_.isEmpty()) return;
      // Taken out under the lock but delivered without it, so a delivery may post further events.
      // Without a delegate the event is dropped.
      event.reset(events_.removeAndReturn(0));
    }
    // The event is deleted whatever its delivery does.
    if (delegate != nullptr) {
      // A throwing event must not keep the ones behind it from being delivered.
      try {
        event->deliver(*delegate);
      } catch (...) {
      }
    }
  }
}

}  // namespace rk
