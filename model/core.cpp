#include "model/core.h"

#include <algorithm>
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
  preset_->setEngineLock(&lock_);
  const juce::ScopedLock scoped(coreListLock());
  coreList().push_back(this);
}

Core::~Core() {
  {
    const juce::ScopedLock scoped(coreListLock());
    auto& list = coreList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  snapshotB_.reset();
  snapshotA_.reset();
  preset_.reset();
}

void Core::prepare(double sampleRate, int blockSize, int numInputs, int numOutputs, juce::AudioProcessor* processor) {
  if (processor) {
    setLayoutFromProcessor(*processor);
    updateLatency(*processor, blockSize);
    return;
  }
  setLayout(numInputs, numOutputs, static_cast<float>(sampleRate));
}

void Core::configurationChanged(bool, int numInputs, bool, int numOutputs, bool, float) {
  const juce::ScopedLock scoped(lock_);
  if (preset_) preset_->prepare(getSampleRate(), numInputs, numOutputs);
}

void Core::tempoChanged(float tempo) { preset_->setTempo(tempo); }
void Core::songPositionChanged(double position) { preset_->setSongPosition(position); }
int Core::getLatencySamples(int) { return preset_->getLatency(); }

void Core::process(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                   int numSideChainChannels) {
  if (!core || !channels || numSamples <= 0) return;
  numInputs = juce::jlimit(0, kMaxChannels, numInputs);
  numOutputs = juce::jlimit(0, kMaxChannels, numOutputs);
  numSideChainChannels = juce::jlimit(0, kMaxChannels, numSideChainChannels);
  if (numInputs != core->getNumInputs() || numOutputs != core->getNumOutputs())
    core->prepare(core->getSampleRate(), numSamples, numInputs, numOutputs, nullptr);
  core->processBlock(channels, std::max(numInputs, numOutputs), numSamples,
                     numSideChainChannels > 0 ? channels + numInputs : nullptr, numSideChainChannels, nullptr);
}

void Core::processBlock(float** channels, int numChannels, int numSamples, float** side, int numSide,
                        juce::AudioProcessor* processor) {
  if (processor) {
    setLayoutFromProcessor(*processor);
    updateLatency(*processor, numSamples);
    updateFromPlayHead(*processor);
  }
  float* in[kMaxChannels] = {};
  float* out[kMaxChannels] = {};
  float* sc[kMaxChannels] = {};
  // Processing is in place: input i and output i are the same buffer.
  for (int i = 0; i < std::min(getNumInputs(), numChannels); ++i) in[i] = channels[i];
  for (int i = 0; i < std::min(getNumOutputs(), numChannels); ++i) out[i] = channels[i];
  for (int i = 0; i < std::min(numSide, kMaxChannels); ++i) sc[i] = side[i];
  const juce::ScopedLock scoped(lock_);
  if (preset_) preset_->process(out, in, numSamples, sc, numSide);
}

bool Core::install(std::unique_ptr<Preset> preset, bool) {
  if (!preset) return false;
  // The expensive part runs before the lock: the audio road only waits for the swap.
  preset->prepare(getSampleRate(), getNumInputs(), getNumOutputs());
  preset->setTempo(getTempo());
  preset->setEngineLock(&lock_);
  std::unique_ptr<Preset> old;
  {
    const juce::ScopedLock scoped(lock_);
    if (preset.get() == preset_.get()) {
      (void)preset.release();
      return true;
    }
    old = std::move(preset_);
    preset_ = std::move(preset);
    old.reset();  // deleted inside the lock, as the old preset's engine may be mid-block otherwise
  }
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

bool Core::savePresetFile(const juce::File& file) { return preset_->saveToFile(file); }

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
  if (preset_->getFile() != juce::File()) current->setAttribute(sx::kFile, preset_->getFile().getFullPathName());
  current->setAttribute(sx::kChanged, preset_->isModified() ? 1 : 0);
  current->addChildElement(preset_->toXml().release());
  return root;
}

void Core::storeSnapshot(bool b) { (b ? snapshotB_ : snapshotA_) = preset_->clone(); }
void Core::discardSnapshot(bool b) { (b ? snapshotB_ : snapshotA_).reset(); }

bool Core::captureXfaderTarget(bool intoMax, int xfader, int target) {
  const MixXfader* x = preset_->getXfader(xfader);
  const MixXfader::Target* t = x ? x->getTarget(target) : nullptr;
  if (!t) return false;
  const rk::Parameter* p = preset_->findParameter(t->address);
  const float v = p ? p->getNormalValue() : -1.0f;
  if (v < 0.0f) return false;
  return intoMax ? preset_->setXfaderTargetMax(xfader, target, v) : preset_->setXfaderTargetMin(xfader, target, v);
}

bool Core::swapXfaderTargetMinMax(int xfader, int target) {
  const MixXfader* x = preset_->getXfader(xfader);
  const MixXfader::Target* t = x ? x->getTarget(target) : nullptr;
  if (!t) return false;
  const float min = t->min, max = t->max;
  const bool a = preset_->setXfaderTargetMin(xfader, target, max);
  const bool b = preset_->setXfaderTargetMax(xfader, target, min);
  return a || b;
}
