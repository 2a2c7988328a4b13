#include "model/core_base.h"

namespace rk::legacy {

CoreBase::CoreBase(std::unique_ptr<Transport> transport, int mode) : transport_(std::move(transport)), mode_(mode) {
  if (transport_) transport_->prepare(numOutputs_, sampleRate_);
}

CoreBase::~CoreBase() = default;

void CoreBase::setLayout(int numInputs, int numOutputs, float sampleRate) {
  const bool inputsChanged = numInputs != numInputs_;
  const bool outputsChanged = numOutputs != numOutputs_;
  const bool rateChanged = !(sampleRate == sampleRate_);  // NaN on either side counts as a change
  numInputs_ = numInputs;
  numOutputs_ = numOutputs;
  sampleRate_ = sampleRate;
  if (transport_) transport_->prepare(numOutputs_, sampleRate_);
  if (inputsChanged || outputsChanged || rateChanged)
    configurationChanged(inputsChanged, numInputs_, outputsChanged, numOutputs_, rateChanged, sampleRate_);
}

void CoreBase::setTempo(float tempo) {
  if (tempo == tempo_.load(std::memory_order_relaxed)) return;
  tempo_.store(tempo, std::memory_order_relaxed);
  tempoChanged(tempo);
}

void CoreBase::setLayoutFromProcessor(juce::AudioProcessor& processor) {
  const auto channels = [&processor](bool input) {
    const auto* bus = processor.getBus(input, 0);
    return bus ? bus->getNumberOfChannels() : 0;
  };
  setLayout(channels(true), channels(false), static_cast<float>(processor.getSampleRate()));
}

void CoreBase::updateFromPlayHead(juce::AudioProcessor& processor) {
  juce::AudioPlayHead* head = processor.getPlayHead();
  if (!head) return;
  const juce::Optional<juce::AudioPlayHead::PositionInfo> info = head->getPosition();
  if (!info) return;
  if (mode_ == kFollowPlayHead && (info->getIsPlaying() || info->getIsRecording())) {
    // The engine counts whole notes.
    const double position = info->getPpqPosition().orFallback(0.0) * 0.25;
    if (position != songPosition_.load(std::memory_order_relaxed)) {
      songPosition_.store(position, std::memory_order_relaxed);
      songPositionChanged(position);
    }
  }
  setTempo(static_cast<float>(info->getBpm().orFallback(getTempo())));
}

void CoreBase::updateLatency(juce::AudioProcessor& processor, int blockSize) {
  const int latency = getLatencySamples(blockSize);
  if (latency != processor.getLatencySamples()) processor.setLatencySamples(latency);
}

}  // namespace rk::legacy
