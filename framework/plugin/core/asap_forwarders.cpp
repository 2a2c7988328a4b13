/*
 * Carries parameter changes, MIDI, format changes and play head changes from the thread that
 * notices them to one receiver. The two forwarders store what is posted and hand it on when the
 * update runs. The two watchers compare against the values they last saw, call the listener
 * directly on the checking thread, and then may trigger a second call through the update. On the
 * message thread or offline, that second call comes before check returns.
 */
#include "framework/plugin/core/asap_forwarders.h"

namespace rk {

namespace {

// Looks at bus 0 only, so a change on a further bus goes unnoticed; a missing bus counts as 0
// channels.
int channelsOfFirstBus(const juce::AudioProcessor& processor, bool isInput) {
  const auto* bus = processor.getBus(isInput, 0);
  return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

}  // namespace

AsapParameterForwarder::AsapParameterForwarder() {
  pending_.reserve(kReservedChanges);
  delivering_.reserve(kReservedChanges);
}

void AsapParameterForwarder::post(int index, float value) {
  if (target_ == nullptr) return;
  {
    const juce::ScopedLock sl(lock_);
    // Changes are not merged: three posts for one index give three calls, in order.
    pending_.emplace_back(index, value);
  }
  triggerAsapUpdate();
}

void AsapParameterForwarder::handleAsapUpdate() {
  {
    const juce::ScopedLock sl(lock_);
    pending_.swap(delivering_);
  }
  for (const auto& [index, value] : delivering_)
    if (target_ != nullptr) target_->parameterChanged(index, value);
  // Must be empty before the next swap, or old changes would go out again; clearing keeps the
  // storage for reuse.
  delivering_.clear();
}

void AsapMidiForwarder::post(const juce::MidiBuffer& buffer, int numSamples) {
  if (buffer.isEmpty() || target_ == nullptr) return;
  queue_.add(buffer, numSamples);
  triggerAsapUpdate();
}

void AsapMidiForwarder::handleAsapUpdate() {
  queue_.deliver(
      [this](const juce::MidiMessage& m) {
        if (target_ != nullptr) target_->handleMidiMessage(m);
      },
      kPauseMs);
}

void ProcessorFormatWatcher::check(const juce::AudioProcessor& watched) {
  const int inputs = channelsOfFirstBus(watched, true);
  const int outputs = channelsOfFirstBus(watched, false);
  const auto rate = static_cast<float>(watched.getSampleRate());
  if (inputs == inputChannels_ && outputs == outputChannels_ && rate == sampleRate_) return;
  // Worked out before the fields are overwritten. Going from 44100 to 48000 with the same channels
  // reports false.
  const bool layoutChanged = inputs != inputChannels_ || outputs != outputChannels_;
  inputChannels_ = inputs;
  outputChannels_ = outputs;
  sampleRate_ = rate;
  if (listener_ != nullptr) listener_->formatChanged(watched, layoutChanged);
  triggerAsapUpdate();
}

void ProcessorFormatWatcher::handleAsapUpdate() {
  if (listener_ != nullptr) listener_->formatChangedAsync();
}

void PlayHeadWatcher::check(const juce::AudioProcessor& watched) {
  auto* head = watched.getPlayHead();
  if (head == nullptr) return;
  const auto info = head->getPosition();
  if (!info.hasValue()) return;
  bool trigger = false;
  // Position is followed only while the transport runs; the tempo below is read when stopped too.
  if (tracksPosition_ && (info->getIsPlaying() || info->getIsRecording())) {
    if (const auto ppq = info->getPpqPosition()) {
      // A quarter-note position of 6 becomes 1.5 whole notes.
      const double wholeNotes = *ppq * 0.25;
      if (wholeNotes != position_) {
        position_ = wholeNotes;
        if (listener_ != nullptr) listener_->positionChanged(wholeNotes);
        if (notifiesPositionAsync_) {
          positionFlag_ = true;
          trigger = true;
        }
      }
    }
  }
  if (const auto bpm = info->getBpm()) {
    const auto tempo = static_cast<float>(*bpm);
    if (tempo != tempo_) {
      tempo_ = tempo;
      if (listener_ != nullptr) listener_->tempoChanged(tempo);
      tempoFlag_ = true;
      trigger = true;
    }
  }
  if (trigger) triggerAsapUpdate();
}

void PlayHeadWatcher::handleAsapUpdate() {
  // Reading and clearing in one step means several checks before a delivery collapse into one call
  // per kind, and a change arriving afterwards sets the flag anew.
  const bool tempo = tempoFlag_.exchange(false);
  const bool position = positionFlag_.exchange(false);
  if (listener_ == nullptr) return;
  if (tempo) listener_->tempoChangedAsync();
  if (position) listener_->positionChangedAsync();
}

}  // namespace rk
