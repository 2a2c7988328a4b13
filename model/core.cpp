#include "model/core.h"

#include <algorithm>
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
  preset_.exchange(nullptr);  // freed here; no reader outlives the engine object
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

// The LFOs and tempo-synced effects read these in the block: under the lock, like every
// change the audio thread reads.
void Core::tempoChanged(float tempo) {
  const juce::ScopedLock scoped(lock_);
  preset_.get()->setTempo(tempo);
}
void Core::songPositionChanged(double position) {
  const juce::ScopedLock scoped(lock_);
  preset_.get()->setSongPosition(position);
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
  const juce::ScopedLock scoped(lock_);
  Preset* preset = preset_.get();
  if (!preset) return;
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

bool Core::install(std::unique_ptr<Preset> preset, bool) {
  if (!preset) return false;
  if (preset.get() == preset_.get()) {
    (void)preset.release();  // already current: nothing to prepare or delete
    return true;
  }
  // The expensive part runs before the lock: the audio road only waits for the swap.
  const Layout layout = getLayout();
  preset->prepare(layout.sampleRate, layout.numInputs, layout.numOutputs);
  preset->setTempo(getTempo());
  preset->setEngineLock(&lock_);
  std::unique_ptr<Preset> old;
  {
    const juce::ScopedLock scoped(lock_);
    old = preset_.exchange(std::move(preset));
  }
  // The audio road let go of the old preset at the swap; a tempo, position, meter or
  // tuner call on another thread may still hold it until it returns.
  preset_.waitForReaders();
  old.reset();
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
