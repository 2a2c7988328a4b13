/*
 * Builds effect parameters from catalog XML or from code, holds their values, turns them into
 * display text, and saves and restores them as `parameter` elements. createParameter picks the
 * class from the element's type; an Effect then takes the object over through setOwner, which
 * locks its indexes and properties and lets continuous parameters look up normalised values in the
 * engine's tables. Value setters report whether anything changed. Continuous parameters keep a
 * user value and a normal value side by side, discrete ones keep an index into their labels, and
 * syncable ones combine three inner parameters.
 */
#include "model/catalog/parameter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/factory.h"
#include "model/catalog/effect.h"
#include "text/base64.h"
#include "text/value_format.h"

#include <juce_cryptography/juce_cryptography.h>

namespace rk {

namespace {

const juce::Identifier kParameterTag{"parameter"};
constexpr const char* kUserValue = "user_value";

juce::Result missingAttribute(const char* attribute) {
  return juce::Result::fail("missing \"" + juce::String(attribute) + "\" attribute");
}

// Parsed as a double and then narrowed to the float that parameters store. An absent attribute
// gives the fallback.
float numberAttribute(const juce::XmlElement& e, const char* name, double fallback = 0.0) {
  return static_cast<float>(e.getDoubleAttribute(name, fallback));
}

// v with exactly k decimals, halves away from zero, "-" before negative values.
juce::String fixedDecimals(float v, int k) {
  // Rounds on the magnitude before printing, because printf may send an exact tie to the even
  // digit. For v = -2.25 and k = 1, 22.5 + 0.5 floors to 23, m is 2.3 and the text is "-2.3".
  const double scale = std::pow(10.0, k);
  const double m = std::floor(std::fabs(static_cast<double>(v)) * scale + 0.5) / scale;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%s%.*f", v < 0.0f ? "-" : "", k, m);
  return buf;
}

juce::String appendUnit(juce::String text, const juce::String& unit) {
  // A space goes in only after a digit, so a prefix letter stays joined to the unit: "440" and
  // "Hz" give "440 Hz", while "1.5k" and "Hz" give "1.5kHz".
  if (text.isNotEmpty() && juce::CharacterFunctions::isDigit(text.getLastCharacter())) text << " ";
  return text + unit;
}

juce::String fmt(float v, bool kilo, bool milli) { return formatValueWithUnit(v, kilo, milli, {}, "-"); }

}  // namespace

// Twenty significant digits are more than a float needs to come back unchanged from the saved
// text: 0.1f is written as 0.10000000149011611938.
juce::String formatStateNumber(double value) {
  // %.20g in the C locale, whatever locale the host has set.
  char buf[64];
  // One byte is held back because to_chars writes no terminating NUL. A sign, 20 digits, a point
  // and an exponent stay far below the 63 characters available.
  const auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 20);
  *r.ptr = '\0';
  return buf;
}

// Turns a user value u into display text by rules chosen through an exact match on the unit. The
// normal value matters only to the Q units, where the ends of the range have names in place of
// numbers. Some units are rule names and not text to show, which is why their branches return
// before the general case at the end.
juce::String formatFloatValueText(float normal, float u, const juce::String& unit, bool withUnit) {
  if (unit == "Hz") {
    // The kilo prefix is allowed only when the unit is shown, since a bare number with a prefix
    // letter would be ambiguous. Seconds follow the same pattern with the milli prefix.
    const juce::String t = fmt(u, withUnit, false);
    return withUnit ? appendUnit(t, unit) : t;
  }
  if (unit == "s") {
    const juce::String t = fmt(u, false, withUnit);
    return withUnit ? appendUnit(t, unit) : t;
  }
  // The end is recognised by an exact 0, so the slightest move away from it shows the number.
  // Callers that have no normal value pass -1, which also shows the number.
  if (unit == "Qs") return normal == 0.0f ? juce::String("Shelf") : fixedDecimals(u, 2);
  // Both ends have names here: 0 is the low shelf, 1 is the high-pass filter, and the values
  // between show Q with two decimals. "Qxh" below mirrors this for the high side.
  if (unit == "Qxl") {
    if (normal == 0.0f) return "L-Shelf";
    if (normal == 1.0f) return "HPF";
    return fixedDecimals(u, 2);
  }
  if (unit == "Qxh") {
    if (normal == 0.0f) return "H-Shelf";
    if (normal == 1.0f) return "LPF";
    return fixedDecimals(u, 2);
  }
  if (unit == "dB" || unit == "dB-off" || unit == "dB-2digit" || unit == "dB-3digit") {
    // Values from -1000 dB down count as silence and get a word with no unit, whatever withUnit
    // says. Only "dB-off" words it as "Off".
    if (u <= -1000.0f) return unit == "dB-off" ? "Off" : "-oo";
    juce::String t;
    if (unit == "dB-3digit")
      t = fmt(u, false, false);
    else if (unit == "dB-2digit")
      t = formatValueWithUnitShort(u, false, false, {}, "-");
    else
      t = fixedDecimals(u, 1);
    // The suffix is written out because the unit string may be a variant such as "dB-2digit",
    // which must not reach the display.
    return withUnit ? t + " dB" : t;
  }
  if (unit == "+%") {
    if (u == 0.0f) return "Original";
    char buf[400];
    // The sign is printed for positive values too, and the percent sign appears even when withUnit
    // is false: 12.0 gives "+12 %". Exactly 0 has been handled above.
    std::snprintf(buf, sizeof buf, "%+.0f %%", static_cast<double>(u));
    return buf;
  }
  if (unit == "%LR") {
    // The sign becomes a letter, so the number is formatted from the magnitude: -30 shows as "L "
    // and the text for 30. Without the unit only the magnitude is returned.
    const juce::String t = fmt(std::fabs(u), false, false);
    if (!withUnit) return t;
    if (u < 0.0f) return "L " + t;
    if (u > 0.0f) return "R " + t;
    return "0";
  }
  // The limit is strict: 10 still reads "10.0:1", and anything above it reads "Limit". A value of
  // 4 gives "4.0:1".
  if (unit == "slks-ratio") return u > 10.0f ? juce::String("Limit") : fixedDecimals(u, 1) + ":1";
  const juce::String t = fmt(u, false, false);
  // Any other unit is appended as it stands; an empty one leaves the bare number.
  return withUnit && unit.isNotEmpty() ? appendUnit(t, unit) : t;
}

// Collects the attributes whose names begin with an underscore and keeps the underscore in the
// key. The false passed to the set makes key lookup case-sensitive.
juce::PropertySet readCustomAttributes(const juce::XmlElement& element) {
  juce::PropertySet set(false);
  for (int i = 0; i < element.getNumAttributes(); ++i) {
    const juce::String& key = element.getAttributeName(i);
    if (key.startsWithChar('_')) set.setValue(key, element.getAttributeValue(i));
  }
  return set;
}

// Adds one entry per `position` child in document order. A child without a label still adds an
// empty string, so label indexes stay level with those of readPositionValues.
juce::StringArray readPositionLabels(const juce::XmlElement& element) {
  juce::StringArray labels;
  for (auto* p : element.getChildWithTagNameIterator("position")) labels.add(p->getStringAttribute("label"));
  return labels;
}

// Walks the same children in the same order as readPositionLabels, so entry i of both arrays
// describes the same position. A missing user_value counts as 0.
juce::Array<float> readPositionValues(const juce::XmlElement& element) {
  juce::Array<float> values;
  for (auto* p : element.getChildWithTagNameIterator("position")) values.add(numberAttribute(*p, "user_value"));
  return values;
}

// Matches the type exactly, including case, and returns null for a type it doesn't know.
// Effect::addParameter ignores a null parameter, but other callers have to check. A new parameter
// class that should be readable from the catalog needs a line here.
std::unique_ptr<Parameter> createParameter(const juce::XmlElement& e) {
  const juce::String type = e.getStringAttribute("type");
  if (type == "constant") return std::make_unique<ConstantParameter>(e);
  if (type == "engine_continuous") return std::make_unique<EngineContinuousParameter>(e);
  if (type == "bool") return std::make_unique<BoolParameter>(e);
  if (type == "engine_bool") return std::make_unique<EngineBoolParameter>(e);
  if (type == "engine_syncable") return std::make_unique<EngineSyncableParameter>(e);
  if (type == "engine_discrete") return std::make_unique<EngineDiscreteParameter>(e);
  if (type == "engine_list") return std::make_unique<EngineListParameter>(e);
  if (type == "engine_raw") return std::make_unique<EngineRawParameter>(e);
  if (type == "string") return std::make_unique<StringParameter>(e);
  if (type == "discrete") return std::make_unique<DiscreteParameter>(e);
  if (type == "float") return std::make_unique<FloatParameter>(e);
  if (type == "list") return std::make_unique<ListParameter>(e);
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Base

Parameter::Parameter(int automationIndex, const juce::String& name, const juce::String& label,
                     const juce::String& tooltip)
    : name_(name), label_(label), automationIndex_(automationIndex), tooltip_(tooltip) {}

// The label falls back to the name only when the attribute is absent; an empty label stays empty.
// This reads name_, so name_ has to be initialised first. Both indexes are -1 when not given. The
// `_master` attribute makes the parameter retainable and, because of its underscore, also ends up
// among the custom properties.
Parameter::Parameter(const juce::XmlElement& e)
    : name_(e.getStringAttribute("name")),
      label_(e.hasAttribute("label") ? e.getStringAttribute("label") : name_),
      automationIndex_(e.getIntAttribute("automation", -1)),
      stored_(!e.getBoolAttribute("volatile", false)),
      retainable_(e.getBoolAttribute("retainable", false) || e.getBoolAttribute("_master", false)),
      tooltip_(e.getStringAttribute("tooltip")),
      properties_(readCustomAttributes(e)),
      engineIndex_(e.getIntAttribute("engine_index", -1)) {}

// The owner is not copied. Effect::clone attaches the copy to its own effect, and setOwner would
// ignore that call if the copy already had an owner. A member added to the class must be added to
// this list too, or clones lose it.
Parameter::Parameter(const Parameter& o)
    : name_(o.name_),
      label_(o.label_),
      automationIndex_(o.automationIndex_),
      stored_(o.stored_),
      retainable_(o.retainable_),
      tooltip_(o.tooltip_),
      properties_(o.properties_),
      engineIndex_(o.engineIndex_) {}

Parameter::~Parameter() = default;

// Constants and raw parameters are not counted, even though they can carry an engine index.
bool Parameter::isEngineParameter() const {
  const int t = getType();
  return t == kEngineContinuous || t == kEngineBool || t == kEngineDiscrete || t == kEngineList ||
         t == kEngineSyncable;
}

// Goes through the virtual getPositionText, so a derived class has to supply only the count and
// the single text.
juce::StringArray Parameter::getPositionTexts() const {
  juce::StringArray texts;
  for (int i = 0; i < getNumPositions(); ++i) texts.add(getPositionText(i));
  return texts;
}

juce::String Parameter::getValueText(bool) const { return {}; }
juce::String Parameter::getTextForValue(float, bool) const { return {}; }
juce::String Parameter::getPositionText(int) const { return {}; }

// Has an effect only before the parameter is attached; later calls are ignored without a report.
// The automation index, engine index and stored flag follow the same rule, so code that builds a
// parameter must set them before Effect::addParameter.
void Parameter::setProperty(const juce::String& key, const juce::String& value) {
  if (owner_ == nullptr) properties_.setValue(key, value);
}

void Parameter::setAutomationIndex(int index) {
  if (owner_ == nullptr) automationIndex_ = index;
}

// Returns the parameter itself even when the call was ignored, so a chain of calls can't tell
// whether the index was taken.
Parameter& Parameter::setEngineIndex(int index) {
  if (owner_ == nullptr) engineIndex_ = index;
  return *this;
}

Parameter& Parameter::setStored(bool stored) {
  if (owner_ == nullptr) stored_ = stored;
  return *this;
}

// The first owner stays for good; a second call or a null effect does nothing. owner_ is set ahead
// of the hook because attachedToEffect overrides use the owner, for instance to ask for its engine
// type.
void Parameter::setOwner(Effect* effect) {
  if (owner_ != nullptr || effect == nullptr) return;
  owner_ = effect;
  attachedToEffect();
}

// An unattached parameter reports -1, the same range of values that Effect::hasEngineType treats
// as having no engine type.
int Parameter::ownerEngineType() const { return owner_ != nullptr ? owner_->getEngineType() : -1; }

// Guards against restoring one parameter's state into another. Each restoreStateXml calls it
// before it changes a value.
juce::Result Parameter::checkName(const juce::XmlElement& e) const {
  const juce::String found = e.getStringAttribute("name");
  if (found != name_)
    return juce::Result::fail("wrong name: expected \"" + name_ + "\", got \"" + found + "\"");
  return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> Parameter::newStateElement() const {
  auto e = std::make_unique<juce::XmlElement>(kParameterTag);
  e->setAttribute("name", name_);
  return e;
}

// Covers parameters whose state is one number. Those with several values, raw bytes or text
// override this together with restoreStateXml, and the two have to agree on attribute names.
std::unique_ptr<juce::XmlElement> Parameter::createStateXml() const {
  auto e = newStateElement();
  e->setAttribute(kUserValue, formatStateNumber(getUserValue()));
  return e;
}

// All checks come before the one assignment, so a failed restore leaves the old value. The number
// goes in through the virtual setUserValue, so each class applies its own rules: a discrete
// parameter rounds and clamps it, and a continuous one brings its normal value up to date.
juce::Result Parameter::restoreStateXml(const juce::XmlElement& e) {
  if (!e.hasTagName(kParameterTag)) return juce::Result::fail("wrong parameter tag");
  if (auto r = checkName(e); r.failed()) return r;
  if (!e.hasAttribute(kUserValue)) return missingAttribute(kUserValue);
  setUserValue(numberAttribute(e, kUserValue));
  return juce::Result::ok();
}

// ---------------------------------------------------------------------------------------
// Constant

ConstantParameter::ConstantParameter(const juce::XmlElement& e)
    : Parameter(e), value_(numberAttribute(e, "default")) {}

// For constants made in code: no label or tooltip, no automation index, and not stored, so
// Effect::writeState leaves them out. A constant read from XML is stored unless it is marked
// volatile. Both setters below work because the object has no owner yet.
ConstantParameter::ConstantParameter(const juce::String& name, int engineIndex, float value)
    : Parameter(-1, name, {}, {}), value_(value) {
  setEngineIndex(engineIndex);
  setStored(false);
}

std::unique_ptr<ConstantParameter> ConstantParameter::create(const juce::String& name, int engineIndex,
                                                             float value) {
  return std::make_unique<ConstantParameter>(name, engineIndex, value);
}

std::unique_ptr<Parameter> ConstantParameter::clone() const { return std::make_unique<ConstantParameter>(*this); }

// ---------------------------------------------------------------------------------------
// Float and engine continuous

FloatParameter::FloatParameter(const juce::XmlElement& e)
    : Parameter(e), unit_(e.getStringAttribute("unit")), defaultValue_(numberAttribute(e, "default")),
      value_(defaultValue_) {}

FloatParameter::FloatParameter(int automationIndex, const juce::String& name, const juce::String& label,
                               float defaultValue, const juce::String& unit, const juce::String& tooltip)
    : Parameter(automationIndex, name, label, tooltip), unit_(unit), defaultValue_(defaultValue),
      value_(defaultValue) {}

std::unique_ptr<FloatParameter> FloatParameter::create(int automationIndex, const juce::String& name,
                                                       const juce::String& label, float defaultValue,
                                                       const juce::String& unit, const juce::String& tooltip) {
  return std::make_unique<FloatParameter>(automationIndex, name, label, defaultValue, unit, tooltip);
}

std::unique_ptr<Parameter> FloatParameter::clone() const { return std::make_unique<FloatParameter>(*this); }

bool FloatParameter::setUserValue(float value) {
  // Written as a negated equality so that NaN counts as a change, since NaN equals nothing, itself
  // included. The other float setters compare the same way.
  const bool changed = !(value_ == value);
  value_ = value;
  return changed;
}

juce::String FloatParameter::getValueText(bool withUnit) const {
  // Without a normal value, -1 is passed; it matches neither 0 nor 1, so formatFloatValueText
  // doesn't mistake the value for a named end of the range.
  return formatFloatValueText(hasNormalValue() ? getNormalValue() : -1.0f, value_, unit_, withUnit);
}

// Formats a value the parameter doesn't have to hold. textNormalOf supplies the matching normal
// value, so a Q at the end of its range gets its name here as well, and the stored values stay
// untouched.
juce::String FloatParameter::getTextForValue(float userValue, bool withUnit) const {
  return formatFloatValueText(textNormalOf(userValue), userValue, unit_, withUnit);
}

EngineContinuousParameter::EngineContinuousParameter(const juce::XmlElement& e) : FloatParameter(e) {}

EngineContinuousParameter::EngineContinuousParameter(int automationIndex, const juce::String& name,
                                                     const juce::String& label, int engineIndex,
                                                     float defaultValue, const juce::String& unit,
                                                     const juce::String& tooltip)
    : FloatParameter(automationIndex, name, label, defaultValue, unit, tooltip) {
  // Set in the constructor body while there is no owner; after attachment the call would be
  // ignored.
  setEngineIndex(engineIndex);
}

std::unique_ptr<EngineContinuousParameter> EngineContinuousParameter::create(
    int automationIndex, const juce::String& name, const juce::String& label, int engineIndex, float defaultValue,
    const juce::String& unit, const juce::String& tooltip) {
  return std::make_unique<EngineContinuousParameter>(automationIndex, name, label, engineIndex, defaultValue, unit,
                                                     tooltip);
}

std::unique_ptr<Parameter> EngineContinuousParameter::clone() const {
  return std::make_unique<EngineContinuousParameter>(*this);
}

// Looks the value up in the table for the owner's engine type and this engine index. Without an
// owner the type is -1, which is why callers check for an owner first or run after it is set.
float EngineContinuousParameter::normalisedOf(float value) const {
  const float n = dspParamNativeToNormalised(ownerEngineType(), getEngineIndex(), value);
  return n == kNoParamTable ? 0.0f : n;  // no table: the marker is no 0..1 value
}

// Unattached, the value has no table form yet, as `setUserValue` leaves it then.
float EngineContinuousParameter::textNormalOf(float value) const {
  return getOwner() != nullptr ? normalisedOf(value) : normalValue_;
}

void EngineContinuousParameter::attachedToEffect() {
  // Asks the table directly, because normalisedOf turns the missing-table marker into 0 and would
  // hide the problem. The parameter stays usable afterwards.
  if (dspParamNativeToNormalised(ownerEngineType(), getEngineIndex(), defaultValue_) == kNoParamTable)
    juce::Logger::writeToLog("Catalog error: engine type " + juce::String(ownerEngineType()) +
                             " has no parameter table for \"" + getName() + "\"; its normalised default is 0");
  defaultNormalValue_ = normalisedOf(defaultValue_);
  // A negative normal value means none has been set yet. A clone of an attached parameter carries
  // its source's value, 0.7 for example, and must keep it; replacing it here would reset the
  // normal value of every cloned effect to the default.
  if (normalValue_ < 0.0f) normalValue_ = defaultNormalValue_;
}

// Once attached, the user value and the normal value are updated together, and a change in either
// is reported. Without an owner there is no engine type to look up, so only the user value is set.
bool EngineContinuousParameter::setUserValue(float value) {
  bool changed = FloatParameter::setUserValue(value);
  if (getOwner() == nullptr) return changed;
  const float n = normalisedOf(value);
  changed |= !(normalValue_ == n);
  normalValue_ = n;
  return changed;
}

// The reverse of setUserValue: stores the normal value as given, then derives the user value from
// the table. Nothing clamps the value here, so keeping it within 0..1 is up to the caller.
bool EngineContinuousParameter::setNormalValue(float value) {
  bool changed = !(normalValue_ == value);
  normalValue_ = value;
  if (getOwner() == nullptr) return changed;
  const float native = dspParamNormalisedToNative(ownerEngineType(), getEngineIndex(), value);
  // Calls the base setter on purpose: the override in this class would convert the native value
  // back and could replace the exact normal value just stored with a rounded one. When there is no
  // table the user value stays as it was.
  if (native != kNoParamTable) changed |= FloatParameter::setUserValue(native);
  return changed;
}

// ---------------------------------------------------------------------------------------
// Bool

BoolParameter::BoolParameter(const juce::XmlElement& e)
    : Parameter(e), offText_(e.getStringAttribute("off_display")), onText_(e.getStringAttribute("on_display")),
      defaultValue_(e.getBoolAttribute("default", false)), value_(defaultValue_) {}

BoolParameter::BoolParameter(int automationIndex, const juce::String& name, const juce::String& label,
                             bool defaultValue, const juce::String& offText, const juce::String& onText,
                             const juce::String& tooltip)
    : Parameter(automationIndex, name, label, tooltip), offText_(offText), onText_(onText),
      defaultValue_(defaultValue), value_(defaultValue) {}

std::unique_ptr<BoolParameter> BoolParameter::create(int automationIndex, const juce::String& name,
                                                     const juce::String& label, bool defaultValue,
                                                     const juce::String& offText, const juce::String& onText,
                                                     const juce::String& tooltip) {
  return std::make_unique<BoolParameter>(automationIndex, name, label, defaultValue, offText, onText, tooltip);
}

std::unique_ptr<Parameter> BoolParameter::clone() const { return std::make_unique<BoolParameter>(*this); }

// The stored value is overwritten in any case; the result only tells the caller whether that made
// a difference.
bool BoolParameter::setBoolValue(bool value) {
  const bool changed = value_ != value;
  value_ = value;
  return changed;
}

EngineBoolParameter::EngineBoolParameter(int automationIndex, const juce::String& name, const juce::String& label,
                                         int engineIndex, bool defaultValue, const juce::String& offText,
                                         const juce::String& onText, const juce::String& tooltip)
    : BoolParameter(automationIndex, name, label, defaultValue, offText, onText, tooltip) {
  // Has to happen before an effect takes the parameter over, since setEngineIndex does nothing
  // after that.
  setEngineIndex(engineIndex);
}

std::unique_ptr<EngineBoolParameter> EngineBoolParameter::create(int automationIndex, const juce::String& name,
                                                                 const juce::String& label, int engineIndex,
                                                                 bool defaultValue, const juce::String& offText,
                                                                 const juce::String& onText,
                                                                 const juce::String& tooltip) {
  return std::make_unique<EngineBoolParameter>(automationIndex, name, label, engineIndex, defaultValue, offText,
                                               onText, tooltip);
}

std::unique_ptr<Parameter> EngineBoolParameter::clone() const { return std::make_unique<EngineBoolParameter>(*this); }

// ---------------------------------------------------------------------------------------
// Discrete and list

DiscreteParameter::DiscreteParameter(const juce::XmlElement& e)
    : Parameter(e), labels_(readPositionLabels(e)), defaultIndex_(e.getIntAttribute("default", 0)),
      index_(defaultIndex_) {}

DiscreteParameter::DiscreteParameter(int automationIndex, const juce::String& name, const juce::String& label,
                                     int defaultIndex, const juce::StringArray& labels, const juce::String& tooltip)
    : Parameter(automationIndex, name, label, tooltip), labels_(labels), defaultIndex_(defaultIndex),
      index_(defaultIndex) {}

std::unique_ptr<DiscreteParameter> DiscreteParameter::create(int automationIndex, const juce::String& name,
                                                             const juce::String& label, int defaultIndex,
                                                             const juce::StringArray& labels,
                                                             const juce::String& tooltip) {
  return std::make_unique<DiscreteParameter>(automationIndex, name, label, defaultIndex, labels, tooltip);
}

std::unique_ptr<Parameter> DiscreteParameter::clone() const { return std::make_unique<DiscreteParameter>(*this); }

// Spreads the positions evenly over 0..1: with five labels, index 3 gives 3 / 4 = 0.75. With one
// label or none there is nothing to spread, and 0.5 avoids a division by zero.
float DiscreteParameter::normalOf(int index) const {
  const int n = labels_.size();
  if (n <= 1) return 0.5f;
  return static_cast<float>(index) / static_cast<float>(n - 1);
}

// The inner jmax keeps the upper bound at 0 when there are no labels, so the result is then 0 and
// not -1.
int DiscreteParameter::clampIndex(int index) const { return juce::jlimit(0, juce::jmax(0, labels_.size() - 1), index); }

bool DiscreteParameter::setNormalValue(float value) {
  const int n = labels_.size();
  // Normal values from outside (cross-fader targets, hosts) are kept inside 0..1.
  const float x = std::isnan(value) ? 0.0f : juce::jlimit(0.0f, 1.0f, value);
  // Rounds to the nearest position, the inverse of normalOf. With five labels, 0.6 gives 4 * 0.6 +
  // 0.5 = 2.9 and so index 2, while 0.75 gives 3.5 and index 3. With one label or none, any input
  // selects 0.
  const int index = n <= 1 ? 0 : static_cast<int>(static_cast<float>(n - 1) * x + 0.5f);
  return setIndexValue(index);
}

// Clamps while the value is still a float, because converting NaN or a number outside int's range
// to int is undefined. NaN becomes 0. Halves round up: with five labels 2.5 gives index 3, and 100
// gives 4.
int DiscreteParameter::indexOfUserValue(float value) const {
  const float limit = static_cast<float>(juce::jmax(0, labels_.size() - 1));
  const float x = std::isnan(value) ? 0.0f : juce::jlimit(0.0f, limit, value);
  return static_cast<int>(x + 0.5f);
}

bool DiscreteParameter::setUserValue(float value) { return setIndexValue(indexOfUserValue(value)); }

// The user and normal value setters both end here, so one clamp covers every setter. The change is
// judged after clamping: with five labels and index 4 selected, asking for 9 reports no change.
bool DiscreteParameter::setIndexValue(int index) {
  const int i = clampIndex(index);
  const bool changed = index_ != i;
  index_ = i;
  return changed;
}

// An index outside the labels gives an empty text, so callers may ask without checking the range
// first.
juce::String DiscreteParameter::getPositionText(int index) const {
  return juce::isPositiveAndBelow(index, labels_.size()) ? labels_[index] : juce::String();
}

EngineDiscreteParameter::EngineDiscreteParameter(int automationIndex, const juce::String& name,
                                                 const juce::String& label, int engineIndex, int defaultIndex,
                                                 const juce::StringArray& labels, const juce::String& tooltip)
    : DiscreteParameter(automationIndex, name, label, defaultIndex, labels, tooltip) {
  // Still unowned at this point, so the index is accepted.
  setEngineIndex(engineIndex);
}

std::unique_ptr<EngineDiscreteParameter> EngineDiscreteParameter::create(
    int automationIndex, const juce::String& name, const juce::String& label, int engineIndex, int defaultIndex,
    const juce::StringArray& labels, const juce::String& tooltip) {
  return std::make_unique<EngineDiscreteParameter>(automationIndex, name, label, engineIndex, defaultIndex, labels,
                                                   tooltip);
}

std::unique_ptr<Parameter> EngineDiscreteParameter::clone() const {
  return std::make_unique<EngineDiscreteParameter>(*this);
}

// Returns the list itself so that entries can be chained. Label and value are stored as a pair,
// which keeps getLabels and getPositions the same length and in the same order.
ListParameter::Items& ListParameter::Items::add(const juce::String& label, float value) {
  items_.emplace_back(label, value);
  return *this;
}

juce::StringArray ListParameter::Items::getLabels() const {
  juce::StringArray labels;
  for (const auto& [label, value] : items_) labels.add(label);
  return labels;
}

juce::Array<float> ListParameter::Items::getPositions() const {
  juce::Array<float> values;
  for (const auto& [label, value] : items_) values.add(value);
  return values;
}

// The base class reads the labels and this one the values, both from the same `position` children,
// so one index serves both arrays.
ListParameter::ListParameter(const juce::XmlElement& e) : DiscreteParameter(e), positions_(readPositionValues(e)) {}

ListParameter::ListParameter(int automationIndex, const juce::String& name, const juce::String& label,
                             int defaultIndex, const juce::StringArray& labels, const juce::Array<float>& positions,
                             const juce::String& tooltip)
    : DiscreteParameter(automationIndex, name, label, defaultIndex, labels, tooltip), positions_(positions) {}

std::unique_ptr<ListParameter> ListParameter::create(int automationIndex, const juce::String& name,
                                                     const juce::String& label, int defaultIndex, const Items& items,
                                                     const juce::String& tooltip) {
  // Splits the pairs into the two parallel arrays the constructor takes.
  return std::make_unique<ListParameter>(automationIndex, name, label, defaultIndex, items.getLabels(),
                                         items.getPositions(), tooltip);
}

std::unique_ptr<Parameter> ListParameter::clone() const { return std::make_unique<ListParameter>(*this); }

// Finds the position closest to the value. The search starts with entry 0, then goes from the last
// entry down, and only a strictly smaller distance wins. So a tie with entry 0 goes to 0, and a
// tie between later entries goes to the higher index: with 0, 10 and 20, the value 5 gives index 0
// and 15 gives index 2. An empty list gives 0.
int ListParameter::findNearestIndex(float value) const {
  const int n = positions_.size();
  if (n == 0) return 0;
  int best = 0;
  float bestDistance = std::fabs(value - positions_[0]);
  for (int i = n - 1; i >= 1; --i) {
    const float d = std::fabs(value - positions_[i]);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Gives 0 for an index outside the list, which can't be told apart from a position whose value is
// 0.
float ListParameter::valueAt(int index) const {
  return juce::isPositiveAndBelow(index, positions_.size()) ? positions_[index] : 0.0f;
}

EngineListParameter::EngineListParameter(int automationIndex, const juce::String& name, const juce::String& label,
                                         int engineIndex, int defaultIndex, const juce::StringArray& labels,
                                         const juce::Array<float>& positions, const juce::String& tooltip)
    : ListParameter(automationIndex, name, label, defaultIndex, labels, positions, tooltip) {
  // The base constructors know nothing of engine indexes, so it is added here, before any effect
  // owns the parameter.
  setEngineIndex(engineIndex);
}

std::unique_ptr<EngineListParameter> EngineListParameter::create(int automationIndex, const juce::String& name,
                                                                 const juce::String& label, int engineIndex,
                                                                 int defaultIndex, const Items& items,
                                                                 const juce::String& tooltip) {
  return std::make_unique<EngineListParameter>(automationIndex, name, label, engineIndex, defaultIndex,
                                               items.getLabels(), items.getPositions(), tooltip);
}

std::unique_ptr<Parameter> EngineListParameter::clone() const { return std::make_unique<EngineListParameter>(*this); }

// ---------------------------------------------------------------------------------------
// Syncable

namespace {
// Attribute names of the saved state. createStateXml and restoreStateXml share them, so changing
// one makes state saved earlier fail to restore.
constexpr const char* kUnsynced = "unsynced_user_value";
constexpr const char* kSynced = "synced_user_value";
constexpr const char* kSync = "sync_user_value";
const juce::String kNotSyncedText{"Not synced"};
const juce::String kSyncedText{"Synced"};
}  // namespace

EngineSyncableParameter::EngineSyncableParameter(int automationIndex, const juce::String& name,
                                                 const juce::String& label, const juce::String& tooltip)
    : Parameter(automationIndex, name, label, tooltip) {}

// Reads one element that describes three parameters: the free value, the list of synced positions
// and the switch between them. Each has its own engine index, 0 when absent, while automation
// index, name, label and tooltip are common to all three. The `position` children supply labels
// only to the synced part.
EngineSyncableParameter::EngineSyncableParameter(const juce::XmlElement& e) : Parameter(e) {
  const int unsyncedIndex = e.getIntAttribute("engine_unsynced", 0);
  const float unsyncedDefault = numberAttribute(e, "default_unsynced");
  const juce::String unit = e.getStringAttribute("unit");
  const int syncedIndex = e.getIntAttribute("engine_synced", 0);
  const juce::StringArray labels = readPositionLabels(e);
  const int syncedDefault = e.getIntAttribute("default_synced", 0);
  const int syncIndex = e.getIntAttribute("engine_sync", 0);
  const bool syncDefault = e.getBoolAttribute("default_sync", false);
  unsynced_ = std::make_unique<EngineContinuousParameter>(getAutomationIndex(), getName(), getLabel(),
                                                          unsyncedIndex, unsyncedDefault, unit, getTooltip());
  synced_ = std::make_unique<EngineDiscreteParameter>(getAutomationIndex(), getName(), getLabel(), syncedIndex,
                                                      syncedDefault, labels, getTooltip());
  sync_ = std::make_unique<EngineBoolParameter>(getAutomationIndex(), getName(), getLabel(), syncIndex,
                                                syncDefault, kNotSyncedText, kSyncedText, getTooltip());
}

// Makes new inner parameters, so a clone's values change independently of the source's. The inner
// copies have no owner until the clone is attached and attachedToEffect passes its owner on.
EngineSyncableParameter::EngineSyncableParameter(const EngineSyncableParameter& o)
    : Parameter(o),
      sync_(std::make_unique<EngineBoolParameter>(*o.sync_)),
      unsynced_(std::make_unique<EngineContinuousParameter>(*o.unsynced_)),
      synced_(std::make_unique<EngineDiscreteParameter>(*o.synced_)) {}

std::unique_ptr<EngineSyncableParameter> EngineSyncableParameter::create(
    int automationIndex, const juce::String& name, const juce::String& label, int unsyncedEngineIndex,
    float unsyncedDefault, const juce::String& unit, int syncedEngineIndex, int syncedDefaultIndex,
    const juce::StringArray& syncedLabels, int syncEngineIndex, bool syncDefault, const juce::String& tooltip) {
  // The constructor used here leaves the three inner parameters empty. They have to be filled in
  // before the object is returned, because cloning, attaching and saving all dereference them
  // without a check.
  std::unique_ptr<EngineSyncableParameter> p(new EngineSyncableParameter(automationIndex, name, label, tooltip));
  p->unsynced_ = std::make_unique<EngineContinuousParameter>(automationIndex, name, label, unsyncedEngineIndex,
                                                             unsyncedDefault, unit, tooltip);
  p->synced_ = std::make_unique<EngineDiscreteParameter>(automationIndex, name, label, syncedEngineIndex,
                                                         syncedDefaultIndex, syncedLabels, tooltip);
  p->sync_ = std::make_unique<EngineBoolParameter>(automationIndex, name, label, syncEngineIndex, syncDefault,
                                                   kNotSyncedText, kSyncedText, tooltip);
  return p;
}

std::unique_ptr<Parameter> EngineSyncableParameter::clone() const {
  return std::make_unique<EngineSyncableParameter>(*this);
}

// The switch decides which part is in force: the discrete one when sync is on, the continuous one
// when it is off. The result must be asked for again after the switch changes, since a reference
// kept from before still names the other part.
Parameter& EngineSyncableParameter::current() const {
  if (sync_->getBoolValue()) return *synced_;
  return *unsynced_;
}

// The inner parameters belong to no effect's list, so nobody else attaches them. Without this the
// unsynced part would have no engine type and could not convert between user and normal values.
void EngineSyncableParameter::attachedToEffect() {
  sync_->setOwner(getOwner());
  unsynced_->setOwner(getOwner());
  synced_->setOwner(getOwner());
}

// Writes all three values, whichever part is in force, so that the one not in use survives a save
// and is there again when sync is switched.
std::unique_ptr<juce::XmlElement> EngineSyncableParameter::createStateXml() const {
  auto e = newStateElement();
  e->setAttribute(kUnsynced, formatStateNumber(unsynced_->getUserValue()));
  e->setAttribute(kSynced, formatStateNumber(synced_->getUserValue()));
  e->setAttribute(kSync, formatStateNumber(sync_->getUserValue()));
  return e;
}

juce::Result EngineSyncableParameter::restoreStateXml(const juce::XmlElement& e) {
  if (auto r = checkName(e); r.failed()) return r;
  // Checks every attribute before the first assignment, so an incomplete element leaves all three
  // values as they were.
  for (const char* attribute : {kUnsynced, kSynced, kSync})
    if (!e.hasAttribute(attribute)) return missingAttribute(attribute);
  unsynced_->setUserValue(numberAttribute(e, kUnsynced));
  synced_->setUserValue(numberAttribute(e, kSynced));
  sync_->setUserValue(numberAttribute(e, kSync));
  return juce::Result::ok();
}

// ---------------------------------------------------------------------------------------
// Raw

EngineRawParameter::EngineRawParameter(const juce::XmlElement& e)
    : Parameter(e),
      digestKind_(e.getStringAttribute("hash").equalsIgnoreCase("MD5") ? kMd5 : kNoDigest),
      defaultData_(Base64::decodeToBlock(e.getStringAttribute("default"))) {
  // Goes through the setter and doesn't just copy the default, so that the digest is computed for
  // the initial data too. digestKind_ must already be initialised by then.
  setRawValue(defaultData_);
}

int EngineRawParameter::parseHashKind(const juce::String& text) { return text == "MD5" ? kMd5 : kNoDigest; }

std::unique_ptr<Parameter> EngineRawParameter::clone() const { return std::make_unique<EngineRawParameter>(*this); }

bool EngineRawParameter::setRawValue(const juce::MemoryBlock& data) {
  // Compared by hand: an empty block has no data pointer to hand to memcmp.
  const bool changed = data_.getSize() != data.getSize() ||
                       (data.getSize() > 0 && std::memcmp(data_.getData(), data.getData(), data.getSize()) != 0);
  if (changed) data_ = data;
  // Stands outside the change test: a new parameter with an empty default sees no change, yet
  // still needs the digest of empty data. Without MD5 selected, digest_ is left alone.
  if (digestKind_ == kMd5) digest_ = juce::MD5(data_).toHexString();
  return changed;
}

// The bytes are written as Base64 text because an XML attribute can't hold arbitrary binary data.
// The digest isn't saved; setRawValue computes it again on restore.
std::unique_ptr<juce::XmlElement> EngineRawParameter::createStateXml() const {
  auto e = newStateElement();
  e->setAttribute("data", Base64::encode(data_));
  return e;
}

juce::Result EngineRawParameter::restoreStateXml(const juce::XmlElement& e) {
  if (auto r = checkName(e); r.failed()) return r;
  if (!e.hasAttribute("data")) return missingAttribute("data");
  // Uses the setter so that the digest follows the restored bytes.
  setRawValue(Base64::decodeToBlock(e.getStringAttribute("data")));
  return juce::Result::ok();
}

// ---------------------------------------------------------------------------------------
// String and event

StringParameter::StringParameter(const juce::XmlElement& e)
    : Parameter(e), defaultText_(e.getStringAttribute("default")), text_(defaultText_) {}

// text_ is copied from the member and not from the argument, which has been moved from by then;
// defaultText_ therefore has to be initialised before text_. Automation index -1 matches what the
// XML constructor uses when none is given.
StringParameter::StringParameter(const juce::String& name, const juce::String& label, juce::String defaultText,
                                 const juce::String& tooltip)
    : Parameter(-1, name, label, tooltip), defaultText_(std::move(defaultText)), text_(defaultText_) {}

std::unique_ptr<StringParameter> StringParameter::create(const juce::String& name, const juce::String& label,
                                                         const juce::String& defaultText,
                                                         const juce::String& tooltip) {
  return std::make_unique<StringParameter>(name, label, defaultText, tooltip);
}

std::unique_ptr<Parameter> StringParameter::clone() const { return std::make_unique<StringParameter>(*this); }

bool StringParameter::setStringValue(const juce::String& text) {
  const bool changed = text_ != text;
  text_ = text;
  return changed;
}

// Text goes under "value" and not "user_value", so the base class's restore, which looks for a
// number, can't read it and both methods are overridden.
std::unique_ptr<juce::XmlElement> StringParameter::createStateXml() const {
  auto e = newStateElement();
  e->setAttribute("value", text_);
  return e;
}

// An empty string is a valid value and is restored as such; only an absent attribute is an error.
juce::Result StringParameter::restoreStateXml(const juce::XmlElement& e) {
  if (auto r = checkName(e); r.failed()) return r;
  if (!e.hasAttribute("value")) return missingAttribute("value");
  setStringValue(e.getStringAttribute("value"));
  return juce::Result::ok();
}

EventParameter::EventParameter(int automationIndex, const juce::String& name, const juce::String& label,
                               float value, const juce::String& tooltip)
    : Parameter(automationIndex, name, label, tooltip), value_(value) {}

// Events are built through this call; createParameter has no type name that leads to this class.
std::unique_ptr<EventParameter> EventParameter::create(int automationIndex, const juce::String& name,
                                                       const juce::String& label, float value,
                                                       const juce::String& tooltip) {
  return std::make_unique<EventParameter>(automationIndex, name, label, value, tooltip);
}

std::unique_ptr<Parameter> EventParameter::clone() const { return std::make_unique<EventParameter>(*this); }

// Stores the value as given, without clamping, and reports no change when the same number is set
// twice in a row.
bool EventParameter::setUserValue(float value) {
  const bool changed = !(value_ == value);
  value_ = value;
  return changed;
}

}  // namespace rk
