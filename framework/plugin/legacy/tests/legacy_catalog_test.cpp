/*
 * Checks how catalog XML becomes categories, effect entries and an automation lookup, and how an
 * effect's state is written and read back against that catalog. Loading yields a Catalog holding
 * one template per entry; createEffect copies a template's parameters into an instance, which a
 * test may change and write with createStateXml. Reading goes the other way:
 * createEffectFromStateXml finds the id in the catalog, starts from the values there and applies
 * the parameters listed in the state. No catalog object is shared between tests, so a case may
 * add, replace or remove entries without disturbing the others.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/plugin/legacy/catalog.h"
#include "text/document_text.h"

namespace {

using namespace rk::legacy;

// The oddities here are asserted below, so edit with care: a category declared twice, an
// automation index used twice in one entry and again in another, a parameter of an unknown type,
// and an entry whose category is not declared. TA_COMP turns autogroups on but declares just one
// of the two prefixes its names use. Reordering parameters changes the expected indices, the name
// lists and the owners of shared automation indices.
const char* kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<catalog>
  <category name="eq" label="Equalisers"/>
  <category name="dyn" label="Dynamics"/>
  <category name="eq" label="EQ"/>
  <entry id="TA_EQ" label="Equaliser" category="eq" processing_weight="1.5" _icon="eq.png">
    <paramgroup name="low" label="Low band"/>
    <paramgroup name="high" label="High band"/>
    <param type="bool" name="power" default="1" automation="0"/>
    <param type="engine_continuous" name="lowGain" group="low" unit="dB" default="0" automation="1"/>
    <param type="engine_continuous" name="highGain" group="high" unit="dB" default="0" automation="2"/>
    <param type="engine_continuous" name="lowFreq" group="low" unit="Hz" default="100" automation="3"/>
    <param type="engine_continuous" name="trim" unit="dB" default="0" automation="3"/>
    <param type="string" name="note" default="n" volatile="1"/>
    <param type="engine_raw" name="fixed" constant="1" default="YWJj"/>
  </entry>
  <entry id="TA_COMP" label="Compressor" category="dyn" hidden="true" autogroups="1">
    <paramgroup name="attack" label="Attack section"/>
    <param type="engine_continuous" name="attack.time" unit="s" default="0.01"/>
    <param type="engine_continuous" name="attack.curve" default="0.5"/>
    <param type="engine_bool" name="release.auto" automation="7"/>
    <param type="engine_discrete" name="ratio" default="1" automation="5">
      <position label="2:1"/><position label="4:1"/><position label="8:1"/>
    </param>
    <param type="mystery" name="unknown"/>
    <param type="string" name="label" default="c" constant="1"/>
  </entry>
  <entry id="TA_DELAY" label="Delay" category="undeclared">
    <param type="engine_syncable" name="time" unit="s" default_unsynced="0.25" default_synced="1" automation="3">
      <position label="1/4"/><position label="1/8"/>
    </param>
    <param type="engine_list" name="shift" default="1" automation="9">
      <position label="-1" user_value="-12"/><position label="0" user_value="0"/>
      <position label="+1" user_value="12"/>
    </param>
  </entry>
</catalog>)";

// A failed load records a test failure with the reader's message and still returns null, because
// EXPECT does not stop the caller. Pass only text that should load, or the next dereference
// crashes the test run.
std::unique_ptr<Catalog> load(const char* text = kCatalog) {
  juce::String error;
  auto c = Catalog::createFromXmlText(juce::String::fromUTF8(text), &error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

// State text goes through the checked reader with its depth limit rather than a plain XML parse.
// The error is not collected, so a malformed literal shows up only as a null result.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text) {
  return velmor::parseCheckedXml(text, velmor::kMaxOutsideXmlDepth, nullptr);
}

// A null group becomes a one-name placeholder list, so a missing group appears as a failed
// comparison instead of a null dereference.
juce::StringArray names(const ParameterGroup* g) { return g == nullptr ? juce::StringArray{"<none>"} : g->parameterNames; }

TEST(LegacyCatalog, readsCategoriesAndEntriesInOrder) {
  auto c = load();
  // Three category elements give two categories, since the second eq updates the first in place.
  // The unnamed category, which is not declared, comes last and brings the count back to 3.
  ASSERT_EQ(c->getNumCategories(), 3);
  EXPECT_EQ(c->getCategoryName(0), "eq");
  EXPECT_EQ(c->getCategoryName(1), "dyn");
  EXPECT_EQ(c->getCategoryName(2), "");
  EXPECT_EQ(c->getCategory("eq")->label, "EQ");  // first place, last label
  EXPECT_EQ(c->getCategory("")->label, "");
  EXPECT_EQ(c->getCategory("nothing"), nullptr);
  // An undeclared name does not create a category: hasCategory stays false for it, and the effect
  // that asked for it is filed under the unnamed one.
  EXPECT_FALSE(c->hasCategory("undeclared"));
  EXPECT_EQ(c->getCategory("eq")->effectIds, juce::StringArray({"TA_EQ"}));
  EXPECT_EQ(c->getCategory("dyn")->effectIds, juce::StringArray({"TA_COMP"}));
  EXPECT_EQ(c->getCategory("")->effectIds, juce::StringArray({"TA_DELAY"}));  // undeclared category

  ASSERT_EQ(c->getNumEffects(), 3);
  EXPECT_EQ(c->getEffectId(0), "TA_EQ");
  EXPECT_EQ(c->getEffectId(2), "TA_DELAY");
  // Index 3 is one past the last entry and reads as an empty id.
  EXPECT_EQ(c->getEffectId(3), "");
  const Effect* eq = c->getEffect("TA_EQ");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->getLabel(), "Equaliser");
  EXPECT_EQ(eq->getCategory(), "eq");
  EXPECT_FALSE(eq->isHidden());
  EXPECT_EQ(eq->getProcessingWeight(), 1.5f);
  EXPECT_EQ(eq->getProperties().getValue("_icon"), "eq.png");
  EXPECT_TRUE(c->getEffect("TA_COMP")->isHidden());
  // TA_COMP has no processing_weight attribute, and a missing one reads as 0.
  EXPECT_EQ(c->getEffect("TA_COMP")->getProcessingWeight(), 0.0f);
  EXPECT_EQ(c->getEffect("TA_NONE"), nullptr);
  // An unknown id gives null from the factory as well as from the lookup, so callers have to check
  // both.
  EXPECT_EQ(c->createEffect("TA_NONE"), nullptr);

  ASSERT_EQ(eq->getNumParameters(), 7);
  EXPECT_EQ(eq->getParameter(1)->getName(), "lowGain");
  // Lookup by name and by index must return the same object, not an equal copy. lowFreq is the
  // fourth param element, hence index 3.
  EXPECT_EQ(eq->getParameter("lowFreq"), eq->getParameter(3));
  EXPECT_EQ(eq->getParameter(7), nullptr);
  EXPECT_EQ(eq->getParameter("x"), nullptr);
  // The name affects the kind: a bool called power gets 3, where an ordinary name gives 2.
  EXPECT_EQ(eq->getParameter("power")->getKind(), 3);
  // A parameter of an unknown type is left out, the rest of the entry stays.
  EXPECT_EQ(c->getEffect("TA_COMP")->getNumParameters(), 5);
  EXPECT_FALSE(c->getEffect("TA_COMP")->hasParameter("unknown"));
}

TEST(LegacyCatalog, groupsListTheirParametersAndTheUnnamedGroupComesLast) {
  auto c = load();
  const Effect* eq = c->getEffect("TA_EQ");
  // Two declared groups plus the unnamed one make 3. Inside a group the parameters keep document
  // order: lowFreq comes after highGain in the entry but is still second under low.
  ASSERT_EQ(eq->getNumGroups(), 3);
  EXPECT_EQ(eq->getGroup(0)->name, "low");
  EXPECT_EQ(eq->getGroup(0)->label, "Low band");
  EXPECT_EQ(names(eq->getGroup(0)), juce::StringArray({"lowGain", "lowFreq"}));
  EXPECT_EQ(names(eq->findGroup("high")), juce::StringArray({"highGain"}));
  EXPECT_EQ(eq->getGroup(2)->name, "");
  // Parameters without a group attribute are collected here, the volatile note and the constant
  // fixed included.
  EXPECT_EQ(names(eq->getGroup(2)), juce::StringArray({"power", "trim", "note", "fixed"}));
  EXPECT_EQ(eq->getGroup(3), nullptr);
  EXPECT_TRUE(eq->hasGroup("low"));
  EXPECT_FALSE(eq->hasGroup("mid"));
  EXPECT_EQ(eq->findGroup("mid"), nullptr);

  // Autogroups: the part of the name before its first "."; groups that were not declared
  // are made before the unnamed group.
  const Effect* comp = c->getEffect("TA_COMP");
  // attack is declared and keeps its own label; release exists only as the prefix of release.auto,
  // so its label falls back to its name. ratio and label contain no dot and land in the unnamed
  // group.
  ASSERT_EQ(comp->getNumGroups(), 3);
  EXPECT_EQ(comp->getGroup(0)->label, "Attack section");
  EXPECT_EQ(names(comp->getGroup(0)), juce::StringArray({"attack.time", "attack.curve"}));
  EXPECT_EQ(comp->getGroup(1)->name, "release");
  EXPECT_EQ(comp->getGroup(1)->label, "release");
  EXPECT_EQ(names(comp->getGroup(1)), juce::StringArray({"release.auto"}));
  EXPECT_EQ(comp->getGroup(2)->name, "");
  EXPECT_EQ(names(comp->getGroup(2)), juce::StringArray({"ratio", "label"}));

  // An instance shares its entry's group records.
  auto instance = c->createEffect("TA_EQ");
  EXPECT_EQ(instance->getGroup(0), eq->getGroup(0));
  // The pointer is taken before the catalog goes away. The instance has to stay alive for the
  // checks that follow, as it is what keeps the record valid after the reset.
  const ParameterGroup* shared = instance->getGroup(1);
  c.reset();  // the records outlive the catalog while an instance refers to them
  EXPECT_EQ(shared->name, "high");
  EXPECT_EQ(names(instance->findGroup("high")), juce::StringArray({"highGain"}));
}

TEST(LegacyCatalog, createdEffectsAreCopies) {
  auto c = load();
  auto a = c->createEffect("TA_EQ");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getId(), "TA_EQ");
  EXPECT_EQ(a->getNumParameters(), 7);
  // Different addresses show that the parameter was cloned. The write to lowGain below then shows
  // that the template's value is not reached through the instance.
  EXPECT_NE(a->getParameter(0), c->getEffect("TA_EQ")->getParameter(0));
  a->getParameter("lowGain")->setFloat(1, 6.0f, false);
  EXPECT_EQ(c->getParameterTemplate("TA_EQ", "lowGain")->getFloat(1), 0.0f);
  // An instance is not of the CatalogEffect type that the catalog itself stores, so code must not
  // downcast one to it.
  EXPECT_EQ(dynamic_cast<CatalogEffect*>(a.get()), nullptr);

  auto copy = c->createParameterCopy("TA_EQ", "lowFreq");
  ASSERT_NE(copy, nullptr);
  // The caller owns this copy. It starts from the template's values, so the default of 100 reads
  // back as the user value, float kind 1.
  EXPECT_NE(copy.get(), c->getParameterTemplate("TA_EQ", "lowFreq"));
  EXPECT_EQ(copy->getFloat(1), 100.0f);
  EXPECT_EQ(c->getParameterTemplate("TA_EQ", "nothing"), nullptr);
  // A missing effect and a missing parameter both answer null, so the result does not tell them
  // apart.
  EXPECT_EQ(c->getParameterTemplate("TA_NONE", "lowFreq"), nullptr);
  EXPECT_EQ(c->createParameterCopy("TA_NONE", "lowFreq"), nullptr);
}

TEST(LegacyCatalog, automationIndicesBelongToTheFirstParameterOfAnEntryAndTheLastEntry) {
  auto c = load();
  // The highest index in the fixture is 9, on TA_DELAY's shift. A catalog without automated
  // parameters answers -1, as the end of this test shows.
  EXPECT_EQ(c->getMaxAutomationIndex(), 9);
  const Effect* e = nullptr;
  const Parameter* p = nullptr;
  ASSERT_TRUE(c->findAutomatedParameter(1, e, p));
  EXPECT_EQ(e, c->getEffect("TA_EQ"));
  EXPECT_EQ(p->getName(), "lowGain");
  // Index 3: lowFreq before trim in TA_EQ, then TA_DELAY's time, added last.
  ASSERT_TRUE(c->findAutomatedParameter(3, e, p));
  EXPECT_EQ(e, c->getEffect("TA_DELAY"));
  EXPECT_EQ(p->getName(), "time");
  // lowFreq in TA_EQ also claims index 3, but removing the later owner does not hand the index
  // back to it. Index 9 goes with the same effect, 4 was not assigned in the first place, and 7 in
  // TA_COMP is unaffected.
  c->removeEffect("TA_DELAY");
  EXPECT_FALSE(c->findAutomatedParameter(3, e, p));  // the removed owner leaves no entry
  EXPECT_FALSE(c->findAutomatedParameter(9, e, p));
  EXPECT_FALSE(c->findAutomatedParameter(4, e, p));
  EXPECT_TRUE(c->findAutomatedParameter(7, e, p));
  EXPECT_EQ(p->getName(), "release.auto");

  // Within one entry the first parameter of a duplicated index wins.
  auto only = load(R"(<c><entry id="A">
      <param type="engine_continuous" name="first" automation="3"/>
      <param type="engine_continuous" name="second" automation="3"/></entry></c>)");
  // Inside one entry the earlier parameter keeps the index, the reverse of the rule between
  // entries, where the later one takes it.
  ASSERT_TRUE(only->findAutomatedParameter(3, e, p));
  EXPECT_EQ(p->getName(), "first");
  EXPECT_EQ(load("<c/>")->getMaxAutomationIndex(), -1);
}

TEST(LegacyCatalog, anEntryAddedUnderAnIdAlreadyPresentReplacesTheOldOneEverywhere) {
  auto c = load();
  std::vector<std::unique_ptr<Parameter>> params;
  Parameter::Info info;
  // Index 2 belonged to highGain in the old TA_EQ entry, so the lookup below shows that it passes
  // to the new entry's parameter.
  info.name = "mix";
  info.automation = 2;
  params.push_back(newEngineContinuousParameter(info, 0, 0.5f, ""));
  // False makes the keys case-sensitive. The array stays empty, so no group is declared and mix
  // ends up in the group at index 0.
  juce::StringPairArray groups(false);
  c->addCatalogEffect("TA_EQ", "New EQ", "dyn", false, 2.0f, {}, std::move(params), groups);

  EXPECT_EQ(c->getNumEffects(), 3);  // no duplicate id
  // The old entry is removed and the new one appended. The order becomes TA_COMP, TA_DELAY, TA_EQ,
  // so an index remembered from before the call may now mean another effect.
  EXPECT_EQ(c->getEffectId(2), "TA_EQ");
  EXPECT_EQ(c->getEffect("TA_EQ")->getLabel(), "New EQ");
  EXPECT_NE(dynamic_cast<const CatalogEffect*>(c->getEffect("TA_EQ")), nullptr);
  // The category changed from eq to dyn, so the id must leave the old list and join the end of the
  // new one. The emptied category itself remains.
  EXPECT_TRUE(c->getCategory("eq")->effectIds.isEmpty());
  EXPECT_EQ(c->getCategory("dyn")->effectIds, juce::StringArray({"TA_COMP", "TA_EQ"}));
  const Effect* e = nullptr;
  const Parameter* p = nullptr;
  EXPECT_FALSE(c->findAutomatedParameter(0, e, p));  // the old entry's indices are gone
  EXPECT_FALSE(c->findAutomatedParameter(1, e, p));
  ASSERT_TRUE(c->findAutomatedParameter(2, e, p));
  EXPECT_EQ(e, c->getEffect("TA_EQ"));
  EXPECT_EQ(p->getName(), "mix");
  EXPECT_EQ(c->getEffect("TA_EQ")->getGroup(0)->parameterNames, juce::StringArray({"mix"}));

  c->removeEffect("TA_EQ");
  c->removeEffect("TA_EQ");  // absent: nothing
  EXPECT_FALSE(c->hasEffect("TA_EQ"));
  EXPECT_EQ(c->getNumEffects(), 2);
  EXPECT_TRUE(c->getCategory("dyn")->effectIds.contains("TA_COMP"));
  EXPECT_FALSE(c->getCategory("dyn")->effectIds.contains("TA_EQ"));
  EXPECT_FALSE(c->findAutomatedParameter(2, e, p));
}

TEST(LegacyCatalog, anEffectStateIsWrittenAndReadBack) {
  auto c = load();
  auto a = c->createEffect("TA_EQ");
  // These two values move away from the catalog defaults of 0 and 1, so a reader that ignored the
  // state would be caught below.
  a->getParameter("lowGain")->setFloat(1, -4.5f, false);
  a->getParameter("power")->setBool(1, false, false);
  auto state = a->createStateXml();
  EXPECT_EQ(state->getTagName(), "effect");
  EXPECT_EQ(state->getStringAttribute("id"), "TA_EQ");
  const juce::XmlElement* list = state->getChildByName("parameters");
  ASSERT_NE(list, nullptr);
  // Constant and volatile parameters are not part of the state.
  juce::StringArray written;
  for (const auto* p : list->getChildIterator()) written.add(p->getStringAttribute("name"));
  // The order is that of the entry. Leaving out note as volatile and fixed as constant takes the
  // seven parameters down to five.
  EXPECT_EQ(written, juce::StringArray({"power", "lowGain", "highGain", "lowFreq", "trim"}));

  // Going through text instead of handing over the tree also covers number formatting and the
  // checked reader.
  auto reread = parse(state->toString());
  ASSERT_NE(reread, nullptr);
  int code = 0;
  auto b = Catalog::createEffectFromStateXml(*reread, *c, &code, false, false);
  ASSERT_NE(b, nullptr) << code;
  EXPECT_EQ(b->getParameter("lowGain")->getFloat(1), -4.5f);
  EXPECT_FALSE(b->getParameter("power")->getBool(1));
  // Writing the new instance again must give identical text, which catches differences in the
  // parameters that the checks above do not read.
  EXPECT_EQ(b->createStateXml()->toString(), state->toString());

  // Without a "parameters" child the instance keeps the catalog's values.
  auto bare = Catalog::createEffectFromStateXml(*parse(R"(<effect id="TA_DELAY"/>)"), *c, &code, false, false);
  ASSERT_NE(bare, nullptr);
  // Float kind 5 is the free value, here default_unsynced, and it answers whether or not the
  // parameter is synced.
  EXPECT_EQ(bare->getParameter("time")->getFloat(5), 0.25f);
}

// A catalog number no float holds counts as absent, so the states of its effects carry
// only numbers their reader takes back.
TEST(LegacyCatalog, catalogNumbersNoFloatHoldsReadAsZeroAndTheirStatesReadBack) {
  auto c = Catalog::createFromXmlText(R"(<catalog><entry id="X">
    <param type="engine_continuous" name="gain" default="nan"/>
    <param type="engine_list" name="pitch"><position label="a" user_value="-inf"/>
      <position label="b" user_value="1e999"/></param>
    <param type="engine_syncable" name="rate" default_unsynced="inf"><position label="1/4"/></param>
  </entry></catalog>)");
  ASSERT_NE(c, nullptr);
  auto e = c->createEffect("X");
  // pitch and rate are read the same way below. pitch has no default attribute, so it starts at
  // index 0 and reports the value of position a, given as -inf.
  EXPECT_EQ(e->getParameter("gain")->getFloat(1), 0.0f);
  EXPECT_EQ(e->getParameter("pitch")->getFloat(1), 0.0f);
  EXPECT_EQ(e->getParameter("rate")->getFloat(5), 0.0f);
  int code = 0;
  EXPECT_NE(Catalog::createEffectFromStateXml(*e->createStateXml(), *c, &code, false, false), nullptr) << code;
}

TEST(LegacyCatalog, constantParametersOfAStateAreSkippedWhenAsked) {
  auto c = load();
  const juce::String state = R"(<effect id="TA_COMP"><parameters>
      <parameter name="label" value="changed"/><parameter name="ratio" user_value="2"/>
    </parameters></effect>)";
  // The fourth argument asks to skip constant parameters, the fifth to ignore unknown ones. ratio
  // is not constant, so its index 2 is still applied from the same state.
  auto skipped = Catalog::createEffectFromStateXml(*parse(state), *c, nullptr, true, false);
  ASSERT_NE(skipped, nullptr);
  juce::String text;
  skipped->getParameter("label")->getText(8, text);
  EXPECT_EQ(text, "c");  // the catalog's default
  EXPECT_EQ(skipped->getParameter("ratio")->getInt(7), 2);
  // The same state without skipping replaces the constant text, so a caller that wants the
  // catalog's constants kept must pass true.
  auto read = Catalog::createEffectFromStateXml(*parse(state), *c, nullptr, false, false);
  read->getParameter("label")->getText(8, text);
  EXPECT_EQ(text, "changed");  // a text is assigned, constant or not
}

TEST(LegacyCatalog, stateErrorsAreReportedByCode) {
  auto c = load();
  // The effect reader's own codes are 101 for a wrong root tag, compared with case, 102 for a
  // missing or empty id, 103 for a parameter without a name, 104 for an id the catalog lacks and
  // 105 for a name the effect lacks. The three rows for time add one attribute at a time and
  // report the first one still missing: unsynced 402, synced 403, sync 404.
  const struct {
    const char* state;
    int code;
  } cases[] = {
      {R"(<Effect id="TA_EQ"/>)", 101},
      {R"(<preset id="TA_EQ"/>)", 101},
      {R"(<effect/>)", 102},
      {R"(<effect id=""/>)", 102},
      {R"(<effect id="TA_NONE"/>)", 104},
      {R"(<effect id="TA_EQ"><parameters><parameter user_value="1"/></parameters></effect>)", 103},
      {R"(<effect id="TA_EQ"><parameters><parameter name="gone" user_value="1"/></parameters></effect>)", 105},
      // The parameters' own codes come through.
      {R"(<effect id="TA_EQ"><parameters><parameter name="lowGain"/></parameters></effect>)", 203},
      {R"(<effect id="TA_EQ"><parameters><parameter name="power"/></parameters></effect>)", 303},
      {R"(<effect id="TA_EQ"><parameters><parameter name="note"/></parameters></effect>)", 903},
      {R"(<effect id="TA_EQ"><parameters><parameter name="fixed"/></parameters></effect>)", 703},
      {R"(<effect id="TA_COMP"><parameters><parameter name="ratio"/></parameters></effect>)", 503},
      {R"(<effect id="TA_COMP"><parameters><parameter name="release.auto"/></parameters></effect>)", 303},
      {R"(<effect id="TA_DELAY"><parameters><parameter name="shift"/></parameters></effect>)", 803},
      {R"(<effect id="TA_DELAY"><parameters><parameter name="time"/></parameters></effect>)", 402},
      {R"(<effect id="TA_DELAY"><parameters>
            <parameter name="time" unsynced_user_value="1"/></parameters></effect>)", 403},
      {R"(<effect id="TA_DELAY"><parameters>
            <parameter name="time" unsynced_user_value="1" synced_user_value="0"/></parameters></effect>)", 404},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    auto e = parse(k.state);
    ASSERT_NE(e, nullptr);
    // Starting from 0 for each row keeps a code left by the previous row from satisfying the
    // comparison.
    int code = 0;
    EXPECT_EQ(Catalog::createEffectFromStateXml(*e, *c, &code, false, false), nullptr);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(Catalog::createEffectFromStateXml(*e, *c, nullptr, false, false), nullptr);  // no code wanted
  }
  // With onlyKnownParameters a name the effect lacks is skipped.
  int code = 0;
  auto e = parse(R"(<effect id="TA_EQ"><parameters><parameter name="gone" user_value="1"/>
                    <parameter name="trim" user_value="2"/></parameters></effect>)");
  // The unknown name stands before trim, so skipping has to mean going on with the next parameter
  // and not ending the list.
  auto known = Catalog::createEffectFromStateXml(*e, *c, &code, false, true);
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->getParameter("trim")->getFloat(1), 2.0f);
  EXPECT_EQ(code, 0);  // untouched on success
  // The value attribute of another type is missing for this one.
  auto other = parse(R"(<effect id="TA_EQ"><parameters><parameter name="trim" value="2"/></parameters></effect>)");
  EXPECT_EQ(Catalog::createEffectFromStateXml(*other, *c, &code, false, false), nullptr);
  EXPECT_EQ(code, 203);
}

TEST(LegacyCatalog, documentsThatAreNotReadableAreRefusedWithTheReason) {
  juce::String error;
  // The entry element is not closed, so this text is not well formed.
  EXPECT_EQ(Catalog::createFromXmlText("<catalog><entry id=\"A\"></catalog>", &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  error.clear();
  // Here the refusal comes from the declaration in front of the root; an empty root element on its
  // own loads, as shown below.
  EXPECT_EQ(Catalog::createFromXmlText("<!DOCTYPE x [<!ENTITY a \"b\">]><catalog/>", &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  // The error pointer may be null on the failure path too.
  EXPECT_EQ(Catalog::createFromXmlText("", nullptr), nullptr);
  // An empty root is an empty catalog: only the unnamed category.
  auto empty = load("<anything/>");
  // The root's tag name is not checked: anything loads here, as c does in the automation test.
  EXPECT_EQ(empty->getNumEffects(), 0);
  EXPECT_EQ(empty->getNumCategories(), 1);
}

}  // namespace
