/*
 * Declares two forwarders that queue what they are given and two watchers that poll a processor
 * for changes. Receivers are plain pointers that are not owned, and a null one is skipped. Whoever
 * is set when the update runs gets the delivery, even for items posted earlier.
 */
#pragma once
// Small forwarders on the "as soon as possible" rule: each is posted to from any thread
// and delivers on the message thread (at once when posted there, or offline).

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <utility>
#include <vector>

#include "framework/plugin/core/asap_updater.h"
#include "framework/plugin/core/midi_queue.h"

namespace rk {

class AsapParameterForwarder : public AsapUpdater {
 public:
  class Target {
   public:
    virtual ~Target() = default;
    virtual void parameterChanged(int index, float value) = 0;
  };

  // Room set aside up front, so that posting allocates only once more than 256 changes wait.
  static constexpr size_t kReservedChanges = 256;

  AsapParameterForwarder();
  // Cancelled here, while the override still exists; in the base class the handler is pure
  // virtual.
  ~AsapParameterForwarder() override { cancelPendingUpdate(); }
  void setTarget(Target* newTarget) { target_ = newTarget; }
  void post(int index, float value);
  void handleAsapUpdate() override;

 private:
  Target* target_ = nullptr;
  juce::CriticalSection lock_;
  // Filled by posters under the lock.
  std::vector<std::pair<int, float>> pending_;
  // The batch being handed out, read without the lock so that a slow target does not hold up
  // posters.
  std::vector<std::pair<int, float>> delivering_;
};

class AsapMidiForwarder : public AsapUpdater {
 public:
  class Target {
   public:
    virtual ~Target() = default;
    virtual void handleMidiMessage(const juce::MidiMessage& message) = 0;
  };

  // Pause after each delivered message (outside the lock).
  static constexpr int kPauseMs = 1;

  ~AsapMidiForwarder() override { cancelPendingUpdate(); }
  void setTarget(Target* newTarget) { target_ = newTarget; }
  // The block length spaces out successive buffers in the queue, which keeps their events in
  // order.
  void post(const juce::MidiBuffer& buffer, int numSamples);
  void handleAsapUpdate() override;

 private:
  Target* target_ = nullptr;
  MidiQueue queue_;
};

class ProcessorFormatWatcher : public AsapUpdater {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // Called inside check, on its thread; the Async variant follows through the update.
    virtual void formatChanged(const juce::AudioProcessor& processor, bool layoutChanged) = 0;
    virtual void formatChangedAsync() = 0;
  };

  ~ProcessorFormatWatcher() override { cancelPendingUpdate(); }
  void setListener(Listener* newListener) { listener_ = newListener; }
  void check(const juce::AudioProcessor& watched);
  void handleAsapUpdate() override;

 private:
  Listener* listener_ = nullptr;
  // With zeros to start from, the first check of a processor that has channels or a sample rate
  // reports a change.
  int inputChannels_ = 0;
  int outputChannels_ = 0;
  float sampleRate_ = 0.0f;
};

class PlayHeadWatcher : public AsapUpdater {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void positionChanged(double wholeNotes) = 0;
    virtual void tempoChanged(float bpm) = 0;
    virtual void positionChangedAsync() = 0;
    virtual void tempoChangedAsync() = 0;
  };

  ~PlayHeadWatcher() override { cancelPendingUpdate(); }
  void setListener(Listener* newListener) { listener_ = newListener; }
  void setTracksPosition(bool tracks) { tracksPosition_ = tracks; }
  // Turns off only the Async position call; positionChanged still comes.
  void setNotifiesPositionAsync(bool notifies) { notifiesPositionAsync_ = notifies; }
  void check(const juce::AudioProcessor& watched);
  void handleAsapUpdate() override;

 private:
  Listener* listener_ = nullptr;
  bool tracksPosition_ = true;
  bool notifiesPositionAsync_ = true;
  double position_ = 0.0;
  float tempo_ = 0.0f;
  // Atomic because the checking thread sets it and the delivering thread clears it.
  std::atomic<bool> positionFlag_{false};
  std::atomic<bool> tempoFlag_{false};
};

}  // namespace rk
