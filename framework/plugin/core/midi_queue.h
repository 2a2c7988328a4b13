#pragma once
// MIDI waiting for the message thread. The audio thread appends under a short lock;
// the message thread takes the whole queue out under the lock and delivers it outside,
// so a slow delivery never holds up the audio thread. Successive blocks keep their
// relative timing: each is appended at a running sample offset.

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace rk {

class MidiQueue {
 public:
  // Bytes of MIDI data both buffers hold before they would grow.
  static constexpr int kReservedBytes = 8192;

  MidiQueue();

  void add(const juce::MidiMessage& message);
  // Events of buffer from sample 0 to numSamples, shifted by the running offset.
  void add(const juce::MidiBuffer& buffer, int numSamples);

  // Message thread: hands each queued message to deliver in time order, outside the
  // lock, waiting pauseMs after each one.
  void deliver(const std::function<void(const juce::MidiMessage&)>& deliver, int pauseMs);

  bool isEmpty() const;

 private:
  juce::CriticalSection lock_;
  juce::MidiBuffer queue_;
  juce::MidiBuffer delivering_;  // only the delivering thread touches it
  int sampleOffset_ = 0;         // where the next block starts; 0 whenever the queue is empty
};

}  // namespace rk
