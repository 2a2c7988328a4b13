/*
 * Implements the plug-in's parameters: continuous numbers, switches, label and value lists, values
 * that can be synced, raw blocks and strings. createParameter builds one from a catalog element,
 * and the "new..." functions build some of them from values already read. Values are then reached
 * through numbered kinds, whose meaning depends on the getter or setter and on the class; an
 * unknown kind changes nothing or gives a neutral answer. State travels as one "parameter"
 * element, written by createStateXml and checked by checkElement before readStateXml takes its
 * value. The setters ask mayChange first and stay silent when it refuses.
 */
#include "framework/plugin/legacy/parameter.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <limits>

#include "text/base64.h"
#include "text/value_format.h"

namespace rk::legacy {

namespace {

// Each class has its own hundred of codes (201 and up for continuous values, 301 and up for
// switches), so a code tells both the class and the cause.
bool fail(int code, int* errorCode) {
  if (errorCode != nullptr) *errorCode = code;
  return false;
}

// A number of a state document that a float holds. NaN, an infinity or a value past the
// float range is refused: no value of ours is one, and the texts made of it are undefined.
bool readStateFloat(const juce::XmlElement& e, const char* attribute, float& value) {
  // A missing attribute reads as 0. The range is tested on the double, before the cast: 1e39 is
  // finite as a double but past the largest float, about 3.4e38, and is refused.
  const double v = e.getDoubleAttribute(attribute);
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(v);
  return true;
}

// A catalog number: one no float holds counts as absent (0), so every value a catalog
// gives is one its states can carry and read back.
float catalogFloat(const juce::XmlElement& e, const char* attribute) {
  float value = 0.0f;
  return readStateFloat(e, attribute, value) ? value : 0.0f;
}

// A C cast of a float to int, defined for every input: values beyond the int range stop
// at its ends and NaN gives 0, where the plain cast would be undefined.
int truncateToInt(float x) {
  // Only NaN differs from itself. 2147483520 is the largest float below 2^31, so whatever passes
  // both range tests fits an int.
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

// The normal value of step i over c steps, and the step of a normal value.
float stepToNormal(int i, int c) { return c <= 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(c - 1); }
int normalToStep(float x, int c) { return c <= 1 ? 0 : truncateToInt(static_cast<float>(c - 1) * x + 0.5f); }

// Bounds an index to a list of c entries; a list-less parameter keeps what it is given.
int boundIndex(int i, int c) { return c > 0 ? juce::jlimit(0, c - 1, i) : i; }

juce::String number3(float x, bool kilo, bool milli) { return rk::formatValueWithUnit(x, kilo, milli, "", "-"); }
juce::String number2(float x) { return rk::formatValueWithUnitShort(x, false, false, "", "-"); }

}  // namespace

// The unit picks the format, and the named units are tested before the general number at the end.
// The normal value matters only to the three Q units, whose ends at exactly 0 or 1 stand for a
// filter shape instead of a number. Those units and "+%" ignore withUnit.
juce::String continuousValueText(float normal, float user, const juce::String& unit, bool withUnit) {
  const float a = normal, b = user;
  const auto decibels = [&](const juce::String& number) {
    // From -1000 down the level counts as silence, and the text carries no unit even when one is
    // asked for.
    if (b <= -1000.0f) return juce::String("-oo");
    return withUnit ? number + " dB" : number;
  };
  if (unit == "Qs") return a == 0.0f ? juce::String("Shelf") : juce::String::formatted("%.2f", b);
  if (unit == "Qxl")
    return a == 0.0f ? juce::String("L-Shelf") : a == 1.0f ? juce::String("HPF") : juce::String::formatted("%.2f", b);
  if (unit == "Qxh")
    return a == 0.0f ? juce::String("H-Shelf") : a == 1.0f ? juce::String("LPF") : juce::String::formatted("%.2f", b);
  if (unit == "dB") return decibels(juce::String::formatted("%.1f", b));
  if (unit == "dB-2digit") return decibels(number2(b));
  if (unit == "dB-3digit") return decibels(number3(b, false, false));
  if (unit == "+%") return b == 0.0f ? juce::String("Original") : juce::String::formatted("%+.0f %%", b);
  if (unit == "%LR") {
    // The sign turns into a side letter, so the number is made from the magnitude: -25 reads "L "
    // and then the text for 25. Exactly 0 has no side.
    const juce::String magnitude = number3(std::fabs(b), false, false);
    if (!withUnit) return magnitude;
    return b == 0.0f ? juce::String("0") : (b < 0.0f ? "L " : "R ") + magnitude;
  }
  // The kilo and milli flags are set only when the unit is shown as well, as a scaled number would
  // be misread without it.
  const juce::String text = number3(b, withUnit && unit == "Hz", withUnit && unit == "s");
  if (!withUnit || unit.isEmpty()) return text;
  // A text that ends in a digit gets a space before the unit; one that ends in a letter, such as a
  // "k", is joined to it directly, giving "kHz".
  return (juce::CharacterFunctions::isDigit(text.getLastCharacter()) ? text + " " : text) + unit;
}

// ---------------------------------------------------------------------------------------

Parameter::Parameter(const juce::String& name) { info_.name = name; }

Parameter::Parameter(const Info& info) : info_(info) {}

bool Parameter::isEngineParameter() const {
  const int kind = getKind();
  return kind == 1 || (kind >= 3 && kind <= 8);
}

// Tests the tag, the name and then the attribute, and the first failure decides the code. The tag
// may differ in case, the name may not. It changes nothing, so an element refused here leaves the
// parameter's value as it was.
bool Parameter::checkElement(const juce::XmlElement& e, int wrongTag, int wrongName, const char* attribute,
                             int missing, int* errorCode) const {
  if (!e.getTagName().equalsIgnoreCase("parameter")) return fail(wrongTag, errorCode);
  if (e.getStringAttribute("name") != info_.name) return fail(wrongName, errorCode);
  if (!e.hasAttribute(attribute)) return fail(missing, errorCode);
  return true;
}

// The common start of a state element; the name written here is what checkElement compares on the
// way back.
std::unique_ptr<juce::XmlElement> Parameter::stateElement() const {
  auto e = std::make_unique<juce::XmlElement>("parameter");
  e->setAttribute("name", info_.name);
  return e;
}

// ---------------------------------------------------------------------------------------

EngineContinuousParameter::EngineContinuousParameter(const Info& info, int engineIndex, float defaultUser,
                                                     const juce::String& unit)
    : Parameter(info),
      engineIndex_(engineIndex),
      unit_(unit),
      defaultUser_(defaultUser),
      defaultNormal_(-1.0f),
      user_(defaultUser),
      normal_(-1.0f) {}

// Copies the whole object, so the clone starts with the current value and not with the default.
// The flag makes no difference here.
std::unique_ptr<Parameter> EngineContinuousParameter::clone(bool) const {
  return std::make_unique<EngineContinuousParameter>(*this);
}

// Only the user value is stored. Reading it back leaves the normal value alone, so whoever
// restores a state has to bring the normal value up to date.
std::unique_ptr<juce::XmlElement> EngineContinuousParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("user_value", user_);
  return e;
}

bool EngineContinuousParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 201, 202, "user_value", 203, errorCode)) return false;
  float value;
  if (!readStateFloat(e, "user_value", value)) return fail(204, errorCode);
  // Goes through the setter without force, so mayChange has its say. A refusal there is not an
  // error: the element was valid and the result is still true.
  setFloat(1, value, false);
  return true;
}

// Kind 0 is the normal value, 1 the user value and 2 the default's normal value. None is worked
// out from another, so a caller that changes one must set its partner too. Both normal values
// start at -1, which lies outside 0 to 1 and shows that they have not been set yet.
void EngineContinuousParameter::setFloat(int kind, float value, bool force) {
  if (!mayChange(force)) return;
  if (kind == 0) normal_ = value;
  if (kind == 1) user_ = value;
  if (kind == 2) defaultNormal_ = value;
}

// The kinds match those of setFloat, plus 3 for the default user value, which is fixed at
// construction.
float EngineContinuousParameter::getFloat(int kind) const {
  switch (kind) {
    case 0: return normal_;
    case 1: return user_;
    case 2: return defaultNormal_;
    case 3: return defaultUser_;
    default: return 0.0f;
  }
}

int EngineContinuousParameter::getInt(int kind) const { return kind == 0 ? engineIndex_ : 0; }

// Kind 0 is the text with its unit, 1 the text without and 4 the unit alone. Any other kind leaves
// out untouched, so the caller should pass a string with a known content.
void EngineContinuousParameter::getText(int kind, juce::String& out, int) const {
  if (kind == 0 || kind == 1) out = continuousValueText(normal_, user_, unit_, kind == 0);
  if (kind == 4) out = unit_;
}

// ---------------------------------------------------------------------------------------

namespace {

// Switches named "power" and "force_mono" are the effect's own power and mono switches.
int switchKind(const juce::String& name) { return name == "power" ? 3 : name == "force_mono" ? 4 : 2; }

}  // namespace

// The name alone decides the kind, once, at construction.
BoolParameter::BoolParameter(const juce::String& name) : Parameter(name), kind_(switchKind(name)) {}

BoolParameter::BoolParameter(const Info& info, bool defaultOn, const juce::String& offText,
                             const juce::String& onText)
    : Parameter(info),
      kind_(switchKind(info.name)),
      offText_(offText),
      onText_(onText),
      defaultOn_(defaultOn),
      on_(defaultOn) {}

std::unique_ptr<Parameter> BoolParameter::clone(bool) const { return std::make_unique<BoolParameter>(*this); }

juce::String BoolParameter::getTypeName() const {
  return kind_ == 3 ? "power_bool" : kind_ == 4 ? "force_mono_bool" : "bool";
}

std::unique_ptr<juce::XmlElement> BoolParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("user_value", on_ ? 1 : 0);
  return e;
}

bool BoolParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 301, 302, "user_value", 303, errorCode)) return false;
  // JUCE reads a bool attribute by its first character, so "1", "true" and "yes" are on and other
  // texts are off; there is no code for a malformed value.
  setBool(1, e.getBoolAttribute("user_value"), false);
  return true;
}

void BoolParameter::setBool(int kind, bool value, bool force) {
  if (mayChange(force) && kind == 1) on_ = value;
}

// Takes only the normal value, kind 0, while setBool takes only the user value, kind 1. The switch
// point is 0.5: 0.5 is on, 0.49 is off, and NaN is off because the comparison fails.
void BoolParameter::setFloat(int kind, float value, bool force) {
  if (mayChange(force) && kind == 0) on_ = value >= 0.5f;
}

bool BoolParameter::getBool(int kind) const { return kind == 1 ? on_ : kind == 2 ? defaultOn_ : false; }

float BoolParameter::getFloat(int kind) const {
  if (kind == 0) return on_ ? 1.0f : 0.0f;
  if (kind == 2) return defaultOn_ ? 1.0f : 0.0f;
  return 0.0f;
}

// Kinds 6, 7 and 8 are the count, the current and the default index, as in EngineIndexedParameter,
// so a switch can be read like a list of two entries.
int BoolParameter::getInt(int kind) const {
  switch (kind) {
    case 6: return 2;
    case 7: return on_ ? 1 : 0;
    case 8: return defaultOn_ ? 1 : 0;
    default: return 0;
  }
}

void BoolParameter::getText(int kind, juce::String& out, int) const {
  if (kind == 0) out = on_ ? onText_ : offText_;
  if (kind == 5) out = offText_;
  if (kind == 6) out = onText_;
}

EngineBoolParameter::EngineBoolParameter(const Info& info, int engineIndex, bool defaultOn,
                                         const juce::String& offText, const juce::String& onText)
    : BoolParameter(info, defaultOn, offText, onText), engineIndex_(engineIndex) {}

std::unique_ptr<Parameter> EngineBoolParameter::clone(bool) const {
  return std::make_unique<EngineBoolParameter>(*this);
}

// The base class answers 0 for kind 0; here it is the engine index, and the other kinds pass
// through.
int EngineBoolParameter::getInt(int kind) const { return kind == 0 ? engineIndex_ : BoolParameter::getInt(kind); }

// ---------------------------------------------------------------------------------------

EngineIndexedParameter::EngineIndexedParameter(const Info& info, int engineIndex, int defaultIndex,
                                               const juce::StringArray& labels, int limit)
    : Parameter(info), engineIndex_(engineIndex), labels_(labels), limit_(limit) {
  // Set in the body because bound reads limit_, which the initialiser list has filled by now. With
  // a limit of 4 a default of 9 becomes 3.
  defaultIndex_ = index_ = bound(defaultIndex);
}

// The limit is held apart from the label count. The bounds follow the limit, while the normal
// values follow the labels; a limit of 0 or less leaves an index as given.
int EngineIndexedParameter::bound(int index) const { return boundIndex(index, limit_); }

// Kind 0 means the current index and any other kind the default one; the callers here pass only 0
// or 2.
float EngineIndexedParameter::getNormal(int kind) const {
  return stepToNormal(kind == 0 ? index_ : defaultIndex_, labels_.size());
}

// With 4 labels, 1.5 gives 3 * 1.5 + 0.5 = 5, which a limit of 4 brings back to 3.
void EngineIndexedParameter::setFromNormal(float value) { index_ = bound(normalToStep(value, labels_.size())); }

void EngineIndexedParameter::setInt(int kind, int value, bool force) {
  if (mayChange(force) && kind == 7) index_ = bound(value);
}

int EngineIndexedParameter::getInt(int kind) const {
  switch (kind) {
    case 0: return engineIndex_;
    case 6: return labels_.size();
    case 7: return index_;
    case 8: return defaultIndex_;
    default: return 0;
  }
}

void EngineIndexedParameter::getText(int kind, juce::String& out, int index) const {
  // JUCE's arrays answer an empty text for an index outside them.
  if (kind == 0) out = labels_[index_];
  // Looks up the index passed in, so a caller can list the texts without changing the value.
  if (kind == 2) out = labels_[index];
}

std::unique_ptr<Parameter> EngineDiscreteParameter::clone(bool) const {
  return std::make_unique<EngineDiscreteParameter>(*this);
}

// Stores the index and not the label, so changing the order of a catalog's labels changes what
// saved states select.
std::unique_ptr<juce::XmlElement> EngineDiscreteParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("user_value", getIndex());
  return e;
}

bool EngineDiscreteParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 501, 502, "user_value", 503, errorCode)) return false;
  // A text that is no number reads as 0 and an index past the limit is bounded, so a present
  // attribute is enough and no code for a bad value is needed.
  setInt(7, e.getIntAttribute("user_value"), false);
  return true;
}

void EngineDiscreteParameter::setFloat(int kind, float value, bool force) {
  if (!mayChange(force)) return;
  if (kind == 0) setFromNormal(value);
  // The user value is the index itself, rounded to the nearest: 2.6 + 0.5 = 3.1 gives 3.
  // truncateToInt keeps NaN and huge values defined before the index is bounded.
  if (kind == 1) setIndexBounded(truncateToInt(value + 0.5f));
}

float EngineDiscreteParameter::getFloat(int kind) const {
  if (kind == 0 || kind == 2) return getNormal(kind);
  if (kind == 1) return static_cast<float>(getIndex());
  if (kind == 3) return static_cast<float>(getDefaultIndex());
  return 0.0f;
}

// ---------------------------------------------------------------------------------------

std::unique_ptr<Parameter> EngineListParameter::clone(bool) const {
  return std::make_unique<EngineListParameter>(*this);
}

// Entry 0 is the first candidate and the rest are tried from the end, replacing it only when
// strictly nearer. With positions 0, 10 and 20, the value 15 gives index 2, since 10 is no nearer
// than 20, and the value 5 gives index 0. A NaN also gives 0, because its comparisons fail.
int EngineListParameter::findNearestIndex(float value) const {
  int best = 0;
  for (int i = positions_.size() - 1; i >= 1; --i)
    if (std::fabs(positions_[i] - value) < std::fabs(positions_[best] - value)) best = i;
  return best;
}

// Stores the position's value and not its index, so a state still finds its entry when the list
// gains entries or changes order.
std::unique_ptr<juce::XmlElement> EngineListParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("user_value", positions_[getIndex()]);
  return e;
}

bool EngineListParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 801, 802, "user_value", 803, errorCode)) return false;
  float value;
  if (!readStateFloat(e, "user_value", value)) return fail(804, errorCode);
  // A value that is no longer in the list is accepted and moves to the nearest position.
  setInt(7, findNearestIndex(value), false);
  return true;
}

// Kind 0 spaces the entries evenly by index, whatever their values; kind 1 searches by value.
void EngineListParameter::setFloat(int kind, float value, bool force) {
  if (!mayChange(force)) return;
  if (kind == 0) setFromNormal(value);
  if (kind == 1) setIndexBounded(findNearestIndex(value));
}

float EngineListParameter::getFloat(int kind) const {
  if (kind == 0 || kind == 2) return getNormal(kind);
  if (kind == 1) return positions_[getIndex()];
  if (kind == 3) return positions_[getDefaultIndex()];
  return 0.0f;
}

// ---------------------------------------------------------------------------------------

EngineSyncableParameter::EngineSyncableParameter(const Info& info, const Values& v)
    : Parameter(info),
      unsyncedEngineIndex_(v.unsyncedEngineIndex),
      unit_(v.unit),
      defaultUser_(v.defaultUser),
      user_(v.defaultUser),
      defaultNormal_(-1.0f),
      normal_(-1.0f),
      syncedEngineIndex_(v.syncedEngineIndex),
      labels_(v.labels),
      syncEngineIndex_(v.syncEngineIndex),
      defaultSync_(v.defaultSync),
      sync_(v.defaultSync) {
  // bound reads labels_, which the initialiser list has filled already.
  defaultSyncedIndex_ = syncedIndex_ = bound(v.defaultSyncedIndex);
}

std::unique_ptr<Parameter> EngineSyncableParameter::clone(bool) const {
  return std::make_unique<EngineSyncableParameter>(*this);
}

int EngineSyncableParameter::bound(int index) const { return boundIndex(index, labels_.size()); }

// Both the free value and the synced index are stored whichever is active, so switching sync after
// loading brings back the other one.
std::unique_ptr<juce::XmlElement> EngineSyncableParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("unsynced_user_value", user_);
  e->setAttribute("synced_user_value", syncedIndex_);
  e->setAttribute("sync_user_value", sync_ ? 1 : 0);
  return e;
}

// The codes do not follow the order of the checks: 405 is the tag, 401 the name, 402 to 404 the
// three attributes and 406 a value no float holds.
bool EngineSyncableParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 405, 401, "unsynced_user_value", 402, errorCode)) return false;
  float value;
  if (!readStateFloat(e, "unsynced_user_value", value)) return fail(406, errorCode);
  // Kind 5 reaches the free value whatever sync_ says; kind 1 would change the synced index while
  // sync is on.
  setFloat(5, value, false);
  if (!e.hasAttribute("synced_user_value")) return fail(403, errorCode);
  setInt(5, e.getIntAttribute("synced_user_value"), false);
  if (!e.hasAttribute("sync_user_value")) return fail(404, errorCode);
  setBool(0, e.getBoolAttribute("sync_user_value"), false);
  return true;
}

// Kinds 0 and 1 go to the active side, the normal and the user value; 4, 5 and 6 always go to the
// free value's fields. With sync off, kind 1 becomes 5 and 250 lands in user_. With sync on, kind
// 1 and 2.6 select synced index 3, bounded to the labels, and the free value stays as it was.
void EngineSyncableParameter::setFloat(int kind, float value, bool force) {
  if (!mayChange(force)) return;
  if (sync_ && kind == 0) syncedIndex_ = bound(normalToStep(value, labels_.size()));
  if (sync_ && kind == 1) syncedIndex_ = bound(truncateToInt(value + 0.5f));
  if (!sync_ && (kind == 0 || kind == 1)) kind += 4;
  if (kind == 4) normal_ = value;
  if (kind == 5) user_ = value;
  if (kind == 6) defaultNormal_ = value;
}

void EngineSyncableParameter::setInt(int kind, int value, bool force) {
  if (mayChange(force) && kind == 5) syncedIndex_ = bound(value);
}

void EngineSyncableParameter::setBool(int kind, bool value, bool force) {
  if (mayChange(force) && kind == 0) sync_ = value;
}

// With sync off, kinds 0 to 3 move up to 4 to 7, the fields of the free value. With sync on, they
// answer from the synced index, and 4 to 7 still fall through to the free value, so both sides can
// be read at any time.
float EngineSyncableParameter::getFloat(int kind) const {
  const int c = labels_.size();
  if (sync_) {
    switch (kind) {
      case 0: return stepToNormal(syncedIndex_, c);
      case 1: return static_cast<float>(syncedIndex_);
      case 2: return stepToNormal(defaultSyncedIndex_, c);
      case 3: return static_cast<float>(defaultSyncedIndex_);
      default: break;
    }
  } else if (kind >= 0 && kind <= 3) {
    kind += 4;
  }
  switch (kind) {
    case 4: return normal_;
    case 5: return user_;
    case 6: return defaultNormal_;
    case 7: return defaultUser_;
    default: return 0.0f;
  }
}

// Kind 0 follows sync_ and names the engine index of the active side; the others are fixed. The
// label count is kind 4 and the current index kind 5 here, not 6 and 7 as in the indexed
// parameters.
int EngineSyncableParameter::getInt(int kind) const {
  switch (kind) {
    case 0: return sync_ ? syncedEngineIndex_ : unsyncedEngineIndex_;
    case 1: return syncEngineIndex_;
    case 2: return syncedEngineIndex_;
    case 3: return unsyncedEngineIndex_;
    case 4: return labels_.size();
    case 5: return syncedIndex_;
    default: return 0;
  }
}

bool EngineSyncableParameter::getBool(int kind) const { return kind == 0 && sync_; }

// Kind 0 follows sync_: a label when synced, else the number with its unit. Kind 3 looks up the
// index passed in.
void EngineSyncableParameter::getText(int kind, juce::String& out, int index) const {
  if (kind == 0) out = sync_ ? labels_[syncedIndex_] : continuousValueText(normal_, user_, unit_, true);
  if (kind == 3) out = labels_[index];
  if (kind == 4) out = unit_;
}

// ---------------------------------------------------------------------------------------

EngineRawParameter::EngineRawParameter(const Info& info, int engineIndex, int hashKind,
                                       const juce::MemoryBlock& defaultData)
    : Parameter(info), engineIndex_(engineIndex), hashKind_(hashKind), defaultData_(defaultData) {
  // A constant block is the engine's own: it starts empty and is only ever forced in.
  if (!isConstant()) setData(0, defaultData_, true);
}

std::unique_ptr<Parameter> EngineRawParameter::clone(bool) const {
  return std::make_unique<EngineRawParameter>(*this);
}

// The digest is not stored; setData makes it anew from the block when the state is read.
std::unique_ptr<juce::XmlElement> EngineRawParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("data", Base64::encode(data_));
  return e;
}

bool EngineRawParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 701, 702, "data", 703, errorCode)) return false;
  setData(0, Base64::decodeToBlock(e.getStringAttribute("data")), false);
  return true;
}

// The data and its digest change together here, so a new way of changing data_ has to go through
// this method, or kind 7 of getText would give the digest of the old block. Without kMd5 no digest
// is made.
void EngineRawParameter::setData(int kind, const juce::MemoryBlock& data, bool force) {
  if (!mayChange(force) || kind != 0) return;
  data_ = data;
  if (hashKind_ == kMd5) digest_ = juce::MD5(data_).toHexString();
}

void EngineRawParameter::getData(int kind, juce::MemoryBlock& out) const {
  if (kind == 0) out = data_;
}

void EngineRawParameter::getText(int kind, juce::String& out, int) const {
  if (kind == 7) out = digest_;
}

// ---------------------------------------------------------------------------------------

StringParameter::StringParameter(const Info& info, const juce::String& defaultValue)
    : Parameter(info), defaultText(defaultValue), text(defaultValue) {}

std::unique_ptr<Parameter> StringParameter::clone(bool) const { return std::make_unique<StringParameter>(*this); }

std::unique_ptr<juce::XmlElement> StringParameter::createStateXml() const {
  auto e = stateElement();
  e->setAttribute("value", text);
  return e;
}

bool StringParameter::readStateXml(const juce::XmlElement& e, int* errorCode) {
  if (!checkElement(e, 901, 902, "value", 903, errorCode)) return false;
  text = e.getStringAttribute("value");
  return true;
}

void StringParameter::setText(int kind, const juce::String& value, bool force) {
  if (mayChange(force) && kind == 8) text = value;
}

void StringParameter::getText(int kind, juce::String& out, int) const {
  if (kind == 8) out = text;
}

// ---------------------------------------------------------------------------------------

juce::PropertySet readCustomAttributes(const juce::XmlElement& e) {
  juce::PropertySet properties;
  // The underscore stays part of the key, so lookups have to include it.
  for (int i = 0; i < e.getNumAttributes(); ++i)
    if (e.getAttributeName(i).startsWithChar('_')) properties.setValue(e.getAttributeName(i), e.getAttributeValue(i));
  return properties;
}

juce::StringArray readPositionLabels(const juce::XmlElement& e) {
  // A position without a label adds an empty text, which keeps labels and values matched by index.
  juce::StringArray labels;
  for (const auto* position : e.getChildWithTagNameIterator("position"))
    labels.add(position->getStringAttribute("label"));
  return labels;
}

juce::Array<float> readPositionValues(const juce::XmlElement& e) {
  juce::Array<float> values;
  for (const auto* position : e.getChildWithTagNameIterator("position"))
    values.add(catalogFloat(*position, "user_value"));
  return values;
}

namespace {

// With autoGroups the group is the part of the name before its first dot: "eq.low.gain" gives
// "eq", and a name without a dot gives no group. The element's own "group" attribute is then
// ignored. A missing "automation" gives -1, so it differs from an explicit 0.
Parameter::Info readInfo(const juce::XmlElement& e, bool autoGroups) {
  Parameter::Info info;
  info.name = e.getStringAttribute("name");
  info.label = e.getStringAttribute("label");
  if (autoGroups)
    info.group = info.name.containsChar('.') ? info.name.upToFirstOccurrenceOf(".", false, false) : juce::String();
  else
    info.group = e.getStringAttribute("group");
  info.automation = e.getIntAttribute("automation", -1);
  info.constant = e.getBoolAttribute("constant");
  info.isVolatile = e.getBoolAttribute("volatile");
  info.tooltip = e.getStringAttribute("tooltip");
  info.properties = readCustomAttributes(e);
  return info;
}

}  // namespace

// Type names are matched exactly. An unknown type gives null, and so do the list and synced types
// without any position, so the caller must test the result. Missing numbers read as 0 and missing
// texts as empty.
std::unique_ptr<Parameter> createParameter(const juce::XmlElement& e, bool autoGroups) {
  const juce::String type = e.getStringAttribute("type");
  const Parameter::Info info = readInfo(e, autoGroups);
  const auto engineIndex = [&](const char* name) { return e.getIntAttribute(name); };
  if (type == "engine_continuous")
    return newEngineContinuousParameter(info, engineIndex("engine_index"),
                                        catalogFloat(e, "default"),
                                        e.getStringAttribute("unit"));
  if (type == "bool")
    return newBoolParameter(info, e.getBoolAttribute("default"), e.getStringAttribute("off_display"),
                            e.getStringAttribute("on_display"));
  if (type == "engine_bool")
    return newEngineBoolParameter(info, engineIndex("engine_index"), e.getBoolAttribute("default"),
                                  e.getStringAttribute("off_display"), e.getStringAttribute("on_display"));
  if (type == "engine_discrete")
    return newEngineDiscreteParameter(info, engineIndex("engine_index"), e.getIntAttribute("default"),
                                      readPositionLabels(e));
  if (type == "engine_list") {
    const juce::StringArray labels = readPositionLabels(e);
    const juce::Array<float> positions = readPositionValues(e);
    // An empty list has nothing to select, and the index is used for both arrays, so they must be
    // equally long.
    if (labels.isEmpty() || labels.size() != positions.size()) return nullptr;
    return std::make_unique<EngineListParameter>(info, engineIndex("engine_index"), e.getIntAttribute("default"),
                                                 labels, positions);
  }
  if (type == "engine_syncable") {
    EngineSyncableParameter::Values v;
    v.unsyncedEngineIndex = engineIndex("engine_unsynced");
    v.unit = e.getStringAttribute("unit");
    v.defaultUser = catalogFloat(e, "default_unsynced");
    v.syncedEngineIndex = engineIndex("engine_synced");
    v.labels = readPositionLabels(e);
    v.defaultSyncedIndex = e.getIntAttribute("default_synced");
    v.syncEngineIndex = engineIndex("engine_sync");
    v.defaultSync = e.getBoolAttribute("default_sync");
    return newEngineSyncableParameter(info, v);
  }
  if (type == "engine_raw") {
    // Any other text, or no attribute at all, means no digest.
    const int hash = e.getStringAttribute("hash").equalsIgnoreCase("MD5") ? EngineRawParameter::kMd5
                                                                          : EngineRawParameter::kNoHash;
    return std::make_unique<EngineRawParameter>(info, engineIndex("engine_index"), hash,
                                                Base64::decodeToBlock(e.getStringAttribute("default")));
  }
  if (type == "string") return std::make_unique<StringParameter>(info, e.getStringAttribute("default"));
  return nullptr;
}

std::unique_ptr<Parameter> newEngineContinuousParameter(const Parameter::Info& info, int engineIndex,
                                                        float defaultUser, const juce::String& unit) {
  return std::make_unique<EngineContinuousParameter>(info, engineIndex, defaultUser, unit);
}

std::unique_ptr<Parameter> newBoolParameter(const Parameter::Info& info, bool defaultOn, const juce::String& offText,
                                            const juce::String& onText) {
  return std::make_unique<BoolParameter>(info, defaultOn, offText, onText);
}

std::unique_ptr<Parameter> newEngineBoolParameter(const Parameter::Info& info, int engineIndex, bool defaultOn,
                                                  const juce::String& offText, const juce::String& onText) {
  return std::make_unique<EngineBoolParameter>(info, engineIndex, defaultOn, offText, onText);
}

std::unique_ptr<Parameter> newEngineDiscreteParameter(const Parameter::Info& info, int engineIndex,
                                                      int defaultIndex, const juce::StringArray& labels) {
  // boundIndex keeps any index when the list is empty, so a parameter without labels is not built
  // at all.
  if (labels.isEmpty()) return nullptr;
  return std::make_unique<EngineDiscreteParameter>(info, engineIndex, defaultIndex, labels);
}

std::unique_ptr<Parameter> newEngineSyncableParameter(const Parameter::Info& info,
                                                      const EngineSyncableParameter::Values& values) {
  // The synced side needs at least one label, even when the parameter starts with sync off.
  if (values.labels.isEmpty()) return nullptr;
  return std::make_unique<EngineSyncableParameter>(info, values);
}

}  // namespace rk::legacy
