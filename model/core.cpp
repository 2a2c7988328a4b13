#include "model/core.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "model/globals.h"
#include "model/shared_res.h"

namespace {

juce::CriticalSection& coreListLock() {
  static juce::CriticalSection section;
  return section;
}

std::vector<Core*>& coreList() {
  static std::vector<Core*> list;
  return list;
}

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// No audio runs when the next block is this much later than the blocks came before, and
// never less than kIdleAfterNs late: a stopped stream is late for good, while a loaded
// machine delays an audio thread without real-time priority by a tenth of a second and
// more (112 ms measured at a load of 55 on 8 cores). A gap over kLongestIntervalNs is a
// stop, not the host's block length.
constexpr int64_t kIdleAfterNs = 250'000'000;
constexpr int64_t kIdleIntervals = 3;
constexpr int64_t kLongestIntervalNs = 1'000'000'000;

// The block reads and writes the hand-over's words without ever waiting.
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free &&
              std::atomic<std::thread::id>::is_always_lock_free);

}  // namespace

void Core::firstInstanceCreated() {
  juce::Random::getSystemRandom().setSeedRandomly();
  SharedRes::getInstance();
}

void Core::lastInstanceDeleted() { SharedRes::deleteInstance(); }

int Core::getNumCores() {
  const juce::ScopedLock scoped(coreListLock());
  return static_cast<int>(coreList().size());
}

Core::Core() : CoreBase(nullptr, kFollowPlayHead), InstanceCounter<Core>(this), preset_(std::make_unique<Preset>()) {
  preset_.get()->setEngineLock(&lock_);
  const juce::ScopedLock scoped(coreListLock());
  coreList().push_back(this);
}

Core::~Core() {
  {
    const juce::ScopedLock scoped(coreListLock());
    auto& list = coreList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  listeners_.clear();
  snapshotB_.reset();
  snapshotA_.reset();
  // No install outlives the engine object, so nothing waits in the hand-over; freed here
  // all the same, as no reader outlives the engine object either.
  delete incoming_.exchange(nullptr);
  delete replaced_.exchange(nullptr);
  preset_.exchange(nullptr);
}

void Core::prepare(double sampleRate, int blockSize, int numInputs, int numOutputs, juce::AudioProcessor* processor) {
  if (processor) {
    setLayoutFromProcessor(*processor);
    updateLatency(*processor, blockSize);
    return;
  }
  setLayout(juce::jlimit(0, kMaxChannels, numInputs), juce::jlimit(0, kMaxChannels, numOutputs),
            static_cast<float>(sampleRate));
}

void Core::configurationChanged(bool, int numInputs, bool, int numOutputs, bool, float) {
  const juce::ScopedLock scoped(lock_);
  if (Preset* p = preset_.get()) p->prepare(getSampleRate(), numInputs, numOutputs);
  preparedInputs_ = juce::jlimit(0, kMaxChannels, numInputs);
  preparedOutputs_ = juce::jlimit(0, kMaxChannels, numOutputs);
}

// The LFOs and tempo-synced effects read these in the block, which takes them at its start.
void Core::tempoChanged(float) { tempoPosted_.store(true, std::memory_order_release); }
void Core::songPositionChanged(double position) {
  postedPosition_.store(position, std::memory_order_relaxed);
  positionPosted_.store(true, std::memory_order_release);
}
int Core::getLatencySamples(int) { return live()->getLatency(); }

void Core::process(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                   int numSideChainChannels) {
  if (!core || !channels || numSamples <= 0) return;
  numInputs = juce::jlimit(0, kMaxChannels, numInputs);
  numOutputs = juce::jlimit(0, kMaxChannels, numOutputs);
  numSideChainChannels = juce::jlimit(0, kMaxChannels, numSideChainChannels);
  core->processBlock(channels, numInputs, numOutputs, numSamples,
                     numSideChainChannels > 0 ? channels + numInputs : nullptr, numSideChainChannels, nullptr);
}

void Core::processBlock(float** channels, int numInputs, int numOutputs, int numSamples, float** side, int numSide,
                        juce::AudioProcessor* processor) {
  if (processor) {
    setLayoutFromProcessor(*processor);
    updateLatency(*processor, numSamples);
    updateFromPlayHead(*processor);
  }
  numSide = std::min(numSide, kMaxChannels);
  float* in[kMaxChannels] = {};
  float* out[kMaxChannels] = {};
  float* sc[kMaxChannels] = {};
  for (int i = 0; i < numSide; ++i) sc[i] = side[i];
  const int64_t now = nowNs();
  const int64_t last = lastBlockStart_.load(std::memory_order_relaxed);
  if (last != 0 && now - last < kLongestIntervalNs) blockInterval_.store(now - last, std::memory_order_relaxed);
  lastBlockStart_.store(now, std::memory_order_relaxed);
  blockThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  const juce::ScopedLock scoped(lock_);
  Preset* preset = preset_.get();
  if (!preset) return;
  takeHandOvers(preset);
  // Processing is in place: input i and output i are the same buffer. A layout the host
  // did not announce plays within the prepared one: missing inputs repeat the last one
  // given, outputs beyond the prepared ones repeat the last stereo side or stay silent.
  const int outs = std::min(numOutputs, preparedOutputs_);
  for (int i = 0; i < preparedInputs_ && numInputs > 0; ++i) in[i] = channels[std::min(i, numInputs - 1)];
  for (int i = 0; i < outs; ++i) out[i] = channels[i];
  preset->process(out, in, numSamples, sc, numSide);
  for (int i = outs; i < numOutputs; ++i) {
    if (!channels[i]) continue;
    const float* from = i < 2 && outs > 0 ? channels[outs - 1] : nullptr;
    if (from)
      std::memcpy(channels[i], from, sizeof(float) * static_cast<size_t>(numSamples));
    else
      std::memset(channels[i], 0, sizeof(float) * static_cast<size_t>(numSamples));
  }
}

void Core::takeHandOvers(Preset*& preset) {
  const bool tempoDue = tempoPosted_.exchange(false, std::memory_order_acq_rel);
  // The exchange claims it: once it answers the preset, install can no longer take it back.
  if (Preset* next = incoming_.exchange(nullptr, std::memory_order_acq_rel)) {
    replaced_.store(swapIn(next, incomingInputs_, incomingOutputs_, incomingTempo_), std::memory_order_release);
    preset = next;  // swapIn gave it the tempo
  } else if (tempoDue) {
    preset->setTempo(getTempo());
  }
  if (positionPosted_.exchange(false, std::memory_order_acq_rel))
    preset->setSongPosition(postedPosition_.load(std::memory_order_relaxed));
  const int tuner = tunerPosted_.exchange(-1, std::memory_order_acq_rel);
  if (tuner >= 0) preset->setTunerActive(tuner != 0);
}

Preset* Core::swapIn(Preset* next, int inputs, int outputs, float tempo) {
  // A layout change while the preset was prepared re-prepared the old one only: the new one
  // plays within its own.
  preparedInputs_ = inputs;
  preparedOutputs_ = outputs;
  // A tempo the host sent after the preparation reaches it here (no lock, no allocation).
  if (!(getTempo() == tempo)) next->setTempo(getTempo());
  return preset_.exchange(std::unique_ptr<Preset>(next)).release();
}

bool Core::audioRuns() const {
  const int64_t last = lastBlockStart_.load(std::memory_order_relaxed);
  if (last == 0) return false;
  const int64_t late = std::max(kIdleAfterNs, kIdleIntervals * blockInterval_.load(std::memory_order_relaxed));
  return nowNs() - last <= late;
}

bool Core::install(std::unique_ptr<Preset> preset, bool) {
  if (!preset) return false;
  const std::lock_guard<std::mutex> serial(installLock_);
  if (preset.get() == preset_.get()) {
    (void)preset.release();  // already current: nothing to prepare or delete
    return true;
  }
  // The expensive part runs here, on this thread: the audio road only takes the pointer.
  const Layout layout = getLayout();
  const float tempo = getTempo();
  preset->prepare(layout.sampleRate, layout.numInputs, layout.numOutputs);
  preset->setTempo(tempo);
  preset->setEngineLock(&lock_);
  const int inputs = juce::jlimit(0, kMaxChannels, layout.numInputs);
  const int outputs = juce::jlimit(0, kMaxChannels, layout.numOutputs);
  Preset* next = preset.release();
  Preset* old = nullptr;
  // The thread that played the last block is not in one now: no block can take it.
  if (blockThread_.load(std::memory_order_relaxed) != std::this_thread::get_id() && audioRuns()) {
    incomingInputs_ = inputs;
    incomingOutputs_ = outputs;
    incomingTempo_ = tempo;
    incoming_.store(next, std::memory_order_release);
    for (int spins = 0; (old = replaced_.exchange(nullptr, std::memory_order_acq_rel)) == nullptr; ++spins) {
      Preset* waiting = next;
      if (!audioRuns() && incoming_.compare_exchange_strong(waiting, nullptr, std::memory_order_acq_rel)) break;
      if (spins < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  if (!old) {
    // No block takes it: the lock keeps the swap from meeting one that starts now.
    const juce::ScopedLock scoped(lock_);
    old = swapIn(next, inputs, outputs, tempo);
  }
  // The audio road let go of the old preset at the swap; a meter, tuner or editing call on
  // another thread may still hold it until it returns.
  preset_.waitForReaders();
  delete old;
  return true;
}

bool Core::clearPreset() { return install(std::make_unique<Preset>(), false); }

bool Core::loadPresetFile(const juce::File& file, bool notify) {
  std::unique_ptr<Preset> p = Preset::loadFromFile(file);
  return p ? install(std::move(p), notify) : false;
}

bool Core::loadPresetXml(const juce::XmlElement& element, bool notify) {
  std::unique_ptr<Preset> p = Preset::fromXml(element, false, {});
  return p ? install(std::move(p), notify) : false;
}

bool Core::savePresetFile(const juce::File& file) { return live()->saveToFile(file); }

bool Core::loadState(const juce::XmlElement& element, bool notify) {
  namespace sx = velmor::statexml;
  if (element.getIntAttribute(sx::kFormatVersion, 0) != 1) return false;
  const juce::XmlElement* current = element.getChildByName(sx::kCurrentPreset);
  const juce::XmlElement* doc = current ? current->getFirstChildElement() : nullptr;
  if (!doc) return false;
  // The remembered file is shown only; nothing is read from or written to it here.
  const juce::File file = current->hasAttribute(sx::kFile) && juce::File::isAbsolutePath(current->getStringAttribute(sx::kFile))
                              ? juce::File(current->getStringAttribute(sx::kFile))
                              : juce::File();
  std::unique_ptr<Preset> p = Preset::fromXml(*doc, current->getIntAttribute(sx::kChanged, 0) != 0, file);
  return p ? install(std::move(p), notify) : false;
}

std::unique_ptr<juce::XmlElement> Core::createStateXml() const {
  namespace sx = velmor::statexml;
  auto root = std::make_unique<juce::XmlElement>(sx::kInternalRepresentation);
  root->setAttribute(sx::kFormatVersion, 1);
  auto* current = root->createNewChildElement(sx::kCurrentPreset);
  const LivePreset p = live();
  if (p->getFile() != juce::File()) current->setAttribute(sx::kFile, p->getFile().getFullPathName());
  current->setAttribute(sx::kChanged, p->isModified() ? 1 : 0);
  current->addChildElement(p->toXml().release());
  return root;
}

void Core::storeSnapshot(bool b) { (b ? snapshotB_ : snapshotA_) = live()->clone(); }
void Core::discardSnapshot(bool b) { (b ? snapshotB_ : snapshotA_).reset(); }

bool Core::setSelection(int first, int second) {
  if (first != selection_[0] || second != selection_[1]) {
    selection_[0] = first;
    selection_[1] = second;
  }
  return false;
}

void Core::getSelection(int& first, int& second) const {
  first = selection_[0];
  second = selection_[1];
}

void Core::addListener(CoreListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void Core::removeListener(CoreListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// The editing operations with a listener call: the preset changes first, the listeners
// hear of it after the preset is let go.

bool Core::insertXfader(int index, int type, bool notify) {
  if (!live()->insertXfader(index, type)) return false;
  notifyListeners(notify, [&](CoreListener& l) { l.xfaderInserted(this, index); });
  return true;
}

bool Core::removeXfader(int index, bool notify) {
  if (!live()->removeXfader(index)) return false;
  notifyListeners(notify, [&](CoreListener& l) { l.xfaderChanged(this, index); });
  return true;
}

bool Core::setXfaderSwitchLabel(int xfader, bool on, const juce::String& text, bool notify) {
  if (!live()->setXfaderSwitchLabel(xfader, on, text)) return false;
  notifyListeners(notify, [&](CoreListener& l) { l.xfaderChanged(this, xfader); });
  return true;
}

bool Core::addXfaderTarget(int xfader, int position, const MixParamAddress& address, float min, float max,
                           float curve, bool valid, bool notify) {
  float selectorPosition = -1.0f;
  {
    const LivePreset p = live();
    if (!p->addXfaderTarget(xfader, position, address, min, max, curve, valid)) return false;
    const MixXfader* x = p->getXfader(xfader);
    const rk::Parameter* param = p->findParameter(address);
    // A selector shows the value its parameter has now.
    if (x->type == MixXfader::kSelector && x->getNumTargets() > 0 && param) selectorPosition = param->getNormalValue();
  }
  if (selectorPosition >= 0.0f) setXfaderPosition(xfader, selectorPosition, notify);
  notifyListeners(notify, [&](CoreListener& l) { l.xfaderTargetAdded(this, xfader, position); });
  return true;
}

bool Core::removeXfaderTarget(int xfader, int target, bool notify) {
  if (!live()->removeXfaderTarget(xfader, target)) return false;
  notifyListeners(notify, [&](CoreListener& l) { l.xfaderTargetRemoved(this, xfader, target); });
  return true;
}

bool Core::setPadAxis(int axis, int xfader, bool notify) {
  if (!live()->setPadAxis(axis, xfader)) return false;
  notifyListeners(notify, [&](CoreListener& l) { l.padAxisChanged(this, axis); });
  return true;
}

bool Core::captureXfaderTarget(bool intoMax, int xfader, int target) {
  float v = -1.0f;
  {
    const LivePreset p = live();
    const MixXfader* x = p->getXfader(xfader);
    const MixXfader::Target* t = x ? x->getTarget(target) : nullptr;
    const rk::Parameter* param = t ? p->findParameter(t->address) : nullptr;
    if (param) v = param->getNormalValue();
  }
  if (v < 0.0f) return false;
  return intoMax ? setXfaderTargetMax(xfader, target, v) : setXfaderTargetMin(xfader, target, v);
}

bool Core::swapXfaderTargetMinMax(int xfader, int target) {
  float min = 0.0f, max = 0.0f;
  {
    const LivePreset p = live();
    const MixXfader* x = p->getXfader(xfader);
    const MixXfader::Target* t = x ? x->getTarget(target) : nullptr;
    if (!t) return false;
    min = t->min;
    max = t->max;
  }
  const bool a = setXfaderTargetMin(xfader, target, max);
  const bool b = setXfaderTargetMax(xfader, target, min);
  return a || b;
}
