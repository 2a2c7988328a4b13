// The preset document: what the writer emits, the reader's rules and defaults, and
// documents that must be refused without a half-built preset.

#include <gtest/gtest.h>

#include "model/catalog/parameter.h"
#include "model/preset.h"
#include "model/tests/preset_test_support.h"
#include "tests/support/special_files.h"

using presettest::document;
using presettest::parse;
using presettest::read;
using presettest::write;

namespace {

// Gives the tags of the direct children in document order, so that a joined string pins both the
// order and the number of elements.
juce::StringArray childTags(const juce::XmlElement& e) {
  juce::StringArray tags;
  for (const auto* c : e.getChildIterator()) tags.add(c->getTagName());
  return tags;
}

// Gives the attribute names in written order. Comparing the joined names also catches an extra
// attribute, which a lookup by name would miss.
juce::StringArray attributeNames(const juce::XmlElement& e) {
  juce::StringArray names;
  for (int i = 0; i < e.getNumAttributes(); ++i) names.add(e.getAttributeName(i));
  return names;
}

}  // namespace

// Twenty digits are more than a float needs to survive a write and a read unchanged. They also
// expose the stored value: 0.1f is really 0.10000000149011611938, while 0.5 is exact and needs no
// padding zeros.
TEST(PresetXml, realsUseTwentySignificantDigits) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.1f, "0.10000000149011611938"}, {0.5f, "0.5"}, {-1000.0f, "-1000"}, {0.0f, "0"}};
  for (const auto& c : cases) EXPECT_EQ(rk::formatStateNumber(c.value), c.text) << c.value;
  // The exponent 21 exceeds the twenty digits available, so the number switches to exponent form.
  EXPECT_EQ(rk::formatStateNumber(1e21), "1e+21");
}

// Fills one model with a little of everything and compares names in exact order, so moving or
// adding an element or attribute in the writer fails here.
TEST(PresetXml, writerEmitsElementsAndAttributesInOrder) {
  Preset p;
  ASSERT_TRUE(p.setInformation("info"));
  ASSERT_TRUE(p.addUserTag("u", "v"));
  ASSERT_TRUE(p.setEffect(0, 0, "TA_HARBECK_CASTRELL"));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kSelector));
  ASSERT_TRUE(p.insertXfader(-1, 7));  // a type the document has no name for
  // The braces hold channel, slot and parameter name, which the document joins as 0;0;Amount.
  ASSERT_TRUE(p.addXfaderTarget(0, -1, {0, 0, "Amount"}, 0.1f, 0.9f, 0.0f, true));
  // Points the third axis at cross-fader 1, which must exist by now; it was inserted two steps
  // above.
  ASSERT_TRUE(p.setPadAxis(2, 1));
  const auto e = p.toXml();
  EXPECT_EQ(attributeNames(*e).joinIntoString(","), "format_version,information");
  EXPECT_EQ(e->getStringAttribute("format_version"), "6");
  EXPECT_EQ(childTags(*e).joinIntoString(","), "channels,global,out,reserved_tags,user_tags,xfader,xfader,pad3d");
  const auto* channels = e->getChildByName("channels");
  // Channels and slots are written in full, four channels and five effects in the first, although
  // only one slot was filled.
  EXPECT_EQ(childTags(*channels).joinIntoString(","), "channel,channel,channel,channel");
  EXPECT_EQ(childTags(*channels->getChildElement(0)->getChildByName("slots")).joinIntoString(","),
            "effect,effect,effect,effect,effect");
  const auto* fx = channels->getChildElement(0)->getChildByName("slots")->getChildElement(0);
  EXPECT_EQ(fx->getStringAttribute("id"), "TA_HARBECK_CASTRELL");
  EXPECT_EQ(attributeNames(*fx->getChildByName("parameters")->getChildElement(1)).joinIntoString(","),
            "name,user_value");
  EXPECT_EQ(e->getChildByName("global")->getChildElement(0)->getStringAttribute("id"), "TA_GLOBAL");
  EXPECT_EQ(e->getChildByName("out")->getChildElement(0)->getStringAttribute("id"), "TA_OUTPUT");
  juce::StringArray reserved;
  for (const auto* t : e->getChildByName("reserved_tags")->getChildIterator())
    reserved.add(t->getStringAttribute("name") + "=" + t->getStringAttribute("value"));
  // The four reserved tags are written even with empty values, and in this fixed order.
  EXPECT_EQ(reserved.joinIntoString(","), "Instrument=,Type=,Producer=,Genre=");
  const auto* x0 = e->getChildByName("xfader");
  EXPECT_EQ(attributeNames(*x0).joinIntoString(","), "value,label,offlabel,onlabel,type");
  EXPECT_EQ(x0->getStringAttribute("type"), "selector");
  const auto* t = x0->getChildByName("interpolation");
  EXPECT_EQ(attributeNames(*t).joinIntoString(","), "param,label,min,max,curve");
  EXPECT_EQ(t->getStringAttribute("param"), "0;0;Amount");
  EXPECT_EQ(t->getStringAttribute("min"), "0.10000000149011611938");
  // The model accepts type 7 and keeps the cross-fader, but the writer leaves out the attribute
  // when it has no name for the type.
  EXPECT_FALSE(x0->getNextElement()->hasAttribute("type"));
  const auto* pad = e->getChildByName("pad3d");
  EXPECT_EQ(attributeNames(*pad).joinIntoString(","), "xSmart,ySmart,zSmart");
  EXPECT_EQ(pad->getStringAttribute("zSmart"), "1");
}

// The attributes of a parameter element depend on the kind of parameter. The test collects them by
// name from the global effect and then looks at a sample parameter.
TEST(PresetXml, parameterElementsByKind) {
  Preset p;
  const auto doc = p.toXml();
  // This pointer leads into doc, which therefore has to outlive the loop below.
  const auto global = doc->getChildByName("global")->getChildElement(0)->getChildByName("parameters");
  std::map<juce::String, juce::String> forms;
  // A name that is not written stays out of the map, and looking it up later gives an empty string
  // that fails the comparison.
  for (const auto* e : global->getChildIterator()) forms[e->getStringAttribute("name")] = attributeNames(*e).joinIntoString(",");
  // A tempo-syncable parameter stores the free value, the synced value and the switch between
  // them, so changing the switch later loses neither value.
  EXPECT_EQ(forms["lfo,0,speed"], "name,unsynced_user_value,synced_user_value,sync_user_value");
  EXPECT_EQ(forms["lfo,0,param"], "name,value");
  EXPECT_EQ(forms["in_lev"], "name,user_value");
  EXPECT_EQ(forms["sidechain_on"], "name,user_value");
  ASSERT_TRUE(p.setEffect(0, 0, "TA_SAMPLE_PLAYER"));
  const auto doc2 = p.toXml();
  const auto fx = doc2->getChildByName("channels")->getChildElement(0)->getChildByName("slots")->getChildElement(0);
  for (const auto* e : fx->getChildByName("parameters")->getChildIterator()) {
    // Raw data goes under "data" instead of a user_value, since it is no number.
    if (e->getStringAttribute("name") == "sample") {
      EXPECT_EQ(attributeNames(*e).joinIntoString(","), "name,data");
    }
  }
}

// Equality is judged by writing the reread model again and comparing the texts. That covers
// whatever the writer emits; the checks at the end add state the text cannot show, such as the
// modified flag and the engine.
TEST(PresetXml, writeThenReadGivesAnEqualModel) {
  Preset p;
  ASSERT_TRUE(p.setEffect(0, 0, "TA_HARBECK_CASTRELL"));
  ASSERT_TRUE(p.setEffect(3, 4, "TA_SAMPLE_PLAYER"));
  ASSERT_TRUE(p.setNormalValue({0, 0, "Amount"}, 0.3f));
  ASSERT_TRUE(p.setSlotBypassed(3, 4, true));
  ASSERT_TRUE(p.setTagValue(false, 1, "Bass"));
  // Quotes, the ampersand and angle brackets have a meaning in XML, so they must be escaped on
  // writing and restored on reading.
  ASSERT_TRUE(p.addUserTag("mood", "<dark & \"quoted\">"));
  ASSERT_TRUE(p.setInformation("line one\nline two"));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kSwitch));
  ASSERT_TRUE(p.setXfaderSwitchLabel(0, true, "Wet"));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, {0, 0, "Amount"}, 0.2f, 0.7f, -1.0f, true));
  ASSERT_TRUE(p.setXfaderPosition(0, 1.0f));
  ASSERT_TRUE(p.setPadAxis(0, 0));
  ASSERT_TRUE(p.setLfoTarget(2, {0, 0, "Amount"}));
  const juce::String first = write(p);
  const auto q = read(first);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(write(*q), first);
  // Reading goes through many changes to the model, yet the result must not look edited.
  EXPECT_FALSE(q->isModified());
  EXPECT_TRUE(q->isSlotBypassed(3, 4));
  // The bypass has to reach the engine too, where it appears as power 0.
  EXPECT_EQ(q->getEngine()->getEffectPower(3, 4), 0);
  EXPECT_EQ(q->getEngine()->chain(0).slotAt(0)->typeCode, 183);
}

// Covers what the reader fills in or ignores when a document is valid but short, too long or
// partly unknown.
TEST(PresetXml, readerRulesAndDefaults) {
  const juce::String twoChannels =
      "<preset format_version=\"6\"><channels><channel><slots><effect id=\"TA_HARBECK_CASTRELL\"/></slots></channel>"
      "<channel><slots/></channel></channels></preset>";
  // The two real effects stand at positions 5 and 6, behind five empty ones, so they would be
  // visible only if the reader kept counting past the fifth slot.
  const juce::String sevenSlots =
      "<preset format_version=\"7\"><channels><channel><slots>"
      "<effect id=\"TA_DUMMY\"/><effect id=\"TA_DUMMY\"/><effect id=\"TA_DUMMY\"/><effect id=\"TA_DUMMY\"/>"
      "<effect id=\"TA_DUMMY\"/><effect id=\"TA_HARBECK_CASTRELL\"/><effect id=\"TA_HARBECK_CASTRELL\"/>"
      "</slots></channel></channels></preset>";
  {
    auto p = read(twoChannels);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getEffect(0, 0)->getId(), "TA_HARBECK_CASTRELL");
    // Channel 1 has an empty slot list and channels 2 and 3 are absent from the text; both cases
    // give five empty slots.
    for (int c = 1; c < 4; ++c)
      for (int s = 0; s < 5; ++s) EXPECT_TRUE(p->isEmptySlot(c, s));
  }
  {
    auto p = read(sevenSlots);  // version 7 reads as 6; surplus slots are ignored
    ASSERT_NE(p, nullptr);
    // Also shows that a slot holding TA_DUMMY counts as empty.
    for (int s = 0; s < 5; ++s) EXPECT_TRUE(p->isEmptySlot(0, s));
  }
  {
    auto p = read(document({"TA_HARBECK_CASTRELL", "TA_NO_SUCH"}));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isEmptySlot(0, 1)) << "an unknown id gives an empty slot";
  }
  const juce::String extra =
      "<reserved_tags><tag name=\"Type\" value=\"a\"/><tag name=\"Type\" value=\"b\"/><tag name=\"Other\" value=\"c\"/>"
      "</reserved_tags><xfader value=\"0.5\"><interpolation param=\"0;0;Amount\" min=\"0.25\"/>"
      "<interpolation param=\"0;0;nothing\"/></xfader><xfader type=\"wobble\"/><pad3d xSmart=\"1\"/>";
  auto p = read(document({"TA_HARBECK_CASTRELL"}, extra));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getTagValue(false, 1), "b") << "the later value wins";
  // The unknown name "Other" is dropped and does not add a fifth reserved tag.
  EXPECT_EQ(p->getTagCount(false), 4);
  ASSERT_EQ(p->getXfaderCount(), 2);
  const MixXfader* x = p->getXfader(0);
  EXPECT_EQ(x->type, MixXfader::kFader);
  // The text gives only min, so max takes its default of 1.
  EXPECT_FLOAT_EQ(x->getTarget(0)->max, 1.0f);
  EXPECT_FLOAT_EQ(x->getTarget(0)->min, 0.25f);
  EXPECT_TRUE(x->getTarget(0)->valid);
  // A target whose parameter does not exist is kept but marked invalid, so the targets after it
  // would not shift their index.
  EXPECT_FALSE(x->getTarget(1)->valid);
  EXPECT_EQ(p->getXfader(1)->type, MixXfader::kFader);
  // The unknown type "wobble" becomes a fader on reading and is written back under that name, so
  // the original word is lost.
  EXPECT_EQ(p->toXml()->getChildByName("xfader")->getNextElement()->getStringAttribute("type"), "fader");
  EXPECT_EQ(p->getPadAxis(0), 1);
  // An axis without an attribute is unassigned, which the model shows as -1.
  EXPECT_EQ(p->getPadAxis(1), -1);
  EXPECT_TRUE(p->toXml()->hasAttribute("information")) << "an empty information is written";
  EXPECT_FLOAT_EQ(p->getNormalValue({0, 0, "Amount"}), p->getEffect(0, 0)->getParameter("Amount")->getDefaultNormalValue())
      << "cross-fader targets are not applied on reading";
}

TEST(PresetXml, documentsThatAreRefused) {
  // Puts a parameter without user_value into an otherwise good document. The pattern has to match
  // the helper's text exactly; if the helper changes its layout, nothing is replaced and the
  // document is accepted.
  const juce::String missingValue = document({"TA_HARBECK_CASTRELL"}).replaceFirstOccurrenceOf(
      "<effect id=\"TA_HARBECK_CASTRELL\"><parameters/>",
      "<effect id=\"TA_HARBECK_CASTRELL\"><parameters><parameter name=\"Amount\"/></parameters>");
  const juce::String nanValue = document({"TA_HARBECK_CASTRELL"}).replaceFirstOccurrenceOf(
      "<effect id=\"TA_HARBECK_CASTRELL\"><parameters/>",
      "<effect id=\"TA_HARBECK_CASTRELL\"><parameters><parameter name=\"Amount\" user_value=\"nan\"/></parameters>");
  // Opens 100000 elements without closing them. The point is that the text is refused before its
  // depth can exhaust the stack.
  std::string nested = "<preset format_version=\"6\"><channels/>";
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  const juce::String deep(nested);
  const struct {
    const char* what;
    juce::String text;
  } cases[] = {
      {"no channels", "<preset format_version=\"6\"><global/></preset>"},
      {"wrong root", "<presets format_version=\"6\"><channels/></presets>"},
      {"wrong channel tag", "<preset format_version=\"6\"><channels><chanel><slots/></chanel></channels></preset>"},
      {"channel without slots", "<preset format_version=\"6\"><channels><channel/></channels></preset>"},
      {"parameter without its value", missingValue},
      {"value that is no number", nanValue},
      {"truncated", document({}).dropLastCharacters(40)},
      {"deep nesting", deep},
      {"empty", ""},
      {"not XML", "hello"},
  };
  for (const auto& c : cases) {
    auto e = Preset::parseDocument(c.text);
    // Refusal may come at either stage: broken text gives no element, while well-formed text with
    // a wrong structure fails in fromXml. The null test comes first because fromXml needs an
    // element to work on.
    EXPECT_TRUE(e == nullptr || Preset::fromXml(*e, false, {}) == nullptr) << c.what;
  }
}

// Numbers that are out of range do not refuse the document, unlike a parameter value that is no
// number; they are brought into range.
TEST(PresetXml, valuesFromDocumentsAreBounded) {
  const juce::String extra =
      "<xfader value=\"5\"><interpolation param=\"0;0;Amount\" min=\"-3\" max=\"1e300\" curve=\"nan\"/></xfader>"
      "<xfader value=\"abc\"/><pad3d xSmart=\"2\" ySmart=\"-7\" zSmart=\"99999999999999\"/>";
  juce::String text = document({"TA_HARBECK_CASTRELL"}, extra);
  text = text.replaceFirstOccurrenceOf("<effect id=\"TA_HARBECK_CASTRELL\"><parameters/>",
                                       "<effect id=\"TA_HARBECK_CASTRELL\"><parameters><parameter name=\"Amount\" "
                                       "user_value=\"1e30\"/></parameters>");
  auto p = read(text);
  ASSERT_NE(p, nullptr);
  const MixXfader* x = p->getXfader(0);
  EXPECT_EQ(x->position, 1.0f);
  // min="-3" is raised to 0, max="1e300" is lowered to 1, and a curve of nan becomes 0.
  EXPECT_EQ(x->getTarget(0)->min, 0.0f);
  EXPECT_EQ(x->getTarget(0)->max, 1.0f);
  EXPECT_EQ(x->getTarget(0)->curve, 0.0f);
  EXPECT_EQ(p->getXfader(1)->position, 0.0f) << "a non-numeric number reads as 0";
  // Two cross-faders exist, so 0 and 1 would be valid. The axes get 2, -7 and a number too large
  // for an int, and each is left unassigned instead of being moved to the nearest valid index.
  for (int a = 0; a < 3; ++a) EXPECT_EQ(p->getPadAxis(a), -1) << "axis " << a;
  EXPECT_LE(p->getNormalValue({0, 0, "Amount"}), 1.0f);
}

TEST(PresetXml, fileRoundTripAndFailedWrite) {
  // Only picks an unused name; the directory itself is made on the next line.
  const juce::File dir = juce::File::createTempFile("presets");
  ASSERT_TRUE(dir.createDirectory());
  const juce::File f = dir.getChildFile("a.xml");
  Preset p;
  ASSERT_TRUE(p.setInformation("saved"));
  ASSERT_TRUE(p.saveToFile(f));
  // A successful save does two things to the model: it clears the modified flag and remembers the
  // file.
  EXPECT_FALSE(p.isModified());
  EXPECT_EQ(p.getFile(), f);
  EXPECT_TRUE(f.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  auto q = Preset::loadFromFile(f);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->getInformation(), "saved");
  EXPECT_EQ(q->getFile(), f);

  ASSERT_TRUE(p.setInformation("changed"));
  // The parent folder does not exist, so the write fails. The preset must then still count as
  // modified and keep its earlier file, or the unsaved change could be lost unnoticed.
  EXPECT_FALSE(p.saveToFile(dir.getChildFile("missing/b.xml")));
  EXPECT_TRUE(p.isModified());
  EXPECT_EQ(p.getFile(), f);
  EXPECT_EQ(Preset::loadFromFile(dir.getChildFile("none.xml")), nullptr);

  // A FIFO where a preset should be is refused, not waited on.
  const juce::File fifo = dir.getChildFile("fifo.xml");
  ASSERT_TRUE(testsupport::makeFifo(fifo.getFullPathName().toStdString()));
  {
    testsupport::FifoReleaser releaser(fifo.getFullPathName().toStdString());
    EXPECT_EQ(Preset::loadFromFile(fifo), nullptr);
    EXPECT_EQ(releaser.releases(), 0);
  }
  dir.deleteRecursively();
}
