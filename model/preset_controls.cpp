// The preset's tags and information, cross-faders, pad axes and slot queries.

#include "model/globals.h"
#include "model/preset.h"
#include "model/shared_res.h"

// ---------------------------------------------------------------------------- tags

int Preset::getTagCount(bool user) const { return static_cast<int>((user ? userTags_ : reservedTags_).size()); }

// The cast to unsigned turns a negative index into a huge number, so one comparison rejects both
// ends: -1 becomes 4294967295 and yields nullptr. The pointer leads into the vector itself, so
// don't keep it across an insertion or removal of tags.
const PresetTag* Preset::getTag(bool user, int index) const {
  const auto& list = user ? userTags_ : reservedTags_;
  return static_cast<unsigned>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

// A missing tag gives an empty string, the same answer as a tag whose name is empty; use getTag()
// where the difference matters.
juce::String Preset::getTagName(bool user, int index) const {
  const PresetTag* t = getTag(user, index);
  return t ? t->name : juce::String();
}

juce::String Preset::getTagValue(bool user, int index) const {
  const PresetTag* t = getTag(user, index);
  return t ? t->value : juce::String();
}

// Returns the first exact, case-sensitive match, or -1. Names are not kept unique when user tags
// are added or renamed, so later duplicates are never found here.
int Preset::indexOfTag(bool user, const juce::String& name) const {
  const auto& list = user ? userTags_ : reservedTags_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}

// False means that nothing changed, either because the index is out of range or because the value
// is already there. Only a real change marks the preset as modified.
bool Preset::setTagValue(bool user, int index, const juce::String& value) {
  auto& list = user ? userTags_ : reservedTags_;
  if (static_cast<unsigned>(index) >= list.size() || list[static_cast<size_t>(index)].value == value) return false;
  list[static_cast<size_t>(index)].value = value;
  modified_ = true;
  return true;
}

// Works on the user list alone; reserved names cannot be changed through it. The new name is
// compared with the tag's own old name only, not with the other tags.
bool Preset::setUserTagName(int index, const juce::String& name) {
  if (static_cast<unsigned>(index) >= userTags_.size() || userTags_[static_cast<size_t>(index)].name == name)
    return false;
  userTags_[static_cast<size_t>(index)].name = name;
  modified_ = true;
  return true;
}

// An index outside the list appends. With three tags, 1 inserts before the second one, while -1, 3
// and 7 all add at the end, which is what addUserTag() relies on.
bool Preset::insertUserTag(int index, const juce::String& name, const juce::String& value) {
  const size_t at = index < 0 || static_cast<size_t>(index) > userTags_.size() ? userTags_.size()
                                                                               : static_cast<size_t>(index);
  userTags_.insert(userTags_.begin() + static_cast<std::ptrdiff_t>(at), PresetTag{name, value});
  modified_ = true;
  return true;
}

bool Preset::addUserTag(const juce::String& name, const juce::String& value) { return insertUserTag(-1, name, value); }

bool Preset::removeUserTag(int index) {
  if (static_cast<unsigned>(index) < userTags_.size()) userTags_.erase(userTags_.begin() + index);
  modified_ = true;  // callers rely on the answer being true
  return true;
}

bool Preset::isReservedTagName(const juce::String& name) {
  for (const char* n : velmor::kReservedTagNames)
    if (name == n) return true;
  return false;
}

bool Preset::setInformation(const juce::String& text) {
  if (information_ == text) return false;
  information_ = text;
  modified_ = true;
  return true;
}

// Order counts as well as content: each reserved tag must stand at its place in the table. The
// size is compared first, so the loop below cannot index past the end of the list.
bool Preset::hasStandardLayout() const {
  if (reservedTags_.size() != static_cast<size_t>(velmor::kNumReservedTags)) return false;
  for (int i = 0; i < velmor::kNumReservedTags; ++i)
    if (reservedTags_[static_cast<size_t>(i)].name != velmor::kReservedTagNames[i]) return false;
  if (channels_.size() != static_cast<size_t>(kChannels)) return false;
  for (const auto& c : channels_)
    if (c->getNumSlots() != MixChannel::kSlots) return false;
  return true;
}

// ---------------------------------------------------------------------------- cross-faders

MixXfader* Preset::getXfader(int index) const {
  // The preset keeps ownership. Each cross-fader is a separate heap object, so this pointer
  // survives insertions of others, but not the removal of its own cross-fader.
  return static_cast<unsigned>(index) < xfaders_.size() ? xfaders_[static_cast<size_t>(index)].get() : nullptr;
}

float Preset::getXfaderPosition(int index) const {
  const MixXfader* x = getXfader(index);
  return x ? x->position : 0.0f;
}

// Users see numbers from 1: index 0 with the label "Drive" reads "1: Drive", and without a label,
// or without such a cross-fader, "Xfader 1".
juce::String Preset::getXfaderDisplayName(int index) const {
  const MixXfader* x = getXfader(index);
  if (x && x->label.isNotEmpty()) return juce::String(index + 1) + ": " + x->label;
  return "Xfader " + juce::String(index + 1);
}

// An empty label and a missing cross-fader both fall back to the plain "On" or "Off".
juce::String Preset::getXfaderSwitchText(int index, bool on) const {
  const MixXfader* x = getXfader(index);
  const juce::String label = x ? (on ? x->onLabel : x->offLabel) : juce::String();
  return label.isNotEmpty() ? label : juce::String(on ? "On" : "Off");
}

// An index outside 0 to the current count appends, as with user tags. The type is stored without a
// check.
bool Preset::insertXfader(int index, int type) {
  const int at = index < 0 || index > getXfaderCount() ? getXfaderCount() : index;
  auto x = std::make_unique<MixXfader>();
  x->type = type;
  xfaders_.insert(xfaders_.begin() + at, std::move(x));
  // Pad axes hold cross-fader indices, so those at or behind the new place move up to keep their
  // cross-fader. Inserting at 1 turns {0, 2, -1} into {0, 3, -1}; an unassigned -1 stays, because
  // the place is never negative.
  for (int& axis : pad_)
    if (axis >= at) ++axis;
  modified_ = true;
  return true;
}

bool Preset::removeXfader(int index) {
  if (!getXfader(index)) return false;
  xfaders_.erase(xfaders_.begin() + index);
  // The reverse of the shift on insertion: an axis on the removed cross-fader becomes unassigned
  // and higher ones move down. Removing 1 turns {1, 2, 0} into {-1, 1, 0}.
  for (int& axis : pad_) {
    if (axis == index)
      axis = -1;
    else if (axis > index)
      --axis;
  }
  modified_ = true;
  return true;
}

bool Preset::setXfaderPosition(int index, float position) {
  MixXfader* x = getXfader(index);
  // NaN must be caught before the clamp, because jlimit's comparisons are all false for it and
  // would let it through. Other values are limited, so 1.3 becomes 1.0.
  if (!x || std::isnan(position)) return false;
  if (!x->setPosition(juce::jlimit(0.0f, 1.0f, position))) return false;
  {
    // All targets change between two blocks, and on a playing preset they glide there:
    // a host moves the control in steps of its block.
    ValueBatch batch(*this);
    // The old flag is put back after the loop instead of being cleared, so a caller that already
    // had gliding on keeps it. A non-null engineLock_ is what marks the preset as playing.
    const bool was = gliding_;
    gliding_ = engineLock_ != nullptr;
    for (int t = 0; t < x->getNumTargets(); ++t) applyXfaderTarget(index, t);
    gliding_ = was;
  }
  modified_ = true;
  return true;
}

bool Preset::setXfaderLabel(int index, const juce::String& text) {
  MixXfader* x = getXfader(index);
  if (!x || !x->setName(text)) return false;
  modified_ = true;
  return true;
}

bool Preset::setXfaderSwitchLabel(int index, bool on, const juce::String& text) {
  MixXfader* x = getXfader(index);
  if (!x) return false;
  juce::String& label = on ? x->onLabel : x->offLabel;
  if (label == text) return false;
  label = text;
  modified_ = true;
  return true;
}

// An address can occur only once in a cross-fader; a second attempt returns false. Adding sends no
// value to the parameter; the next accepted position change does.
bool Preset::addXfaderTarget(int index, int position, const MixParamAddress& address, float min, float max,
                             float curve, bool valid) {
  MixXfader* x = getXfader(index);
  if (!x || x->indexOfTarget(address) >= 0) return false;
  x->insertTarget(position, address, getTargetLabel(address), min, max, curve, valid);
  modified_ = true;
  return true;
}

bool Preset::removeXfaderTarget(int index, int target) {
  MixXfader* x = getXfader(index);
  if (!x) return false;
  x->removeTarget(target);
  modified_ = true;
  return true;
}

// The minimum is the target's value A and the maximum its value B. After an accepted change the
// target is applied at once, so the parameter follows without a move of the control. The maximum
// and curve setters work the same way.
bool Preset::setXfaderTargetMin(int index, int target, float value) {
  MixXfader* x = getXfader(index);
  if (!x || !x->getTarget(target) || !x->setTargetValueA(target, value)) return false;
  applyXfaderTarget(index, target);
  modified_ = true;
  return true;
}

bool Preset::setXfaderTargetMax(int index, int target, float value) {
  MixXfader* x = getXfader(index);
  if (!x || !x->getTarget(target) || !x->setTargetValueB(target, value)) return false;
  applyXfaderTarget(index, target);
  modified_ = true;
  return true;
}

bool Preset::setXfaderTargetCurve(int index, int target, float value) {
  MixXfader* x = getXfader(index);
  if (!x || !x->getTarget(target) || !x->setTargetCurve(target, value)) return false;
  applyXfaderTarget(index, target);
  modified_ = true;
  return true;
}

// The one place where a cross-fader reaches a parameter. It passes on the target's current value,
// so the position or range has to be updated first. Missing or invalid targets are passed over
// silently, which lets callers loop without checks.
void Preset::applyXfaderTarget(int index, int target) {
  const MixXfader* x = getXfader(index);
  const MixXfader::Target* t = x ? x->getTarget(target) : nullptr;
  if (t && t->valid) setNormalValue(t->address, t->current);
}

// Goes by ascending cross-fader index, so where two of them drive the same parameter, the one with
// the higher index writes last.
void Preset::applyAllXfaders() {
  for (int i = 0; i < getXfaderCount(); ++i)
    for (int t = 0; t < xfaders_[static_cast<size_t>(i)]->getNumTargets(); ++t) applyXfaderTarget(i, t);
}

// Axes run from 0 to 2. The cross-fader index itself is not checked, and -1 stands for no
// assignment, as after removeXfader().
bool Preset::setPadAxis(int axis, int xfader) {
  if (static_cast<unsigned>(axis) >= 3u || pad_[axis] == xfader) return false;
  pad_[axis] = xfader;
  modified_ = true;
  return true;
}

int Preset::getPadAxis(int axis) const { return static_cast<unsigned>(axis) < 3u ? pad_[axis] : -1; }

// ---------------------------------------------------------------------------- slot queries

bool Preset::isEqSlot(int c, int s) const { return slotId(c, s, "TA_HARBECK_EQ2"); }
bool Preset::isMsEqSlot(int c, int s) const { return slotId(c, s, "TA_HARBECK_EQ2_MS"); }
bool Preset::isExtendedEqSlot(int c, int s) const { return slotId(c, s, "TA_EXTENDED_EQ"); }
bool Preset::isMatchingEqSlot(int c, int s) const { return slotId(c, s, "TA_HR_MATCHINGEQ"); }
bool Preset::isGuitarAmpSlot(int c, int s) const { return slotId(c, s, "TA_GUITAR_AMP"); }

// One profile, A or B, is enough. The id test comes first because the effect pointer is used below
// without a check.
bool Preset::hasMatchingEqProfile(int c, int s) const {
  if (!isMatchingEqSlot(c, s)) return false;
  const rk::Effect* fx = getEffect(c, s);
  for (const char* name : {"profile_a", "profile_b"})
    if (const rk::Parameter* p = fx->getParameter(name); p && p->getBoolValue()) return true;
  return false;
}

// Tells how many reduction meters the slot's effect has: four for the multiband compressor, two
// for the M/S limiter, one for the ids in the list and zero for others or an empty result from
// getEffect().
int Preset::getReductionMeterCount(int c, int s) const {
  const rk::Effect* fx = getEffect(c, s);
  if (!fx) return 0;
  const juce::String& id = fx->getId();
  if (id == "TA_MULTIBANDCOMPR") return 4;
  if (id == "TA_HARBECK_LIMITERMS") return 2;
  for (const char* one : {"TA_HARBECK_LIMITER", "TA_TRANSIENT_DESIGNER", "TA_FREQ_GATE", "TA_DEESSER",
                          "TA_MASTERLIMITER", "TA_LIMITER143"})
    if (id == one) return 1;
  return 0;
}

// Without an engine the peak reads as silence, on a decibel scale where 0 would be a loud signal;
// the other three meters fall back to 0.
float Preset::getSlotPeak(int c, int s) { return engine_ ? engine_->readMeter(c, s, 0) : DspEngine::kSilentDb; }
float Preset::getSlotValue(int c, int s) { return engine_ ? engine_->readMeter(c, s, 1) : 0.0f; }
float Preset::getBandReduction(int c, int s, int band) { return engine_ ? engine_->getMeter(c, s, 3, 0, band, 0) : 0.0f; }
float Preset::getBandPeak(int c, int s, int band) { return engine_ ? engine_->getMeter(c, s, 4, 0, band, 0) : 0.0f; }

// Adds the weights of all slots to a fixed base of 7 and divides by the shared ceiling: weights of
// 43 with a ceiling of 100 give 50 / 100 = 0.5. Every slot must hold an effect here. A ceiling of
// zero or less gives 0 instead of a division by it.
float Preset::getProcessingLoad() const {
  float sum = 7.0f;
  for (int c = 0; c < kChannels; ++c)
    for (int s = 0; s < MixChannel::kSlots; ++s) sum += getEffect(c, s)->getProcessingWeight();
  const float ceiling = shared_->getLoadCeiling();
  return ceiling > 0.0f ? sum / ceiling : 0.0f;
}

namespace {

using Kind = rk::Parameter;  // the parameter kinds, rk::Parameter::Kind

// Parameters no cross-fader may drive: unstored ones, and a matching EQ's "mode".
bool excludedTarget(const Preset& preset, const MixParamAddress& a, const rk::Parameter* p) {
  // This also covers an address that matches no parameter, so callers may use the pointer once
  // this function has returned false.
  if (!p || !p->isStored()) return true;
  return a.isSlot() && a.name == "mode" && preset.isMatchingEqSlot(a.channel, a.slot);
}

}  // namespace

bool Preset::canDriveFader(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  return !excludedTarget(*this, a, p) &&
         acceptable(p->getType(), {Kind::kEngineContinuous, Kind::kBool, Kind::kEngineBool, Kind::kDiscrete,
                                   Kind::kEngineDiscrete, Kind::kEngineList, Kind::kEngineSyncable});
}

bool Preset::canDriveSwitch(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  if (excludedTarget(*this, a, p)) return false;
  const int k = p->getType();
  // A switch has two states, so a discrete parameter qualifies only with exactly two positions;
  // one with three is refused here.
  return k == Kind::kBool || k == Kind::kEngineBool ||
         ((k == Kind::kDiscrete || k == Kind::kEngineDiscrete) && p->getNumPositions() == 2);
}

bool Preset::canDriveSelector(const MixParamAddress& a) const {
  const rk::Parameter* p = findParameter(a);
  // A range test on the enum's order: every kind between kBool and kEngineList is accepted, so
  // adding or moving a kind there changes what a selector may drive.
  return !excludedTarget(*this, a, p) && p->getType() >= Kind::kBool && p->getType() <= Kind::kEngineList;
}

bool Preset::isValidXfaderTarget(const MixParamAddress& a, int xfader) const {
  const MixXfader* x = getXfader(xfader);
  const int type = x ? x->type : -1;
  switch (type) {
    case MixXfader::kFader: return canDriveFader(a);
    case MixXfader::kSwitch: return canDriveSwitch(a);
    case MixXfader::kSelector: return canDriveSelector(a);
    // Any other type, and an index without a cross-fader (type -1), places no restriction on the
    // address.
    default: return true;
  }
}
