#include "model/engine_bridge.h"

#include "model/core.h"
#include "model/shared_res.h"

namespace {

// Commands 38 to 46 address the preset's cross-faders 0 to 8.
constexpr int kXfaderIndices[] = {38, 39, 40, 41, 42, 43, 44, 45, 46};

int xfaderOf(int index) {
  for (int i = 0; i < 9; ++i)
    if (kXfaderIndices[i] == index) return i;
  return -1;
}

bool isOn(float value) { return value >= 0.5f; }

enum class Domain { kNormal, kBool, kUser };

struct Named {
  MixParamAddress address;
  Domain domain;
};

// The named parameters of commands 6 and 7, indices 20 to 37 and 47 to 53.
bool namedParameter(int index, Named& out) {
  static const char* const kStrip[] = {"volume", "pan", "mute", "solo", "phase"};
  if (index >= 20 && index <= 34) {
    const int c = (index - 20) / 5, k = (index - 20) % 5;
    out = {MixParamAddress::forChannel(c, kStrip[k]), k < 2 ? Domain::kNormal : Domain::kBool};
    return true;
  }
  switch (index) {
    case 35: out = {MixParamAddress::forChannel(3, "volume"), Domain::kNormal}; return true;
    case 36: out = {MixParamAddress::forChannel(3, "pan"), Domain::kNormal}; return true;
    case 37: out = {MixParamAddress::forChannel(3, "bypass"), Domain::kBool}; return true;
    case 47: out = {MixParamAddress::forAuxSend(0, "level"), Domain::kNormal}; return true;
    case 48: out = {MixParamAddress::forAuxSend(0, "split"), Domain::kUser}; return true;
    case 49: out = {MixParamAddress::forAuxSend(1, "level"), Domain::kNormal}; return true;
    case 50: out = {MixParamAddress::forAuxSend(1, "split"), Domain::kUser}; return true;
    case 51: out = {MixParamAddress::forGlobal("in_lev"), Domain::kNormal}; return true;
    case 52: out = {MixParamAddress::forGlobal("sidechain_on"), Domain::kBool}; return true;
    case 53: out = {MixParamAddress::forGlobal("sidechain_mix"), Domain::kUser}; return true;
    default: return false;
  }
}

float getValue(Core& core, int index) {
  Preset& p = *core.getPreset();
  if (index >= 0 && index < 20) return p.isSlotBypassed(index / 5, index % 5) ? 1.0f : 0.0f;
  Named n;
  if (namedParameter(index, n)) return n.domain == Domain::kUser ? p.getUserValue(n.address) : p.getNormalValue(n.address);
  const int x = xfaderOf(index);
  return x >= 0 && x < p.getXfaderCount() ? p.getXfaderPosition(x) : 0.0f;
}

void setValue(Core& core, int index, float value) {
  if (index >= 0 && index < 20) {
    core.setSlotBypassed(index / 5, index % 5, isOn(value), false);
    return;
  }
  Named n;
  if (namedParameter(index, n)) {
    switch (n.domain) {
      case Domain::kNormal: core.setNormalValue(n.address, value, false); break;
      case Domain::kBool: core.setBoolValue(n.address, isOn(value), false); break;
      case Domain::kUser: core.setUserValue(n.address, value, false); break;
    }
    return;
  }
  const int x = xfaderOf(index);
  if (x >= 0 && x < core.getPreset()->getXfaderCount()) core.setXfaderPosition(x, value, false);
}

juce::String textOf(const char* text) { return text ? juce::String::fromUTF8(text) : juce::String(); }

// A caller's path: only an absolute path names a file.
juce::File fileOf(const char* text) {
  const juce::String path = textOf(text);
  return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

}  // namespace

Core* createCore(int, float sampleRate) {
  auto* core = new Core();  // the first engine object reseeds and creates the shared resources
  core->prepare(sampleRate, 128, 2, 2, nullptr);
  return core;
}

void coreProcess(Core* core, float** channels, int numInputs, int numOutputs, int numSamples, int numSideChainChannels) {
  Core::process(core, channels, numInputs, numOutputs, numSamples, numSideChainChannels);
}

float engineCommand(Core* core, int command, int index, float value, const char* text) {
  if (command == 0) {
    delete core;
    if (Core::getNumCores() == 0) SharedRes::deleteInstance();
    return 0.0f;
  }
  if (!core) return 0.0f;
  switch (command) {
    case 7: setValue(*core, index, value); return 0.0f;
    case 6: return getValue(*core, index);
    case 12: {
      const juce::File file = fileOf(text);
      return file != juce::File() && core->loadPresetFile(file, false) ? 1.0f : 0.0f;
    }
    case 13: {
      const std::unique_ptr<juce::XmlElement> root = Preset::parseDocument(textOf(text));
      return root && core->loadPresetXml(*root, false) ? 1.0f : 0.0f;
    }
    case 14: {
      const juce::File file = fileOf(text);
      return file != juce::File() && core->savePresetFile(file) ? 1.0f : 0.0f;
    }
    case 15: core->setTempo(value); return 0.0f;
    case 20: core->songPositionChanged(static_cast<double>(value)); return 0.0f;
    case 1: core->reset(); return 0.0f;
    case 16: return core->getPreset()->getMeter(index);
    case 17: return static_cast<float>(core->getPreset()->getLatency());
    case 18: core->setTunerActive(isOn(value)); return 0.0f;
    case 19: return core->getPreset()->getTunerPitch();
    default: return 0.0f;
  }
}
