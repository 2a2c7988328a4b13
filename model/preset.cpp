/*
 * Keeps a preset's parameter model and its DspEngine in step. The model is four channels of five
 * effects, a global effect, an output effect and the cross-faders; a setter changes the model,
 * then pushParameter translates the address and value for the engine. With engineLock_ set,
 * ordinary values pass through a ring that process empties at the start of a block, while
 * structural changes take an EngineGuard. A clone carries the model without an engine, so its
 * pushes end early. Value setters answer whether the stored value changed and raise modified_ when
 * it did.
 */
#include "model/preset.h"

#include <cmath>
#include <cstring>

#include "model/globals.h"
#include "model/shared_res.h"

namespace {

constexpr int kOutputStageCode = 144;
// The engine index of every slot effect's "power" parameter.
constexpr int kPowerIndex = DspEngine::slotControlIndex(DspEngine::kSlotPower);
using Kind = rk::Parameter;  // the parameter kinds, rk::Parameter::Kind
constexpr int kMatchingEqProfileBytes = 32784;

// Indexed by channel and by send number, and built into parameter names such as "ch,aux1,volume",
// so a changed order or spelling makes findParameter miss.
const char* const kChannelWords[] = {"in", "aux1", "aux2", "out"};
const char* const kSendWords[] = {"in_aux1", "in_aux2", "aux1_aux2"};
const char* const kUpperChannelWords[] = {"IN", "AUX1", "AUX2", "OUT"};

bool validSlot(int channel, int slot) {
  return static_cast<unsigned>(channel) < 4u && static_cast<unsigned>(slot) < 5u;
}

}  // namespace


// ---------------------------------------------------------------------------- MixChannel

MixChannel::MixChannel(const rk::PluginCatalog& catalog) {
  // An empty slot holds a real effect, not null; clone, pushEffect and applySlotPower use a slot's
  // effect without a test.
  for (auto& e : effects_) e = catalog.createEffect(velmor::kEmptySlotId);
}

rk::Effect* MixChannel::getEffect(int slot) const {
  return static_cast<unsigned>(slot) < static_cast<unsigned>(kSlots) ? effects_[static_cast<size_t>(slot)].get()
                                                                    : nullptr;
}

// Ownership goes both ways: the caller gets the slot's former effect, or its own one back when the
// slot is out of range. After passing null the caller must fill the slot again before anything
// reads it, as swapSlots does.
std::unique_ptr<rk::Effect> MixChannel::replaceEffect(int slot, std::unique_ptr<rk::Effect> effect) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return effect;
  std::swap(effects_[static_cast<size_t>(slot)], effect);
  return effect;
}

std::unique_ptr<MixChannel> MixChannel::clone() const {
  std::unique_ptr<MixChannel> c(new MixChannel());
  for (size_t i = 0; i < effects_.size(); ++i) c->effects_[i] = effects_[i]->clone();
  return c;
}

// ---------------------------------------------------------------------------- life cycle

Preset::Preset(NoEngine) {
  shared_ = SharedRes::getInstance();
  catalog_ = shared_->getCatalog();
}

Preset::Preset() : Preset(NoEngine{}) {
  for (const char* name : velmor::kReservedTagNames) reservedTags_.push_back({name, {}});
  for (int c = 0; c < kChannels; ++c) channels_.push_back(std::make_unique<MixChannel>(*catalog_));
  global_ = catalog_->createEffect("TA_GLOBAL");
  output_ = catalog_->createEffect("TA_OUTPUT");
  buildEngine();
}

Preset::~Preset() = default;

// Starts from 44.1 kHz, two inputs, two outputs and 120 beats per minute until prepare and
// setTempo say otherwise. The output stage must be in its column before applyAll, since the Out
// strip's values are addressed to it.
void Preset::buildEngine() {
  engine_ = std::make_unique<DspEngine>();
  engine_->setSampleRate(44100.0f, 2, 2);
  engine_->setTempo(120.0f);
  for (int c = 0; c < kChannels; ++c)
    for (int s = 0; s < MixChannel::kSlots; ++s) {
      engine_->insertEffect(shared_->getTypeCode(getEffect(c, s)->getId()), c, s, 0, nullptr);
      applyEffect(c, s);
    }
  engine_->insertEffect(kOutputStageCode, DspEngine::kRowOut, MixChannel::kSlots, 0, nullptr);
  applyAll();
  engine_->reset();
}

// The copy has no engine: its setters still edit the model, process leaves the buffers alone and
// the tuner answers -1. File, tags and the modified flag come along.
std::unique_ptr<Preset> Preset::clone() const {
  std::unique_ptr<Preset> p(new Preset(NoEngine{}));
  p->reservedTags_ = reservedTags_;
  p->userTags_ = userTags_;
  p->file_ = file_;
  p->information_ = information_;
  p->modified_ = modified_;
  for (const auto& ch : channels_) p->channels_.push_back(ch->clone());
  p->global_ = global_->clone();
  p->output_ = output_->clone();
  for (const auto& x : xfaders_) p->xfaders_.push_back(x->create());
  std::memcpy(p->pad_, pad_, sizeof pad_);
  return p;
}

// ---------------------------------------------------------------------------- forwarders

void Preset::prepare(double sampleRate, int inChannels, int outChannels) {
  if (engine_) engine_->setSampleRate(static_cast<float>(sampleRate), inChannels, outChannels);
}

void Preset::process(float** out, float** in, int frames, float** side, int sideCount) {
  if (!engine_) return;
  applyPosted();
  engine_->process(out, in, frames, 0, side, sideCount);
}

void Preset::setSongPosition(double wholeNotes) {
  if (engine_) engine_->setSongPosition(wholeNotes);
}

void Preset::setTempo(float bpm) {
  if (engine_) engine_->setTempo(bpm);
}

void Preset::reset() {
  if (engine_) engine_->reset();
}

void Preset::setTunerActive(bool on) {
  if (engine_) engine_->setTrackingEnabled(on ? 1 : 0);
}

float Preset::getTunerPitch() const {
  if (!engine_) return -1.0f;
  int note = -1;
  float cents = 0.0f;
  engine_->readTuner(&note, &cents);
  if (note < 0) return -1.0f;
  // The tracker numbers 440 Hz as 81; callers count in MIDI notes, where it is 69.
  constexpr float kTrackerToMidi = 12.0f;
  // Tracker note 81 with -50 cents gives 81 - 0.5 - 12 = 68.5. A result below MIDI note 0, as from
  // tracker note 11 with 0 cents, is reported as no pitch.
  const float midi = static_cast<float>(note) + cents * 0.01f - kTrackerToMidi;
  return midi < 0.0f ? -1.0f : midi;
}

int Preset::getLatency() const { return engine_ ? engine_->getLatency() : 0; }

float Preset::getMeter(int index) {
  if (!engine_ || index < 0 || index >= DspEngine::kPeakCount) return DspEngine::kSilentDb;
  return engine_->readMeter(0, -1, index);
}

int Preset::getPickerLatency() const { return engine_ ? engine_->getPickerLatency() : -1; }
int Preset::copyPickerCapture(float** dst, int count) { return engine_ ? engine_->copyPickerCapture(dst, count) : -1; }
int Preset::queryPicker() { return engine_ ? engine_->queryPicker() : -1; }

// firstValue is placed in buffer[0] before the call, where the engine can read or replace it. The
// answer is false only for a null buffer; without an engine the rest of the buffer stays
// untouched.
bool Preset::getDisplayData(int channel, int slot, int firstValue, float* buffer, int index) {
  if (!buffer) return false;
  buffer[0] = static_cast<float>(firstValue);
  if (engine_) engine_->getDisplayData(channel, slot, index, buffer);
  return true;
}

// ---------------------------------------------------------------------------- addressing

rk::Effect* Preset::getEffect(int channel, int slot) const {
  return validSlot(channel, slot) && static_cast<size_t>(channel) < channels_.size()
             ? channels_[static_cast<size_t>(channel)]->getEffect(slot)
             : nullptr;
}

MixChannel* Preset::getChannel(int channel) const {
  return static_cast<unsigned>(channel) < channels_.size() ? channels_[static_cast<size_t>(channel)].get() : nullptr;
}

// Strip, send and LFO parameters live in the global or output effect under composed names: channel
// 1 "pan" is "ch,aux1,pan" in global_, channel 3 "pan" is "ch,out,pan" in output_, send 0 "level"
// is "auxsend,in_aux1,level" and LFO 2 "speed" is "lfo,2,speed". The result is null for a special
// address or a bad slot, and the getters below turn null into 0, false or empty text.
rk::Parameter* Preset::findParameter(const MixParamAddress& a) const {
  if (a.isGlobal()) return global_->getParameter(a.name);
  if (a.isChannel()) {
    const juce::String name = juce::String("ch,") + kChannelWords[a.channel] + "," + a.name;
    return (a.channel == 3 ? output_ : global_)->getParameter(name);
  }
  if (a.isAuxSend()) {
    const juce::String word = static_cast<unsigned>(a.slot) < 3u ? kSendWords[a.slot] : "";
    return global_->getParameter("auxsend," + word + "," + a.name);
  }
  if (a.isLfo()) return global_->getParameter("lfo," + juce::String(a.slot) + "," + a.name);
  if (a.isSlot()) {
    const rk::Effect* fx = getEffect(a.channel, a.slot);
    return fx ? fx->getParameter(a.name) : nullptr;
  }
  return nullptr;
}

int Preset::getParameterKind(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return p ? p->getType() : 0;
}
float Preset::getUserValue(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return p ? p->getUserValue() : 0.0f;
}
float Preset::getNormalValue(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return p ? p->getNormalValue() : 0.0f;
}
bool Preset::getBoolValue(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return p ? p->getBoolValue() : false;
}
juce::String Preset::getStringValue(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return p ? p->getStringValue() : juce::String();
}

// String parameters have no value text, with one exception: an LFO's "param" stores an address
// such as "0;1;mix" and shows the display name of that target.
juce::String Preset::getValueText(const MixParamAddress& a, bool withUnit) const {
  const rk::Parameter* p = findParameter(a);
  if (!p) return {};
  if (p->getType() == rk::Parameter::kString)
    return a.isLfo() && a.name == "param" ? getDisplayName(getLfoTarget(a.slot)) : juce::String();
  return p->getValueText(withUnit);
}

// ---------------------------------------------------------------------------- engine pushes

void Preset::sendToEngine(const MixParamAddress& a, int engineIndex, float value, bool glide) {
  // Slots are addressed by channel and slot, the Out strip by kRowOut and column 5. Global values,
  // LFOs, sends and the other three strips share row 0, column -1, where engineIndex alone tells
  // them apart; any other address is dropped.
  if (!engine_) return;
  int row = 0, column = -1;
  if (a.isChannel() && a.channel == 3) {
    row = DspEngine::kRowOut;
    column = MixChannel::kSlots;
  } else if (a.isSlot()) {
    row = a.channel;
    column = a.slot;
  } else if (!(a.isGlobal() || a.isLfo() || a.isAuxSend() || a.isChannel())) {
    return;
  }
  // The pseudo-rows (power, mode, side-chain) may re-prepare the chains: under the lock.
  const PostedValue v{row, column, engineIndex, value, glide && a.isSlot() && engineIndex < kPowerIndex};
  if (engineLock_ && engineIndex < kPowerIndex) {
    post(v);
    return;
  }
  EngineGuard guard(*this);
  applyValue(v);
}

void Preset::post(const PostedValue& v) {
  const std::lock_guard<std::recursive_mutex> hold(postLock_);
  // The counters run freely and their difference is the number of values still waiting. When the
  // ring is full, the value is applied directly under the guard, so a cell that has not been read
  // is never overwritten.
  if (writeEnd_ - appliedEnd_.load(std::memory_order_acquire) >= kPostedCapacity) {
    EngineGuard guard(*this);
    applyValue(v);
    return;
  }
  // Masking works as a modulo only when the capacity is a power of two: with 8 cells, counter 9
  // would land in cell 1.
  posted_[writeEnd_ & (kPostedCapacity - 1)] = v;
  ++writeEnd_;
  // Inside a batch the values stay invisible to applyPosted until publishPosted runs, which lets
  // one block take them together.
  if (batchDepth_ == 0) publishPosted();
}

// The release store pairs with the acquire in applyPosted: a reader that sees the new end also
// sees the cells written before it.
void Preset::publishPosted() { postedEnd_.store(writeEnd_, std::memory_order_release); }

void Preset::applyPosted() {
  const uint32_t end = postedEnd_.load(std::memory_order_acquire);
  uint32_t at = appliedEnd_.load(std::memory_order_relaxed);
  if (at == end) return;
  for (; at != end; ++at) applyValue(posted_[at & (kPostedCapacity - 1)]);
  // Stored after the last cell has been read, because post may reuse the cells as soon as it sees
  // this count.
  appliedEnd_.store(at, std::memory_order_release);
}

void Preset::applyValue(const PostedValue& v) {
  if (v.glide)
    engine_->glideParameter(v.row, v.column, v.index, v.value);
  else
    engine_->setParameter(v.row, v.column, v.index, v.value, 0);
}

void Preset::sendRaw(int channel, int slot, int engineIndex, const juce::String& name,
                     const juce::MemoryBlock& data) {
  if (!engine_) return;
  const size_t bytes = data.getSize();
  // Only whole 4-byte words count, up to kMaxRawBytes: 10 bytes give 2 words. Zero words send a
  // null pointer, and a "sample_loops" block of 4 bytes, half a loop, goes that way too. Raw
  // parameters with other names are not sent from here.
  int words = static_cast<int>(juce::jmin(bytes, kMaxRawBytes) / 4);
  if (name == "sample_loops") {
    // The player reads a start and an end word; one loop is two words.
    if (words < 2) words = 0;
  } else if (name != "ir" && name != "profiles" && name != "sample") {
    return;
  }
  EngineGuard guard(*this);
  engine_->setRawData(channel, slot, engineIndex, words > 0 ? data.getData() : nullptr, words);
}

// Reads the value from the model, so it must run after the parameter is set. The special cases
// come before the switch because they go to several slots, a raw block, a field of the engine or
// the slot power rule; the switch handles what has one engine index or, when syncable, three.
void Preset::pushParameter(const MixParamAddress& a) {
  if (!engine_) return;
  if (a.isChannel()) {
    // Dropping these here lets applyAll run one list of strip names over all four channels.
    if (a.channel == 3 && (a.name == "mute" || a.name == "solo" || a.name == "phase")) return;
    if (a.channel != 3 && a.name == "bypass") return;
  }
  rk::Parameter* p = findParameter(a);
  if (!p) return;
  const int kind = p->getType();
  if (kind == rk::Parameter::kConstant) {
    if (p->getEngineIndex() >= 0) sendToEngine(a, p->getEngineIndex(), p->getUserValue());
    return;
  }
  if (a.isGlobal() && (a.name == "sidechain_on" || a.name == "sidechain_mix")) {
    // Either name sends both values to all 20 slots, so the order in which the two parameters are
    // set does not matter; a missing parameter counts as 0.
    const rk::Parameter* on = global_->getParameter("sidechain_on");
    const rk::Parameter* mix = global_->getParameter("sidechain_mix");
    const float onValue = on && on->getBoolValue() ? 1.0f : 0.0f;
    const float mixValue = mix ? mix->getUserValue() : 0.0f;
    EngineGuard guard(*this);
    for (int r = 0; r < kChannels; ++r)
      for (int s = 0; s < MixChannel::kSlots; ++s) {
        engine_->setSlotControl(r, s, DspEngine::kSlotSideChainOn, onValue);
        engine_->setSlotControl(r, s, DspEngine::kSlotSideChainMix, mixValue);
      }
    return;
  }
  if (a.isLfo() && a.name == "param") {
    // "1;3;mix" becomes row 1, column 3 and the engine index of "mix". Empty text, or a target
    // that cannot be modulated, still sends a default LfoTarget in place of the earlier one.
    LfoTarget t;
    const juce::String text = p->getStringValue();
    if (text.isNotEmpty()) {
      const MixParamAddress target = MixParamAddress::fromTokens(rk::SeparatedValues(text, ';'), 0);
      // Only a slot parameter with a descriptor row can be modulated.
      if (target.isSlot()) {
        if (const rk::Parameter* tp = findParameter(target); tp && tp->getEngineIndex() >= 0 &&
                                                             tp->getEngineIndex() < kPowerIndex) {
          t.row = target.channel;
          t.column = target.slot;
          t.parameterIndex = tp->getEngineIndex();
        }
      }
    }
    if (static_cast<unsigned>(a.slot) < static_cast<unsigned>(kLfos)) {
      EngineGuard guard(*this);
      // The last argument is a byte count here, while sendRaw passes 4-byte words.
      engine_->setRawData(0, -1, a.slot, &t, static_cast<int>(sizeof t));
    }
    return;
  }
  if (a.isAuxSend() && a.name == "split") {
    if (static_cast<unsigned>(a.slot) < static_cast<unsigned>(kSends)) {
      // Kept from -1 to kSendAfterFader, then rounded to a whole position, halves going to the
      // even neighbour. sendPosition is written directly, not through the ring, so it needs the
      // guard, which still holds while the latencies are updated.
      const float v = juce::jlimit(-1.0f, static_cast<float>(DspEngine::kSendAfterFader), p->getUserValue());
      EngineGuard guard(*this);
      engine_->sendPosition[a.slot] = static_cast<int32_t>(std::nearbyint(std::isnan(v) ? 1000.0f : v));
      engine_->updateLatencies();
    }
    return;
  }
  if (a.isChannel() && a.name == "bypass") {
    for (int s = 0; s < MixChannel::kSlots; ++s) applySlotPower(3, s);
    return;
  }
  // A slot's power goes through the slot rule, so the Out bypass holds.
  if (a.isSlot() && p->getEngineIndex() == kPowerIndex) {
    applySlotPower(a.channel, a.slot);
    return;
  }
  switch (kind) {
    case rk::Parameter::kEngineContinuous:
      sendToEngine(a, p->getEngineIndex(), p->getUserValue(), gliding_);
      break;
    case rk::Parameter::kEngineDiscrete:
    case rk::Parameter::kEngineList:
      sendToEngine(a, p->getEngineIndex(), p->getUserValue());
      break;
    case rk::Parameter::kEngineBool:
      sendToEngine(a, p->getEngineIndex(), p->getBoolValue() ? 1.0f : 0.0f);
      break;
    case rk::Parameter::kEngineSyncable: {
      // The flag, the free value and the synced choice are all sent each time, so the engine holds
      // both forms whichever is in use. The cast relies on this kind being an
      // EngineSyncableParameter.
      const auto* sp = static_cast<const rk::EngineSyncableParameter*>(p);
      sendToEngine(a, sp->getSyncParameter()->getEngineIndex(), sp->isSynced() ? 1.0f : 0.0f);
      sendToEngine(a, sp->getUnsyncedParameter()->getEngineIndex(), sp->getUnsyncedParameter()->getUserValue());
      sendToEngine(a, sp->getSyncedParameter()->getEngineIndex(),
                   static_cast<float>(sp->getSyncedParameter()->getIndexValue()));
      break;
    }
    case rk::Parameter::kEngineRaw:
      if (a.isSlot()) sendRaw(a.channel, a.slot, p->getEngineIndex(), a.name, p->getRawValue());
      break;
    default:
      break;
  }
}

void Preset::pushEffect(int channel, int slot) {
  const rk::Effect* fx = getEffect(channel, slot);
  for (int i = 0; i < fx->getNumParameters(); ++i) pushParameter({channel, slot, fx->getParameter(i)->getName()});
}

void Preset::applyEffect(int channel, int slot) {
  if (!engine_) return;
  engine_->chain(channel).setSlotEnabled(slot, false);
  pushEffect(channel, slot);
  applySlotPower(channel, slot);
}

// An Out slot runs only when its own power is on and the Out bypass is off. The stored power is
// not touched, so lifting the bypass brings back just the slots that were on. An effect without a
// "power" parameter is switched off.
void Preset::applySlotPower(int channel, int slot) {
  if (!engine_) return;
  const rk::Parameter* power = getEffect(channel, slot)->getParameter("power");
  bool on = power && power->getBoolValue();
  if (channel == 3) {
    const rk::Parameter* bypass = output_->getParameter("ch,out,bypass");
    on = on && !(bypass && bypass->getBoolValue());
  }
  EngineGuard guard(*this);
  engine_->setEffectPower(channel, slot, on ? 1 : 0);
}

void Preset::applyAll() {
  static const char* const kStrip[] = {"mute", "solo", "bypass", "phase", "volume", "pan"};
  static const char* const kLfoNames[] = {"waveform", "speed", "depth", "param"};
  for (int c = 0; c < kChannels; ++c) {
    for (int s = 0; s < MixChannel::kSlots; ++s) applyEffect(c, s);
    for (const char* n : kStrip) pushParameter(MixParamAddress::forChannel(c, n));
  }
  for (int k = 0; k < kLfos; ++k)
    for (const char* n : kLfoNames) pushParameter(MixParamAddress::forLfo(k, n));
  for (int s = 0; s < kSends; ++s) {
    pushParameter(MixParamAddress::forAuxSend(s, "level"));
    pushParameter(MixParamAddress::forAuxSend(s, "split"));
  }
  for (const char* n : {"in_lev", "sidechain_mix", "sidechain_on"}) pushParameter(MixParamAddress::forGlobal(n));
}

// ---------------------------------------------------------------------------- setters

bool Preset::acceptable(int kind, std::initializer_list<int> kinds) const {
  for (int k : kinds)
    if (k == kind) return true;
  return false;
}

// Stores, pushes, then compares with the value read back, so an input that the parameter stores as
// its old value reports no change, though it is still pushed. The accepted kinds differ per
// setter: an engine list is refused here and taken by setNormalValue.
bool Preset::setUserValue(const MixParamAddress& a, float value) {
  rk::Parameter* p = findParameter(a);
  if (!p || !acceptable(p->getType(), {Kind::kEngineContinuous, Kind::kFloat, Kind::kDiscrete, Kind::kEngineDiscrete,
                                       Kind::kList}))
    return false;
  if (std::isnan(value)) return false;  // no value to store
  const float before = p->getUserValue();
  p->setUserValue(value);
  pushParameter(a);
  const bool changed = !(before == p->getUserValue());
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setNormalValue(const MixParamAddress& a, float value) {
  rk::Parameter* p = findParameter(a);
  if (!p || !acceptable(p->getType(), {Kind::kEngineContinuous, Kind::kBool, Kind::kEngineBool, Kind::kEngineDiscrete,
                                       Kind::kEngineList, Kind::kEngineSyncable}))
    return false;
  // Must precede the limit, since jlimit lets NaN through; an input of 1.7 becomes 1.
  if (std::isnan(value)) return false;
  value = juce::jlimit(0.0f, 1.0f, value);  // normal values live in 0..1
  const float before = p->getNormalValue();
  p->setNormalValue(value);
  pushParameter(a);
  const bool changed = !(before == p->getNormalValue());
  // Comes after the push, so that the new switch state is on its way to the engine before the
  // profile is fetched.
  if (changed && p->getType() == rk::Parameter::kEngineBool) captureMatchingEqProfiles(a);
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setBoolValue(const MixParamAddress& a, bool value) {
  rk::Parameter* p = findParameter(a);
  if (!p || !acceptable(p->getType(), {Kind::kBool, Kind::kEngineBool})) return false;
  const bool before = p->getBoolValue();
  p->setBoolValue(value);
  pushParameter(a);
  const bool changed = before != p->getBoolValue();
  if (changed && p->getType() == rk::Parameter::kEngineBool) captureMatchingEqProfiles(a);
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setSynced(const MixParamAddress& a, bool synced) {
  rk::Parameter* p = findParameter(a);
  if (!p || p->getType() != rk::Parameter::kEngineSyncable) return false;
  const bool before = p->isSynced();
  p->setSynced(synced);
  pushParameter(a);
  const bool changed = before != p->isSynced();
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setStringValue(const MixParamAddress& a, const juce::String& text) {
  rk::Parameter* p = findParameter(a);
  if (!p || p->getType() != rk::Parameter::kString) return false;
  const juce::String before = p->getStringValue();
  p->setStringValue(text);
  pushParameter(a);
  const bool changed = before != p->getStringValue();
  if (changed) modified_ = true;
  return changed;
}

const rk::Parameter* Preset::rawParameter(int channel, int slot, const juce::String& name) const {
  const rk::Effect* fx = getEffect(channel, slot);
  const rk::Parameter* p = fx ? fx->getParameter(name) : nullptr;
  return p && p->getType() == rk::Parameter::kEngineRaw ? p : nullptr;
}

// The engine is handed the data before the model stores it, changed or not, and modified_ is left
// to the caller. count is in the caller's unit: setRawValue counts 4-byte words, setRawFloats
// pairs of floats.
bool Preset::setRaw(int channel, int slot, const juce::String& name, const juce::MemoryBlock& data, int count) {
  auto* p = const_cast<rk::Parameter*>(rawParameter(channel, slot, name));
  if (!p) return false;
  if (engine_) {
    EngineGuard guard(*this);
    engine_->setRawData(channel, slot, p->getEngineIndex(), data.getSize() > 0 ? data.getData() : nullptr, count);
  }
  return p->setRawValue(data);
}

bool Preset::setRawValue(int channel, int slot, const juce::String& name, const juce::MemoryBlock& data) {
  const bool changed = setRaw(channel, slot, name, data, static_cast<int>(juce::jmin(data.getSize(), kMaxRawBytes) / 4));
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setRawValueWithName(int channel, int slot, const juce::String& name, const juce::String& text,
                                 const juce::MemoryBlock& data) {
  const rk::Effect* fx = getEffect(channel, slot);
  rk::Parameter* textParam = fx ? fx->getParameter(name + "_name") : nullptr;
  // Both parameters are checked before either is written, so data is never stored without its
  // name. For "ir" the companion is "ir_name".
  if (!rawParameter(channel, slot, name) || !textParam || textParam->getType() != rk::Parameter::kString)
    return false;
  bool changed = setRaw(channel, slot, name, data, static_cast<int>(juce::jmin(data.getSize(), kMaxRawBytes) / 4));
  changed |= textParam->setStringValue(text);
  if (changed) modified_ = true;
  return changed;
}

bool Preset::setRawFloats(int channel, int slot, const juce::String& name, const juce::Array<float>& values) {
  juce::MemoryBlock data(values.begin(), sizeof(float) * static_cast<size_t>(values.size()));
  // Six floats are a count of 3; a float left over at the end is stored but not counted.
  const bool changed = setRaw(channel, slot, name, data, values.size() / 2);
  if (changed) modified_ = true;
  return changed;
}

// Fetches a matching EQ's profile from the engine into the model after "profile_a" or "profile_b"
// has changed. A slot for which hasMatchingEqProfile answers true keeps its data. The buffer
// starts zeroed, so floats the engine leaves out read as 0, and nothing is pushed back because the
// data came from the engine.
void Preset::captureMatchingEqProfiles(const MixParamAddress& a) {
  if (!engine_ || !a.isSlot() || (a.name != "profile_a" && a.name != "profile_b")) return;
  const rk::Effect* fx = getEffect(a.channel, a.slot);
  if (fx->getId() != "TA_HR_MATCHINGEQ") return;
  if (hasMatchingEqProfile(a.channel, a.slot)) return;
  rk::Parameter* profiles = fx->getParameter("profiles");
  if (!profiles) return;
  juce::MemoryBlock buffer(kMatchingEqProfileBytes, true);
  EngineGuard guard(*this);  // the change that ended the capture reaches the engine first
  engine_->getDisplayData(a.channel, a.slot, 3, static_cast<float*>(buffer.getData()));
  profiles->setRawValue(buffer);
}

// ---------------------------------------------------------------------------- slots

bool Preset::slotId(int channel, int slot, const char* id) const {
  const rk::Effect* fx = getEffect(channel, slot);
  return fx && fx->getId() == id;
}

bool Preset::isEmptySlot(int channel, int slot) const { return slotId(channel, slot, velmor::kEmptySlotId); }

juce::String Preset::getSlotGraph(int channel, int slot) const {
  const rk::Effect* fx = getEffect(channel, slot);
  return fx ? fx->getProperties().getValue("_graph") : juce::String();
}

bool Preset::isSlotBypassed(int channel, int slot) const {
  const rk::Effect* fx = getEffect(channel, slot);
  const rk::Parameter* power = fx ? fx->getParameter("power") : nullptr;
  return power && !power->getBoolValue();
}

bool Preset::setSlotBypassed(int channel, int slot, bool bypassed) {
  const rk::Effect* fx = getEffect(channel, slot);
  rk::Parameter* power = fx ? fx->getParameter("power") : nullptr;
  if (!power || power->getBoolValue() == !bypassed) return false;
  power->setBoolValue(!bypassed);
  // Goes through the slot rule rather than sending the new power itself, so an Out slot stays off
  // under the Out bypass.
  applySlotPower(channel, slot);
  modified_ = true;
  return true;
}

// Walks backwards because removal shifts the later targets down: with targets 1 and 2 both at this
// slot, removing 1 first would move 2 into its place and a forward loop would skip it.
void Preset::removeXfaderTargetsAt(int channel, int slot) {
  for (auto& x : xfaders_)
    for (int t = x->getNumTargets() - 1; t >= 0; --t) {
      const MixParamAddress& a = x->getTarget(t)->address;
      if (a.channel == channel && a.slot == slot) x->removeTarget(t);
    }
}

bool Preset::setEffect(int channel, int slot, const juce::String& id) {
  if (!validSlot(channel, slot)) return false;
  // Cross-fader and LFO targets name parameters of the outgoing effect, which the next one may
  // lack, so they are cleared first, also when the same id is chosen again.
  removeXfaderTargetsAt(channel, slot);
  for (int k = 0; k < kLfos; ++k) {
    const MixParamAddress t = getLfoTarget(k);
    if (t.channel == channel && t.slot == slot) setLfoTarget(k, {});
  }
  if (getEffect(channel, slot)->getId() == id) return false;
  std::unique_ptr<rk::Effect> fx = catalog_->createEffect(id);
  if (!fx) return false;
  channels_[static_cast<size_t>(channel)]->replaceEffect(slot, std::move(fx));
  if (engine_) {
    {
      // The guard covers just the exchange; applyEffect takes its own for the power it sets, and
      // the replaced effects are flushed after that.
      EngineGuard guard(*this);
      engine_->replaceEffect(shared_->getTypeCode(id), channel, slot, 0, nullptr);
    }
    applyEffect(channel, slot);
    engine_->flushRetiredEffects();
  }
  modified_ = true;
  return true;
}

bool Preset::copyEffect(int channel, int slot, int toChannel, int toSlot) {
  if (!validSlot(channel, slot) || !validSlot(toChannel, toSlot)) return false;
  if (channel == toChannel && slot == toSlot) return false;
  std::unique_ptr<rk::Effect> copy = getEffect(channel, slot)->clone();
  // Read now, since the move below leaves copy null while the engine still needs the type code.
  const juce::String id = copy->getId();
  channels_[static_cast<size_t>(toChannel)]->replaceEffect(toSlot, std::move(copy));
  removeXfaderTargetsAt(toChannel, toSlot);
  if (engine_) {
    {
      EngineGuard guard(*this);
      engine_->replaceEffect(shared_->getTypeCode(id), toChannel, toSlot, 0, nullptr);
    }
    applyEffect(toChannel, toSlot);
    // Copies in a row would otherwise pile replaced effects up in the retired lists.
    engine_->flushRetiredEffects();
  }
  modified_ = true;
  return true;
}

bool Preset::swapSlots(int c1, int s1, int c2, int s2) {
  if (!validSlot(c1, s1) || !validSlot(c2, s2)) return false;
  if (c1 == c2 && s1 == s2) return false;
  // Slot s1 is empty until the third step puts b there, so nothing may read it in between. The
  // labels below are looked up at the new addresses and therefore need the finished swap.
  std::unique_ptr<rk::Effect> a = channels_[static_cast<size_t>(c1)]->replaceEffect(s1, nullptr);
  std::unique_ptr<rk::Effect> b = channels_[static_cast<size_t>(c2)]->replaceEffect(s2, std::move(a));
  channels_[static_cast<size_t>(c1)]->replaceEffect(s1, std::move(b));
  for (auto& x : xfaders_)
    for (int t = 0; t < x->getNumTargets(); ++t) {
      MixXfader::Target* target = x->getTarget(t);
      MixParamAddress& addr = target->address;
      // The else matters: a target just moved to the second slot would match the second test and
      // be moved back.
      if (addr.channel == c1 && addr.slot == s1)
        addr = {c2, s2, addr.name};
      else if (addr.channel == c2 && addr.slot == s2)
        addr = {c1, s1, addr.name};
      else
        continue;
      target->label = getTargetLabel(addr);
    }
  for (int k = 0; k < kLfos; ++k) {
    const MixParamAddress t = getLfoTarget(k);
    if (t.channel == c1 && t.slot == s1)
      setLfoTarget(k, {c2, s2, t.name});
    else if (t.channel == c2 && t.slot == s2)
      setLfoTarget(k, {c1, s1, t.name});
  }
  if (engine_) {
    EngineGuard guard(*this);
    engine_->swapSlots(c1, s1, c2, s2);
  }
  modified_ = true;
  return true;
}

bool Preset::readEffectState(int channel, int slot, const juce::XmlElement& element) {
  rk::Effect* fx = getEffect(channel, slot);
  if (!fx) return false;
  fx->readState(element, 2);
  pushEffect(channel, slot);
  return true;
}

// ---------------------------------------------------------------------------- LFO targets, labels

MixParamAddress Preset::getLfoTarget(int lfo) const {
  const juce::String text = getStringValue(MixParamAddress::forLfo(lfo, "param"));
  if (text.isEmpty()) return {};
  return MixParamAddress::fromTokens(rk::SeparatedValues(text, ';'), 0);
}

// A null target is stored as empty text, the form getLfoTarget reads back as null. setStringValue
// does the push and marks the change.
bool Preset::setLfoTarget(int lfo, const MixParamAddress& target) {
  return setStringValue(MixParamAddress::forLfo(lfo, "param"),
                        target.isNull() ? juce::String() : target.toString().toString());
}

// Counts slots from 0, while getDisplayName counts from 1: channel 0, slot 2 gives "IN 2, " here
// and "IN 3, " there, followed by the parameter's label. When no parameter is found, this one
// falls back on the address's name and the other leaves just the prefix.
juce::String Preset::getTargetLabel(const MixParamAddress& a) const {
  juce::String text;
  if (a.isSlot()) text << kUpperChannelWords[a.channel] << juce::String::formatted(" %d, ", a.slot);
  const rk::Parameter* p = findParameter(a);
  return text + (p ? p->getLabel() : a.name);
}

juce::String Preset::getDisplayName(const MixParamAddress& a) const {
  if (a.isNull()) return {};
  juce::String text;
  if (a.isChannel() || a.isSlot()) text << kUpperChannelWords[a.channel] << " ";
  if (a.isSlot()) text << juce::String::formatted("%d, ", a.slot + 1);
  const rk::Parameter* p = findParameter(a);
  return p ? text + p->getLabel() : text;
}
