/*
 * Feeds small preset documents, built as strings, to the parser and checks both the raw fields it
 * fills (slots, flags, targets, sends) and the texts and category lists derived from them. The
 * helpers nest: param goes into effect, effects joined into one string make a channel for
 * document, and xfader or globalSend supply the part after the channels. Older formats and
 * malformed input are written out by hand, because document always uses the format-6 layout. The
 * tests share no state, so each can run alone.
 */
#include "shell/preset_document_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Parser = CastrellPresetParser;

// Callers pass temporaries and go on using the result after the text is gone, so the parser must
// keep its own copies of whatever it needs later.
Parser parse(const std::string& text) { return Parser(text.data(), text.size()); }

// Name and value are inserted without escaping, so they must not contain quotes or markup.
std::string param(const char* name, const char* value) {
  return std::string("<parameter name=\"") + name + "\" user_value=\"" + value + "\"/>";
}

std::string effect(const char* id, const std::string& params = {}) {
  return std::string("<effect id=\"") + id + "\"><parameters>" + params + "</parameters></effect>";
}

// A format-6 document; channels[c] holds channel c's slot elements.
std::string document(const std::vector<std::string>& channels, const std::string& extra = {}, int version = 6) {
  // An empty string still writes a channel with empty slots, so the channels after it keep their
  // index: {"", x} puts x in channel 1.
  std::string t = "<preset format_version=\"" + std::to_string(version) + "\"><channels>";
  for (const std::string& c : channels) t += "<channel><slots>" + c + "</slots></channel>";
  return t + "</channels>" + extra + "</preset>";
}

// Min and max differ on purpose: an interpolation whose two texts are equal is dropped by the
// parser and would leave the control without a target.
std::string xfader(const char* label, const std::vector<std::string>& params) {
  std::string t = std::string("<xfader value=\"0\" label=\"") + label + "\">";
  for (const std::string& p : params) t += "<interpolation param=\"" + p + "\" min=\"0\" max=\"1\" curve=\"0\"/>";
  return t + "</xfader>";
}

// The parameter name joins send and field with commas, for example auxsend,in_aux1,level.
std::string globalSend(const char* send, const char* field, const char* value) {
  return std::string("<global><effect id=\"TA_GLOBAL\"><parameters>") +
         param((std::string("auxsend,") + send + "," + field).c_str(), value) + "</parameters></effect></global>";
}

// Type 87 is the last one with a name and category 22 the last category; one past either end gives
// an empty string, not null. Neighbouring types need not share a group: 45 is in group 8 and 46 in
// group 1.
TEST(PresetDocumentReader, TypeTableNamesAndGroups) {
  EXPECT_STREQ(getEffectTypeName(2), "EQ");
  EXPECT_STREQ(getEffectTypeName(55), "Mid/Side LPF");
  EXPECT_STREQ(getEffectTypeName(87), "Amplifier");
  EXPECT_STREQ(getEffectTypeName(88), "");
  EXPECT_EQ(getCategoryGroup(0), kNoCategoryGroup);
  EXPECT_EQ(getCategoryGroup(45), 8);
  EXPECT_EQ(getCategoryGroup(46), 1);
  EXPECT_EQ(getCategoryGroup(70), 22);
  EXPECT_STREQ(getCategoryName(0), "Reverb");
  EXPECT_STREQ(getCategoryName(14), "Wah-Wah");
  EXPECT_STREQ(getCategoryName(22), "Sampler");
  EXPECT_STREQ(getCategoryName(23), "");
}

// A document is a preset only if it is well formed, its root is named preset and its version lies
// from 1 to 6. A missing version fails as well.
TEST(PresetDocumentReader, FormatVersionDecidesValidity) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"<preset format_version=\"6\"/>", true},
      {"<preset format_version=\"1\"/>", true},
      {"<preset format_version=\"7\"/>", false},
      {"<preset format_version=\"0\"/>", false},
      {"<preset format_version=\"-3\"/>", false},
      {"<preset/>", false},
      {"<presets format_version=\"6\"/>", false},
      {"<preset format_version=\"6\">", false},
      {"not xml at all", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).isPreset, c.valid) << c.text;
  // The stored version is not proof of validity: 0 is raised to 1 although the document is
  // rejected, while 7 is kept as read.
  EXPECT_EQ(parse("<preset format_version=\"0\"/>").documentVersion, 1);
  EXPECT_EQ(parse("<preset format_version=\"7\"/>").documentVersion, 7);
}

TEST(PresetDocumentReader, SlotsTagsAndUnknownIds) {
  Parser p = parse(document({effect("TA_HARBECK_EQ2") + effect("TA_DUMMY") + effect("TA_NOT_THERE") +
                                 effect("TA_HARBECK_COMPR") + effect("TA_REVPLATE") + effect("TA_DIST"),
                             effect("TA_REVHALL")},
                            "<reserved_tags><tag name=\"Instrument\" value=\"Kick\"/><tag name=\"Type\"/></reserved_tags>"
                            "<user_tags><tag value=\"x\"/></user_tags>"));
  ASSERT_TRUE(p.isPreset);
  // The dummy id leaves type 0 and an id missing from the table gives 88. Both still take up a
  // slot, so the compressor stays at index 3.
  EXPECT_EQ(p.slots[0][0].type, 2);
  EXPECT_EQ(p.slots[0][1].type, 0);
  EXPECT_EQ(p.slots[0][2].type, 88);
  EXPECT_EQ(p.slots[0][3].type, 6);
  EXPECT_EQ(p.slots[0][4].type, 33);  // the sixth effect is ignored
  EXPECT_EQ(p.slots[1][0].type, 14);
  // Slots of type 0 and 88 are skipped, and channel 1 follows channel 0.
  EXPECT_EQ(p.effectDescription(), "EQ, Compressor, Plate Reverb, Hall Reverb");
  // Categories keep the order in which the effects appear, not numeric order: 33 comes before 14.
  EXPECT_EQ(p.listCategories(), (std::vector<int>{2, 6, 33, 14}));
  // Reserved and user tags end up in one list in document order, and a missing name or value
  // attribute reads as an empty string.
  ASSERT_EQ(p.tags().size(), 3u);
  EXPECT_EQ(p.tags()[0].name, "Instrument");
  EXPECT_EQ(p.tags()[0].value, "Kick");
  EXPECT_EQ(p.tags()[1].value, "");
  EXPECT_EQ(p.tags()[2].name, "");
}

// One filter effect is reported as up to two parts. The low-pass counts when it is switched on and
// below 20000, the high-pass when it is above 20; at exactly those values a part does nothing. So
// 20000 with 80 gives only HPF, category 5, while 19999.9 with 20.1 gives both.
TEST(PresetDocumentReader, LowAndHighPassCountOnlyWhenTheyDoSomething) {
  const struct {
    std::string params;
    const char* description;
    std::vector<int> categories;
  } cases[] = {
      {param("lpf_freq", "20000") + param("hpf_freq", "80"), "HPF", {5}},
      {param("lpf_freq", "8000") + param("hpf_freq", "80"), "LPF, HPF", {4, 5}},
      {param("lpf_freq", "8000") + param("lpf_onoff", "0") + param("hpf_freq", "20"), "", {}},
      {param("lpf_freq", "19999.9") + param("hpf_freq", "20.1"), "LPF, HPF", {4, 5}},
  };
  for (const auto& c : cases) {
    Parser p = parse(document({effect("TA_HARBECK_LPFHPF", c.params)}));
    EXPECT_EQ(p.effectDescription(), c.description) << c.params;
    EXPECT_EQ(p.listCategories(), c.categories) << c.params;
  }
  // The mid/side variant has a category of its own, 55, instead of the 4 of the plain low-pass.
  Parser ms = parse(document({effect("TA_HARBECK_LPFHPF_MS", param("lpf_freq_side", "5000"))}));
  EXPECT_EQ(ms.effectDescription(), "Mid/Side LPF");
  EXPECT_EQ(ms.listCategories(), (std::vector<int>{55}));
  // A control moving the frequency makes the filter count even at its end stop.
  Parser moved = parse(document({effect("TA_HARBECK_LPFHPF", param("lpf_freq", "20000"))},
                                xfader("Tone", {"0;0;lpf_freq"})));
  // Masked because the slot's flags can hold other bits as well. The document gives no hpf_freq,
  // and the high-pass stays out of the description.
  EXPECT_EQ(moved.slots[0][0].flags & Parser::kLpfFreqMoved, Parser::kLpfFreqMoved);
  EXPECT_EQ(moved.effectDescription(), "LPF");
  EXPECT_EQ(moved.shapeDescription(), "LPF Freq");
}

TEST(PresetDocumentReader, MatchingEqModeAndPunchBoxCategories) {
  Parser p = parse(document({effect("TA_HR_MATCHINGEQ", param("mode", "1") + param("power", "0")) +
                             effect("TA_DBX180A")}));
  // Mode 1 selects type 53, named EQ; without a mode the same id is described as Linear Phase EQ
  // in ControlDescriptions.
  EXPECT_EQ(p.slots[0][0].type, 53);
  // In this format a powered-off effect is only flagged: it keeps its type and is still described.
  // Formats up to 4 empty the slot instead, as OlderFormats checks.
  EXPECT_EQ(p.slots[0][0].flags, Parser::kPowerOff);
  EXPECT_EQ(p.effectDescription(), "EQ, Punch Box");
  // Punch Box appears once in the description but adds two categories, 45 and 46.
  EXPECT_EQ(p.listCategories(), (std::vector<int>{53, 45, 46}));
}

TEST(PresetDocumentReader, AuxCrossfaderWithSilentSendLeavesAux1Out) {
  const std::string channels[] = {effect("TA_HARBECK_EQ2"), effect("TA_REVPLATE")};
  const std::string aux = "<auxxfader enabled=\"1\" label=\"Verb\"><interpolation param=\"1;0;wet\" min=\"0\" max=\"1\"/></auxxfader>";
  // A level of -1000 marks the send as silent. Nothing then reaches channel 1, so its reverb drops
  // out of both the description and the categories.
  Parser silent = parse(document({channels[0], channels[1]}, globalSend("in_aux1", "level", "-1000") + aux));
  EXPECT_FALSE(silent.channelCounts(1));
  EXPECT_EQ(silent.effectDescription(), "EQ");
  EXPECT_EQ(silent.listCategories(), (std::vector<int>{2}));
  EXPECT_TRUE(silent.hasBlend());  // the target exists
  EXPECT_EQ(silent.blendDescription(), "-");  // but its channel does not count
  // The same document with an audible send: at -12 the channel counts, and the wet target can be
  // named.
  Parser open = parse(document({channels[0], channels[1]}, globalSend("in_aux1", "level", "-12") + aux));
  EXPECT_TRUE(open.channelCounts(1));
  EXPECT_EQ(open.effectDescription(), "EQ, Plate Reverb");
  EXPECT_EQ(open.blendDescription(), "Plate Reverb Wet/Dry");
  EXPECT_EQ(open.controlLabel(1), "Verb");
  // A disabled aux cross-fader: Blend is the Aux 1 channel, present when send 0 is.
  const std::string off = "<auxxfader enabled=\"0\"/>";
  Parser disabled = parse(document({channels[0], channels[1]}, globalSend("in_aux1", "level", "-12") + off));
  EXPECT_TRUE(disabled.hasBlend());
  EXPECT_EQ(disabled.blendDescription(), "Plate Reverb");
  // An audible send into a channel without effects still gives a Blend control, described as the
  // clean signal.
  Parser disabledEmpty = parse(document({channels[0], ""}, globalSend("in_aux1", "level", "0") + off));
  EXPECT_EQ(disabledEmpty.blendDescription(), "Clean Signal");
  // With no send level given, send 0 is inactive and there is no Blend at all. The text is then
  // empty, unlike the dash for a control whose targets can't be named.
  Parser disabledSilent = parse(document({channels[0], channels[1]}, off));
  EXPECT_FALSE(disabledSilent.hasBlend());
  EXPECT_EQ(disabledSilent.blendDescription(), "");
}

// A target reads channel;slot;parameter, where slot -1 means the channel itself and channel -200
// means a send, whose number takes the slot's place. Parameters of one effect are gathered even
// when another effect's target stands between them, as in the compressor and limiter row. Swapping
// low and high gain does not change the text, and moving all three gains shortens it to the
// effect's name.
TEST(PresetDocumentReader, ControlDescriptions) {
  const std::string eq = effect("TA_HARBECK_EQ2");
  const struct {
    // Entry c holds the slot elements of channel c; an empty entry is a channel without effects.
    std::vector<std::string> channels;
    std::vector<std::string> targets;
    const char* expected;
  } cases[] = {
      {{eq}, {"0;0;low_gain", "0;0;high_gain"}, "EQ Low/High"},
      {{eq}, {"0;0;high_gain", "0;0;low_gain"}, "EQ Low/High"},
      {{eq}, {"0;0;low_gain", "0;0;low_freq"}, "EQ Low"},
      {{eq}, {"0;0;low_freq", "0;0;low_gain"}, "EQ Low"},
      {{eq}, {"0;0;level", "0;0;low_gain"}, "EQ"},  // an empty label means the whole effect
      {{eq}, {"0;0;low_gain", "0;0;mid1_freq"}, "EQ Mid Freq and Low"},
      {{eq}, {"0;0;low_gain", "0;0;mid1_gain", "0;0;high_gain"}, "EQ"},
      {{eq}, {"0;-1;volume", "0;-1;pan"}, "Level, Pan"},
      {{eq}, {"0;-1;phase"}, "Phase"},
      {{eq}, {"3;-1;volume"}, "-"},
      {{eq, effect("TA_REVROOM")}, {"-200;0;level"}, "Room Reverb"},
      {{eq, ""}, {"-200;0;level"}, "Clean Signal"},
      {{effect("TA_HARBECK_COMPR") + effect("TA_HARBECK_LIMITER")}, {"0;0;threshold", "0;1;ceiling", "0;0;sidechain"},
       "Compressor Threshold and Side Chain HPF, Limiter Ceiling"},
      {{effect("TA_HARBECK_COMPR")}, {"0;0;power", "0;0;Odd"}, "Compressor Bypass and Odd"},
      {{effect("TA_HARBECK_LPFHPF", param("lpf_freq", "9000"))}, {"0;0;lpf_freq", "0;0;hpf_order"},
       "LPF Freq, HPF Order"},
      {{effect("TA_HR_MATCHINGEQ")}, {"0;0;gain"}, "Linear Phase EQ"},
      {{effect("TA_NOT_THERE")}, {"0;0;gain"}, "-"},
  };
  for (const auto& c : cases) {
    // Each row must yield a Shape control, including those whose text is only a dash: such a
    // target is kept but has nothing to name.
    Parser p = parse(document(c.channels, xfader("Shape", c.targets)));
    EXPECT_TRUE(p.hasShape());
    EXPECT_EQ(p.shapeDescription(), c.expected) << c.targets[0] << " ...";
  }
}

TEST(PresetDocumentReader, TargetsOfSixthFormatAndTheirDrops) {
  Parser p = parse(document({effect("TA_HARBECK_EQ2")},
                            xfader("A", {"0;0;low_gain", "4;0;x", "0;5;x", "0;-1;width", "-200;3;level", "0;",
                                         "0;0;", "-200;1;level"}) +
                                xfader("B", {"1;-1;volume"}) + xfader("C", {"0;0;high_gain"})));
  // Of the eight targets only 0;0;low_gain and -200;1;level survive. The others are dropped for
  // channel 4, slot 5, an unknown channel parameter, send 3, a missing field and an empty
  // parameter name. An unusable target must vanish rather than index past the arrays.
  ASSERT_EQ(p.controlTargets[0].size(), 2u);
  EXPECT_EQ(p.controlTargets[0][1].kind, Parser::kKindSend1);
  // No send level is given here; being the target of a control is enough to make send 1 active.
  EXPECT_TRUE(p.sendActive[1]);
  EXPECT_FALSE(p.sendActive[0]);
  ASSERT_EQ(p.controlTargets[1].size(), 1u);  // the third cross-fader is no control
  EXPECT_EQ(p.controlLabel(0), "A");
  EXPECT_EQ(p.controlLabel(1), "B");
  // The count includes the third cross-fader, although its targets are not kept.
  EXPECT_EQ(p.crossfaderCount, 3);
  // Equal min and max texts move nothing.
  Parser still = parse(document({effect("TA_HARBECK_EQ2")},
                                "<xfader><interpolation param=\"0;0;low_gain\" min=\"0.5\" max=\"0.5\"/></xfader>"));
  EXPECT_FALSE(still.hasShape());
  EXPECT_EQ(still.shapeDescription(), "");
}

TEST(PresetDocumentReader, OlderFormats) {
  // Format 1: the third channel is Out; slot and channel names.
  Parser v1 = parse("<preset format_version=\"1\"><channels>"
                    "<channel><slots/></channel><channel><slots/></channel>"
                    "<channel><slots><effect id=\"TA_HARBECK_EQ2\"/><effect id=\"TA_HARBECK_COMPR\"/></slots></channel>"
                    "</channels><xfader index=\"0\"><interpolation name=\"slot(2-1)gain\" min=\"0\" max=\"1\"/>"
                    "<interpolation name=\"channelPan-0\" min=\"0\" max=\"1\"/>"
                    "<interpolation name=\"channelAuxSend-0\" min=\"0\" max=\"1\"/></xfader></preset>");
  ASSERT_TRUE(v1.isPreset);
  // Format 1 lists its third channel at position 2, but the parser stores it at index 3, leaving
  // index 2 for a channel this document doesn't have.
  EXPECT_EQ(v1.slots[3][1].type, 6);
  ASSERT_EQ(v1.controlTargets[0].size(), 3u);
  // The name slot(2-1)gain means channel 2, slot 1. The channel is remapped to 3 just like the
  // slots above, so target and effect still meet.
  EXPECT_EQ(v1.controlTargets[0][0].channel, 3);
  // For an effect target kind holds the slot index; for channel and send targets it holds one of
  // the kKind constants.
  EXPECT_EQ(v1.controlTargets[0][0].kind, 1);
  EXPECT_EQ(v1.controlTargets[0][0].parameter, "gain");
  EXPECT_EQ(v1.controlTargets[0][1].kind, Parser::kKindPan);
  EXPECT_TRUE(v1.sendActive[0]);
  // Formats 2 to 5: "e;x;c;s;name" and "c;k;c"; bypassed slots up to format 4.
  Parser v3 = parse("<preset format_version=\"3\"><channels><channel><slots>"
                    "<effect id=\"TA_HARBECK_EQ2\" power=\"0\"/><effect id=\"TA_HARBECK_COMPR\" bypassed=\"1\"/>"
                    "<effect id=\"TA_HARBECK_LIMITER\" power=\"1\" bypassed=\"1\"/></slots></channel></channels>"
                    "<xfader index=\"1\" label=\"L\"><interpolation name=\"e;1;0;2;ceiling\" min=\"0\" max=\"1\"/>"
                    "<interpolation name=\"c;3;0\" min=\"0\" max=\"1\"/><interpolation name=\"c;9;0\" min=\"0\" max=\"1\"/>"
                    "</xfader><xfader index=\"-1\"><interpolation name=\"c;0;0\" min=\"0\" max=\"1\"/></xfader>"
                    "<aux_send user_value=\"-6\" send_post=\"0\"/><aux_send user_value=\"-1000\" aux_split_index=\"3\"/>"
                    "</preset>");
  // Power 0 empties the first slot and bypassed 1 the second. The third has both attributes, and
  // its power 1 wins over bypassed, so the limiter stays.
  EXPECT_EQ(v3.slots[0][0].type, 0);
  EXPECT_EQ(v3.slots[0][1].type, 0);
  EXPECT_EQ(v3.slots[0][2].type, 7);
  // The index attribute, not the position in the document, picks the control: the first
  // cross-fader has index 1 and fills control 1. The one with index -1 is ignored, so control 0
  // stays empty.
  EXPECT_TRUE(v3.controlTargets[0].empty());
  // The target c;9;0 names an unknown kind and is dropped, leaving the limiter's ceiling and the
  // send.
  ASSERT_EQ(v3.controlTargets[1].size(), 2u);
  EXPECT_EQ(v3.controlTargets[1][1].kind, Parser::kKindSend1);
  EXPECT_EQ(v3.blendDescription(), "Limiter Ceiling");
  // Sends are numbered by the order of the aux_send elements; -6 is audible, so the first is
  // active without any control on it.
  EXPECT_TRUE(v3.sendActive[0]);
  // No split index is given for this send; with send_post 0 the parser settles on 5.
  EXPECT_EQ(v3.sendSplit[0], 5);
  EXPECT_TRUE(v3.sendActive[1]);  // marked by the control
  EXPECT_EQ(v3.sendSplit[1], 3);
}

TEST(PresetDocumentReader, GlobalSendsAndVolumeOfAux1) {
  const std::string sends = "<global><effect id=\"TA_GLOBAL\"><parameters>" +
                            param("auxsend,in_aux1,level", "-6") + param("auxsend,aux1_aux2,level", "-3") +
                            param("auxsend,in_aux2,split", "2") + "</parameters></effect></global>";
  // Channel 0 is empty, so the description can come only from the two aux channels.
  Parser p = parse(document({"", effect("TA_ECHOTAPE"), effect("TA_REVHALL")}, sends + xfader("S", {"1;-1;volume"})));
  // Send names map to fixed indexes, whatever their order in the document: in_aux1 is 0, in_aux2
  // is 1 and aux1_aux2 is 2.
  EXPECT_TRUE(p.sendActive[0]);
  EXPECT_TRUE(p.sendActive[2]);
  EXPECT_EQ(p.sendSplit[1], 2);
  // A send without a split parameter reads as 1000, the unsplit state that the description below
  // depends on.
  EXPECT_EQ(p.sendSplit[2], 1000);
  // Aux 1's volume feeds Aux 2 through an unsplit send: both channels are described.
  EXPECT_EQ(p.shapeDescription(), "Tape Delay, Hall Reverb");
}

}  // namespace
