// Format upgrades of old preset documents, one small document per rule.

#include <gtest/gtest.h>

#include "model/preset.h"
#include "model/tests/preset_test_support.h"

using presettest::parse;

namespace {

// One upgrade rule as data. The loop at the end of the test parses the document, upgrades it in
// place and hands the resulting root to the check, so a new rule needs a new row and no new test
// body.
struct Case {
  // Goes into the failure trace, which is how a failing expectation inside a lambda is tied to its
  // row.
  const char* name;
  const char* document;
  // Checked on the upgraded root.
  std::function<void(const juce::XmlElement&)> check;
};

// Follows the first child of each given tag from the root down. A missing step gives null, and an
// empty tag list gives the root itself. The result points into the document and is valid while
// that document lives and is not restructured.
const juce::XmlElement* path(const juce::XmlElement& root, std::initializer_list<const char*> tags) {
  const juce::XmlElement* e = &root;
  for (const char* t : tags) {
    // Catches a null left by the previous step before it is dereferenced. A null from the last
    // step leaves through the return below the loop.
    if (!e) return nullptr;
    e = e->getChildByName(t);
  }
  return e;
}

juce::String parameterAttribute(const juce::XmlElement* parameters, const juce::String& name, const char* attribute) {
  if (!parameters) return "<none>";
  for (const auto* p : parameters->getChildIterator())
    if (p->getStringAttribute("name") == name) return p->getStringAttribute(attribute, "<missing>");
  return "<none>";
}

// Collects the targets of the root's cross-faders in document order, so one joined string checks
// order, number and form together. A target without the attribute adds an empty string.
juce::StringArray params(const juce::XmlElement& root) {
  juce::StringArray out;
  for (const auto* x : root.getChildWithTagNameIterator("xfader"))
    for (const auto* t : x->getChildWithTagNameIterator("interpolation")) out.add(t->getStringAttribute("param"));
  return out;
}

const juce::XmlElement* globalParameters(const juce::XmlElement& root) {
  return path(root, {"global", "effect", "parameters"});
}

}  // namespace

TEST(PresetUpgrade, everyStepEndsInVersionSix) {
  const std::vector<Case> cases = {
      {"no version runs all five steps",
       "<preset><channels><channel volume_user_value=\"-6\" muted=\"1\"><slots><effect id=\"TA_HARBECK_CASTRELL\" "
       "bypassed=\"1\"><parameters/></effect></slots></channel><channel/><channel muted=\"1\" bypassed=\"0\" "
       "volume_user_value=\"-3\" pan_user_value=\"0.5\"/></channels></preset>",
       [](const juce::XmlElement& r) {
         EXPECT_EQ(getFormatVersion(r), 6);
         // The document lists three channels and the result has four. The old third one held the
         // Out values, and a new channel was put in before it.
         EXPECT_EQ(path(r, {"channels"})->getNumChildElements(), 4);
         int sends = 0;
         for (const auto* s : r.getChildWithTagNameIterator("aux_send")) {
           ++sends;
           // Two send elements exist after the upgrade but carry no values of their own; levels
           // and split points are read from the global parameters below.
           EXPECT_EQ(s->getNumAttributes(), 0);
         }
         EXPECT_EQ(sends, 2);
         const auto* g = globalParameters(r);
         // The old document has no global section, so this value comes from the upgrade's own
         // defaults and not from the text.
         EXPECT_EQ(parameterAttribute(g, "lfo,3,depth", "user_value"), "25");
         EXPECT_EQ(parameterAttribute(g, "ch,in,volume", "user_value"), "-6");
         EXPECT_EQ(parameterAttribute(g, "ch,in,mute", "user_value"), "1");
         EXPECT_EQ(parameterAttribute(g, "auxsend,in_aux2,split", "user_value"), "1000");
         EXPECT_EQ(parameterAttribute(g, "auxsend,aux1_aux2,level", "user_value"), "-1000");
         EXPECT_EQ(parameterAttribute(g, "sidechain_mix", "user_value"), "0");
         // The mix must be stored under user_value alone; a left-over normal_value would show here
         // as something other than "<missing>".
         EXPECT_EQ(parameterAttribute(g, "sidechain_mix", "normal_value"), "<missing>");
         const auto* out = path(r, {"out", "effect", "parameters"});
         EXPECT_EQ(parameterAttribute(out, "ch,out,bypass", "user_value"), "1") << "old Out muted, not bypassed";
         EXPECT_EQ(parameterAttribute(out, "ch,out,volume", "user_value"), "-3");
         EXPECT_EQ(parameterAttribute(out, "ch,out,pan", "user_value"), "0.5");
         const auto* fx = path(r, {"channels", "channel", "slots", "effect"});
         EXPECT_FALSE(fx->hasAttribute("power"));
         // The sense flips on the way: bypassed="1" ends as power 0. The power attribute must be
         // gone as well, so the state is held in one place.
         EXPECT_EQ(parameterAttribute(fx->getChildByName("parameters"), "power", "user_value"), "0");
         // Child 2 is the new channel. It has no attributes, because the old third channel's
         // volume and pan went to the out section, and it is filled with five slots.
         const auto* aux2 = path(r, {"channels"})->getChildElement(2);
         EXPECT_EQ(aux2->getNumAttributes(), 0);
         EXPECT_EQ(path(*aux2, {"slots"})->getNumChildElements(), 5);
       }},
      {"version-1 target names",
       "<preset format_version=\"1\"><xfader index=\"0\"><interpolation name=\"slot(2-3)drive\"/>"
       "<interpolation name=\"channelVolume-1\"/><interpolation name=\"channelAux2Send-0\"/>"
       "<interpolation name=\"channelWhatever-2\"/></xfader></preset>",
       [](const juce::XmlElement& r) {
         // Old channel 2 becomes 3, so slot(2-3)drive turns into 3;3;drive while channel 1 keeps
         // its number. The send name maps to the special channel number -200 with send 1. The
         // unknown channelWhatever-2 falls back to pan on the renumbered channel 3.
         EXPECT_EQ(params(r).joinIntoString("|"), "3;3;drive|1;-1;volume|-200;1;level|3;-1;pan");
         EXPECT_EQ(r.getChildByName("xfader")->getStringAttribute("type"), "fader");
         EXPECT_FALSE(r.getChildByName("xfader")->hasAttribute("index"));
       }},
      {"disabled aux cross-fader",
       "<preset format_version=\"1\"><channels><channel/><channel volume_user_value=\"-12\"/><channel/></channels>"
       "<xfader index=\"1\" label=\"gone\"/><auxxfader enabled=\"0\" label=\"aux\"><interpolation name=\"x\"/>"
       "</auxxfader></preset>",
       [](const juce::XmlElement& r) {
         // A disabled aux cross-fader replaces the ordinary ones: the one labelled "gone"
         // disappears and the aux one stays as a plain xfader in the middle position.
         int count = 0;
         for (const auto* x : r.getChildWithTagNameIterator("xfader")) {
           ++count;
           EXPECT_EQ(x->getStringAttribute("label"), "aux");
           EXPECT_EQ(x->getStringAttribute("value"), "0.5");
           EXPECT_FALSE(x->hasAttribute("enabled"));
         }
         EXPECT_EQ(count, 1);
         EXPECT_EQ(r.getChildByName("auxxfader"), nullptr);
         // The target "x" from the document is dropped, and a single target on the volume of
         // channel 1 takes its place.
         EXPECT_EQ(params(r).joinIntoString("|"), "1;-1;volume");
       }},
      {"enabled aux cross-fader keeps its targets",
       "<preset format_version=\"1\"><auxxfader label=\"aux\"><interpolation name=\"slot(0-1)mix\"/></auxxfader>"
       "</preset>",
       [](const juce::XmlElement& r) { EXPECT_EQ(params(r).joinIntoString("|"), "0;1;mix"); }},
      {"version-5 cross-faders ordered by index",
       "<preset format_version=\"5\"><xfader index=\"1\" label=\"b\"/><xfader index=\"0\" label=\"a\"/>"
       "<xfader index=\"0\" label=\"c\"/><xfader index=\"12\" label=\"d\"/><pad3d/></preset>",
       [](const juce::XmlElement& r) {
         // Sorting must be stable: a and c both have index 0 and keep their document order, then b
         // with 1 and d with 12.
         juce::StringArray labels;
         for (const auto* x : r.getChildWithTagNameIterator("xfader")) labels.add(x->getStringAttribute("label"));
         EXPECT_EQ(labels.joinIntoString(","), "a,b,c,d");
         // The cross-faders stood before pad3d in the text, so finding one as the last child shows
         // that they were re-added behind the other elements.
         EXPECT_EQ(r.getChildElement(r.getNumChildElements() - 1)->getTagName(), "xfader") << "moved to the end of the root";
       }},
      {"version-5 name forms",
       "<preset format_version=\"5\"><xfader><interpolation name=\"e;1;0;4;gain\"/><interpolation name=\"c;4;1\"/>"
       "<interpolation name=\"c;9;1\"/><interpolation name=\"e;1;0\"/><interpolation/></xfader></preset>",
       [](const juce::XmlElement& r) {
         // The form e;1;0;4;gain gives channel 0, slot 4 and the name, and c;4;1 gives level 2
         // under -200. The unknown c;9;1, the cut-off e;1;0 and the missing name each become
         // -1;-1; so that a target without a meaning keeps its place in the list.
         EXPECT_EQ(params(r).joinIntoString("|"), "0;4;gain|-200;2;level|-1;-1;|-1;-1;|-1;-1;");
       }},
      {"power moves into a parameter unless one exists",
       "<preset format_version=\"4\"><channels><channel><slots><effect id=\"A\" power=\"0\"><parameters/></effect>"
       "<effect id=\"B\" power=\"0\"><parameters><parameter name=\"power\" user_value=\"1\"/></parameters></effect>"
       "<effect id=\"C\" power=\"1\"/></slots></channel></channels><global><effect id=\"TA_GLOBAL\"><parameters>"
       "<parameter name=\"sidechain_mix\" normal_value=\"0.25\"/></parameters></effect></global></preset>",
       [](const juce::XmlElement& r) {
         // Three effects cover the three ways the step can go. A has a parameter list without
         // power, so the attribute moves. B already has a power parameter, which is left in
         // charge. C has no list to move into.
         const auto* slots = path(r, {"channels", "channel", "slots"});
         const auto* a = slots->getChildElement(0);
         EXPECT_FALSE(a->hasAttribute("power"));
         EXPECT_EQ(parameterAttribute(a->getChildByName("parameters"), "power", "user_value"), "0");
         EXPECT_EQ(slots->getChildElement(1)->getStringAttribute("power"), "0") << "attribute stays";
         EXPECT_TRUE(slots->getChildElement(2)->hasAttribute("power")) << "no parameters child";
         // The number itself is carried over unchanged from normal_value to user_value.
         EXPECT_EQ(parameterAttribute(globalParameters(r), "sidechain_mix", "user_value"), "0.25");
       }},
      {"version-3 attributes move into parameters",
       "<preset format_version=\"3\" in_lev=\"-2.5\"><sidechain enabled=\"1\" mix=\"0.4\"/><channels>"
       "<channel solo=\"1\" phase_inverted=\"1\" pan_user_value=\"-10\"/></channels>"
       "<aux_send user_value=\"-6\" aux_split_index=\"2\"/><global><effect id=\"TA_GLOBAL\"><parameters/></effect>"
       "</global></preset>",
       [](const juce::XmlElement& r) {
         const auto* g = globalParameters(r);
         EXPECT_FALSE(r.hasAttribute("in_lev"));
         // The sidechain element stays in the tree but is emptied, so its values are found only
         // among the global parameters.
         EXPECT_EQ(r.getChildByName("sidechain")->getNumAttributes(), 0);
         EXPECT_EQ(parameterAttribute(g, "in_lev", "user_value"), "-2.5");
         EXPECT_EQ(parameterAttribute(g, "sidechain_on", "user_value"), "1");
         // The text 0.4 passes through a float on its way. The nearest float is slightly larger,
         // and written with twenty significant digits it reads 0.40000000596046447754.
         EXPECT_EQ(parameterAttribute(g, "sidechain_mix", "user_value"), "0.40000000596046447754");
         EXPECT_EQ(parameterAttribute(g, "ch,in,solo", "user_value"), "1");
         EXPECT_EQ(parameterAttribute(g, "ch,in,phase", "user_value"), "1");
         EXPECT_EQ(parameterAttribute(g, "ch,in,pan", "user_value"), "-10");
         EXPECT_EQ(parameterAttribute(g, "auxsend,in_aux1,level", "user_value"), "-6");
         // The first aux_send belongs to in_aux1, and its aux_split_index is copied as it stands,
         // without conversion.
         EXPECT_EQ(parameterAttribute(g, "auxsend,in_aux1,split", "user_value"), "2");
         // The document lists a single channel, so the mute of aux2 has to come from a default.
         EXPECT_EQ(parameterAttribute(g, "ch,aux2,mute", "user_value"), "0");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = parse(c.document);
    // A fatal failure here leaves the whole test, so the rows after it do not run.
    ASSERT_NE(e, nullptr);
    // Changes the parsed tree itself; the checks below look at the same element.
    upgradePresetDocument(*e);
    EXPECT_EQ(getFormatVersion(*e), 6);
    c.check(*e);
  }
}

// Follows an old document through the real reader instead of the bare upgrade step, and checks
// both the model it yields and that the input is left alone.
TEST(PresetUpgrade, readingUpgradesACopyAndPlaysIt) {
  const juce::String v1 =
      "<preset><channels><channel><slots><effect id=\"TA_HARBECK_CASTRELL\" bypassed=\"1\"><parameters/></effect>"
      "</slots></channel><channel><slots/></channel><channel muted=\"1\"><slots/></channel></channels><xfader index=\"0\">"
      "<interpolation name=\"slot(0-0)Amount\"/>"
      "</xfader></preset>";
  auto e = parse(v1);
  // Taken before reading, as a later copy could not show a change made by fromXml.
  const juce::String before = e->toString();
  auto p = Preset::fromXml(*e, false, {});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(e->toString(), before) << "the caller's element is not changed";
  EXPECT_TRUE(p->isSlotBypassed(0, 0));
  // The third channel of the old format is Out, now channel 3, and its mute is read as a bypass.
  EXPECT_TRUE(p->getBoolValue(MixParamAddress::forChannel(3, "bypass")));
  ASSERT_EQ(p->getXfaderCount(), 1);
  EXPECT_EQ(p->getXfader(0)->getTarget(0)->address, MixParamAddress(0, 0, "Amount"));
  // The target counts as valid because the effect in channel 0, slot 0 really has a parameter
  // named Amount, so the old name was resolved and not just copied.
  EXPECT_TRUE(p->getXfader(0)->getTarget(0)->valid);
}
