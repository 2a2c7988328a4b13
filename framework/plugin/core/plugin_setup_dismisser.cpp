/*
 * Parks dismissed setups in a fixed set of slots so that their tails keep sounding, then deletes
 * them off the audio thread. dismiss() fills a slot, process() mixes the parked setups into the
 * live buffer and marks finished slots ready, and handleAsyncUpdate() passes ready setups through
 * toDelete_ and deletes them. Slots, delete list and scratch buffers are shared between the
 * threads under lock_, while the destructors run outside it. prepare() has to come before
 * process(), because a setup that does not fit the scratch buffers is retired instead of rendered.
 */
#include "framework/plugin/core/plugin_setup_dismisser.h"

#include <algorithm>

namespace rk {

namespace {

// Counts across all buses, so a stereo main bus with a mono sidechain gives 3.
int totalChannels(const juce::Array<juce::AudioChannelSet>& buses) {
  int total = 0;
  for (const auto& bus : buses) total += bus.size();
  return total;
}

}  // namespace

// A negative count becomes zero slots, and dismiss() then sends each setup straight to deletion.
PluginSetupDismisser::PluginSetupDismisser(int numSlots, Clock clock)
    : slots_(static_cast<size_t>(juce::jmax(0, numSlots))), clock_(clock) {
  toDelete_.reserve(slots_.size());
}

PluginSetupDismisser::~PluginSetupDismisser() {
  // No callback may arrive once the members are gone, so it is cancelled before the remaining
  // setups are deleted, ready or not.
  cancelPendingUpdate();
  deleteAll();
}

int PluginSetupDismisser::getNumParked() const {
  const juce::ScopedLock sl(lock_);
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.setup != nullptr; }));
}

// Call with lock_ held. Null is ignored because deleteAll() passes empty slots too, and a pointer
// already listed is skipped so that it is not deleted twice.
void PluginSetupDismisser::moveToDelete(PluginSetup* setup) {
  if (setup != nullptr && std::find(toDelete_.begin(), toDelete_.end(), setup) == toDelete_.end())
    toDelete_.push_back(setup);
}

void PluginSetupDismisser::dismiss(PluginSetup* setup) {
  if (setup == nullptr) return;
  // The setup is told and questioned before lock_ is taken, so the audio thread does not wait on
  // these calls.
  setup->beginDismissal();
  const juce::int64 now = clock_();
  const bool ready = setup->isReadyToBeDeleted();
  if (slots_.empty()) {
    {
      const juce::ScopedLock sl(lock_);
      moveToDelete(setup);
    }
    triggerAsyncUpdate();
    return;
  }
  {
    const juce::ScopedLock sl(lock_);
    for (auto& slot : slots_) {
      if (slot.setup == nullptr) {
        slot = {setup, now, ready};
        return;
      }
    }
    // Recycle the first ready slot, else the oldest one.
    auto victim = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.ready; });
    // With no ready slot, dismissal times of 100, 50 and 70 give up the second slot, which cuts
    // its tail short.
    if (victim == slots_.end())
      victim = std::min_element(slots_.begin(), slots_.end(),
                                [](const Slot& a, const Slot& b) { return a.dismissedAt < b.dismissedAt; });
    moveToDelete(victim->setup);
    *victim = {setup, now, ready};
  }
  triggerAsyncUpdate();
}

void PluginSetupDismisser::prepare(int maxInputChannels, int maxOutputChannels, int maxSamples) {
  const juce::ScopedLock sl(lock_);
  // Sizes only grow; a later call with smaller numbers keeps the buffers.
  const int inputs = juce::jmax(1, maxInputChannels, inputScratch_.getNumChannels());
  const int outputs = juce::jmax(1, maxOutputChannels, outputScratch_.getNumChannels());
  const int samples = juce::jmax(1, maxSamples, inputScratch_.getNumSamples());
  if (inputs != inputScratch_.getNumChannels() || samples != inputScratch_.getNumSamples()) {
    inputScratch_.setSize(inputs, samples);
    inputScratch_.clear();
  }
  if (outputs != outputScratch_.getNumChannels() || samples != outputScratch_.getNumSamples()) {
    outputScratch_.setSize(outputs, samples);
    outputScratch_.clear();
  }
  // renderPiece() stays within these capacities, so its push_back calls do not reallocate on the
  // audio thread.
  inputPointers_.reserve(static_cast<size_t>(juce::jmax(inputs, outputs)));
  outputPointers_.reserve(static_cast<size_t>(outputs));
}

void PluginSetupDismisser::process(float* const* channels, float* const* inputCopy, int numSamples,
                                   const BusesLayout& currentLayout, float currentSampleRate) {
  const int numInputs = totalChannels(currentLayout.inputBuses);
  const int numOutputs = totalChannels(currentLayout.outputBuses);
  bool somethingToDelete = false;
  {
    const juce::ScopedLock sl(lock_);
    // Rendered in pieces that fit the scratch buffers: the audio thread never grows them.
    const int piece = juce::jmax(1, outputScratch_.getNumSamples());
    // With 512 scratch samples, a block of 1200 runs as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += piece)
      renderPiece(channels, inputCopy, offset, juce::jmin(piece, numSamples - offset), numInputs, numOutputs,
                  currentLayout, currentSampleRate, somethingToDelete);

    // At 48000 Hz the count restarts at 4800, so with blocks of 512 the next check falls in the
    // tenth block, when it reaches -320.
    samplesUntilCheck_ -= numSamples;
    if (samplesUntilCheck_ < 0) {
      const juce::int64 now = clock_();
      for (auto& slot : slots_) {
        if (slot.setup == nullptr || slot.ready) continue;
        // A setup that never reports ready is still retired once more than 30000 ms have passed.
        if (slot.setup->isReadyToBeDeleted() || now - slot.dismissedAt > kTimeLimitMs) {
          slot.ready = true;
          somethingToDelete = true;
        }
      }
      samplesUntilCheck_ = static_cast<int>(currentSampleRate / 10.0f);  // every 100 ms of audio
    }
  }
  if (somethingToDelete) triggerAsyncUpdate();
}

void PluginSetupDismisser::renderPiece(float* const* channels, float* const* input, int offset, int numSamples, int numInputs,
                                       int numOutputs, const BusesLayout& currentLayout, float currentSampleRate,
                                       bool& somethingToDelete) {
  // Parked setups of a layout wider than the scratch buffers cannot be rendered: such a
  // layout is not the one they were built for, so they would be retired anyway.
  const bool fits = numOutputs <= outputScratch_.getNumChannels() &&
                    numInputs <= static_cast<int>(inputPointers_.capacity());
  outputPointers_.clear();
  for (int c = 0; c < juce::jmin(numOutputs, outputScratch_.getNumChannels()); ++c)
    outputPointers_.push_back(outputScratch_.getWritePointer(c));
  inputPointers_.clear();
  for (int c = 0; c < juce::jmin(numInputs, static_cast<int>(inputPointers_.capacity())); ++c) {
    // Input channels past the scratch width share its last silent channel.
    if (feedsSilence_ || input == nullptr)
      inputPointers_.push_back(inputScratch_.getWritePointer(juce::jmin(c, inputScratch_.getNumChannels() - 1)));
    else
      inputPointers_.push_back(input[c] + offset);
  }
  for (auto& slot : slots_) {
    if (slot.setup == nullptr) continue;
    if (!slot.ready) {
      const bool sameFormat = slot.setup->getBusesLayout().inputBuses == currentLayout.inputBuses &&
                              slot.setup->getBusesLayout().outputBuses == currentLayout.outputBuses &&
                              slot.setup->getSampleRate() == currentSampleRate;
      if (sameFormat && fits) {
        // The scratch is not cleared between setups, so each one has to overwrite all its output
        // channels before they are added.
        slot.setup->process(outputPointers_.data(), inputPointers_.data(), numSamples);
        for (int c = numOutputs; --c >= 0;)
          juce::FloatVectorOperations::add(channels[c] + offset, outputPointers_[static_cast<size_t>(c)], numSamples);
      } else {
        slot.ready = true;
      }
    }
    if (slot.ready) somethingToDelete = true;
  }
}

void PluginSetupDismisser::handleAsyncUpdate() {
  std::vector<PluginSetup*> doomed;
  {
    const juce::ScopedLock sl(lock_);
    for (auto& slot : slots_) {
      if (slot.setup != nullptr && slot.ready) {
        moveToDelete(slot.setup);
        slot = {};
      }
    }
    // Swapping the list out lets the destructors run after lock_ is released. The swapped-in
    // vector has no capacity, so it is reserved again.
    doomed.swap(toDelete_);
    toDelete_.reserve(slots_.size());
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

void PluginSetupDismisser::deleteAll() {
  std::vector<PluginSetup*> doomed;
  {
    const juce::ScopedLock sl(lock_);
    for (auto& slot : slots_) {
      moveToDelete(slot.setup);
      slot = {};
    }
    doomed.swap(toDelete_);
    toDelete_.reserve(slots_.size());
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

}  // namespace rk
