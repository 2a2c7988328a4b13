/*
 * Gives callers plain functions over an engine object and over presets held on their own.
 * engineCommand maps a command number to one operation, and its get and set commands translate a
 * value index into a slot bypass, a named mix parameter or a cross-fader, tried in that order. The
 * read functions mostly go through onPreset, which keeps the current preset alive for the call,
 * and many share their body with a variant that takes a preset directly. A null engine object or
 * preset gives a neutral answer in these reads, and text goes out through copyText into buffers
 * the caller owns.
 */
#include "model/engine_bridge.h"

#include <climits>
#include <cstring>

#include "dsp/tube_file_stage.h"
#include "model/core.h"
#include "model/shared_res.h"
#include "text/document_text.h"

namespace {

// The seam's numbers agree with the mix model's shape and the engine's meters.
static_assert(bridge::kSlotsPerChannel == MixChannel::kSlots);
static_assert(bridge::kSlotBypassCount == Preset::kChannels * MixChannel::kSlots);
static_assert(bridge::kStripChannels == Preset::kChannels - 1);
static_assert(bridge::kSilentDb == DspEngine::kSilentDb);

// The value indices bridge::xfaderIndex(0 .. 8) address the preset's cross-faders 0 to 8.
int xfaderOf(int index) {
  // Searching for the index inverts xfaderIndex without assuming that its numbers are contiguous
  // or ascending.
  for (int i = 0; i < bridge::kXfaderCount; ++i)
    if (bridge::xfaderIndex(i) == index) return i;
  return -1;
}

// Exactly 0.5 counts as on; NaN fails the comparison and counts as off.
bool isOn(float value) { return value >= 0.5f; }

// Selects the preset call that carries the value: setNormalValue, setBoolValue or setUserValue.
// When reading, kBool shares getNormalValue with kNormal.
enum class Domain { kNormal, kBool, kUser };

struct Named {
  MixParamAddress address;
  Domain domain;
};

// The named parameters of the get and set commands: the strips, the sends and the
// globals.
bool namedParameter(int index, Named& out) {
  // In the order of bridge::kStripVolume ... bridge::kStripPhase.
  static const char* const kStrip[] = {"volume", "pan", "mute", "solo", "phase"};
  // Strips lie one after another, kStripValues indices each. With five values per strip, an offset
  // of 7 from kStripFirst gives strip 1 and name 2, its mute. The range test must come first,
  // because the remainder is used unchecked as an index into kStrip.
  constexpr int kStripEnd = bridge::kStripFirst + bridge::kStripChannels * bridge::kStripValues;
  if (index >= bridge::kStripFirst && index < kStripEnd) {
    const int c = (index - bridge::kStripFirst) / bridge::kStripValues;
    const int k = (index - bridge::kStripFirst) % bridge::kStripValues;
    out = {MixParamAddress::forChannel(c, kStrip[k]), k <= bridge::kStripPan ? Domain::kNormal : Domain::kBool};
    return true;
  }
  switch (index) {
    case bridge::kOutVolume: out = {MixParamAddress::forChannel(3, "volume"), Domain::kNormal}; return true;
    case bridge::kOutPan: out = {MixParamAddress::forChannel(3, "pan"), Domain::kNormal}; return true;
    case bridge::kOutBypass: out = {MixParamAddress::forChannel(3, "bypass"), Domain::kBool}; return true;
    case bridge::kSend0Level: out = {MixParamAddress::forAuxSend(0, "level"), Domain::kNormal}; return true;
    case bridge::kSend0Split: out = {MixParamAddress::forAuxSend(0, "split"), Domain::kUser}; return true;
    case bridge::kSend1Level: out = {MixParamAddress::forAuxSend(1, "level"), Domain::kNormal}; return true;
    case bridge::kSend1Split: out = {MixParamAddress::forAuxSend(1, "split"), Domain::kUser}; return true;
    case bridge::kInputLevel: out = {MixParamAddress::forGlobal("in_lev"), Domain::kNormal}; return true;
    case bridge::kSideChainOn: out = {MixParamAddress::forGlobal("sidechain_on"), Domain::kBool}; return true;
    case bridge::kSideChainMix: out = {MixParamAddress::forGlobal("sidechain_mix"), Domain::kUser}; return true;
    // Not an error yet: the callers go on to try the index as a cross-fader.
    default: return false;
  }
}

bool isSlotIndex(int index) {
  return index >= bridge::kSlotBypassFirst && index < bridge::kSlotBypassFirst + bridge::kSlotBypassCount;
}
// Slots are numbered channel by channel. With 8 slots per channel, for example, offset 10 would be
// channel 1, slot 2. Both helpers expect an index that isSlotIndex has accepted.
int channelOfSlotIndex(int index) { return (index - bridge::kSlotBypassFirst) / bridge::kSlotsPerChannel; }
int slotOfSlotIndex(int index) { return (index - bridge::kSlotBypassFirst) % bridge::kSlotsPerChannel; }

float getValue(Core& core, int index) {
  // One handle serves the whole read, so the cross-fader count and the position come from the same
  // preset even if another is installed meanwhile.
  const Core::LivePreset live = core.live();
  const Preset& p = *live;
  if (isSlotIndex(index)) return p.isSlotBypassed(channelOfSlotIndex(index), slotOfSlotIndex(index)) ? 1.0f : 0.0f;
  Named n;
  if (namedParameter(index, n)) return n.domain == Domain::kUser ? p.getUserValue(n.address) : p.getNormalValue(n.address);
  const int x = xfaderOf(index);
  // An unknown index and a cross-fader the preset does not have both read as 0.
  return x >= 0 && x < p.getXfaderCount() ? p.getXfaderPosition(x) : 0.0f;
}

// Writes go through Core's forwarders, each of which takes its own handle on the current preset.
// The trailing false changes nothing, since those forwarders ignore that parameter. An index that
// matches nothing is dropped silently.
void setValue(Core& core, int index, float value) {
  if (isSlotIndex(index)) {
    core.setSlotBypassed(channelOfSlotIndex(index), slotOfSlotIndex(index), isOn(value), false);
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
  if (x >= 0 && x < core.live()->getXfaderCount()) core.setXfaderPosition(x, value, false);
}

// A caller's text; malformed UTF-8 gives an empty text (JUCE's string would copy past
// the buffer it sized for it).
juce::String textOf(const char* text) {
  const size_t size = text ? std::strlen(text) : 0;
  // The size limit guards the cast to int below. Null, empty, oversized and malformed input all
  // end as the same empty text.
  if (size == 0 || size > INT_MAX || !velmor::isStrictUtf8(text, size)) return {};
  return juce::String::fromUTF8(text, static_cast<int>(size));
}

// A caller's path: only an absolute path names a file.
juce::File fileOf(const char* text) {
  // The default File stands for "no file"; callers compare against it before they load or save.
  const juce::String path = textOf(text);
  return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

}  // namespace

// The first argument is ignored. The object starts with two inputs, two outputs and a block size
// of 128, and belongs to the caller until kDestroy deletes it.
Core* createCore(int, float sampleRate) {
  auto* core = new Core();  // the first engine object reseeds and creates the shared resources
  core->prepare(sampleRate, 128, 2, 2, nullptr);
  return core;
}

void coreProcess(Core* core, float** channels, int numInputs, int numOutputs, int numSamples, int numSideChainChannels) {
  Core::process(core, channels, numInputs, numOutputs, numSamples, numSideChainChannels);
}

void corePrepare(Core* core, float sampleRate, int numInputs, int numOutputs) {
  if (core) core->prepare(sampleRate, 0, numInputs, numOutputs, nullptr);
}

// A null folder is passed on as an empty text, because dspSetDataFolder is given a C string here.
void engineSetDataFolder(const char* folder) { dspSetDataFolder(folder ? folder : ""); }

// Numbers and flags share the float result: the load and save commands answer 1 for success and 0
// for failure, while setters and unknown commands answer 0.
float engineCommand(Core* core, int command, int index, float value, const char* text) {
  // Handled ahead of the null test, so destroying a null object is allowed and still releases the
  // shared resources when no engine object is left. The count is read after the delete, since the
  // destructor is what takes the object off the list.
  if (command == bridge::kDestroy) {
    delete core;
    if (Core::getNumCores() == 0) SharedRes::deleteInstance();
    return 0.0f;
  }
  if (!core) return 0.0f;
  switch (command) {
    case bridge::kSetValue: setValue(*core, index, value); return 0.0f;
    case bridge::kGetValue: return getValue(*core, index);
    case bridge::kLoadFile: {
      const juce::File file = fileOf(text);
      return file != juce::File() && core->loadPresetFile(file, false) ? 1.0f : 0.0f;
    }
    case bridge::kLoadXml: {
      // A text that does not parse gives no root, and the current preset stays untouched.
      const std::unique_ptr<juce::XmlElement> root = Preset::parseDocument(textOf(text));
      return root && core->loadPresetXml(*root, false) ? 1.0f : 0.0f;
    }
    case bridge::kSaveFile: {
      const juce::File file = fileOf(text);
      return file != juce::File() && core->savePresetFile(file) ? 1.0f : 0.0f;
    }
    case bridge::kSetTempo: core->setTempo(value); return 0.0f;
    // Calls the operation directly, so the base's stored position is not updated and a repeated
    // value is passed on again, unlike setTempo, which skips an equal one. The value counts whole
    // notes, as in updateFromPlayHead.
    case bridge::kSongPosition: core->songPositionChanged(static_cast<double>(value)); return 0.0f;
    case bridge::kReset: core->reset(); return 0.0f;
    case bridge::kReadMeter: return core->readMeter(index);
    case bridge::kLatency: return static_cast<float>(core->getLatencySamples(0));
    // Only posted here: the switch takes effect at the start of the next block.
    case bridge::kSetTuner: core->setTunerActive(isOn(value)); return 0.0f;
    case bridge::kTunerPitch: return core->getTunerPitch();
    default: return 0.0f;
  }
}

// ---------------------------------------------------------------------------- further functions

namespace {

// The size is in bytes and includes the terminating zero, so "Gain" into 4 bytes arrives as "Gai".
// A null buffer or a size below 1 writes nothing, which lets callers leave out a text they do not
// want.
void copyText(const juce::String& s, char* text, int size) {
  if (!text || size <= 0) return;
  s.copyToUTF8(text, static_cast<size_t>(size));
}

// Runs f on the engine object's current preset, kept alive for the call; fallback
// without an engine object.
template <class R, class F>
R onPreset(Core* core, R fallback, F&& f) {
  // The result type follows the fallback argument. Functions that only fill a buffer pass 0 and
  // return 0 from f just to satisfy this.
  if (!core) return fallback;
  // The handle needs a name to live until f returns. While it lives, f must not install a preset
  // on this thread.
  const Core::LivePreset live = core->live();
  return f(*live);
}

}  // namespace

// The caller owns the result and frees it with releasePreset; null means that the path was not
// absolute or the load failed.
Preset* presetFromFile(const char* path) {
  const juce::File file = fileOf(path);
  return file != juce::File() ? Preset::loadFromFile(file).release() : nullptr;
}

Preset* presetFromText(const char* text) {
  const std::unique_ptr<juce::XmlElement> root = Preset::parseDocument(textOf(text));
  return root ? Preset::fromXml(*root, false, {}).release() : nullptr;
}

// Meant for presets obtained from the two functions above; null is allowed. The engine object's
// current preset is owned by the engine object and must not be passed here.
void releasePreset(Preset* preset) { delete preset; }

float presetLoadFactor(const Preset* preset) { return preset ? preset->getProcessingLoad() : 0.0f; }
float coreLoadFactor(Core* core) { return onPreset(core, 0.0f, [](Preset& p) { return presetLoadFactor(&p); }); }

// Answers for the first equalizer slot found, channel by channel and then slot by slot. The
// request number comes back as the sign of success, -1 if there is no such slot. The buffer's
// length is not known here, so the caller must size it for the request.
int coreEqDisplayData(Core* core, int request, float* buffer) {
  if (!buffer) return -1;
  return onPreset(core, -1, [&](Preset& p) {
    for (int c = 0; c < Preset::kChannels; ++c)
      for (int s = 0; s < MixChannel::kSlots; ++s)
        if (p.isEqSlot(c, s)) {
          p.getDisplayData(c, s, request, buffer, 0);
          return request;
        }
    return -1;
  });
}

int coreSlotGraphData(Core* core, int channel, int slot, int request, float* buffer) {
  if (!buffer) return -1;
  return onPreset(core, -1, [&](Preset& p) {
    // A slot without a graph is refused before the buffer is touched.
    if (p.getSlotGraph(channel, slot).isEmpty()) return -1;
    p.getDisplayData(channel, slot, request, buffer, 0);
    return request;
  });
}

void coreSlotEffectId(Core* core, int channel, int slot, char* text, int size) {
  onPreset(core, 0, [&](Preset& p) {
    // Without an effect the buffer keeps its old content, whereas the id TA_DUMMY is reported as
    // an empty text.
    if (const rk::Effect* fx = p.getEffect(channel, slot))
      copyText(fx->getId() == "TA_DUMMY" ? juce::String() : fx->getId(), text, size);
    return 0;
  });
}

int presetTagCount(const Preset* preset, bool user) { return preset ? preset->getTagCount(user) : 0; }
int coreTagCount(Core* core, bool user) { return onPreset(core, 0, [&](Preset& p) { return presetTagCount(&p, user); }); }

void presetTag(const Preset* preset, bool user, int index, char* name, char* value, int size) {
  const PresetTag* t = preset ? preset->getTag(user, index) : nullptr;
  // An unknown tag leaves both buffers as they were. Otherwise size applies to each of them
  // separately.
  if (!t) return;
  copyText(t->name, name, size);
  copyText(t->value, value, size);
}
void coreTag(Core* core, bool user, int index, char* name, char* value, int size) {
  onPreset(core, 0, [&](Preset& p) {
    presetTag(&p, user, index, name, value, size);
    return 0;
  });
}

void presetInformation(const Preset* preset, char* text, int size) {
  if (preset) copyText(preset->getInformation(), text, size);
}
void coreInformation(Core* core, char* text, int size) {
  onPreset(core, 0, [&](Preset& p) {
    presetInformation(&p, text, size);
    return 0;
  });
}

int presetXfaderCount(const Preset* preset) { return preset ? preset->getXfaderCount() : 0; }
int coreXfaderCount(Core* core) { return onPreset(core, 0, [](Preset& p) { return presetXfaderCount(&p); }); }

void presetXfaderLabel(const Preset* preset, int xfader, char* text, int size) {
  const MixXfader* x = preset ? preset->getXfader(xfader) : nullptr;
  // A missing cross-fader or preset clears the text here, but coreXfaderLabel without an engine
  // object leaves it untouched, as this code is then not reached.
  copyText(x ? x->label : juce::String(), text, size);
}
void coreXfaderLabel(Core* core, int xfader, char* text, int size) {
  onPreset(core, 0, [&](Preset& p) {
    presetXfaderLabel(&p, xfader, text, size);
    return 0;
  });
}

void coreXfaderPositionLabel(Core* core, int xfader, int position, char* text, int size) {
  onPreset(core, 0, [&](Preset& p) {
    const MixXfader* x = p.getXfader(xfader);
    // A switch has two labels: 0 and below give the off label, anything above gives the on label.
    if (x && x->type == MixXfader::kSwitch) {
      copyText(position <= 0 ? x->offLabel : x->onLabel, text, size);
    } else if (x && x->type == MixXfader::kSelector && x->getNumTargets() > 0) {
      // A selector takes its labels from the parameter of its first target, hence the check for at
      // least one target. With 4 positions, 0 to 3 have a text; any other position leaves the
      // buffer unchanged.
      const rk::Parameter* param = p.findParameter(x->getTarget(0)->address);
      if (param && position >= 0 && position < param->getNumPositions())
        copyText(param->getPositionText(position), text, size);
    }
    return 0;
  });
}

int presetXfaderTargetCount(const Preset* preset, int xfader) {
  const MixXfader* x = preset ? preset->getXfader(xfader) : nullptr;
  // -1 tells a missing cross-fader apart from one that has no targets, which gives 0.
  return x ? x->getNumTargets() : -1;
}
int coreXfaderTargetCount(Core* core, int xfader) {
  return onPreset(core, -1, [&](Preset& p) { return presetXfaderTargetCount(&p, xfader); });
}

// These three go through Core's own forwarders, which hold the preset for the call; -1 is added
// here for a null engine object.
int coreQueryPicker(Core* core) { return core ? core->queryPicker() : -1; }
int corePickerLatency(Core* core) { return core ? core->getPickerLatency() : -1; }
int coreCopyPickerCapture(Core* core, float** dst, int count) { return core ? core->copyPickerCapture(dst, count) : -1; }
