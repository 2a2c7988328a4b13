/*
 * Holds an engine object's layout, tempo and song position in atomics and calls its virtual
 * operations when one of them changes. setLayoutFromProcessor reads the host's buses into
 * setLayout; updateFromPlayHead reads the transport and ends in setTempo. On each path the new
 * value is stored before the virtual call, so an override that asks a getter already sees it.
 */
#include "model/core_base.h"

#include <algorithm>
#include <cstring>

namespace rk::legacy {

// Inputs fill bits 0 to 15, outputs bits 16 to 31 and the rate's float bits the upper half, so 2
// in and 2 out give 0x00020002 below. The clamp comes before the narrowing, or 65537 channels
// would wrap to 1.
uint64_t CoreBase::pack(const Layout& layout) {
  const auto count = [](int n) { return static_cast<uint64_t>(static_cast<uint16_t>(std::clamp(n, 0, 0xffff))); };
  uint32_t rate = 0;
  std::memcpy(&rate, &layout.sampleRate, sizeof rate);
  return count(layout.numInputs) | count(layout.numOutputs) << 16 | static_cast<uint64_t>(rate) << 32;
}

CoreBase::Layout CoreBase::getLayout() const {
  const uint64_t word = layout_.load(std::memory_order_acquire);
  Layout layout;
  layout.numInputs = static_cast<int>(word & 0xffff);
  layout.numOutputs = static_cast<int>(word >> 16 & 0xffff);
  const auto rate = static_cast<uint32_t>(word >> 32);
  std::memcpy(&layout.sampleRate, &rate, sizeof rate);
  return layout;
}

// configurationChanged is not called from here, as the derived object does not exist yet; a first
// setLayout equal to the defaults does not call it either.
CoreBase::CoreBase(std::unique_ptr<Transport> transport, int mode)
    : layout_(pack(Layout{})), transport_(std::move(transport)), mode_(mode) {
  if (transport_) transport_->prepare(getNumOutputs(), getSampleRate());
}

CoreBase::~CoreBase() = default;

void CoreBase::setLayout(int numInputs, int numOutputs, float sampleRate) {
  const Layout old = getLayout();
  const Layout now{std::clamp(numInputs, 0, 0xffff), std::clamp(numOutputs, 0, 0xffff), sampleRate};
  const bool inputsChanged = now.numInputs != old.numInputs;
  const bool outputsChanged = now.numOutputs != old.numOutputs;
  const bool rateChanged = !(now.sampleRate == old.sampleRate);  // NaN on either side counts as a change
  layout_.store(pack(now), std::memory_order_release);
  if (transport_) transport_->prepare(now.numOutputs, now.sampleRate);
  if (inputsChanged || outputsChanged || rateChanged)
    configurationChanged(inputsChanged, now.numInputs, outputsChanged, now.numOutputs, rateChanged, now.sampleRate);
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
  // The position is followed only in this mode and while the host plays or records; the tempo
  // below is followed regardless. A position of 6 quarter notes becomes 1.5.
  if (mode_ == kFollowPlayHead && (info->getIsPlaying() || info->getIsRecording())) {
    // The engine counts whole notes.
    const double position = info->getPpqPosition().orFallback(0.0) * 0.25;
    if (position != songPosition_.load(std::memory_order_relaxed)) {
      songPosition_.store(position, std::memory_order_relaxed);
      songPositionChanged(position);
    }
  }
  // A host that gives no tempo falls back to the current one, which setTempo then ignores as
  // unchanged.
  setTempo(static_cast<float>(info->getBpm().orFallback(getTempo())));
}

void CoreBase::updateLatency(juce::AudioProcessor& processor, int blockSize) {
  const int latency = getLatencySamples(blockSize);
  if (latency != processor.getLatencySamples()) processor.setLatencySamples(latency);
}

}  // namespace rk::legacy
