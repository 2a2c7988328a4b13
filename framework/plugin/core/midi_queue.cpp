/*
 * Collects MIDI under a lock and hands it out in order without holding it. A running sample offset
 * places each added block behind the previous ones, and delivery starts it again from zero.
 */
#include "framework/plugin/core/midi_queue.h"

namespace rk {

MidiQueue::MidiQueue() {
  queue_.ensureSize(kReservedBytes);
  delivering_.ensureSize(kReservedBytes);
}

void MidiQueue::add(const juce::MidiMessage& message) {
  const juce::ScopedLock sl(lock_);
  if (queue_.isEmpty()) sampleOffset_ = 0;
  queue_.addEvent(message, sampleOffset_);
}

void MidiQueue::add(const juce::MidiBuffer& buffer, int numSamples) {
  if (buffer.isEmpty()) return;
  const juce::ScopedLock sl(lock_);
  if (queue_.isEmpty()) sampleOffset_ = 0;
  // Events outside the block's length are left out. After a 512-sample block, an event at 10 is
  // stored at 522.
  queue_.addEvents(buffer, 0, numSamples, sampleOffset_);
  sampleOffset_ += numSamples;
}

void MidiQueue::deliver(const std::function<void(const juce::MidiMessage&)>& deliver, int pauseMs) {
  {
    const juce::ScopedLock sl(lock_);
    // Both buffers keep their storage: swapping hands the audio thread an empty one.
    queue_.swapWith(delivering_);
    sampleOffset_ = 0;
  }
  for (const auto metadata : delivering_) {
    deliver(metadata.getMessage());
    if (pauseMs > 0) juce::Thread::sleep(pauseMs);
  }
  // Emptied before the next swap, so nothing is delivered twice.
  delivering_.clear();
}

bool MidiQueue::isEmpty() const {
  const juce::ScopedLock sl(lock_);
  return queue_.isEmpty();
}

}  // namespace rk
