#include "framework/plugin/core/plugin_core.h"

#include <algorithm>
#include <functional>

#include "framework/gui/util/component_utils.h"
#include "framework/plugin/core/plugin_editor_component.h"
#include "framework/plugin/presets/plugin_resources.h"

namespace rk {

namespace {

// Starting size of the input copy. prepareToPlay enlarges it for more inputs or longer blocks but
// never shrinks it.
constexpr int kInputCopyChannels = 2;
constexpr int kInputCopySamples = 16384;
// Channel pointer arrays are reserved up front so a block never allocates them.
constexpr int kReservedChannels = 64;

// The live cores of the process: the first one starts the process resources, the last
// one deletes them.
juce::CriticalSection& coresLock() {
  // A function-local static is built on first use, so the lock exists however early a core is
  // constructed.
  static juce::CriticalSection lock;
  return lock;
}

// Read and change this set only while holding coresLock. Cores whose start-up failed are not in
// it.
std::set<PluginCore*>& liveCores() {
  static std::set<PluginCore*> cores;
  return cores;
}

// Sums over all buses, so a stereo main bus with a mono side bus gives 2 + 1 = 3.
int totalChannels(const juce::Array<juce::AudioChannelSet>& buses) {
  int total = 0;
  for (const auto& bus : buses) total += bus.size();
  return total;
}

bool sameLayout(const juce::AudioProcessor::BusesLayout& a, const juce::AudioProcessor::BusesLayout& b) {
  return a.inputBuses == b.inputBuses && a.outputBuses == b.outputBuses;
}

// The editor a core shows until a product gives its own: the core's editor content.
const char* const kFailedTitle = "Zentorum failed to load";
const char* const kFailedHint = "Click here for more information";

// What the user sees when the plug-in could not start: the reason comes in an alert box
// once the editor shows, and again on every click.
class FailedAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::AsyncUpdater {
 public:
  explicit FailedAudioProcessorEditor(juce::AudioProcessor& processor) : juce::AudioProcessorEditor(processor) {
    setSize(300, 200);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Deferred, because a box opened from inside the constructor would come before the host has
    // the editor.
    triggerAsyncUpdate();
  }
  ~FailedAudioProcessorEditor() override { cancelPendingUpdate(); }

  void paint(juce::Graphics& g) override {
    const int w = getWidth();
    const int h = getHeight();
    // Leaves out sizes too small for the text layout below, which takes fixed offsets from half
    // the height.
    if (w < 10 || h < 5) return;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF202020), 0.0f, 0.0f, juce::Colour(0xFF8F2020), 0.0f,
                                           static_cast<float>(h), false));
    g.fillAll();

    const juce::Colour shadow(0xFF171717);
    const juce::Colour text(0xFFF0F0F0);
    // The height of 100 is only a measuring size; fittedFont replaces it. The shadow is drawn
    // first, 3 pixels right and down, so that the text lies over it.
    g.setFont(fittedFont(juce::Font(100.0f, juce::Font::bold), kFailedTitle, w));
    g.setColour(shadow);
    g.drawText(kFailedTitle, 3, 3, w, h / 2, juce::Justification::centredBottom, false);
    g.setColour(text);
    g.drawText(kFailedTitle, 0, 0, w, h / 2, juce::Justification::centredBottom, false);

    g.setFont(fittedFont(juce::Font(100.0f, juce::Font::underlined), kFailedHint, w));
    g.setColour(shadow);
    g.drawText(kFailedHint, 2, h / 2 + 12, w, h / 2 - 10, juce::Justification::centredTop, false);
    g.setColour(text);
    g.drawText(kFailedHint, 0, h / 2 + 10, w, h / 2 - 10, juce::Justification::centredTop, false);
  }

  void mouseUp(const juce::MouseEvent&) override { showError(); }

 private:
  // Scaled so that the text spans nine tenths of the width.
  static juce::Font fittedFont(juce::Font font, const juce::String& text, int width) {
    // Text width grows roughly in step with font height, so one measurement is enough. Text 500
    // wide at height 100, in an editor 300 wide, gets height 100 * 0.9 * 300 / 500 = 54. A zero
    // width would divide by zero, so the font then stays as it is.
    const float textWidth = font.getStringWidthFloat(text);
    if (textWidth > 0.0f) font.setHeight(font.getHeight() * 0.9f * (static_cast<float>(width) / textWidth));
    return font;
  }

  void handleAsyncUpdate() override { showError(); }

  static void showError() {
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Zentorum Error",
                                           PluginResources::getLastErrorMessage());
  }
};

// The processor the host gets from a core that could not start: silent, stateless, one
// program, no parameters. It owns the failed core.
template <typename Core>
class FailedAudioProcessor : public SingleProgramProcessor {
 public:
  // Takes ownership: when the host deletes this processor, the core goes with it.
  explicit FailedAudioProcessor(Core* core) : core_(core) {}

  const juce::String getName() const override { return {}; }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    // A buffer already flagged as cleared holds silence, so the write is skipped.
    if (!buffer.hasBeenCleared()) buffer.clear();
  }
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return new FailedAudioProcessorEditor(*this); }
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace

// Tells the core's listeners of a change, as soon as possible.
class PluginCore::Notifier : public AsapUpdater {
 public:
  // The notification is a pointer to a Listener method, so one class serves layout, sample rate
  // and tempo changes alike.
  Notifier(PluginCore& core, void (Listener::*notification)(PluginCore&)) : core_(core), notification_(notification) {
    processor = &core;
  }
  ~Notifier() override { cancelPendingUpdate(); }
  void handleAsapUpdate() override {
    core_.callListeners([this](Listener& l) { (l.*notification_)(core_); });
  }

 private:
  PluginCore& core_;
  void (Listener::*notification_)(PluginCore&);
};

PluginCore::Settings::Settings()
    : busesProperties(BusesProperties()
                          .withInput("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

PluginCore::Settings PluginCore::Settings::withBusesProperties(const BusesProperties& properties) const {
  Settings s = *this;
  s.busesProperties = properties;
  return s;
}

PluginCore::Settings PluginCore::Settings::withFollowsHostPosition(bool follows) const {
  Settings s = *this;
  s.followsHostPosition = follows;
  return s;
}

// Copies of the settings, and the core built from them, share the unit through the shared pointer;
// it is deleted with the last of them. Only the returned copy refers to the new unit, this object
// keeps its own.
PluginCore::Settings PluginCore::Settings::withProcessingUnit(ProcessingUnit* unit) const {
  Settings s = *this;
  s.processingUnit.reset(unit);
  return s;
}

PluginCore::Settings PluginCore::Settings::withKeepsUndoHistory(bool keeps) const {
  Settings s = *this;
  s.keepsUndoHistory = keeps;
  return s;
}

PluginCore::Settings PluginCore::Settings::withReportsLatency(bool reports) const {
  Settings s = *this;
  s.reportsLatency = reports;
  return s;
}

PluginCore::PluginCore(const Settings& settings)
    : SingleProgramProcessor(settings.busesProperties),
      reportsLatency_(settings.reportsLatency),
      followsHostPosition_(settings.followsHostPosition),
      keepsUndoHistory_(settings.keepsUndoHistory),
      processingUnit_(settings.processingUnit),
      inputCopy_(kInputCopyChannels, kInputCopySamples) {
  // -1 stands for no value yet, the same answer getLastControllerValue gives for a controller
  // number out of range.
  lastControllerValues_.fill(-1);
  outputPointers_.reserve(kReservedChannels);
  inputPointers_.reserve(kReservedChannels);
  dismisser_.prepare(kInputCopyChannels, kInputCopyChannels, kInputCopySamples);
  {
    const juce::ScopedLock sl(coresLock());
    // The lock spans the check and the start-up, so two cores created at once cannot both start
    // the process. A failed core is not inserted, so the set stays empty and the next core tries
    // again.
    if (liveCores().empty()) {
      // A start-up that failed before must not stay the process instance.
      if (PluginResources::getInstance() != nullptr && !PluginResources::isInstanceInitialised())
        PluginResources::deleteInstance();
      initialisePluginProcess();
      if (PluginResources::isInstanceInitialised()) registerHostRunPath("Harbeck", PluginResources::kProductName);
    }
    // From here on a failed core has no setup, no notifiers and registeredInProcess_ false, which
    // the destructor uses to choose its branch.
    if (!PluginResources::isInstanceInitialised()) return;
    liveCores().insert(this);
    registeredInProcess_ = true;
  }
  // The unit gets its core before any block can reach it through renderPiece.
  if (processingUnit_ != nullptr) processingUnit_->core = this;
  setup_.reset(createPluginSetup());
  resetUndoHistory("Default state");
  hostEvents_.processor = this;
  hostEvents_.delegate = this;
  busesLayoutNotifier_ = std::make_unique<Notifier>(*this, &Listener::busesLayoutChanged);
  sampleRateNotifier_ = std::make_unique<Notifier>(*this, &Listener::sampleRateChanged);
  bpmNotifier_ = std::make_unique<Notifier>(*this, &Listener::bpmChanged);
}

// Host events are cut off first, so none arrives at a core being taken apart. The current setup
// and the replaced ones are deleted before this core leaves the set, because the last core to
// leave deletes the process resources.
PluginCore::~PluginCore() {
  hostEvents_.cancelPendingUpdate();
  hostEvents_.delegate = nullptr;
  if (registeredInProcess_) {
    setup_.reset();
    dismisser_.deleteAll();
    const juce::ScopedLock sl(coresLock());
    liveCores().erase(this);
    if (liveCores().empty()) PluginResources::deleteInstance();
  } else if (PluginResources::getInstance() != nullptr && !PluginResources::isInstanceInitialised()) {
    // A start-up that failed must not stay the process instance: the next core tries again.
    const juce::ScopedLock sl(coresLock());
    if (liveCores().empty()) PluginResources::deleteInstance();
  }
}

const juce::String PluginCore::getName() const { return PluginResources::kProductName; }

// The rate argument is unused: updateSampleRate asks the JUCE base instead. The layout must be
// updated first, since the dismisser is prepared from busesLayout_ at the end.
void PluginCore::prepareToPlay(double, int blockSize) {
  updateBusesLayout();
  updateSampleRate();
  updateLatency(blockSize);
  const int inputs = getTotalNumInputChannels();
  const int outputs = getTotalNumOutputChannels();
  // Each dimension only grows. With the starting 2 x 16384, six inputs and blocks of 512 give 6 x
  // 16384.
  if (inputCopy_.getNumChannels() < inputs || inputCopy_.getNumSamples() < blockSize)
    inputCopy_.setSize(juce::jmax(inputs, inputCopy_.getNumChannels()), juce::jmax(blockSize, inputCopy_.getNumSamples()));
  const int channels = juce::jmax(inputs, outputs, inputCopy_.getNumChannels());
  // renderPiece treats this capacity as its channel limit, so it has to be raised here, where
  // allocating is allowed, and not during a block.
  if (static_cast<int>(outputPointers_.capacity()) < channels) {
    outputPointers_.reserve(static_cast<size_t>(channels));
    inputPointers_.reserve(static_cast<size_t>(channels));
  }
  dismisser_.prepare(totalChannels(busesLayout_.inputBuses), totalChannels(busesLayout_.outputBuses),
                     inputCopy_.getNumSamples());
}

// Reached from prepareToPlay and from JUCE's layout callback. An unchanged layout stops here, so
// repeated calls cost the setup and listeners nothing.
void PluginCore::updateBusesLayout() {
  const BusesLayout layout = getBusesLayout();
  if (sameLayout(layout, busesLayout_)) return;
  busesLayout_ = layout;
  if (setup_ != nullptr) setup_->setBusesLayout(busesLayout_);
  if (busesLayoutNotifier_ != nullptr) busesLayoutNotifier_->triggerAsapUpdate();
}

void PluginCore::updateSampleRate() {
  const auto rate = static_cast<float>(getSampleRate());
  // sampleRate_ starts at 0, so the first real rate passes this test and reaches the setup.
  if (rate == sampleRate_) return;
  sampleRate_ = rate;
  if (setup_ != nullptr) setup_->setSampleRate(sampleRate_);
  if (sampleRateNotifier_ != nullptr) sampleRateNotifier_->triggerAsapUpdate();
}

// Runs for every block as well as in prepareToPlay, since the setup's latency may depend on the
// block size. The host is told only when the number differs from the last one reported.
void PluginCore::updateLatency(int blockSize) {
  if (!reportsLatency_ || setup_ == nullptr) return;
  const int latency = setup_->getLatencySamples(blockSize);
  if (latency == latencySamples_) return;
  latencySamples_ = latency;
  setLatencySamples(latency);
}

// A host may supply no play head, position or tempo; the last known tempo then stays in force, 120
// at the start.
void PluginCore::readHostTempo() {
  auto* head = getPlayHead();
  if (head == nullptr) return;
  const auto position = head->getPosition();
  if (!position.hasValue()) return;
  const auto bpm = position->getBpm();
  if (!bpm.hasValue()) return;
  const auto tempo = static_cast<float>(*bpm);
  if (tempo == hostBpm_.load()) return;
  hostBpm_.store(tempo);
  // The host tempo is stored whatever the source, so setBpmSource can switch back to it at once,
  // but the setup hears it only while the host is the source.
  if (bpmSource_.load() == kHostBpm && setup_ != nullptr) setup_->sendTempo(tempo);
  if (bpmNotifier_ != nullptr) bpmNotifier_->triggerAsapUpdate();
}

void PluginCore::readHostPosition() {
  if (!followsHostPosition_) return;
  auto* head = getPlayHead();
  if (head == nullptr) return;
  const auto position = head->getPosition();
  // A stopped transport leaves the stored position where it was.
  if (!position.hasValue() || !(position->getIsPlaying() || position->getIsRecording())) return;
  const auto ppq = position->getPpqPosition();
  if (!ppq.hasValue()) return;
  // The host counts quarter notes and the setup is sent whole notes: 6 quarters become 1.5.
  const double wholeNotes = *ppq * 0.25;
  if (wholeNotes == hostPosition_.load()) return;
  hostPosition_.store(wholeNotes);
  if (setup_ != nullptr) sendPositionToSetup(*setup_);
}

void PluginCore::sendPositionToSetup(PluginSetup& target) {
  // Position goes with the host's tempo only; under the internal or setup tempo the two would
  // drift apart.
  if (followsHostPosition_ && bpmSource_.load() == kHostBpm) target.sendPosition(hostPosition_.load());
}

// Latency, tempo and position are brought up to date before rendering, so the setup renders this
// block with them. MIDI is handed to the receiver after the audio and does not shape the block it
// came with.
void PluginCore::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
  const int n = buffer.getNumSamples();
  updateLatency(n);
  readHostTempo();
  readHostPosition();
  if (n > 0 && setup_ != nullptr) {
    // 0 means that no block was ever rendered, so a clock reading of 0 is stored as 1.
    lastProcessTime_.store(juce::jmax<juce::uint32>(1, juce::Time::getApproximateMillisecondCounter()));
    // The input copy holds a bounded number of samples: a longer host block is rendered
    // in pieces, so the audio thread never writes past it nor allocates.
    const int piece = juce::jmax(1, inputCopy_.getNumSamples());
    // With room for 16384 samples, a block of 40000 is rendered as 16384, 16384 and 7232.
    for (int offset = 0; offset < n; offset += piece) renderPiece(buffer, offset, juce::jmin(piece, n - offset));
  } else {
    buffer.getArrayOfWritePointers();  // the block counts as written
  }
  if (acceptsMidi() && !midi.isEmpty()) hostEvents_.hostHasSentMidi(midi);
}

// Needs a setup and at most as many samples as the input copy holds; processBlock sees to both.
void PluginCore::renderPiece(juce::AudioBuffer<float>& buffer, int offset, int numSamples) {
  float* const* channels = buffer.getArrayOfWritePointers();
  // Limiting the count to the reserved capacity keeps push_back from allocating. Channels beyond
  // it are not rendered.
  const int numChannels = juce::jmin(buffer.getNumChannels(), static_cast<int>(outputPointers_.capacity()));
  outputPointers_.clear();
  for (int c = 0; c < numChannels; ++c) outputPointers_.push_back(channels[c] + offset);

  // When the dismisser feeds silence, no copy is made and input and output are the same pointers.
  // Otherwise the input is copied, because the setup writes its output over the host buffer and
  // the dismisser still needs the original input afterwards.
  float** input = outputPointers_.data();
  if (!dismisser_.feedsSilence()) {
    const int inputs = juce::jmin(getTotalNumInputChannels(), numChannels);
    inputPointers_.clear();
    for (int c = 0; c < inputs; ++c) {
      if (c < inputCopy_.getNumChannels()) {
        inputCopy_.copyFrom(c, 0, buffer, c, offset, numSamples);
        inputPointers_.push_back(inputCopy_.getWritePointer(c));
      } else {
        inputPointers_.push_back(outputPointers_[static_cast<size_t>(c)]);  // no room: rendered in place
      }
    }
    input = inputPointers_.data();
  }
  setup_->process(outputPointers_.data(), input, numSamples);
  dismisser_.process(outputPointers_.data(), input, numSamples, busesLayout_, sampleRate_);
  // Runs last, so it treats the output of the setup and the dismisser together.
  if (processingUnit_ != nullptr) processingUnit_->processIfActive(outputPointers_.data(), numSamples);
}

void PluginCore::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  if (buffer.getNumSamples() == 0 || buffer.hasBeenCleared() || buffer.getNumChannels() == 0) return;
  // Inputs pass through untouched, and outputs without an input repeat channel 0: mono in and
  // stereo out gives the same signal on both sides. With no inputs, channel 0 itself is left
  // alone.
  for (int c = getTotalNumInputChannels(); c < buffer.getNumChannels(); ++c)
    if (c > 0) buffer.copyFrom(c, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* PluginCore::createEditor() { return new PluginEditorComponent(*this); }

void PluginCore::setStateInformation(const void* data, int sizeInBytes) {
  if (sizeInBytes > 0 && data != nullptr) hostEvents_.hostHasSetStateInformation(data, sizeInBytes);
}

juce::Component* PluginCore::createEditorContent() {
  auto* label = new juce::Label("editorContent", "Editor Content");
  label->setJustificationType(juce::Justification::centred);
  label->setSize(300, 150);
  return label;
}

bool PluginCore::shouldConfirmLosingChanges() {
  auto* resources = PluginResources::getInstance();
  // Without preferences to consult, the answer is to ask the user.
  if (resources == nullptr || resources->getPreferences() == nullptr) return true;
  return static_cast<bool>(resources->getPreferences()->getValue(PluginResources::kConfirmLosingChanges));
}

void PluginCore::addListener(Listener* listener) {
  // A listener is held once however often it is added, so a single removeListener is enough.
  if (listener != nullptr) listeners_.addIfNotAlreadyThere(listener);
}

void PluginCore::removeListener(Listener* listener) { listeners_.removeFirstMatchingValue(listener); }

bool PluginCore::isProcessing(juce::uint32 withinMs) const {
  const juce::uint32 last = lastProcessTime_.load();
  if (last == 0) return false;
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  return juce::Time::getApproximateMillisecondCounter() - last < withinMs;
}

int PluginCore::getLastControllerValue(int controller) const {
  return controller >= 0 && controller < static_cast<int>(lastControllerValues_.size())
             ? lastControllerValues_[static_cast<size_t>(controller)]
             : -1;
}

// An unknown source, or the setup source without a setup, answers 120.
double PluginCore::getBpm() const {
  switch (bpmSource_.load()) {
    case kHostBpm:
      return hostBpm_.load();
    case kInternalBpm:
      return internalBpm_;
    case kSetupBpm:
      return setup_ != nullptr ? setup_->getBpm() : 120.0;
    default:
      return 120.0;
  }
}

void PluginCore::setBpmSource(int source, bool notify) {
  if (source == bpmSource_.load()) return;
  // Stored before the tempo is sent, because getBpm reads the source again to choose the value.
  bpmSource_.store(source);
  if (setup_ != nullptr) setup_->sendTempo(getBpm());
  if (notify) callListeners([this](Listener& l) { l.bpmChanged(*this); });
  if (keepsUndoHistory_) pushUndoState("BPM source", true);
}

void PluginCore::setInternalBpm(float bpm, bool notify) {
  if (bpm == internalBpm_) return;
  internalBpm_ = bpm;
  // The value is kept, announced and put in the undo history even while another source is active;
  // only the setup is spared.
  if (bpmSource_.load() == kInternalBpm && setup_ != nullptr) setup_->sendTempo(bpm);
  if (notify) callListeners([this](Listener& l) { l.bpmChanged(*this); });
  if (keepsUndoHistory_) pushUndoState("Internal BPM", true);
}

// Answers false when the host is the source, as its tempo cannot be set from here. True means the
// call was passed on, even if the value was unchanged or the setup refused it.
bool PluginCore::setBpm(double bpm, bool notify) {
  switch (bpmSource_.load()) {
    case kInternalBpm:
      setInternalBpm(static_cast<float>(bpm), notify);
      return true;
    case kSetupBpm:
      setSetupBpm(static_cast<float>(bpm), notify);
      return true;
    default:
      return false;
  }
}

void PluginCore::setSetupBpm(float bpm, bool notify) {
  // A setup that refuses the tempo ends the call here, with no dirty mark, notification or undo
  // state.
  if (setup_ == nullptr || !setup_->setBpm(bpm)) return;
  setStateDirty(true, notify);
  if (bpmSource_.load() == kSetupBpm) setup_->sendTempo(setup_->getBpm());
  if (notify) callListeners([this](Listener& l) { l.bpmChanged(*this); });
  if (keepsUndoHistory_) pushUndoState("Setup BPM", true);
}

juce::AudioProcessor* PluginCore::getProcessorForHost() {
  // Needs markLoaded to have been called. Once the fallback exists it is returned on every later
  // call, even if the core is marked loaded afterwards, because it already owns the core.
  if (loaded_ && PluginResources::isInstanceInitialised() && failedProcessor_ == nullptr) return this;
  if (failedProcessor_ == nullptr) failedProcessor_ = new FailedAudioProcessor<PluginCore>(this);
  return failedProcessor_;
}

}  // namespace rk
