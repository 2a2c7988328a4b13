/*
 * Checks catalog loading, lookup, cloning and state handling against a small XML text, then checks
 * the processing weights in the embedded catalog. The fixture parses the text and builds a new
 * catalog for each test, so a test may remove effects or add automation without affecting the
 * next. State tests work on clones from createEffect, and within one test the successive reads
 * build on the values left by earlier ones.
 */
#include <gtest/gtest.h>

#include <map>

#include "model/catalog/embedded_catalog.h"
#include "model/catalog/plugin_catalog.h"

namespace {

using rk::Effect;
using rk::PluginCatalog;

// Each oddity here feeds an assertion below: two category names that differ only in case, an entry
// inside an XML comment, a parameter type that is not recognised, two parameters of TA_A sharing
// automation index 2, and TA_C without a category. The gain parameter has no label, so that the
// fallback to its name can be seen.
constexpr const char* kCatalog = R"(<?xml version="1.0" encoding="utf-8"?>
<catalog>
  <category name="Dynamic" label="Dyn"/>
  <category name="EQ" label="EQ"/>
  <category name="dynamic" label="Dynamics"/>
  <!-- <entry id="TA_GONE" label="Gone"/> -->
  <entry id="TA_A" label="A" category="EQ" _graph="compression-curve" processing_weight="3">
    <paramgroup name="g1" label="Group 1"/>
    <param type="engine_bool" name="power" label="Power" engine_index="10000" off_display="Off" on_display="On" default="1"/>
    <param type="engine_continuous" name="gain" engine_index="0" unit="dB" default="6" group="g1" automation="2"/>
    <param type="float" name="keep" default="1" retainable="1"/>
    <param type="constant" name="fixed" engine_index="1" default="4"/>
    <param type="bool" name="vol" volatile="1" default="0"/>
    <param type="engine_bool" name="dup" automation="2" default="0"/>
    <param type="unknown" name="skipped"/>
  </entry>
  <entry id="TA_B" label="B" category="Dynamic" hidden="true">
    <param type="bool" name="v" volatile="true"/>
  </entry>
  <entry id="TA_C" label="C">
    <param type="string" name="s" default="x" automation="5"/>
  </entry>
</catalog>)";

// Stands in for the engine's lookup; ids it does not know get a negative code, as TypeCodeLookup
// expects.
int typeCodeOf(const juce::String& id) {
  if (id == "TA_A" || id == "TA_C") return 10000;
  if (id == "TA_B") return 94;
  return -1;
}

struct CatalogFixture : ::testing::Test {
  void SetUp() override {
    root = juce::XmlDocument::parse(juce::String(kCatalog));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
    // catalog.
    ASSERT_NE(root, nullptr);
    catalog = PluginCatalog::fromXml(*root, typeCodeOf);
  }
  std::unique_ptr<juce::XmlElement> root;
  std::unique_ptr<PluginCatalog> catalog;
};

TEST_F(CatalogFixture, readsCategoriesAndEntriesInDocumentOrder) {
  ASSERT_EQ(catalog->getNumCategories(), 3);
  EXPECT_EQ(catalog->getCategoryName(0), "Dynamic");
  EXPECT_EQ(catalog->getCategory("Dynamic")->label, "Dynamics");  // the later label, the earlier place
  // Two names remain from the three category elements, so the unnamed category sits at index 2.
  EXPECT_EQ(catalog->getCategoryName(2), "");
  // TA_C names no category and is therefore filed under the empty name.
  EXPECT_EQ(catalog->getCategory("")->effectIds, juce::StringArray({"TA_C"}));
  EXPECT_EQ(catalog->getCategory("EQ")->effectIds, juce::StringArray({"TA_A"}));
  EXPECT_EQ(catalog->getNumEffects(), 3);
  EXPECT_EQ(catalog->getEffectId(0), "TA_A");
  EXPECT_EQ(catalog->indexOfEffect("TA_C"), 2);
  // This entry stands inside an XML comment, so the reader does not see it.
  EXPECT_EQ(catalog->indexOfEffect("TA_GONE"), -1);
  EXPECT_EQ(catalog->getCategory("nope"), nullptr);

  const auto* a = catalog->getEffect("TA_A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getEngineType(), 10000);
  EXPECT_EQ(a->getProcessingWeight(), 0.0f);  // the reader does not take the weight
  EXPECT_EQ(a->getProperties().getValue("_graph"), "compression-curve");
  EXPECT_FALSE(a->isHidden());
  EXPECT_TRUE(catalog->getEffect("TA_B")->isHidden());
  EXPECT_EQ(a->getNumParameters(), 6);  // the unknown keyword is left out
  // The unnamed group from the constructor plus the declared g1.
  EXPECT_EQ(a->getNumGroups(), 2);
  EXPECT_EQ(a->getGroup(0)->name, "");
  // Parameters without a group attribute gather in group 0 in document order; gain is missing
  // because it names g1.
  EXPECT_EQ(a->getGroup(0)->parameterNames, juce::StringArray({"power", "keep", "fixed", "vol", "dup"}));
  EXPECT_EQ(a->findGroup("g1")->parameterNames, juce::StringArray({"gain"}));
  // Without a label attribute the name serves as the label.
  EXPECT_EQ(a->getParameter("gain")->getLabel(), "gain");
  EXPECT_EQ(a->getParameter("keep")->getEngineIndex(), -1);
  EXPECT_EQ(a->getParameter("nope"), nullptr);
  // An index past the end gives null, just as an unknown name does.
  EXPECT_EQ(a->getParameter(99), nullptr);
}

TEST_F(CatalogFixture, automationMapPrefersTheEarlierParameterOfAnEffect) {
  EXPECT_EQ(catalog->getMaxAutomationIndex(), 5);
  // Both gain and dup ask for index 2; gain comes first in the entry and so keeps it.
  EXPECT_EQ(catalog->getAutomationParameter(2), catalog->getParameter("TA_A", "gain"));
  EXPECT_EQ(catalog->getAutomationName(2), "gain");
  // The normalised value is (6 + 24) / 48 = 0.625.
  EXPECT_FLOAT_EQ(catalog->getAutomationDefaultValue(2), 0.625f);  // 6 dB on -24..24
  const Effect* e = nullptr;
  const rk::Parameter* p = nullptr;
  EXPECT_TRUE(catalog->findAutomation(5, e, p));
  EXPECT_EQ(e, catalog->getEffect("TA_C"));
  // Index 3 lies below the maximum of 5 but is unused, which shows that the map may have gaps.
  EXPECT_FALSE(catalog->hasAutomationIndex(3));
  EXPECT_EQ(catalog->getAutomationParameter(3), nullptr);
  EXPECT_EQ(catalog->getAutomationName(3), "");
  EXPECT_EQ(catalog->getAutomationDefaultValue(3), 0.0f);
  // Index 3 has no parameter, so the name and default now come from the extra entry.
  catalog->addExtraAutomation(3, "extra", 0.25f);
  EXPECT_TRUE(catalog->isAutomationIndexUsed(3));
  EXPECT_EQ(catalog->getAutomationName(3), "extra");
  EXPECT_EQ(catalog->getAutomationDefaultValue(3), 0.25f);

  catalog->removeEffect("TA_C");
  EXPECT_FALSE(catalog->hasEffect("TA_C"));
  // Removing the effect must also drop its automation pair, which would otherwise point to a
  // destroyed parameter.
  EXPECT_FALSE(catalog->hasAutomationIndex(5));
  EXPECT_EQ(catalog->getCategory("")->effectIds.size(), 0);
  catalog->removeEffect("TA_C");  // absent: nothing happens
  catalog->setCategoryLabel("EQ", "Equaliser");
  // No category has this name, so the call changes nothing.
  catalog->setCategoryLabel("none", "x");
  EXPECT_EQ(catalog->getCategory("EQ")->label, "Equaliser");
}

TEST_F(CatalogFixture, createdEffectsAreIndependentCopies) {
  EXPECT_EQ(catalog->createEffect("TA_NONE"), nullptr);
  auto one = catalog->createEffect("TA_A");
  auto two = catalog->createEffect("TA_A");
  ASSERT_NE(one, nullptr);
  // Writes to one clone only; the second clone and the prototype must both keep the default of 6.
  one->getParameter("gain")->setUserValue(-24.0f);
  EXPECT_FLOAT_EQ(two->getParameter("gain")->getUserValue(), 6.0f);
  EXPECT_FLOAT_EQ(catalog->getParameter("TA_A", "gain")->getUserValue(), 6.0f);
  // The lower end of the range, -24, normalises to 0.
  EXPECT_FLOAT_EQ(one->getParameter("gain")->getNormalValue(), 0.0f);
  // The cloned parameter must belong to the clone and not to the prototype it was copied from.
  EXPECT_EQ(one->getParameter("gain")->getOwner(), one.get());
  const auto* proto = catalog->getEffect("TA_A");
  // The loop below indexes both effects by the same number, so the counts have to agree first.
  ASSERT_EQ(one->getNumGroups(), proto->getNumGroups());
  for (int i = 0; i < proto->getNumGroups(); ++i) {
    EXPECT_EQ(one->getGroup(i)->name, proto->getGroup(i)->name);
    EXPECT_EQ(one->getGroup(i)->label, proto->getGroup(i)->label);
    EXPECT_EQ(one->getGroup(i)->parameterNames, proto->getGroup(i)->parameterNames);
  }
  EXPECT_EQ(one->getProperties().getValue("_graph"), "compression-curve");
  auto copy = catalog->createParameter("TA_A", "gain");
  // A parameter cloned by itself has no owner, which is the condition under which
  // CatalogEffect::addParameter applies its automation base.
  EXPECT_EQ(copy->getOwner(), nullptr);
  EXPECT_EQ(catalog->createParameter("TA_A", "none"), nullptr);
}

TEST_F(CatalogFixture, writesTheStateOfStoredParameters) {
  auto a = catalog->createEffect("TA_A");
  auto state = a->writeState();
  EXPECT_EQ(state->getTagName(), "effect");
  EXPECT_EQ(state->getStringAttribute("id"), "TA_A");
  const auto* list = state->getChildByName("parameters");
  ASSERT_NE(list, nullptr);
  juce::StringArray names;
  for (auto* p : list->getChildIterator()) names.add(p->getStringAttribute("name"));
  // Only vol is left out, being volatile. The retainable keep and the constant fixed are written,
  // although reading them back may leave their values alone.
  EXPECT_EQ(names, juce::StringArray({"power", "gain", "keep", "fixed", "dup"}));

  auto b = catalog->createEffect("TA_B");  // every parameter volatile
  auto bState = b->writeState();
  // The parameters element is written even when there is nothing to put in it.
  ASSERT_NE(bState->getChildByName("parameters"), nullptr);
  EXPECT_EQ(bState->getChildByName("parameters")->getNumChildElements(), 0);
}

TEST_F(CatalogFixture, readsStateWithItsFlags) {
  auto a = catalog->createEffect("TA_A");
  // The name unknown matches no parameter of TA_A; reading passes over it and still succeeds.
  auto state = juce::XmlDocument::parse(
      "<effect id='TA_A'><parameters><parameter name='gain' user_value='-12'/>"
      "<parameter name='unknown' user_value='1'/><parameter name='keep' user_value='9'/>"
      "<parameter name='fixed' user_value='8'/></parameters></effect>");
  // Flags 3 and 2 differ only in the lowest bit. With it set, keep stays at its default of 1; with
  // it clear, the second read takes the stored 9.
  ASSERT_TRUE(a->readState(*state, 3).wasOk());
  EXPECT_FLOAT_EQ(a->getParameter("gain")->getUserValue(), -12.0f);
  EXPECT_FLOAT_EQ(a->getParameter("keep")->getUserValue(), 1.0f);  // retainable kept
  ASSERT_TRUE(a->readState(*state, 2).wasOk());
  EXPECT_FLOAT_EQ(a->getParameter("keep")->getUserValue(), 9.0f);
  // The state offers 8 for fixed, yet the value stays at 4 even with the constants flag set.
  ASSERT_TRUE(a->readState(*state, 2 | Effect::kRestoreConstants).wasOk());
  EXPECT_FLOAT_EQ(a->getParameter("fixed")->getUserValue(), 4.0f);  // a constant never changes

  // The tag is x here, but it is the id that causes the failure; the later read of an anything
  // element with the right id succeeds.
  auto other = juce::XmlDocument::parse("<x id='TA_B'><parameters><parameter name='gain' user_value='0'/></parameters></x>");
  const juce::Result mismatch = a->readState(*other, 2);
  EXPECT_EQ(mismatch.getErrorMessage(), "Mismatching class id: \"TA_A\" expected, got \"TA_B\" instead ");
  // The mismatch is found before any parameter is restored, so gain keeps -12 and does not take
  // the 0 on offer.
  EXPECT_FLOAT_EQ(a->getParameter("gain")->getUserValue(), -12.0f);

  // A state without a parameters element is accepted.
  EXPECT_TRUE(a->readState(*juce::XmlDocument::parse("<anything id='TA_A'/>"), 2).wasOk());

  // The nameless parameter stands between two good ones to show that reading stops at the fault
  // without undoing what came before: gain takes 3, while keep does not take 5.
  auto noName = juce::XmlDocument::parse(
      "<effect id='TA_A'><parameters><parameter name='gain' user_value='3'/><parameter user_value='1'/>"
      "<parameter name='keep' user_value='5'/></parameters></effect>");
  const juce::Result missing = a->readState(*noName, 2);
  EXPECT_EQ(missing.getErrorMessage(), "Parameter is missing its \"name\" attribute, which is required");
  EXPECT_FLOAT_EQ(a->getParameter("gain")->getUserValue(), 3.0f);  // restored before the fault
  EXPECT_FLOAT_EQ(a->getParameter("keep")->getUserValue(), 9.0f);  // not reached

  // Here the first parameter lacks its value, so the 6 for keep is not reached and the 9 from the
  // earlier read remains.
  auto bad = juce::XmlDocument::parse(
      "<effect id='TA_A'><parameters><parameter name='gain'/><parameter name='keep' user_value='6'/></parameters></effect>");
  EXPECT_EQ(a->readState(*bad, 2).getErrorMessage(), "missing \"user_value\" attribute");
  EXPECT_FLOAT_EQ(a->getParameter("keep")->getUserValue(), 9.0f);
}

// The two given names come first and the unnamed category follows at index 2. In this constructor
// a name also serves as its own label.
TEST(PluginCatalog, constructorsAlwaysAddTheUnnamedCategory) {
  PluginCatalog byNames(juce::StringArray({"x", "y"}));
  ASSERT_EQ(byNames.getNumCategories(), 3);
  EXPECT_EQ(byNames.getCategory("y")->label, "y");
  EXPECT_EQ(byNames.getCategoryName(2), "");
  // No effect has been registered, so the maximum is still at its starting value.
  EXPECT_EQ(byNames.getMaxAutomationIndex(), -1);
}

}  // namespace

// The embedded catalog carries each effect's own processing weight; the reader leaves it
// out, but the data is the catalog's. The effects that state none weigh 1, hidden ones 0.
TEST(EmbeddedCatalog, entriesCarryTheirEffectsProcessingWeights) {
  const auto root = juce::XmlDocument::parse(rk::embeddedCatalogText());
  ASSERT_NE(root, nullptr);
  // Effects not listed here are not checked, so a new catalog entry does not break the test, but a
  // listed one must exist with exactly this weight.
  const std::map<juce::String, double> weights = {
      {"TA_ALPHAOMEGA", 5.1}, {"TA_AUTOWAH", 4.6},        {"TA_BIGM", 4.6},         {"TA_CABIR", 5.0},
      {"TA_CEB3", 1.5},       {"TA_CENTAUR", 3.0},        {"TA_CULTURE_VULTURE", 1.5}, {"TA_DIMENSIOND", 1.2},
      {"TA_ECHOFILTER", 5.6}, {"TA_ECHOTAPE", 5.6},       {"TA_FLANGER", 4.6},      {"TA_FUZZRACE", 4.6},
      {"TA_HARBECK_CHORUS", 5.2}, {"TA_LABSERIES5CLEAN", 4.6}, {"TA_LABSERIES5DIST", 4.6},
      {"TA_METALPLANET", 4.6}, {"TA_OCTAVER2", 4.6},      {"TA_PHASE90", 4.6},      {"TA_POG2", 15.0},
      {"TA_SOLINA_MOD", 1.5}, {"TA_TCPRE", 1.6},          {"TA_TREMOLO", 4.6},      {"TA_TWEED_DELUXE", 4.6},
      {"TA_VB2", 4.6},        {"TA_OUTPUT", 0.0},         {"TA_DUMMY", 0.0},        {"TA_HARBECK_EQ2", 1.0}};
  std::map<juce::String, double> found;
  // The default of -1 matches no expected weight, so an entry without the attribute fails, even
  // where 0 is expected.
  for (auto* entry : root->getChildWithTagNameIterator("entry"))
    found[entry->getStringAttribute("id")] = entry->getDoubleAttribute("processing_weight", -1.0);
  for (const auto& [id, weight] : weights) {
    // Presence is asserted first because found[id] would insert a missing id with the value 0,
    // which would pass for the effects that weigh 0.
    ASSERT_EQ(found.count(id), 1u) << id;
    EXPECT_DOUBLE_EQ(found[id], weight) << id;
  }
}
