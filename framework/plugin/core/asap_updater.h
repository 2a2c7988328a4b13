#pragma once
// The framework's "as soon as possible" update: run the delivery at once when the caller
// already is on the message thread (or holds its lock) or the processor renders offline,
// else hand it to the message thread like a juce::AsyncUpdater.

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk {

class AsapUpdater : public juce::AsyncUpdater {
 public:
  AsapUpdater() = default;
  ~AsapUpdater() override = default;

  void handleAsyncUpdate() override { handleAsapUpdate(); }
  virtual void handleAsapUpdate() = 0;

  void triggerAsapUpdate();

  // True on the message thread or on a thread that holds the message-manager lock.
  static bool callerIsMessageThread();

  // Whose offline flag decides; may be null.
  juce::AudioProcessor* processor = nullptr;
};

}  // namespace rk
