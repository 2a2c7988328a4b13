#pragma once
// Lets replaced setups ring out: parks them in a few slots, keeps rendering them on the
// audio thread into the live output, and deletes them on the message thread once they
// are done, after a time limit, or when the audio format no longer matches theirs.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#include "framework/plugin/core/plugin_setup.h"

namespace rk {

class PluginSetupDismisser : public juce::AsyncUpdater {
 public:
  using BusesLayout = juce::AudioProcessor::BusesLayout;
  // Wall-clock milliseconds; tests pass their own clock.
  using Clock = juce::int64 (*)();

  static constexpr juce::int64 kTimeLimitMs = 30000;

  explicit PluginSetupDismisser(int numSlots, Clock clock = &juce::Time::currentTimeMillis);
  ~PluginSetupDismisser() override;

  // Message thread; takes ownership.
  void dismiss(PluginSetup* setup);

  // Sizes the scratch buffers so that processing blocks of up to maxSamples with these
  // channel counts allocates nothing. Longer blocks are rendered in pieces.
  void prepare(int maxInputChannels, int maxOutputChannels, int maxSamples);

  // Audio thread: adds every parked setup's output into channels (the live buffer).
  void process(float* const* channels, float* const* inputCopy, int numSamples, const BusesLayout& currentLayout,
               float currentSampleRate);

  void handleAsyncUpdate() override;
  void deleteAll();

  void setFeedsSilence(bool feedsSilence) { feedsSilence_ = feedsSilence; }
  bool feedsSilence() const { return feedsSilence_; }
  void setClock(Clock clock) { clock_ = clock; }

  int getNumParked() const;

 private:
  struct Slot {
    PluginSetup* setup = nullptr;  // owned
    juce::int64 dismissedAt = 0;
    bool ready = false;
  };

  void renderPiece(float* const* channels, float* const* input, int offset, int numSamples, int numInputs, int numOutputs,
                   const BusesLayout& currentLayout, float currentSampleRate, bool& somethingToDelete);
  void moveToDelete(PluginSetup* setup);

  juce::CriticalSection lock_;
  std::vector<Slot> slots_;
  std::vector<PluginSetup*> toDelete_;  // owned
  juce::AudioBuffer<float> inputScratch_;   // cleared once, never written: silence
  juce::AudioBuffer<float> outputScratch_;  // one parked setup's output at a time
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
  int samplesUntilCheck_ = 0;
  bool feedsSilence_ = true;
  Clock clock_;
};

}  // namespace rk
