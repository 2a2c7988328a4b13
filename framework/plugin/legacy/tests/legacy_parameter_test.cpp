/*
 * Checks parameter objects: building them from XML or in code, answering typed get and set calls,
 * formatting values as text, and writing and reading state. A value is addressed by an accessor
 * plus an integer kind, and the same number means different things to different accessors and
 * types. Kinds outside a type's table must read as zero, false or untouched output and must change
 * nothing. In the state tests the data goes from a changed clone through XML into a fresh clone of
 * the catalog form, so an edit can arrive only through the written attributes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "framework/plugin/legacy/parameter.h"
#include "text/base64.h"
#include "text/document_text.h"

namespace {

using namespace rk::legacy;

// A parse failure is reported with the reader's message but does not stop the test; the null is
// passed on to the caller.
std::unique_ptr<juce::XmlElement> parse(const char* text) {
  juce::String error;
  auto e = velmor::parseCheckedXml(juce::String::fromUTF8(text), velmor::kMaxOutsideXmlDepth, &error);
  EXPECT_NE(e, nullptr) << error;
  return e;
}

// Null means either unreadable XML, which is also recorded as a failure, or a definition that
// createParameter refuses, which is not. The tests of refused definitions rely on that second
// case.
std::unique_ptr<Parameter> param(const char* text, bool autoGroups = false) {
  auto e = parse(text);
  return e ? createParameter(*e, autoGroups) : nullptr;
}

// The marker text goes in and comes back intact when getText has nothing for the kind, which keeps
// no answer apart from an empty answer.
juce::String text(const Parameter& p, int kind, int index = 0) {
  juce::String out = "<unchanged>";
  p.getText(kind, out, index);
  return out;
}

// The group attribute g differs from the name's prefix eq, so grouping by attribute and by
// autogroups gives distinct results. Of _knob and other, just the one with the leading underscore
// is kept as a property.
const char* kContinuous =
    R"(<param type="engine_continuous" name="eq.gain" label="Gain" group="g" automation="4" tooltip="t"
              _knob="big" other="x" engine_index="3" unit="dB" default="-6"/>)";
// Five labels put the steps at normalised 0, 0.25, 0.5, 0.75 and 1, so the default index 1 reads
// as 0.25.
const char* kFiveSteps =
    R"(<param type="engine_discrete" name="mode" engine_index="2" default="1">
         <position label="A"/><position label="B"/><position label="C"/><position label="D"/><position label="E"/>
       </param>)";
// The values are evenly spaced around 0, so 6 and -6 lie exactly halfway between neighbours and
// bring out the tie rule.
const char* kList =
    R"(<param type="engine_list" name="pitch" engine_index="5" default="1">
         <position label="down" user_value="-12"/><position label="none" user_value="0"/>
         <position label="up" user_value="12"/>
       </param>)";
// The engine indices 7, 8 and 9 all differ, which lets a test tell which value a getter answered
// for. The synced default is index 1, while the parameter starts unsynced.
const char* kSyncable =
    R"(<param type="engine_syncable" name="rate" unit="Hz" engine_unsynced="7" default_unsynced="2.5"
              engine_synced="8" default_synced="1" engine_sync="9" default_sync="0">
         <position label="1/4"/><position label="1/8"/><position label="1/16"/>
       </param>)";

TEST(LegacyParameter, factoryBuildsEachTypeWithItsKindAndTypeName) {
  // The last column is isEngineParameter. It does not follow the type attribute alone: a plain
  // bool is not one but a bool named power or force_mono is, and engine_raw is not despite its
  // name.
  const struct {
    const char* xml;
    int kind;
    const char* typeName;
    bool engine;
  } cases[] = {
      {kContinuous, 1, "engine_continuous", true},
      {R"(<param type="bool" name="x"/>)", 2, "bool", false},
      {R"(<param type="bool" name="power"/>)", 3, "power_bool", true},
      {R"(<param type="bool" name="force_mono"/>)", 4, "force_mono_bool", true},
      {R"(<param type="engine_bool" name="x"/>)", 5, "engine_bool", true},
      {kFiveSteps, 6, "engine_discrete", true},
      {kList, 7, "engine_list", true},
      {kSyncable, 8, "engine_syncable", true},
      {R"(<param type="engine_raw" name="x"/>)", 9, "engine_raw", false},
      {R"(<param type="string" name="x"/>)", 10, "string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    auto p = param(c.xml);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getKind(), c.kind);
    EXPECT_EQ(p->getTypeName(), c.typeName);
    EXPECT_EQ(p->isEngineParameter(), c.engine);
    auto copy = p->clone(false);
    // A clone must keep the kind, including 3 and 4, which come from the parameter's name and not
    // from its type attribute.
    EXPECT_EQ(copy->getKind(), c.kind);
    EXPECT_EQ(copy->getName(), p->getName());
  }
  // Switches are read as "bool" only; the derived names are written, never read.
  EXPECT_EQ(param(R"(<param type="power_bool" name="power"/>)"), nullptr);
  EXPECT_EQ(param(R"(<param type="float" name="x"/>)"), nullptr);
  EXPECT_EQ(param(R"(<param name="x"/>)"), nullptr);
}

TEST(LegacyParameter, factoryReadsTheBaseMembers) {
  auto p = param(kContinuous);
  EXPECT_EQ(p->getName(), "eq.gain");
  EXPECT_EQ(p->getLabel(), "Gain");
  EXPECT_EQ(p->getGroup(), "g");
  EXPECT_EQ(p->getAutomationIndex(), 4);
  EXPECT_TRUE(p->isAutomatable());
  EXPECT_FALSE(p->isConstant());
  EXPECT_FALSE(p->isVolatile());
  EXPECT_EQ(p->getTooltip(), "t");
  EXPECT_EQ(juce::PropertySet(p->getProperties()).getAllProperties().size(), 1);
  EXPECT_EQ(p->getProperties().getValue("_knob"), "big");
  EXPECT_EQ(param(kContinuous, true)->getGroup(), "eq");  // autogroups: up to the first "."
  // The first dot ends the group name, so a.b.c gives a and not a.b, and the group attribute is
  // ignored.
  EXPECT_EQ(param(R"(<param type="string" name="a.b.c" group="g"/>)", true)->getGroup(), "a");
  // With autogroups on, a name without a dot goes to the unnamed group even though a group
  // attribute is present.
  EXPECT_EQ(param(R"(<param type="string" name="plain" group="g"/>)", true)->getGroup(), "");

  auto q = param(R"(<param type="string" name="s" constant="1" volatile="true"/>)");
  // A missing automation attribute reads as -1, and such a parameter is not automatable.
  EXPECT_EQ(q->getAutomationIndex(), -1);
  EXPECT_FALSE(q->isAutomatable());
  // Both spellings count as set: constant is given as 1 here and volatile as true.
  EXPECT_TRUE(q->isConstant());
  EXPECT_TRUE(q->isLocked());
  EXPECT_TRUE(q->isVolatile());
}

TEST(LegacyParameter, continuousAnswersEveryValueKind) {
  // For this type, float kinds 0 and 1 are the current normalised and user values, and 2 and 3 are
  // their defaults. Int kind 0 is the engine index and text kind 4 the unit.
  auto p = param(kContinuous);
  EXPECT_EQ(p->getFloat(0), -1.0f);  // normal values are unset until an owner sets them
  EXPECT_EQ(p->getFloat(2), -1.0f);
  EXPECT_EQ(p->getFloat(1), -6.0f);
  EXPECT_EQ(p->getFloat(3), -6.0f);
  EXPECT_EQ(p->getInt(0), 3);
  EXPECT_EQ(text(*p, 4), "dB");
  p->setFloat(0, 0.25f, false);
  // Setting the user value leaves the normalised 0.25 as it was. The parameter does not convert
  // one into the other, so an owner has to set both.
  p->setFloat(1, -3.5f, false);
  p->setFloat(2, 0.75f, false);
  p->setFloat(3, 1.0f, false);  // the user default is not settable
  EXPECT_EQ(p->getFloat(0), 0.25f);
  EXPECT_EQ(p->getFloat(1), -3.5f);
  EXPECT_EQ(p->getFloat(2), 0.75f);
  EXPECT_EQ(p->getFloat(3), -6.0f);
  // Text kind 0 is the value with its unit, kind 1 the value alone.
  EXPECT_EQ(text(*p, 0), "-3.5 dB");
  EXPECT_EQ(text(*p, 1), "-3.5");
  EXPECT_EQ(text(*p, 2), "<unchanged>");
  EXPECT_EQ(p->getFloat(4), 0.0f);
  EXPECT_EQ(p->getInt(1), 0);
  EXPECT_FALSE(p->getBool(0));
  // The engine index has no setter, so even a forced write is ignored.
  p->setInt(0, 9, true);
  EXPECT_EQ(p->getInt(0), 3);
}

TEST(LegacyParameter, switchesAnswerEveryValueKind) {
  // Both switch types share one table of answers; the one difference checked here is int kind 0,
  // the engine index, which a plain bool answers with 0.
  for (const char* xml : {R"(<param type="bool" name="b" off_display="Off" on_display="On" default="1"/>)",
                          R"(<param type="engine_bool" name="b" engine_index="6" off_display="Off"
                                    on_display="On" default="true"/>)"}) {
    SCOPED_TRACE(xml);
    auto p = param(xml);
    const bool engine = p->getKind() == 5;
    EXPECT_EQ(p->getFloat(0), 1.0f);
    EXPECT_EQ(p->getFloat(2), 1.0f);
    EXPECT_TRUE(p->getBool(1));
    EXPECT_TRUE(p->getBool(2));
    EXPECT_EQ(p->getInt(0), engine ? 6 : 0);
    // Int kind 6 is the number of positions, 7 the current index and 8 the default index: 2, 1 and
    // 1 for a switch that defaults to on.
    EXPECT_EQ(p->getInt(6), 2);
    EXPECT_EQ(p->getInt(7), 1);
    EXPECT_EQ(p->getInt(8), 1);
    EXPECT_EQ(text(*p, 0), "On");
    // Text kinds 5 and 6 are the fixed off and on labels, whatever the current state; kind 0
    // follows the state.
    EXPECT_EQ(text(*p, 5), "Off");
    EXPECT_EQ(text(*p, 6), "On");
    // The threshold is 0.5 inclusive: 0.49 switches off and 0.5 further down switches on. Just the
    // switch is kept, so kind 0 then reads 0 and not 0.49.
    p->setFloat(0, 0.49f, false);
    EXPECT_FALSE(p->getBool(1));
    EXPECT_EQ(p->getFloat(0), 0.0f);
    EXPECT_EQ(p->getInt(7), 0);
    EXPECT_EQ(text(*p, 0), "Off");
    EXPECT_TRUE(p->getBool(2));  // the default stays
    p->setFloat(0, 0.5f, false);
    EXPECT_TRUE(p->getBool(1));
    p->setBool(1, false, false);
    EXPECT_FALSE(p->getBool(1));
    p->setBool(2, true, false);  // only kind 1 is settable
    // A float write reaches the switch through kind 0 but not through kind 1, so it stays off.
    p->setFloat(1, 1.0f, false);
    EXPECT_FALSE(p->getBool(1));
  }
}

TEST(LegacyParameter, discreteAnswersEveryValueKind) {
  auto p = param(kFiveSteps);
  EXPECT_EQ(p->getInt(0), 2);
  EXPECT_EQ(p->getInt(6), 5);
  EXPECT_EQ(p->getInt(7), 1);
  EXPECT_EQ(p->getInt(8), 1);
  // Index 1 of five steps gives 1 / (5 - 1) = 0.25. Float kind 1 is the index itself.
  EXPECT_EQ(p->getFloat(0), 0.25f);
  EXPECT_EQ(p->getFloat(1), 1.0f);
  EXPECT_EQ(p->getFloat(2), 0.25f);
  EXPECT_EQ(p->getFloat(3), 1.0f);
  EXPECT_EQ(text(*p, 0), "B");
  // Text kind 2 picks a label by the index argument, while kind 0 ignores that argument and gives
  // the current label.
  EXPECT_EQ(text(*p, 2, 4), "E");
  p->setFloat(0, 0.5f, false);
  // 0.5 * 4 + 0.5 = 2.5, truncated to index 2.
  EXPECT_EQ(p->getInt(7), 2);
  p->setFloat(0, 0.374f, false);  // 1.496 + 0.5, truncated
  EXPECT_EQ(p->getInt(7), 1);
  p->setFloat(1, 2.6f, false);
  // 2.6 rounds to index 3, and 3 / 4 reads back as 0.75.
  EXPECT_EQ(p->getInt(7), 3);
  EXPECT_EQ(p->getFloat(0), 0.75f);
  p->setInt(7, 4, false);
  EXPECT_EQ(text(*p, 0), "E");
  EXPECT_EQ(p->getInt(8), 1);

  auto single = param(R"(<param type="engine_discrete" name="one"><position label="only"/></param>)");
  // With a single position, dividing by the count less one would divide by zero. The normalised
  // value is 0.5 instead, and the inputs below all select index 0.
  EXPECT_EQ(single->getFloat(0), 0.5f);
  for (float x : {0.0f, 0.4f, 1.0f}) {
    single->setFloat(0, x, false);
    EXPECT_EQ(single->getInt(7), 0);
  }
}

TEST(LegacyParameter, listAnswersEveryValueKindAndFindsTheNearestPosition) {
  auto p = param(kList);
  EXPECT_EQ(p->getInt(0), 5);
  EXPECT_EQ(p->getInt(6), 3);
  EXPECT_EQ(p->getInt(7), 1);
  EXPECT_EQ(p->getFloat(0), 0.5f);
  // Float kind 1 is the value of the position, 0 for none, where the stepped type gives the index.
  EXPECT_EQ(p->getFloat(1), 0.0f);
  EXPECT_EQ(p->getFloat(2), 0.5f);
  EXPECT_EQ(p->getFloat(3), 0.0f);
  EXPECT_EQ(text(*p, 0), "none");
  EXPECT_EQ(text(*p, 2, 2), "up");
  p->setFloat(1, 6.0f, false);  // tie between 0 and 12: the higher index
  EXPECT_EQ(p->getInt(7), 2);
  EXPECT_EQ(p->getFloat(1), 12.0f);
  p->setFloat(1, -6.0f, false);  // tie with index 0: index 0
  EXPECT_EQ(p->getInt(7), 0);
  p->setFloat(0, 1.0f, false);
  EXPECT_EQ(p->getInt(7), 2);
  p->setInt(7, 1, false);
  EXPECT_EQ(p->getFloat(1), 0.0f);
  EXPECT_EQ(p->getFloat(3), 0.0f);

  // The rule has two parts: index 0 is kept unless another position is strictly nearer, and among
  // the others a later one replaces an equally near earlier one. For 4 the distances are 1, 3, 1
  // and 3, so index 0 stays; for 1 both index 1 and index 3 match exactly, and 3 is taken.
  EngineListParameter ties("t", {5.0f, 1.0f, 3.0f, 1.0f});
  EXPECT_EQ(ties.findNearestIndex(1.0f), 3);   // among equal others, the highest index
  EXPECT_EQ(ties.findNearestIndex(4.0f), 0);   // 3 is only as near as 5, which is index 0
  EXPECT_EQ(ties.findNearestIndex(100.0f), 0);
}

TEST(LegacyParameter, syncableAnswersEveryValueKindInBothModes) {
  auto p = param(kSyncable);
  EXPECT_FALSE(p->getBool(0));
  // Int kind 0 is the engine index for the current mode, 7 while unsynced and 8 once synced. Kinds
  // 1 to 3 are the fixed indices of the sync switch, the synced value and the unsynced value; 4 is
  // the label count and 5 the synced index.
  EXPECT_EQ(p->getInt(0), 7);
  EXPECT_EQ(p->getInt(1), 9);
  EXPECT_EQ(p->getInt(2), 8);
  EXPECT_EQ(p->getInt(3), 7);
  EXPECT_EQ(p->getInt(4), 3);
  EXPECT_EQ(p->getInt(5), 1);
  EXPECT_EQ(text(*p, 4), "Hz");
  EXPECT_EQ(text(*p, 3, 2), "1/16");
  // Unsynced, kinds 0 to 3 answer as 4 to 7.
  EXPECT_EQ(p->getFloat(0), -1.0f);
  EXPECT_EQ(p->getFloat(1), 2.5f);
  EXPECT_EQ(p->getFloat(2), -1.0f);
  EXPECT_EQ(p->getFloat(3), 2.5f);
  p->setFloat(0, 0.3f, false);
  p->setFloat(1, 1200.0f, false);
  // Kind 6 is the normalised default of the free value and can be set. Kind 7, its user default,
  // keeps the 2.5 from the definition.
  p->setFloat(6, 0.4f, false);
  EXPECT_EQ(p->getFloat(4), 0.3f);
  EXPECT_EQ(p->getFloat(5), 1200.0f);
  EXPECT_EQ(p->getFloat(6), 0.4f);
  EXPECT_EQ(p->getFloat(7), 2.5f);
  EXPECT_EQ(text(*p, 0), "1.20 kHz");
  EXPECT_EQ(p->getInt(5), 1);  // the synced index is untouched

  // From here float kinds 0 to 3 answer for the synced index: index 1 of three labels is 1 / 2 =
  // 0.5, and its user value is the index as a float. The free value stays stored and comes back
  // through kind 5.
  p->setBool(0, true, false);
  EXPECT_TRUE(p->getBool(0));
  EXPECT_EQ(p->getInt(0), 8);
  EXPECT_EQ(p->getFloat(0), 0.5f);
  EXPECT_EQ(p->getFloat(1), 1.0f);
  EXPECT_EQ(p->getFloat(2), 0.5f);
  EXPECT_EQ(p->getFloat(3), 1.0f);
  EXPECT_EQ(p->getFloat(5), 1200.0f);  // 4 to 7 always answer the free value
  EXPECT_EQ(text(*p, 0), "1/8");
  p->setFloat(0, 1.0f, false);
  EXPECT_EQ(p->getInt(5), 2);
  // 0.4 rounds to index 0. While synced, kind 1 writes the index and must not reach the free
  // value, which stays at 1200.
  p->setFloat(1, 0.4f, false);
  EXPECT_EQ(p->getInt(5), 0);
  EXPECT_EQ(p->getFloat(5), 1200.0f);
  p->setInt(5, 2, false);
  EXPECT_EQ(text(*p, 0), "1/16");
  // Kind 5 writes the free value in synced mode too, without a change of mode and without touching
  // its default.
  p->setFloat(5, 3.0f, false);
  EXPECT_EQ(p->getFloat(7), 2.5f);
  EXPECT_EQ(p->getFloat(5), 3.0f);
}

TEST(LegacyParameter, rawKeepsItsBlockAndTheLowerCaseMd5OfIt) {
  // Encoding the three bytes here ties the default attribute to the same bytes that the comparison
  // below uses.
  const juce::String abc = rk::Base64::encode(juce::MemoryBlock("abc", 3));
  const juce::String xml = "<param type=\"engine_raw\" name=\"ir\" engine_index=\"11\" hash=\"md5\" default=\"" +
                           abc + "\"/>";
  auto p = param(xml.toRawUTF8());
  EXPECT_EQ(p->getInt(0), 11);
  juce::MemoryBlock out;
  p->getData(0, out);
  EXPECT_EQ(out, juce::MemoryBlock("abc", 3));
  EXPECT_EQ(text(*p, 7), "900150983cd24fb0d6963f7d28e17f72");
  // An emptied block still has a digest, that of zero bytes. This is not the same as the empty
  // text of a parameter that keeps no digest.
  p->setData(0, juce::MemoryBlock(), false);
  EXPECT_EQ(text(*p, 7), "d41d8cd98f00b204e9800998ecf8427e");
  // The block is data kind 0, so a write to kind 1 is ignored and the block stays empty.
  p->setData(1, juce::MemoryBlock("x", 1), false);
  p->getData(0, out);
  EXPECT_EQ(out.getSize(), 0u);

  // The hash name md5 is accepted in upper or lower case. With sha1 the block is still decoded,
  // but the digest text is empty.
  auto unhashed = param(R"(<param type="engine_raw" name="ir" hash="sha1" default="YWJj"/>)");
  EXPECT_EQ(text(*unhashed, 7), "");
  unhashed->getData(0, out);
  EXPECT_EQ(out, juce::MemoryBlock("abc", 3));

  // A constant block starts empty, without a digest.
  auto fixed = param(R"(<param type="engine_raw" name="ir" hash="MD5" default="YWJj" constant="1"/>)");
  fixed->getData(0, out);
  EXPECT_EQ(out.getSize(), 0u);
  EXPECT_EQ(text(*fixed, 7), "");
  // A forced write fills the block and computes its digest together, so the two stay in step.
  fixed->setData(0, juce::MemoryBlock("abc", 3), true);
  EXPECT_EQ(text(*fixed, 7), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(LegacyParameter, stringKeepsItsText) {
  auto p = param(R"(<param type="string" name="s" default="hello"/>)");
  EXPECT_EQ(text(*p, 8), "hello");
  // The value is text kind 8. Kind 0, the display text of other types, neither answers nor sets
  // anything here.
  EXPECT_EQ(text(*p, 0), "<unchanged>");
  p->setText(8, "world", false);
  EXPECT_EQ(text(*p, 8), "world");
  p->setText(0, "other", false);
  EXPECT_EQ(text(*p, 8), "world");
}

TEST(LegacyParameter, constantParametersChangeOnlyWhenForced) {
  auto p = param(R"(<param type="engine_continuous" name="c" default="2" constant="true"/>)");
  // The last argument forces the write. Without it a constant parameter keeps its value, and since
  // the setter returns nothing the caller gets no sign of that.
  p->setFloat(1, 5.0f, false);
  EXPECT_EQ(p->getFloat(1), 2.0f);
  p->setFloat(1, 5.0f, true);
  EXPECT_EQ(p->getFloat(1), 5.0f);

  auto s = param(R"(<param type="string" name="s" default="a" constant="1"/>)");
  s->setText(8, "b", false);
  EXPECT_EQ(text(*s, 8), "a");
  auto d = param(R"(<param type="engine_discrete" name="d" constant="1"><position label="A"/>
                    <position label="B"/></param>)");
  // Without a default attribute the index starts at 0, so either of these two writes would move it
  // to 1 if it got through.
  d->setInt(7, 1, false);
  d->setFloat(0, 1.0f, false);
  EXPECT_EQ(d->getInt(7), 0);
  d->setInt(7, 1, true);
  EXPECT_EQ(d->getInt(7), 1);
}

TEST(LegacyParameter, kindsOutsideATypesTableAnswerNothingAndChangeNothing) {
  for (const char* xml : {kContinuous, kFiveSteps, kList, kSyncable,
                          R"(<param type="bool" name="b" default="1" on_display="On"/>)",
                          R"(<param type="engine_bool" name="b" engine_index="3"/>)",
                          R"(<param type="engine_raw" name="r" hash="MD5" default="YWJj" engine_index="4"/>)",
                          R"(<param type="string" name="s" default="x"/>)"}) {
    SCOPED_TRACE(xml);
    auto p = param(xml);
    // The state text serves as a fingerprint of the stored value, which lets one loop detect a
    // change in every type without knowing its getters.
    const juce::String before = p->createStateXml()->toString();
    // Kinds no type lists for these setters.
    p->setData(1, juce::MemoryBlock("zz", 2), true);
    // The writes are forced, so a refusal can come only from the kind and not from a constant
    // flag.
    p->setText(0, "zz", true);
    p->setText(9, "zz", true);
    p->setBool(3, true, true);
    p->setFloat(3, 0.9f, true);
    p->setFloat(7, 0.9f, true);
    p->setFloat(9, 0.9f, true);
    p->setInt(0, 1, true);
    p->setInt(9, 1, true);
    EXPECT_EQ(p->createStateXml()->toString(), before);
    EXPECT_EQ(p->getFloat(9), 0.0f);
    EXPECT_EQ(p->getInt(9), 0);
    EXPECT_FALSE(p->getBool(9));
    EXPECT_EQ(text(*p, 9), "<unchanged>");
    // The block is filled beforehand so that a getter which cleared it for an unknown kind would
    // be noticed.
    juce::MemoryBlock out("keep", 4);
    p->getData(1, out);
    EXPECT_EQ(out, juce::MemoryBlock("keep", 4));
  }
}

TEST(LegacyParameter, valueTextsFollowTheUnit) {
  // The named texts depend on the normalised value: Qs at 0 reads Shelf, and Qxl and Qxh have a
  // name at each end. Otherwise the user value is formatted by unit, so 0.25 s is 250 ms with the
  // unit and 0.250 without. %LR replaces the sign by L or R, which means the plain text of -30 is
  // 30.0 and no longer tells the side. For -3.25, dB-2digit shows one decimal and dB-3digit two.
  const struct {
    const char* unit;
    float normal, user;
    const char* withUnit;
    const char* plain;
  } cases[] = {
      {"Hz", 0.5f, 1200.0f, "1.20 kHz", "1200"},
      {"Hz", 0.5f, 100.0f, "100 Hz", "100"},
      {"Hz", 0.5f, 12.5f, "12.5 Hz", "12.5"},
      {"s", 0.5f, 0.25f, "250 ms", "0.250"},
      {"s", 0.5f, 2.0f, "2.00 s", "2.00"},
      {"Qs", 0.0f, 0.7f, "Shelf", "Shelf"},
      {"Qs", 0.3f, 0.7f, "0.70", "0.70"},
      {"Qxl", 0.0f, 0.7f, "L-Shelf", "L-Shelf"},
      {"Qxl", 1.0f, 0.7f, "HPF", "HPF"},
      {"Qxl", 0.5f, 1.234f, "1.23", "1.23"},
      {"Qxh", 0.0f, 0.7f, "H-Shelf", "H-Shelf"},
      {"Qxh", 1.0f, 0.7f, "LPF", "LPF"},
      {"Qxh", 0.5f, 2.0f, "2.00", "2.00"},
      {"dB", 0.0f, -1000.0f, "-oo", "-oo"},
      {"dB", 0.0f, -3.5f, "-3.5 dB", "-3.5"},
      {"dB", 0.0f, 6.0f, "6.0 dB", "6.0"},
      {"dB-2digit", 0.0f, -1200.0f, "-oo", "-oo"},
      {"dB-2digit", 0.0f, -3.25f, "-3.3 dB", "-3.3"},
      {"dB-3digit", 0.0f, -3.25f, "-3.25 dB", "-3.25"},
      {"+%", 0.0f, 0.0f, "Original", "Original"},
      {"+%", 0.0f, 25.0f, "+25 %", "+25 %"},
      {"+%", 0.0f, -40.0f, "-40 %", "-40 %"},
      {"%LR", 0.5f, 0.0f, "0", "0.0"},
      {"%LR", 0.5f, -30.0f, "L 30.0", "30.0"},
      {"%LR", 0.5f, 55.5f, "R 55.5", "55.5"},
      {"%", 0.5f, 42.0f, "42.0 %", "42.0"},
      {"", 0.5f, -0.5f, "-0.500", "-0.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.unit) + " " + juce::String(c.user));
    EXPECT_EQ(continuousValueText(c.normal, c.user, c.unit, true), c.withUnit);
    EXPECT_EQ(continuousValueText(c.normal, c.user, c.unit, false), c.plain);
  }
  // The continuous parameter's texts are these.
  auto p = param(R"(<param type="engine_continuous" name="f" unit="Hz" default="1200"/>)");
  EXPECT_EQ(text(*p, 0), "1.20 kHz");
  EXPECT_EQ(text(*p, 1), "1200");
}

// Reads a parameter's state into a fresh copy of its catalog form.
void roundTrip(const Parameter& changed, const Parameter& catalogForm) {
  // The catalog form is cloned and left alone. Comparing whole state texts also covers attributes
  // that a row's own check does not read.
  auto state = changed.createStateXml();
  auto fresh = catalogForm.clone(false);
  int code = 0;
  // A failed ASSERT leaves this helper but not the calling test, which goes on with its next row.
  ASSERT_TRUE(fresh->readStateXml(*state, &code)) << code;
  EXPECT_EQ(fresh->createStateXml()->toString(), state->toString());
}

TEST(LegacyParameter, stateIsWrittenAndReadBackForEveryType) {
  const char* raw = R"(<param type="engine_raw" name="ir" hash="MD5"/>)";
  // Each row pairs an edit with the check that must hold after reading. The edits move away from
  // the row's default, so a value left over from the catalog form cannot pass; keep that true for
  // new rows.
  const struct {
    const char* xml;
    std::function<void(Parameter&)> change;
    std::function<void(const Parameter&)> check;
  } cases[] = {
      {kContinuous, [](Parameter& p) { p.setFloat(1, 4.25f, false); },
       [](const Parameter& p) { EXPECT_EQ(p.getFloat(1), 4.25f); }},
      {R"(<param type="bool" name="b"/>)", [](Parameter& p) { p.setBool(1, true, false); },
       [](const Parameter& p) { EXPECT_TRUE(p.getBool(1)); }},
      {R"(<param type="engine_bool" name="b" default="1"/>)", [](Parameter& p) { p.setBool(1, false, false); },
       [](const Parameter& p) { EXPECT_FALSE(p.getBool(1)); }},
      {kFiveSteps, [](Parameter& p) { p.setInt(7, 3, false); },
       [](const Parameter& p) { EXPECT_EQ(p.getInt(7), 3); }},
      {kList, [](Parameter& p) { p.setInt(7, 2, false); }, [](const Parameter& p) { EXPECT_EQ(p.getInt(7), 2); }},
      {kSyncable,
       [](Parameter& p) {
         // The free value, the synced index and the mode are stored separately, and a state has to
         // bring back all three whichever mode is active.
         p.setFloat(5, 7.5f, false);
         p.setInt(5, 2, false);
         p.setBool(0, true, false);
       },
       [](const Parameter& p) {
         EXPECT_EQ(p.getFloat(5), 7.5f);
         EXPECT_EQ(p.getInt(5), 2);
         EXPECT_TRUE(p.getBool(0));
       }},
      {raw, [](Parameter& p) { p.setData(0, juce::MemoryBlock("\0\1\2\3", 4), false); },
       [](const Parameter& p) {
         // The data starts with a zero byte, so its length is given explicitly. The digest must be
         // right after reading a state too, not just after setData.
         juce::MemoryBlock out;
         p.getData(0, out);
         EXPECT_EQ(out, juce::MemoryBlock("\0\1\2\3", 4));
         juce::String digest;
         p.getText(7, digest);
         EXPECT_EQ(digest, "37b59afd592725f9305e484a5d7f5168");
       }},
      {R"(<param type="string" name="s" default="a"/>)", [](Parameter& p) { p.setText(8, "x <&> \"y\"", false); },
       [](const Parameter& p) {
         // Angle brackets, ampersand and quotes come back intact only if the writer escapes them.
         juce::String t;
         p.getText(8, t);
         EXPECT_EQ(t, "x <&> \"y\"");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    auto catalogForm = param(c.xml);
    ASSERT_NE(catalogForm, nullptr);
    auto changed = catalogForm->clone(false);
    c.change(*changed);
    auto state = changed->createStateXml();
    EXPECT_EQ(state->getTagName(), "parameter");
    EXPECT_EQ(state->getStringAttribute("name"), catalogForm->getName());
    // Through text and the checked reader, as a stored state comes back.
    auto reread = velmor::parseCheckedXml(state->toString(), velmor::kMaxOutsideXmlDepth, nullptr);
    ASSERT_NE(reread, nullptr);
    // This clones the catalog form and not the changed parameter; otherwise the check would pass
    // without reading anything.
    auto fresh = catalogForm->clone(false);
    int code = 0;
    ASSERT_TRUE(fresh->readStateXml(*reread, &code)) << code;
    c.check(*fresh);
    roundTrip(*changed, *catalogForm);
  }
}

TEST(LegacyParameter, stateXmlUsesEachTypesAttributes) {
  EXPECT_EQ(param(kList)->createStateXml()->getDoubleAttribute("user_value"), 0.0);  // the position value
  auto l = param(kList);
  l->setInt(7, 0, false);
  // Index 0 is written as -12: the state of a list holds the value of the position and not its
  // index.
  EXPECT_EQ(l->createStateXml()->getDoubleAttribute("user_value"), -12.0);
  auto s = param(kSyncable)->createStateXml();
  EXPECT_EQ(s->getDoubleAttribute("unsynced_user_value"), 2.5);
  // The synced value, in contrast, is written as an index, and the mode as 0 or 1.
  EXPECT_EQ(s->getStringAttribute("synced_user_value"), "1");
  EXPECT_EQ(s->getStringAttribute("sync_user_value"), "0");
  EXPECT_EQ(param(R"(<param type="bool" name="b" default="1"/>)")->createStateXml()->getStringAttribute("user_value"),
            "1");
  EXPECT_EQ(param(R"(<param type="engine_raw" name="r" default="YWJj"/>)")->createStateXml()->getStringAttribute("data"),
            "YWJj");
  EXPECT_EQ(param(R"(<param type="string" name="s" default="v"/>)")->createStateXml()->getStringAttribute("value"),
            "v");
}

TEST(LegacyParameter, stateReadingLeavesConstantValuesButAssignsConstantText) {
  auto c = param(R"(<param type="engine_continuous" name="c" default="2" constant="1"/>)");
  auto e = parse(R"(<parameter name="c" user_value="9"/>)");
  // Reading reports success although the constant number is left alone, so true does not mean that
  // the value was applied.
  EXPECT_TRUE(c->readStateXml(*e));
  EXPECT_EQ(c->getFloat(1), 2.0f);
  auto s = param(R"(<param type="string" name="s" default="a" constant="1"/>)");
  // A constant text is assigned by the reader, whereas setText without force would leave it.
  EXPECT_TRUE(s->readStateXml(*parse(R"(<parameter name="s" value="b"/>)")));
  EXPECT_EQ(text(*s, 8), "b");
}

TEST(LegacyParameter, indicesFromOutsideStayInsideTheLabelList) {
  auto d = param(kFiveSteps);
  // Indices outside the list are moved to the nearer end and not rejected: 99 becomes 4 and -5
  // becomes 0.
  for (const auto& [value, expected] : {std::pair{99, 4}, {-5, 0}, {2, 2}}) {
    d->setInt(7, value, false);
    EXPECT_EQ(d->getInt(7), expected) << value;
  }
  EXPECT_TRUE(d->readStateXml(*parse(R"(<parameter name="mode" user_value="2147483647"/>)")));
  EXPECT_EQ(d->getInt(7), 4);
  EXPECT_EQ(text(*d, 0), "E");
  // 1e30 does not fit an int, and converting it directly is undefined behaviour in C++, so it has
  // to be bounded while it is still a float.
  d->setFloat(1, 1e30f, false);
  EXPECT_EQ(d->getInt(7), 4);
  // NaN compares false with every bound, so a simple clamp can let it through. It has to come out
  // as index 0.
  d->setFloat(1, std::numeric_limits<float>::quiet_NaN(), false);
  EXPECT_EQ(d->getInt(7), 0);
  d->setFloat(0, -1e30f, false);
  EXPECT_EQ(d->getInt(7), 0);
  EXPECT_EQ(text(*d, 2, 5), "");   // a label index beyond the list reads empty
  EXPECT_EQ(text(*d, 2, -1), "");

  auto s = param(kSyncable);
  EXPECT_TRUE(s->readStateXml(*parse(
      R"(<parameter name="rate" unsynced_user_value="1" synced_user_value="-7" sync_user_value="1"/>)")));
  // The stored -7 is raised to 0, and the read as a whole still succeeds.
  EXPECT_EQ(s->getInt(5), 0);
  s->setInt(5, 40, false);
  EXPECT_EQ(s->getInt(5), 2);
  EXPECT_EQ(text(*s, 3, 3), "");

  auto l = param(kList);
  // 12 is taken as an index and cut to 2. It is not matched against the position values, although
  // position 2 does hold 12.
  l->setInt(7, 12, false);
  EXPECT_EQ(l->getInt(7), 2);
  EXPECT_EQ(l->getFloat(1), 12.0f);

  // Catalog defaults outside the list are bounded too.
  auto big = param(R"(<param type="engine_discrete" name="d" default="9"><position label="A"/>
                      <position label="B"/></param>)");
  // The default of 9 is cut to 1, the last of two labels, and the current index starts from that
  // bounded default.
  EXPECT_EQ(big->getInt(8), 1);
  EXPECT_EQ(big->getInt(7), 1);
}

TEST(LegacyParameter, stepAndListParametersWithoutFittingLabelsAreRefused) {
  // Without a position there is no index that could be valid, so creation returns null and callers
  // have to check for it.
  for (const char* xml : {
           R"(<param type="engine_discrete" name="d"/>)",
           R"(<param type="engine_syncable" name="s"/>)",
           R"(<param type="engine_list" name="l"/>)",
           R"(<param type="engine_list" name="l"><position label="a" user_value="1"/>
              <position label="b" user_value="2"/><other/></param>)",
       }) {
    SCOPED_TRACE(xml);
    auto p = param(xml);
    if (juce::String(xml).contains("<other/>"))
      EXPECT_NE(p, nullptr);  // other children are not positions
    else
      EXPECT_EQ(p, nullptr);
  }
  Parameter::Info info;
  info.name = "x";
  // The functions that build parameters in code refuse an empty label list in the same way; a
  // single label is enough.
  EXPECT_EQ(newEngineDiscreteParameter(info, 0, 0, {}), nullptr);
  EXPECT_EQ(newEngineSyncableParameter(info, {}), nullptr);
  EXPECT_NE(newEngineDiscreteParameter(info, 0, 0, {"a"}), nullptr);
}

TEST(LegacyParameter, positionsAndCustomAttributesAreReadInOrder) {
  // The second position has no label and yields an empty string, which keeps the label and value
  // lists equally long, so that one index fits both. The x element between the positions adds
  // nothing to either.
  auto e = parse(R"(<param _b="2" a="1" _a="x"><position label="p" user_value="1.5"/><x label="no"/>
                    <position user_value="-2"/></param>)");
  EXPECT_EQ(readPositionLabels(*e), juce::StringArray({"p", ""}));
  EXPECT_EQ(readPositionValues(*e), juce::Array<float>({1.5f, -2.0f}));
  juce::PropertySet props = readCustomAttributes(*e);
  // The attribute a has no leading underscore and is dropped, which leaves _b and _a.
  EXPECT_EQ(props.getAllProperties().size(), 2);
  EXPECT_EQ(props.getValue("_b"), "2");
  EXPECT_EQ(props.getValue("_a"), "x");
}

TEST(LegacyParameter, programmaticFormsStartAtTheirDefaults) {
  Parameter::Info info;
  info.name = "g";
  info.automation = 2;
  auto c = newEngineContinuousParameter(info, 1, 3.0f, "dB");
  EXPECT_EQ(c->getFloat(1), 3.0f);
  // The 3.0 passed in is the user default. The normalised value is not derived from it and starts
  // at -1, meaning unset.
  EXPECT_EQ(c->getFloat(0), -1.0f);
  EXPECT_EQ(c->getAutomationIndex(), 2);
  auto b = newEngineBoolParameter(info, 4, true, "off", "on");
  EXPECT_TRUE(b->getBool(1));
  EXPECT_EQ(b->getInt(0), 4);
  info.name = "power";
  // The name decides the kind on this path too: a switch called power gets 3 without any XML.
  EXPECT_EQ(newBoolParameter(info, false, "", "")->getKind(), 3);
  EngineSyncableParameter::Values v;
  v.labels = {"1/4", "1/8"};
  v.defaultSyncedIndex = 1;
  v.defaultSync = true;
  auto s = newEngineSyncableParameter(info, v);
  // defaultSync starts the parameter in synced mode at index 1, while the normalised free value is
  // still unset at -1.
  EXPECT_EQ(s->getInt(5), 1);
  EXPECT_TRUE(s->getBool(0));
  EXPECT_EQ(s->getFloat(4), -1.0f);
}

}  // namespace
