/*
 * Takes the host's parameter writes, state blocks and MIDI off the calling thread and hands them
 * to the subclass hooks. A host write goes from HostParameter into the action queue of
 * HostAsyncUpdater, whose delivery calls back into setParameterFromHost() or readState(). MIDI has
 * a queue and an updater of its own, so its order relative to the host actions is not kept. On the
 * message thread or in offline rendering, posting an action drains the action queue before it
 * returns, unless a delivery is already running.
 */
#include "framework/plugin/core/pro_audio_processor.h"

#include "framework/plugin/core/asap_updater.h"

namespace rk {

namespace {

// One host-visible parameter: the host's writes go to the processor's queue.
class HostParameter : public juce::AudioProcessorParameter {
 public:
  HostParameter(ProAudioProcessor& processor, int index, const juce::String& name)
      : processor_(processor), index_(index), name_(name), value_(processor.getHostParameterDefaultValue(index)) {}

  float getValue() const override { return value_.load(); }
  // The value is stored before it is posted, so a host that reads it straight back sees the new
  // value while the change still waits in the queue.
  void setValue(float newValue) override {
    value_.store(newValue);
    processor_.setParameterFromHostThread(index_, newValue);
  }
  float getDefaultValue() const override { return processor_.getHostParameterDefaultValue(index_); }
  juce::String getName(int maximumLength) const override { return name_.substring(0, maximumLength); }
  juce::String getLabel() const override { return {}; }
  float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }

 private:
  ProAudioProcessor& processor_;
  int index_;
  juce::String name_;
  std::atomic<float> value_;
};

}  // namespace

void HostSetParameter::perform(ProAudioProcessor& processor) {
  processor.setParameterFromHost(index_, value_, source_);
}

void HostSetState::perform(ProAudioProcessor& processor) {
  // The action holds its own copy of the block, since the host's pointer need not outlive the call
  // that posted it.
  processor.readState(data_.getData(), static_cast<int>(data_.getSize()), source_);
}

HostAsyncUpdater::HostAsyncUpdater(ProAudioProcessor& processor) : processor_(processor) {
  // Both vectors are reserved because delivery swaps their storage; up to 1024 waiting actions are
  // appended without growing either.
  actions_.reserve(kReservedActions);
  running_.reserve(kReservedActions);
}

HostAsyncUpdater::~HostAsyncUpdater() {
  cancelPendingUpdate();
  const juce::ScopedLock sl(lock_);
  while (!actions_.empty()) actions_.pop_back();  // last first
}

void HostAsyncUpdater::postAction(HostAction* action) {
  if (action == nullptr) return;
  {
    const juce::ScopedLock sl(lock_);
    actions_.emplace_back(action);
  }
  if (AsapUpdater::callerIsMessageThread() || processor_.isNonRealtime()) {
    // This delivery also runs what other threads queued earlier, in posting order, so the pending
    // callback has nothing left to do.
    cancelPendingUpdate();
    handleAsyncUpdate();
    return;
  }
  triggerAsyncUpdate();
}

void HostAsyncUpdater::postSetParameter(int index, float value, int source) {
  postAction(new HostSetParameter(index, value, source));
}

void HostAsyncUpdater::postSetState(const void* data, int size, int source) {
  postAction(new HostSetState(data, size, source));
}

void HostAsyncUpdater::handleAsyncUpdate() {
  // The queue is taken out under the lock and run outside it, so a host thread that
  // posts meanwhile waits only for the append. Actions posted by actions run in the
  // same delivery; a nested call leaves them to it.
  {
    const juce::ScopedLock sl(lock_);
    if (delivering_) return;
    delivering_ = true;
  }
  for (;;) {
    {
      const juce::ScopedLock sl(lock_);
      // The empty check and the reset of delivering_ share one lock. An action posted around this
      // moment is either seen by this loop or finds delivering_ false and gets a delivery of its
      // own.
      if (actions_.empty()) {
        delivering_ = false;
        return;
      }
      // running_ is empty here, so actions_ gets back empty storage. If action A posts B, the
      // first pass runs A, the second runs B and the third finds nothing and ends.
      actions_.swap(running_);
    }
    for (auto& action : running_) action->perform(processor_);
    while (!running_.empty()) running_.pop_back();  // last first; the storage stays
  }
}

void MidiAsyncUpdater::handleAsyncUpdate() { processor_.dispatchQueuedMidi(); }

ProAudioProcessor::Settings::Settings()
    : busesProperties(BusesProperties()
                          .withInput("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

ProAudioProcessor::Settings ProAudioProcessor::Settings::withName(const juce::String& newName) const {
  Settings s = *this;
  s.name = newName;
  return s;
}

ProAudioProcessor::Settings ProAudioProcessor::Settings::withAcceptsMidi(bool accepts) const {
  Settings s = *this;
  s.acceptsMidi = accepts;
  return s;
}

ProAudioProcessor::Settings ProAudioProcessor::Settings::withProducesMidi(bool produces) const {
  Settings s = *this;
  s.producesMidi = produces;
  return s;
}

ProAudioProcessor::Settings ProAudioProcessor::Settings::withBusesProperties(const BusesProperties& properties) const {
  Settings s = *this;
  s.busesProperties = properties;
  return s;
}

ProAudioProcessor::ProAudioProcessor(const juce::String& name, bool acceptsMidi, bool producesMidi)
    : ProAudioProcessor(Settings().withName(name).withAcceptsMidi(acceptsMidi).withProducesMidi(producesMidi)) {}

ProAudioProcessor::ProAudioProcessor(const Settings& settings)
    : SingleProgramProcessor(settings.busesProperties),
      name_(settings.name),
      acceptsMidi_(settings.acceptsMidi),
      producesMidi_(settings.producesMidi),
      midiUpdater_(std::make_unique<MidiAsyncUpdater>(*this)),
      hostUpdater_(std::make_unique<HostAsyncUpdater>(*this)) {}

ProAudioProcessor::~ProAudioProcessor() {
  // The updaters go first, since a delivery uses other members. Actions still queued are dropped
  // without being performed.
  hostUpdater_.reset();
  midiUpdater_.reset();
}

void ProAudioProcessor::addHostParameters(const juce::StringArray& names) {
  // The index is the count before the addition: with two parameters present, the next names get 2,
  // 3 and so on. Each parameter asks a pure virtual hook for its default, so call this from the
  // subclass constructor or later, not from this class's.
  for (const auto& name : names) addParameter(new HostParameter(*this, getParameters().size(), name));
}

void ProAudioProcessor::setStateInformation(const void* data, int size) {
  if (size > 0 && data != nullptr) postSetState(data, size, kSourceHost);
}

void ProAudioProcessor::setParameterFromHostThread(int index, float value) {
  hostUpdater_->postSetParameter(index, value, kSourceHost);
}

void ProAudioProcessor::setParameterFromHost(int index, float value, int source) {
  // A call made while another is being applied raises the count to 2 and is dropped, not deferred;
  // the decrement below runs either way.
  if (++parameterReentrancy_ == 1) {
    if (source != kSourceHost) {
      // The host already knows its own changes, so only others are echoed. An index out of range
      // gives null here and skips the echo, but applyParameter() still receives it.
      if (auto* parameter = getParameters()[index]) parameter->sendValueChangedMessageToListeners(value);
    }
    applyParameter(index, value, source);
  }
  --parameterReentrancy_;
}

void ProAudioProcessor::postSetState(const void* data, int size, int source) {
  hostUpdater_->postSetState(data, size, source);
}

void ProAudioProcessor::queueMidiMessage(const juce::MidiMessage& message) {
  midiQueue_.add(message);
  midiUpdater_->triggerAsyncUpdate();
}

void ProAudioProcessor::queueMidiBuffer(const juce::MidiBuffer& buffer, int numSamples) {
  if (buffer.isEmpty()) return;
  midiQueue_.add(buffer, numSamples);
  midiUpdater_->triggerAsyncUpdate();
}

void ProAudioProcessor::dispatchQueuedMidi() {
  midiQueue_.deliver([this](const juce::MidiMessage& m) { processQueuedMidiMessage(m); }, kMidiPauseMs);
}

void ProAudioProcessor::setParameterFlag(int index, bool flag) {
  // The table is sized once, on the first call, so add the host parameters before setting flags;
  // later indexes are ignored. At least one byte is allocated, so the pointer also marks the table
  // as made when there are no parameters.
  if (parameterFlags_ == nullptr) {
    numParameterFlags_ = getParameters().size();
    parameterFlags_.calloc(static_cast<size_t>(juce::jmax(1, numParameterFlags_)));
  }
  if (index < 0 || index >= numParameterFlags_) return;
  const auto value = static_cast<juce::uint8>(flag ? 1 : 0);
  // Flags start at 0, so clearing one that was never set notifies nobody.
  if (parameterFlags_[index] == value) return;
  parameterFlags_[index] = value;
  parameterFlagChanged(index);
}

bool ProAudioProcessor::getParameterFlag(int index) const {
  return parameterFlags_ != nullptr && index >= 0 && index < numParameterFlags_ && parameterFlags_[index] != 0;
}

void ProAudioProcessor::addListener(Listener* listener) {
  if (listener != nullptr) listeners_.add(listener);
}

void ProAudioProcessor::removeListener(Listener* listener) { listeners_.removeFirstMatchingValue(listener); }

void ProAudioProcessor::notifyListeners(int code) {
  // Runs backwards and checks the index again because a listener may remove entries. If the last
  // of three removes itself and the second, index 1 is skipped and index 0 is still notified.
  for (int i = listeners_.size(); --i >= 0;) {
    if (i >= listeners_.size()) continue;
    listeners_.getUnchecked(i)->processorNotification(*this, code);
  }
}

}  // namespace rk
