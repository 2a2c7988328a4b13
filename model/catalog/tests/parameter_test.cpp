/*
 * Pins down the behaviour of rk::Parameter and its subclasses: creation from XML or through
 * create(), conversion between user, normal and index values, display text, and saving and
 * restoring state. Most tests build a parameter from an XML snippet and read it back through the
 * base interface. Parameters that need an engine table or a catalog identity are first handed to a
 * CatalogEffect, which then owns them, so the tests keep raw pointers that are valid as long as
 * that effect. Attachment is the turning point: before it identity can be changed and engine
 * conversion answers -1, after it the identity is fixed and conversion goes through the effect's
 * engine type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/factory.h"
#include "model/catalog/plugin_catalog.h"

namespace {

using rk::Parameter;

constexpr int kGlobalType = 10000;  // the engine's global table: row 0 is -24..24 dB linear

// A parse failure is recorded without ending the test, and the null pointer is handed back, so
// callers have to cope with null.
std::unique_ptr<juce::XmlElement> xml(const char* text) {
  auto e = juce::XmlDocument::parse(juce::String(text));
  EXPECT_NE(e, nullptr) << text;
  return e;
}

// Null means either that the text did not parse or that the factory rejected the element. The
// parameter returned has no owner yet.
std::unique_ptr<Parameter> fromXml(const char* text) {
  auto e = xml(text);
  return e ? rk::createParameter(*e) : nullptr;
}

// An effect of the global engine type that owns the parameters under test.
struct Owner {
  // The fourth argument selects the engine table used for conversions. The third is the automation
  // base, 0 here, so automation indices stay as the XML gives them.
  rk::PluginCatalog::CatalogEffect effect{"TA_TEST", "Test", 0, kGlobalType, ""};
  // The raw pointer is taken before the move empties p. It stays usable because the effect keeps
  // the parameter, so it must not be used after the Owner is gone.
  Parameter* add(const char* text) {
    auto p = fromXml(text);
    Parameter* raw = p.get();
    effect.addParameter(std::move(p), "");
    return raw;
  }
};

TEST(ParameterModel, createsTheClassOfEachKeyword) {
  // The discrete column is checked against both isDiscrete and hasSteps. Note that engine_raw does
  // not count as an engine parameter, and that engine_syncable is not discrete here because it
  // starts out unsynced.
  const struct {
    const char* type;
    int kind;
    bool engine, normal, discrete;
  } cases[] = {{"constant", 1, false, false, false},        {"engine_continuous", 2, true, true, false},
               {"float", 3, false, false, false},           {"bool", 4, false, true, true},
               {"engine_bool", 5, true, true, true},        {"discrete", 6, false, true, true},
               {"engine_discrete", 7, true, true, true},    {"list", 8, false, true, true},
               {"engine_list", 9, true, true, true},        {"engine_syncable", 10, true, true, false},
               {"engine_raw", 11, false, false, false},     {"string", 12, false, false, false}};
  for (const auto& c : cases) {
    // The element carries just a type and a name, so each class must be constructible with its
    // other attributes left at their defaults.
    juce::XmlElement e("param");
    e.setAttribute("type", c.type);
    e.setAttribute("name", "p");
    auto p = rk::createParameter(e);
    ASSERT_NE(p, nullptr) << c.type;
    EXPECT_EQ(p->getType(), c.kind) << c.type;
    EXPECT_EQ(p->isEngineParameter(), c.engine) << c.type;
    EXPECT_EQ(p->hasNormalValue(), c.normal) << c.type;
    EXPECT_EQ(p->isDiscrete(), c.discrete) << c.type;
    EXPECT_EQ(p->hasSteps(), c.discrete) << c.type;
    // Cloning through the base pointer has to keep the concrete class, which the kind number
    // reveals.
    EXPECT_EQ(p->clone()->getType(), c.kind) << c.type;
  }
  // Keywords are matched with their case, and an element without a type yields no parameter
  // instead of a default class.
  EXPECT_EQ(fromXml("<param type='Engine_Bool' name='x'/>"), nullptr);
  EXPECT_EQ(fromXml("<param name='x'/>"), nullptr);
}

TEST(ParameterModel, readsTheCommonAttributes) {
  // With nothing but a name, the label falls back to that name, and -1 stands for no engine or
  // automation index.
  auto bare = fromXml("<param type='float' name='gain'/>");
  EXPECT_EQ(bare->getLabel(), "gain");
  EXPECT_EQ(bare->getEngineIndex(), -1);
  EXPECT_EQ(bare->getAutomationIndex(), -1);
  EXPECT_TRUE(bare->isStored());
  EXPECT_FALSE(bare->isRetainable());

  auto full = fromXml(
      "<param type='engine_bool' name='x' label='X' automation='3' volatile='yes' _master='true' tooltip='tip' "
      "engine_index=' 12' _ledbutton='1' other='no'/>");
  EXPECT_EQ(full->getLabel(), "X");
  EXPECT_EQ(full->getAutomationIndex(), 3);
  EXPECT_FALSE(full->isStored());
  EXPECT_TRUE(full->isRetainable());
  EXPECT_EQ(full->getTooltip(), "tip");
  // The attribute is written with a leading blank, which the number parsing has to skip.
  EXPECT_EQ(full->getEngineIndex(), 12);
  // Attributes that begin with an underscore are kept as free properties; a plain unknown one such
  // as "other" is dropped.
  EXPECT_EQ(full->getProperties().getValue("_ledbutton"), "1");
  EXPECT_FALSE(full->getProperties().containsKey("other"));
  EXPECT_FALSE(full->getProperties().containsKey("_LEDBUTTON"));  // keys keep their case
}

TEST(ParameterModel, boolViews) {
  auto p = fromXml("<param type='bool' name='b' off_display='Disabled' on_display='Enabled' default='1'/>");
  // The default also becomes the current value at creation, so the parameter starts switched on.
  EXPECT_TRUE(p->getBoolValue());
  EXPECT_EQ(p->getDefaultIndexValue(), 1);
  EXPECT_EQ(p->getValueText(true), "Enabled");
  EXPECT_EQ(p->getPositionText(1), "Enabled");
  // An index that is neither 0 nor 1 gives the off text.
  EXPECT_EQ(p->getPositionText(7), "Disabled");
  EXPECT_EQ(p->getNumPositions(), 2);
  // The setters return whether the held value changed. The normal value switches at one half: 0.49
  // turns the parameter off, 0.5 turns it on again.
  EXPECT_TRUE(p->setNormalValue(0.49f));
  EXPECT_FALSE(p->getBoolValue());
  EXPECT_TRUE(p->setNormalValue(0.5f));
  EXPECT_EQ(p->getUserValue(), 1.0f);
  EXPECT_FALSE(p->setUserValue(0.7f));  // already on
  EXPECT_TRUE(p->setIndexValue(0));
  EXPECT_EQ(p->getNormalValue(), 0.0f);
  // Setting the same index a second time reports no change.
  EXPECT_FALSE(p->setIndexValue(0));
}

TEST(ParameterModel, discreteIndexAndNormalValues) {
  auto p = fromXml(
      "<param type='discrete' name='d' default='1'><position label='a'/><position label='b'/>"
      "<position label='c'/><position label='d'/><position label='e'/></param>");
  EXPECT_EQ(p->getNumPositions(), 5);
  // Five positions divide 0..1 into four steps, so index 1 is 1 / 4 = 0.25.
  EXPECT_FLOAT_EQ(p->getDefaultNormalValue(), 0.25f);
  EXPECT_EQ(p->getValueText(false), "b");
  // Normal values outside 0..1 (and NaN) land on the positions that exist.
  const struct {
    float normal;
    int index;
  } normals[] = {{0.0f, 0}, {0.124f, 0}, {0.125f, 1}, {0.6f, 2}, {1.0f, 4}, {7.0f, 4}, {-3.0f, 0}, {NAN, 0}};
  // The index is the normal value times 4, rounded with halves going up: 0.124 gives 0.496 and
  // index 0, 0.125 gives 0.5 and index 1, 0.6 gives 2.4 and index 2.
  for (const auto& c : normals) {
    p->setNormalValue(c.normal);
    EXPECT_EQ(p->getIndexValue(), c.index) << "normal " << c.normal;
  }
  const struct {
    float user;
    int index;
  } users[] = {{2.4f, 2}, {2.5f, 3}, {-0.7f, 0}, {99.0f, 4}, {1e30f, 4}};
  // User values are positions here, rounded and then held within 0..4. 1e30 does not fit an int,
  // and converting such a float is undefined in C++, so the limit has to apply before the
  // conversion.
  for (const auto& c : users) {
    p->setUserValue(c.user);
    EXPECT_EQ(p->getIndexValue(), c.index) << "user " << c.user;
  }
  // For an index out of range the test asks just that the result is an existing position, not
  // which one.
  for (int i : {-1, 5, 1000}) {
    p->setIndexValue(i);
    EXPECT_TRUE(juce::isPositiveAndBelow(p->getIndexValue(), 5)) << i;
  }
  EXPECT_EQ(p->getPositionText(9), "");
  EXPECT_EQ(p->getPositionTexts(), juce::StringArray({"a", "b", "c", "d", "e"}));

  auto single = fromXml("<param type='engine_discrete' name='s'><position label='only'/></param>");
  // A single position leaves no step to divide by, so its normal value is fixed at the middle, and
  // any normal value set leads back to index 0.
  EXPECT_EQ(single->getNormalValue(), 0.5f);
  single->setNormalValue(1.0f);
  EXPECT_EQ(single->getIndexValue(), 0);
}

TEST(ParameterModel, listsPickTheNearestPosition) {
  auto three = fromXml(
      "<param type='list' name='l'><position label='a' user_value='0'/><position label='b' user_value='1'/>"
      "<position label='c' user_value='2'/></param>");
  // 1.5 lies exactly between positions 1 and 2 and goes to the upper one, whereas 0.5 in the
  // two-entry list below goes to the lower one. Both outcomes are fixed here, so a new search must
  // reproduce both ties.
  three->setUserValue(1.5f);
  EXPECT_EQ(three->getIndexValue(), 2);
  auto two = fromXml(
      "<param type='list' name='l'><position label='a' user_value='0'/><position label='b' user_value='1'/></param>");
  two->setUserValue(0.5f);
  EXPECT_EQ(two->getIndexValue(), 0);

  auto split = fromXml(
      "<param type='list' name='split' default='6'><position label='Top' user_value='0'/>"
      "<position label='After 1st' user_value='1'/><position label='After 2nd' user_value='2'/>"
      "<position label='After 3rd' user_value='3'/><position label='After 4th' user_value='4'/>"
      "<position label='After 5th' user_value='5'/><position label='Bottom' user_value='1000'/></param>");
  // The default attribute is a position index, not a user value: index 6 is "Bottom", whose user
  // value is 1000.
  EXPECT_EQ(split->getDefaultUserValue(), 1000.0f);
  // Nearness is measured in user values. 600 is 400 away from 1000 but 595 away from 5, so it
  // picks "Bottom"; 400 is 395 away from 5 and 600 away from 1000, so it picks index 5.
  split->setUserValue(600.0f);
  EXPECT_EQ(split->getValueText(true), "Bottom");
  split->setUserValue(400.0f);
  EXPECT_EQ(split->getIndexValue(), 5);
  // A normal value beyond 1 (a stored cross-fader target) stays on the last position.
  split->setNormalValue(3.0f);
  EXPECT_EQ(split->getIndexValue(), 6);
  EXPECT_EQ(split->getUserValue(), 1000.0f);

  // A default outside the positions, and a list without position values, read safely.
  auto odd = fromXml("<param type='engine_list' name='x' default='9'><position label='a'/></param>");
  EXPECT_EQ(odd->getDefaultUserValue(), 0.0f);
  auto empty = fromXml("<param type='list' name='x'/>");
  // Without positions there is nothing to pick: the index and the user value stay 0 and the text
  // is empty.
  empty->setUserValue(3.0f);
  EXPECT_EQ(empty->getIndexValue(), 0);
  EXPECT_EQ(empty->getUserValue(), 0.0f);
  EXPECT_EQ(empty->getValueText(false), "");
}

TEST(ParameterModel, engineContinuousConvertsThroughTheOwnersTable) {
  Owner owner;
  auto unattached = fromXml("<param type='engine_continuous' name='in' engine_index='0' unit='dB' default='12'/>");
  // The conversion needs the owner's engine type, so an unattached parameter answers -1, a marker
  // outside the range 0..1.
  EXPECT_EQ(unattached->getNormalValue(), -1.0f);
  EXPECT_EQ(unattached->getDefaultNormalValue(), -1.0f);
  Parameter* p = owner.add("<param type='engine_continuous' name='in' engine_index='0' unit='dB' default='12'/>");
  // Attaching computes the normal values from the table: (12 + 24) / 48 = 0.75.
  EXPECT_FLOAT_EQ(p->getDefaultNormalValue(), 0.75f);
  EXPECT_FLOAT_EQ(p->getNormalValue(), 0.75f);
  EXPECT_TRUE(p->setUserValue(-24.0f));
  EXPECT_FLOAT_EQ(p->getNormalValue(), 0.0f);
  // Half of the -24..24 range is 0 dB, so the user value follows the normal value through the same
  // table.
  EXPECT_TRUE(p->setNormalValue(0.5f));
  EXPECT_FLOAT_EQ(p->getUserValue(), 0.0f);
  EXPECT_FALSE(p->setNormalValue(0.5f));
  // Compares with the engine's own conversion, so that the parameter and the engine cannot drift
  // apart unnoticed.
  EXPECT_FLOAT_EQ(p->getNormalValue(), dspParamNativeToNormalised(kGlobalType, 0, p->getUserValue()));

  // A copy keeps its normal value; attaching it recomputes only the default.
  auto copy = p->clone();
  EXPECT_EQ(copy->getOwner(), nullptr);
  EXPECT_FLOAT_EQ(copy->getNormalValue(), 0.5f);
  rk::PluginCatalog::CatalogEffect other("TA_OTHER", "", 0, kGlobalType, "");
  // Taken before the move, since the copy belongs to the other effect afterwards. The 0.5 checked
  // below differs from the default's 0.75, which shows that attaching did not reset the value.
  Parameter* c = copy.get();
  other.addParameter(std::move(copy), "");
  EXPECT_FLOAT_EQ(c->getNormalValue(), 0.5f);
  EXPECT_FLOAT_EQ(c->getDefaultNormalValue(), 0.75f);
}

// The text of a given value is what the parameter shows once it holds that value, and
// asking changes nothing.
TEST(ParameterModel, formatsAGivenValueAsHoldingItWouldShow) {
  Owner owner;
  const struct {
    const char* xml;
    std::vector<float> values;
  } cases[] = {
      {"<param type='float' name='f' unit='Hz' default='100'/>", {440.0f, 1500.0f, 0.0f}},
      {"<param type='engine_continuous' name='q' engine_index='0' unit='Qs' default='0'/>", {-24.0f, 1.25f, 24.0f}},
      {"<param type='engine_continuous' name='g' engine_index='0' unit='dB' default='0'/>", {-3.25f, 12.0f}},
      {"<param type='bool' name='b' off_display='Off' on_display='On'/>", {0.0f, 1.0f, 0.7f}},
      {"<param type='discrete' name='d'><position label='a'/><position label='b'/><position label='c'/></param>",
       {0.0f, 1.4f, 2.0f, 9.0f}},
      {"<param type='list' name='l'><position label='low' user_value='10'/><position label='high' "
       "user_value='20'/></param>",
       {10.0f, 16.0f, 12.0f}},
      {"<param type='engine_syncable' name='speed' unit='Hz' engine_unsynced='18' default_unsynced='1' "
       "engine_synced='19' default_synced='2' engine_sync='20'><position label='4'/><position label='2'/></param>",
       {0.5f, 3.0f}},
  };
  // The parameters share one owner and stay attached after the loop, so each needs a name of its
  // own; "q" is looked up by name further down.
  for (const auto& c : cases) {
    Parameter* p = owner.add(c.xml);
    ASSERT_NE(p, nullptr) << c.xml;
    for (float v : c.values) {
      for (bool withUnit : {true, false}) {
        const float held = p->getUserValue();
        const juce::String heldText = p->getValueText(withUnit);
        // The text is asked for while the old value is still held. The next two checks prove that
        // asking changed neither the value nor its text; only then is the value really set, to
        // compare what it shows.
        const juce::String given = p->getTextForValue(v, withUnit);
        EXPECT_EQ(p->getUserValue(), held) << c.xml;
        EXPECT_EQ(p->getValueText(withUnit), heldText) << c.xml;
        p->setUserValue(v);
        EXPECT_EQ(given, p->getValueText(withUnit)) << c.xml << " value " << v << " withUnit " << withUnit;
        // Puts the starting value back so that each round begins from the same state.
        p->setUserValue(held);
      }
    }
  }
  // The parameter holds 0 dB again at this point, so "Shelf" can come only from the value passed
  // in: -24 dB is the low end of the table.
  EXPECT_EQ(owner.effect.getParameter("q")->getTextForValue(-24.0f, true), "Shelf");  // normal value 0
  // A string parameter has no text for a number, so the answer is empty and not its own string.
  EXPECT_EQ(rk::StringParameter::create("s", "S", "text", "")->getTextForValue(1.0f, true), "");
}

TEST(ParameterModel, unattachedSettersAndOwner) {
  auto p = rk::ConstantParameter::create("c", 2, 5.0f);
  EXPECT_FALSE(p->isStored());
  // While there is no owner the identity can be changed freely, and the setter returns the
  // parameter so that calls can be chained.
  p->setStored(true).setEngineIndex(4);
  p->setAutomationIndex(3);
  rk::PluginCatalog::CatalogEffect e("TA_X", "", 100, kGlobalType, "");
  rk::PluginCatalog::CatalogEffect second("TA_Y", "", 0, kGlobalType, "");
  Parameter* raw = p.get();
  e.addParameter(std::move(p), "");
  EXPECT_EQ(raw->getAutomationIndex(), 103);  // the effect's automation base is added
  // From here on the parameter is attached: the calls for engine index, stored flag, property and
  // owner are all ignored, as the checks below show, so the values set before addParameter have to
  // be the final ones.
  raw->setEngineIndex(5);
  raw->setStored(false);
  raw->setProperty("_x", "1");
  raw->setOwner(&second);
  EXPECT_EQ(raw->getEngineIndex(), 4);
  EXPECT_TRUE(raw->isStored());
  EXPECT_FALSE(raw->getProperties().containsKey("_x"));
  EXPECT_EQ(raw->getOwner(), &e);
  // The match is exact in case: lower-case "md5" gives 0, just like "none" and the empty text.
  EXPECT_EQ(rk::EngineRawParameter::parseHashKind("MD5"), 1);
  for (const char* t : {"md5", "none", ""}) EXPECT_EQ(rk::EngineRawParameter::parseHashKind(t), 0) << t;
  auto s = rk::StringParameter::create("name", "Label", "text", "");
  EXPECT_EQ(s->getAutomationIndex(), -1);
  EXPECT_EQ(s->getStringValue(), "text");
}

TEST(ParameterModel, syncableForwardsToItsCurrentMember) {
  Owner owner;
  // add returns the base type; the cast is needed to reach the three member parameters inside the
  // syncable one.
  auto* p = dynamic_cast<rk::EngineSyncableParameter*>(owner.add(
      "<param type='engine_syncable' name='speed' label='Speed' unit='Hz' engine_unsynced='18' "
      "default_unsynced='1' engine_synced='19' default_synced='2' engine_sync='20'>"
      "<position label='4'/><position label='3'/><position label='2'/><position label='1'/></param>"));
  ASSERT_NE(p, nullptr);
  // Attaching the parent has to pass the owner on to its members as well.
  EXPECT_EQ(p->getSyncParameter()->getOwner(), &owner.effect);
  EXPECT_EQ(p->getUnsyncedParameter()->getEngineIndex(), 18);
  EXPECT_EQ(p->getSyncedParameter()->getEngineIndex(), 19);
  EXPECT_EQ(p->getSyncParameter()->getEngineIndex(), 20);
  EXPECT_EQ(p->getSyncParameter()->getValueText(false), "Not synced");
  EXPECT_EQ(p->getActiveParameter(), p->getUnsyncedParameter());
  EXPECT_FALSE(p->isDiscrete());
  EXPECT_EQ(p->getUnit(), "Hz");
  EXPECT_FLOAT_EQ(p->getUserValue(), 1.0f);
  // Switching changes which member the parent forwards to; from here on its discreteness,
  // positions, text and index come from the synced member.
  EXPECT_TRUE(p->setSynced(true));
  EXPECT_FALSE(p->setBoolValue(false));  // the parent's bool setter does nothing
  EXPECT_TRUE(p->isSynced());
  EXPECT_EQ(p->getActiveParameter(), p->getSyncedParameter());
  EXPECT_TRUE(p->isDiscrete());
  EXPECT_EQ(p->getNumPositions(), 4);
  // default_synced is an index: position 2 in the order 4, 3, 2, 1 carries the label "2".
  EXPECT_EQ(p->getValueText(true), "2");
  EXPECT_TRUE(p->setIndexValue(3));
  EXPECT_EQ(p->getSyncedParameter()->getIndexValue(), 3);
  // The index set through the parent reached the synced member alone; the unsynced value waits
  // unchanged for the switch back.
  EXPECT_FLOAT_EQ(p->getUnsyncedParameter()->getUserValue(), 1.0f);
  // This getter is not forwarded: it answers 0 although the synced member's default index is 2.
  EXPECT_EQ(p->getDefaultIndexValue(), 0);  // base behaviour

  auto copy = p->clone();
  auto* c = dynamic_cast<rk::EngineSyncableParameter*>(copy.get());
  // The clone has members of its own with the same values, so editing one parameter cannot reach
  // into the other.
  EXPECT_NE(c->getSyncedParameter(), p->getSyncedParameter());
  EXPECT_EQ(c->getSyncedParameter()->getIndexValue(), 3);
  EXPECT_TRUE(c->isSynced());
}

TEST(ParameterModel, rawParametersKeepADigest) {
  auto md5 = fromXml("<param type='engine_raw' name='ir' hash='md5' default=''/>");
  EXPECT_EQ(md5->getStringValue(), "d41d8cd98f00b204e9800998ecf8427e");  // MD5 of no bytes
  EXPECT_TRUE(md5->setRawValue(juce::MemoryBlock("abc", 3)));
  EXPECT_EQ(md5->getStringValue(), "900150983cd24fb0d6963f7d28e17f72");
  // The same bytes again count as no change, so the setter returns false.
  EXPECT_FALSE(md5->setRawValue(juce::MemoryBlock("abc", 3)));
  auto none = fromXml("<param type='engine_raw' name='p' hash='none' default='QUJD'/>");
  // The default attribute is Base64 text that is decoded into the raw bytes. With the hash set to
  // none no digest is kept, so the string value stays empty.
  EXPECT_EQ(none->getRawValue(), juce::MemoryBlock("ABC", 3));
  EXPECT_EQ(none->getStringValue(), "");
  EXPECT_EQ(none->getUserValue(), 0.0f);
}

// One call of formatFloatValueText and the text it has to give. A normal value of -1 stands for
// having none; in this table the Q units are the ones that look at it.
struct TextCase {
  const char* unit;
  float normal;
  float user;
  bool withUnit;
  const char* text;
};

TEST(ParameterModel, valueTextFollowsTheUnit) {
  // Several rules meet here. With the unit, Hz turns into kHz and short times into ms, and digits
  // shrink as numbers grow (1.50, 15.0, 440). dB shows "-oo" at -1000 and below but a number at
  // -999.9. The unit "+%" keeps its percent sign even when no unit is asked for, while "%LR" then
  // loses its side letter and its sign.
  const TextCase cases[] = {
      {"Hz", -1, 440, true, "440 Hz"},        {"Hz", -1, 1500, true, "1.50 kHz"},
      {"Hz", -1, 1500, false, "1500"},        {"Hz", -1, 15000, true, "15.0 kHz"},
      {"s", -1, 0.05f, true, "50.0 ms"},      {"s", -1, 2.5f, true, "2.50 s"},
      {"s", -1, 0.5f, true, "500 ms"},        {"s", -1, 0.05f, false, "0.050"},
      {"dB", -1, -1000, true, "-oo"},         {"dB-off", -1, -1000, true, "Off"},
      {"dB", -1, -999.9f, true, "-999.9 dB"}, {"dB", -1, 3.25f, false, "3.3"},
      {"dB", -1, -0.05f, true, "-0.1 dB"},    {"dB-2digit", -1, -1200, true, "-oo"},
      {"dB-2digit", -1, 3.25f, true, "3.3 dB"}, {"dB-3digit", -1, 3.25f, true, "3.25 dB"},
      {"+%", -1, 25, true, "+25 %"},          {"+%", -1, -25, false, "-25 %"},
      {"+%", -1, 0, true, "Original"},        {"%LR", -1, -30, true, "L 30.0"},
      {"%LR", -1, 30, true, "R 30.0"},        {"%LR", -1, -30, false, "30.0"},
      {"%LR", -1, 0, true, "0"},              {"slks-ratio", -1, 11, true, "Limit"},
      {"slks-ratio", -1, 2, true, "2.0:1"},   {"Qs", 0, 1, true, "Shelf"},
      {"Qs", 0.5f, 1.234f, true, "1.23"},     {"Qxl", 0, 1, true, "L-Shelf"},
      {"Qxl", 1, 1, true, "HPF"},             {"Qxh", 0, 1, true, "H-Shelf"},
      {"Qxh", 1, 1, true, "LPF"},             {"Qxh", -1, 0.707f, true, "0.71"},
      {"%", -1, 25, true, "25.0 %"},          {"%", -1, 25, false, "25.0"},
      {"", -1, 5, true, "5.00"},              {"x", -1, -2, true, "-2.00 x"},
      {"inch/sec", -1, 15, true, "15.0 inch/sec"},
  };
  // The formatter is a free function, so each unit can be tried without building a parameter; the
  // message names the inputs because the rows look alike.
  for (const auto& c : cases)
    EXPECT_EQ(rk::formatFloatValueText(c.normal, c.user, c.unit, c.withUnit), juce::String(c.text))
        << "unit '" << c.unit << "' normal " << c.normal << " user " << c.user << " withUnit " << c.withUnit;
  // A plain float parameter has no normal value, so its Q texts stay numeric.
  auto q = fromXml("<param type='float' name='q' unit='Qs' default='0'/>");
  EXPECT_EQ(q->getValueText(true), "0.00");
}

TEST(ParameterModel, stateElementsRoundTrip) {
  Owner owner;
  Parameter* f = owner.add("<param type='float' name='f' default='0.1'/>");
  Parameter* s = owner.add(
      "<param type='engine_syncable' name='t' engine_unsynced='18' engine_synced='19' engine_sync='20'>"
      "<position label='a'/><position label='b'/><position label='c'/></param>");
  Parameter* raw = owner.add("<param type='engine_raw' name='r' hash='none' default='QUJD'/>");
  Parameter* text = owner.add("<param type='string' name='s' default='hello'/>");

  auto fx = f->createStateXml();
  // The float is written with twenty decimals of its widened value, enough for the text to read
  // back to the very same float. That is why the check after restoring uses exact equality.
  EXPECT_EQ(fx->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
            "<parameter name=\"f\" user_value=\"0.10000000149011611938\"/>");
  f->setUserValue(7.0f);
  ASSERT_TRUE(f->restoreStateXml(*fx).wasOk());
  EXPECT_EQ(f->getUserValue(), 0.1f);

  // Order matters: this value goes to the unsynced member because sync is still off, and the index
  // set after setSynced goes to the synced one.
  s->setUserValue(0.25f);
  s->setSynced(true);
  s->setIndexValue(2);
  auto sx = s->createStateXml();
  // All three members are saved whichever one is active, so switching sync after a restore still
  // finds the other value.
  EXPECT_EQ(sx->getStringAttribute("unsynced_user_value"), "0.25");
  EXPECT_EQ(sx->getStringAttribute("synced_user_value"), "2");
  EXPECT_EQ(sx->getStringAttribute("sync_user_value"), "1");
  auto sClone = s->clone();
  EXPECT_TRUE(s->setSynced(false));
  // Sync is off again, so this overwrites the unsynced value; the restore then has to bring back
  // both the sync switch and the chosen position.
  s->setUserValue(1.0f);
  ASSERT_TRUE(s->restoreStateXml(*sx).wasOk());
  EXPECT_TRUE(s->isSynced());
  EXPECT_EQ(s->getIndexValue(), 2);

  auto rx = raw->createStateXml();
  EXPECT_EQ(rx->getStringAttribute("data"), "QUJD");
  // Empties the data first, so that the bytes found afterwards must come from the state element.
  raw->setRawValue({});
  ASSERT_TRUE(raw->restoreStateXml(*rx).wasOk());
  EXPECT_EQ(raw->getRawValue(), juce::MemoryBlock("ABC", 3));

  auto tx = text->createStateXml();
  EXPECT_EQ(tx->getStringAttribute("value"), "hello");
  text->setStringValue("x");
  ASSERT_TRUE(text->restoreStateXml(*tx).wasOk());
  EXPECT_EQ(text->getStringValue(), "hello");

  auto event = rk::EventParameter::create(0, "e", "E", 1.0f, "");
  // An event has no state: it writes no element and accepts any element on restore. It starts at
  // 1.0, so setting 1.0 is no change while 2.0 is.
  EXPECT_EQ(event->createStateXml(), nullptr);
  EXPECT_TRUE(event->restoreStateXml(juce::XmlElement("anything")).wasOk());
  EXPECT_FALSE(event->setUserValue(1.0f));
  EXPECT_TRUE(event->setUserValue(2.0f));
}

TEST(ParameterModel, stateFailuresNameTheFault) {
  Owner owner;
  Parameter* b = owner.add("<param type='bool' name='b' default='1'/>");
  Parameter* s = owner.add(
      "<param type='engine_syncable' name='t' engine_unsynced='18' default_unsynced='3' engine_synced='19' "
      "engine_sync='20'><position label='a'/><position label='b'/></param>");
  Parameter* raw = owner.add("<param type='engine_raw' name='r'/>");
  Parameter* text = owner.add("<param type='string' name='s' default='keep'/>");
  const struct {
    Parameter* p;
    const char* element;
    const char* failure;
  } cases[] = {
      {b, "<param name='b' user_value='0'/>", "wrong parameter tag"},
      {b, "<param name='zz'/>", "wrong parameter tag"},
      {b, "<parameter name='c' user_value='0'/>", "wrong name: expected \"b\", got \"c\""},
      {b, "<parameter name='b'/>", "missing \"user_value\" attribute"},
      {s, "<x name='q'/>", "wrong name: expected \"t\", got \"q\""},
      {s, "<x name='t' synced_user_value='1' sync_user_value='1'/>", "missing \"unsynced_user_value\" attribute"},
      {s, "<x name='t' unsynced_user_value='5' synced_user_value='1'/>", "missing \"sync_user_value\" attribute"},
      {raw, "<parameter name='r'/>", "missing \"data\" attribute"},
      {text, "<parameter name='s'/>", "missing \"value\" attribute"},
  };
  // The tag is checked before the name: a wrong tag is reported even when the name is wrong too.
  // The syncable parameter gets past the tag "x" and complains first about the name, then about
  // missing values.
  for (const auto& c : cases) {
    auto e = xml(c.element);
    const juce::Result r = c.p->restoreStateXml(*e);
    EXPECT_TRUE(r.failed()) << c.element;
    EXPECT_EQ(r.getErrorMessage(), juce::String(c.failure)) << c.element;
  }
  // Failed restores must leave the values alone. One syncable element brings an unsynced value of
  // 5 but lacks the sync value, and the member still holds 3, so the attributes have to be checked
  // before any is applied.
  EXPECT_TRUE(b->getBoolValue());
  auto* sync = dynamic_cast<rk::EngineSyncableParameter*>(s);
  EXPECT_FLOAT_EQ(sync->getUnsyncedParameter()->getUserValue(), 3.0f);
  EXPECT_EQ(sync->getSyncedParameter()->getIndexValue(), 0);
  EXPECT_FALSE(sync->isSynced());
  EXPECT_EQ(text->getStringValue(), "keep");
}

TEST(ParameterModel, programmaticConstructors) {
  rk::ListParameter::Items items;
  items.add("Low", 10.0f).add("High", 20.0f);
  // The fifth argument is the default as an index: item 1 is "High", which makes the user value
  // 20.
  auto list = rk::EngineListParameter::create(2, "l", "L", 7, 1, items, "tip");
  EXPECT_EQ(list->getEngineIndex(), 7);
  EXPECT_EQ(list->getUserValue(), 20.0f);
  EXPECT_TRUE(list->isStored());
  auto ec = rk::EngineContinuousParameter::create(0, "g", "G", 0, 0.0f, "dB", "");
  EXPECT_EQ(ec->getNormalValue(), -1.0f);
  // Created with sync switched on, so the parent's index is the synced member's default, 1. The
  // automation index of the parent is also given to its sync switch.
  auto sync = rk::EngineSyncableParameter::create(1, "s", "S", 18, 2.0f, "Hz", 19, 1, {"a", "b"}, 20, true, "");
  EXPECT_TRUE(sync->isSynced());
  EXPECT_EQ(sync->getIndexValue(), 1);
  EXPECT_EQ(sync->getSyncParameter()->getAutomationIndex(), 1);
  auto d = rk::EngineDiscreteParameter::create(0, "d", "D", 3, 0, {"x", "y", "z"}, "");
  EXPECT_FLOAT_EQ(d->getDefaultNormalValue(), 0.0f);
  auto bp = rk::EngineBoolParameter::create(0, "b", "B", 10000, true, "Off", "On", "");
  EXPECT_EQ(bp->getEngineIndex(), 10000);
  auto fp = rk::FloatParameter::create(0, "f", "F", 2.0f, "s", "");
  EXPECT_EQ(fp->getValueText(true), "2.00 s");
}

TEST(ParameterModel, anEngineTypeWithoutTableGivesNormalisedZeroNotTheMarker) {
  rk::PluginCatalog::CatalogEffect effect("TA_NONE", "", 0, 12345, "");
  auto p = rk::EngineContinuousParameter::create(0, "g", "G", 0, 3.0f, "dB", "");
  Parameter* raw = p.get();
  effect.addParameter(std::move(p), "");
  EXPECT_EQ(raw->getDefaultNormalValue(), 0.0f);
  // Once attached, a failed conversion gives 0 and not the -1 of an unattached parameter, so
  // callers can tell the two states apart.
  EXPECT_EQ(raw->getNormalValue(), 0.0f);
  // The user value is still stored even though its normal value cannot be computed and remains 0.
  raw->setUserValue(5.0f);
  EXPECT_EQ(raw->getNormalValue(), 0.0f);
  raw->setNormalValue(0.5f);
  EXPECT_EQ(raw->getUserValue(), 5.0f);  // no table: the user value stays
}

TEST(ParameterModel, catalogOffsetAndStoredFlagOfProgrammaticParameters) {
  rk::PluginCatalog::CatalogEffect effect("TA_X", "", 100, kGlobalType, "");
  auto automated = rk::FloatParameter::create(3, "a", "A", 0.0f, "", "");
  auto plain = rk::FloatParameter::create(-1, "p", "P", 0.0f, "", "");
  auto hidden = rk::ConstantParameter::create("c", 0, 1.0f);
  auto shown = rk::ConstantParameter::create("d", 0, 1.0f);
  // Constants start out unstored. The flag has to be set before addParameter, because an attached
  // parameter ignores the call.
  shown->setStored(true);
  Parameter *a = automated.get(), *p = plain.get();
  effect.addParameter(std::move(automated), "");
  effect.addParameter(std::move(plain), "");
  effect.addParameter(std::move(hidden), "");
  effect.addParameter(std::move(shown), "");
  // The automation base is added to real indices, 100 + 3 = 103, whereas -1 stays -1 and is not
  // turned into 99.
  EXPECT_EQ(a->getAutomationIndex(), 103);
  EXPECT_EQ(p->getAutomationIndex(), -1);
  const auto state = effect.writeState();
  juce::StringArray written;
  // Collects the names in the order written: the order of adding, without the constant "c", which
  // was left unstored.
  for (auto* e : state->getChildByName("parameters")->getChildIterator()) written.add(e->getStringAttribute("name"));
  EXPECT_EQ(written.joinIntoString(","), "a,p,d");
  // A copy of an attached parameter starts unattached: its identity can be set again.
  auto copy = a->clone();
  copy->setAutomationIndex(7);
  copy->setEngineIndex(2).setStored(false);
  EXPECT_EQ(copy->getAutomationIndex(), 7);
  EXPECT_EQ(copy->getEngineIndex(), 2);
  EXPECT_FALSE(copy->isStored());
  const rk::ParameterGroup* unnamed = effect.findGroup({});
  ASSERT_NE(unnamed, nullptr);
  // All four were added under the empty group name. The group also lists the unstored constant, so
  // membership does not depend on the stored flag.
  EXPECT_EQ(unnamed->parameterNames.size(), 4);
}

}  // namespace
