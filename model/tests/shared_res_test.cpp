/*
 * Checks the lifetime of the shared instance and the data it carries: the effect catalog and the
 * table from effect id to engine type code. The lifetime tests acquire and delete the instance
 * themselves and need none to exist when they start. The other tests use a fixture that acquires
 * it before the body and deletes it afterwards. They compare the catalog, the code table and the
 * engine's registry with one another and pin chosen entries by literal values, so an edit to the
 * catalog usually needs matching numbers here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/dsp_engine.h"
#include "engine/effect_registry.h"
#include "engine/factory.h"
#include "model/catalog/embedded_catalog.h"
#include "model/shared_res.h"

namespace {

// Holds the shared resources for one test, as an engine object would.
struct SharedResFixture : ::testing::Test {
  // A failed assertion here makes the test framework skip the body, so the tests can use res and
  // catalog without checking them again.
  void SetUp() override {
    res = SharedRes::getInstance();
    ASSERT_NE(res, nullptr);
    catalog = res->getCatalog();
    ASSERT_NE(catalog, nullptr);
  }
  // Both pointers dangle from here on; the test must not leave anything behind that still refers
  // to the catalog.
  void TearDown() override { SharedRes::deleteInstance(); }
  SharedRes* res = nullptr;
  // Borrowed from res and not owned by the fixture.
  const rk::PluginCatalog* catalog = nullptr;
};

// Runs twice through creation and deletion to show that the instance can be rebuilt in the same
// process.
TEST(SharedResLifetime, livesFromTheFirstAcquireToTheRelease) {
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr);
  // The static lookup does not create an instance on demand; without one it answers -1.
  EXPECT_EQ(SharedRes::engineTypeOf("TA_DIST"), -1);
  SharedRes* first = SharedRes::getInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SharedRes::getInstance(), first);
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), first);
  EXPECT_EQ(SharedRes::engineTypeOf("TA_DIST"), 16);
  // One delete is enough although getInstance was called twice, so acquisitions are not counted.
  SharedRes::deleteInstance();
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr);
  // The last constructed instance is gone, so the static lookup answers none.
  EXPECT_EQ(SharedRes::engineTypeOf("TA_DIST"), -1);
  SharedRes::deleteInstance();  // nothing to delete
  // Not compared with the first pointer, since a new object may be given the same address. The
  // catalog is checked instead, to show that the second build is complete.
  SharedRes* second = SharedRes::getInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getCatalog()->getNumEffects(), 85);
  SharedRes::deleteInstance();
}

TEST(SharedResLifetime, concurrentFirstUsesBuildOneInstance) {
  constexpr int kThreads = 8;
  // Holds the threads back until they have been started, so that their first calls fall close
  // together.
  std::atomic<bool> go{false};
  std::vector<SharedRes*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  // The vector has its full size already and each thread writes only its own element, so the
  // writes need no lock. Joining the threads makes the results visible here.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[static_cast<size_t>(i)] = SharedRes::getInstance();
    });
  go = true;
  for (auto& t : threads) t.join();
  const std::set<SharedRes*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
  // Eight null results would also form a set of one, so the pointer itself has to be checked.
  EXPECT_NE(*distinct.begin(), nullptr);
  SharedRes::deleteInstance();
}

// Walks the registry and asks the table for each id, then compares the totals, and finally tests
// single ids by literal code.
TEST_F(SharedResFixture, typeCodeTableHasEveryId) {
  // Every id of the registry, each once, under its row's code.
  int ids = 0;
  for (const DspEffectType& t : dspEffectTypes())
    for (const char* id : t.catalogIds)
      if (id) {
        ++ids;
        EXPECT_EQ(res->getTypeCode(id), t.code) << id;
      }
  // Since the ids above were all found, an equal total leaves no room for table entries that the
  // registry does not have.
  EXPECT_EQ(res->getNumTypeCodes(), ids);
  // Codes are not unique: TA_MASTER and TA_GLOBAL share 10000, and two amplifiers share 71. A code
  // therefore cannot be turned back into one id.
  const struct {
    const char* id;
    int code;
  } cases[] = {{"TA_DUMMY", 94},       {"TA_MASTER", 10000},   {"TA_GLOBAL", 10000},     {"tube_screamer", 0},
               {"TA_BASS1x15", 284},   {"TA_OUTPUT", 144},     {"TA_MESA_50CAL_CLEAN", 71}, {"TA_MSUPERLEAD", 71},
               {"TA_DOLBY361MOD", 297}, {"TA_ALPHAOMEGA", 506}, {"TA_SAMPLE_PICKER", 202}};
  for (const auto& c : cases) {
    EXPECT_TRUE(res->hasTypeCode(c.id)) << c.id;
    EXPECT_EQ(res->getTypeCode(c.id), c.code) << c.id;
  }
  // Differs from TA_BASS1x15 above only in the capital X, so the lookup respects case.
  EXPECT_FALSE(res->hasTypeCode("TA_BASS1X15"));
  EXPECT_FALSE(res->hasTypeCode("TA_EXTENDED_EQ"));
  // Unknown ids give -1 and not 0, because 0 is a real code, that of tube_screamer.
  EXPECT_EQ(res->getTypeCode("TA_EXTENDED_EQ"), -1);
  // The table is wider than the catalog: these ids have a code but no catalog entry.
  EXPECT_FALSE(catalog->hasEffect("TA_MASTER"));
  EXPECT_FALSE(catalog->hasEffect("tube_screamer"));
  EXPECT_FLOAT_EQ(res->getLoadCeiling(), 7.0f);
}

// Pins the categories by position, name, label and size. The sizes add up to the 85 effects:
// 1+20+9+12+11+7+4+17+1+1+2.
TEST_F(SharedResFixture, embeddedCatalogHasItsCategoriesAndEntries) {
  EXPECT_TRUE(juce::String(rk::embeddedCatalogXml()).startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
  ASSERT_EQ(catalog->getNumEffects(), 85);
  EXPECT_EQ(catalog->getEffectId(0), "TA_DUMMY");
  EXPECT_EQ(catalog->getEffect("TA_DUMMY")->getLabel(), "(Empty)");
  const struct {
    const char* name;
    const char* label;
    int count;
  } categories[] = {{"inline", "", 1},       {"Dynamic", "Dynamic", 20}, {"EQ", "EQ", 9},
                    {"Harmonic", "Harmonic", 12}, {"Modulation", "Modulation", 11}, {"Reverb", "Reverb", 7},
                    {"Delay", "Delay", 4},   {"Amps/Cabs", "Amps/Cabs", 17}, {"Synth", "Synth", 1},
                    {"Other", "Other", 1},   {"", "", 2}};
  // Fatal, because the loop below runs over eleven rows and asks the catalog for the same indexes.
  ASSERT_EQ(catalog->getNumCategories(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(catalog->getCategoryName(i), juce::String(categories[i].name)) << i;
    const auto* c = catalog->getCategory(categories[i].name);
    ASSERT_NE(c, nullptr) << categories[i].name;
    EXPECT_EQ(c->label, juce::String(categories[i].label)) << categories[i].name;
    EXPECT_EQ(c->effectIds.size(), categories[i].count) << categories[i].name;
  }
  // The category without a name holds the two effects that serve the mixer's own parameters; the
  // next test expects exactly these to be hidden.
  EXPECT_EQ(catalog->getCategory("")->effectIds, juce::StringArray({"TA_GLOBAL", "TA_OUTPUT"}));
  EXPECT_EQ(catalog->getCategory("Dynamic")->effectIds[0], "TA_HARBECK_CASTRELL");
  // Index 16 is the last of the 17 entries, so this pins the end of the list as the line above
  // pins the start of another.
  EXPECT_EQ(catalog->getCategory("Amps/Cabs")->effectIds[16], "TA_BASSAMP3");
  EXPECT_EQ(catalog->getMaxAutomationIndex(), -1);
}

// Applies the same rules to each catalog entry and counts parameter kinds on the way. The rules
// find a malformed entry, and the totals find one that is well formed but of the wrong kind.
TEST_F(SharedResFixture, everyEntryFitsTheFormat) {
  std::map<int, int> kinds;
  int graphs = 0;
  for (int i = 0; i < catalog->getNumEffects(); ++i) {
    const juce::String id = catalog->getEffectId(i);
    const auto* e = catalog->getEffect(id);
    SCOPED_TRACE(id.toStdString());
    EXPECT_TRUE(res->hasTypeCode(id));
    EXPECT_EQ(e->getEngineType(), res->getTypeCode(id));
    EXPECT_EQ(e->getProcessingWeight(), 0.0f);
    EXPECT_EQ(e->isHidden(), id == "TA_GLOBAL" || id == "TA_OUTPUT");
    if (e->getProperties().getValue("_graph") == "compression-curve") ++graphs;
    ASSERT_GE(e->getNumParameters(), 1);
    const rk::Parameter* power = e->getParameter(0);
    // The power switch stands first in each entry. It belongs to the slot and not to the effect,
    // so its index comes from slotControlIndex, and the row check in the next test starts at
    // parameter 1.
    EXPECT_EQ(power->getName(), "power");
    EXPECT_EQ(power->getType(), rk::Parameter::kEngineBool);
    EXPECT_EQ(power->getEngineIndex(), DspEngine::slotControlIndex(DspEngine::kSlotPower));
    EXPECT_EQ(power->getLabel(), "Power");
    EXPECT_TRUE(power->getDefaultBoolValue());
    int listed = 0;
    for (int g = 0; g < e->getNumGroups(); ++g) listed += e->getGroup(g)->parameterNames.size();
    // Compares sizes, so a name listed in two groups would make the sum too large, just as an
    // ungrouped parameter would make it too small.
    EXPECT_EQ(listed, e->getNumParameters());  // every parameter sits in a declared group
    for (int k = 0; k < e->getNumParameters(); ++k) {
      const rk::Parameter* p = e->getParameter(k);
      ++kinds[p->getType()];
      EXPECT_EQ(p->getOwner(), e);
      if (p->getType() == rk::Parameter::kEngineContinuous) {
        EXPECT_GE(p->getDefaultNormalValue(), 0.0f) << p->getName();
        EXPECT_LE(p->getDefaultNormalValue(), 1.0f) << p->getName();
      }
      // Syncable parameters are left out because their position count follows the sync switch:
      // lfo,3,speed in TA_GLOBAL answers 0 while unsynced.
      if (p->isDiscrete() && p->getType() != rk::Parameter::kEngineSyncable) {
        EXPECT_GE(p->getNumPositions(), 1) << p->getName();
        // Accepts 0 up to one less than the number of positions, so a default always names an
        // existing text position.
        EXPECT_TRUE(juce::isPositiveAndBelow(p->getDefaultIndexValue(), p->getNumPositions())) << p->getName();
      }
    }
  }
  // Keys are the numeric parameter types. A type that does not occur gets no key at all, which is
  // why 6 is absent here and not listed with 0.
  const std::map<int, int> expected{{1, 10}, {2, 518}, {3, 1}, {4, 2},  {5, 198}, {7, 45},
                                    {8, 3},  {9, 11},  {10, 12}, {11, 5}, {12, 5}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(graphs, 13);
}

// Every engine index of the catalog names a row of its effect's descriptor table, as the
// registry gives it for the entry's code (a raw parameter's index names a data block, the
// power switch the slot's own control).
TEST_F(SharedResFixture, everyEngineIndexIsARowOfItsEffect) {
  for (int i = 0; i < catalog->getNumEffects(); ++i) {
    const juce::String id = catalog->getEffectId(i);
    const auto* e = catalog->getEffect(id);
    SCOPED_TRACE(id.toStdString());
    const DspEffectType* t = dspEffectType(e->getEngineType());
    ASSERT_NE(t, nullptr);
    // Type codes can be shared, so finding a row is not enough; the row must also list this id.
    // Empty places in the list are null and are skipped before the comparison.
    EXPECT_NE(std::find_if(t->catalogIds.begin(), t->catalogIds.end(),
                           [&id](const char* c) { return c && id == c; }),
              t->catalogIds.end());
    for (int k = 1; k < e->getNumParameters(); ++k) {
      const rk::Parameter* p = e->getParameter(k);
      std::vector<const rk::Parameter*> indexed{p};
      // A syncable parameter reaches the engine through three inner parameters, so each of their
      // indexes is checked in place of the outer one.
      if (const auto* s = dynamic_cast<const rk::EngineSyncableParameter*>(p))
        indexed = {s->getUnsyncedParameter(), s->getSyncedParameter(), s->getSyncParameter()};
      if (p->getType() == rk::Parameter::kEngineRaw) continue;
      for (const rk::Parameter* q : indexed)
        if (q->getEngineIndex() != -1) {
          EXPECT_TRUE(juce::isPositiveAndBelow(q->getEngineIndex(), t->table.count))
              << p->getName() << " at " << q->getEngineIndex() << " of " << t->table.count << " rows";
        }
    }
  }
}

// Looks closely at a few entries that between them use many features of the format: groups,
// position texts, properties, syncable values and mixer parameters.
TEST_F(SharedResFixture, tellingEntriesAreGivenInFull) {
  const auto* eq = catalog->getEffect("TA_HARBECK_EQ2");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->getLabel(), "Parametric EQ");
  EXPECT_EQ(eq->getCategory(), "EQ");
  EXPECT_EQ(eq->getNumParameters(), 29);
  EXPECT_EQ(eq->getNumGroups(), 5);
  EXPECT_EQ(eq->findGroup("mid")->label, "Mid");
  EXPECT_EQ(eq->findGroup("low")->parameterNames,
            juce::StringArray({"low_onoff", "low_solo", "low_mode", "low_gain", "low_freq", "low_q"}));
  const auto* lowMode = eq->getParameter("low_mode");
  EXPECT_EQ(lowMode->getPositionTexts(), juce::StringArray({"Peak", "Shelf"}));
  EXPECT_TRUE(lowMode->getProperties().containsKey("_radiobuttons"));
  EXPECT_TRUE(eq->getParameter("mid2_onoff")->getDefaultBoolValue());
  EXPECT_TRUE(eq->getParameter("high_solo")->getProperties().containsKey("_ledbutton"));
  // Given in user units and not as a position between 0 and 1.
  EXPECT_EQ(eq->getParameter("high_freq")->getDefaultUserValue(), 10000.0f);
  EXPECT_EQ(eq->getParameter("mid3_q")->getUnit(), "Q");
  EXPECT_EQ(eq->getParameter("level")->getEngineIndex(), 17);

  const auto* tape = catalog->getEffect("TA_ECHOTAPE");
  ASSERT_NE(tape, nullptr);
  // The base type has no access to the inner parameters, so the cast is needed, and it also proves
  // the kind.
  auto* time = dynamic_cast<const rk::EngineSyncableParameter*>(tape->getParameter("time"));
  ASSERT_NE(time, nullptr);
  // The three parts have separate rows, and these need not be neighbours: 0, 10 and 11.
  EXPECT_EQ(time->getUnsyncedParameter()->getEngineIndex(), 0);
  EXPECT_EQ(time->getSyncedParameter()->getEngineIndex(), 10);
  EXPECT_EQ(time->getSyncParameter()->getEngineIndex(), 11);
  // Sixteen positions run from 0 to 15, so the next line reads the last one.
  EXPECT_EQ(time->getSyncedParameter()->getNumPositions(), 16);
  EXPECT_EQ(time->getSyncedParameter()->getPositionText(15), "1");
  EXPECT_FLOAT_EQ(time->getUserValue(), 0.5f);
  EXPECT_EQ(time->getUnit(), "s");
  // A copy made through the base type must keep its real kind; otherwise the inner parameters
  // would be lost.
  EXPECT_EQ(tape->getParameter("spread")->clone()->getType(), rk::Parameter::kEngineSyncable);
  // Group and parameter names are independent: the group called time does not contain the
  // parameter called time.
  EXPECT_EQ(tape->findGroup("time")->parameterNames, juce::StringArray({"regen", "spread"}));
  EXPECT_EQ(tape->getParameter("wow-flut")->getLabel(), "Wow/Flut");
  EXPECT_EQ(tape->getParameter("stereo_flip")->getPositionText(1), "Flip");

  const auto* global = catalog->getEffect("TA_GLOBAL");
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->getNumParameters(), 41);
  const auto* split = global->getParameter("auxsend,in_aux2,split");
  EXPECT_EQ(split->getType(), rk::Parameter::kList);
  EXPECT_EQ(split->getLabel(), "IN to AUX2 split point");
  EXPECT_EQ(split->getDefaultUserValue(), 1000.0f);
  EXPECT_EQ(global->getParameter("auxsend,aux1_aux2,level")->getDefaultUserValue(), -1000.0f);
  // The lowest level is shown as minus infinity and not as the number -1000.
  EXPECT_EQ(global->getParameter("auxsend,aux1_aux2,level")->getValueText(true), "-oo");
  EXPECT_EQ(global->getParameter("ch,aux1,mute")->getPositionTexts(), juce::StringArray({"", "Muted"}));
  EXPECT_EQ(global->getParameter("lfo,3,speed")->getNumPositions(), 0);  // unsynced: continuous
  // Names count the LFOs from 0 and labels from 1, so index 2 is shown as LFO3.
  EXPECT_EQ(global->getParameter("lfo,2,param")->getLabel(), "LFO3 Parameter");
  EXPECT_EQ(global->getParameter("sidechain_mix")->getType(), rk::Parameter::kFloat);

  const auto* out = catalog->getEffect("TA_OUTPUT");
  EXPECT_EQ(out->getLabel(), "OUT channel parameters");
  EXPECT_EQ(out->getParameter("ch,out,bypass")->getPositionText(1), "Bypassed");
  // Has no engine row, so the row check above passes over it.
  EXPECT_EQ(out->getParameter("ch,out,bypass")->getEngineIndex(), -1);
}

// Covers the parameters a user does not set as ordinary values: data blocks, fixed constants and
// switches that are not saved.
TEST_F(SharedResFixture, rawConstantAndVolatileParameters) {
  const struct {
    const char* id;
    const char* name;
    size_t bytes;
    bool md5;
  } raws[] = {{"TA_CABIR", "ir", 8192, true},
              {"TA_REVIR", "ir", 484, true},
              {"TA_HR_MATCHINGEQ", "profiles", 32784, false},
              {"TA_SAMPLE_PLAYER", "sample", 0, false},
              {"TA_SAMPLE_PLAYER", "sample_loops", 0, false}};
  for (const auto& r : raws) {
    const rk::Parameter* p = catalog->getParameter(r.id, r.name);
    ASSERT_NE(p, nullptr) << r.id;
    EXPECT_EQ(p->getRawValue().getSize(), r.bytes) << r.id << " " << r.name;
    // Where the flag is set, the string value is a checksum of 32 characters; the other blocks
    // have an empty string.
    EXPECT_EQ(p->getStringValue().length(), r.md5 ? 32 : 0) << r.id << " " << r.name;
  }
  // Both indexes are 0 without a clash, because a raw parameter's index counts data blocks and
  // that of level counts table rows.
  EXPECT_EQ(catalog->getParameter("TA_REVIR", "ir")->getEngineIndex(), 0);
  EXPECT_EQ(catalog->getParameter("TA_REVIR", "level")->getEngineIndex(), 0);
  // Constants let several catalog entries share one engine effect. The clean and lead amplifiers,
  // for example, differ in the channel constant at index 1, with 0 for the first and 1 for the
  // second.
  const struct {
    const char* id;
    const char* name;
    int index;
    float value;
  } constants[] = {{"TA_DOLBY361", "vocal_mod", 1, 0},      {"TA_DOLBY361MOD", "vocal_mod", 1, 1},
                   {"TA_DOLBY361MOD", "compression", 2, 50}, {"TA_MESA_50CAL_CLEAN", "channel", 1, 0},
                   {"TA_MESA_50CAL_LEAD", "channel", 1, 1},   {"TA_MESA_50CAL_LEAD", "model", 0, 7},
                   {"TA_MSUPERBASS", "model", 25, 37},        {"TA_MSUPERLEAD", "model", 25, 38},
                   {"TA_HR_MATCHINGEQ", "mode", 4, 1}};
  for (const auto& c : constants) {
    const rk::Parameter* p = catalog->getParameter(c.id, c.name);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->getType(), rk::Parameter::kConstant) << c.id;
    EXPECT_EQ(p->getEngineIndex(), c.index) << c.id;
    EXPECT_EQ(p->getUserValue(), c.value) << c.id << " " << c.name;
  }
  for (const char* name : {"profile_a", "profile_b"}) {
    const rk::Parameter* p = catalog->getParameter("TA_HR_MATCHINGEQ", name);
    // These act as start and stop switches, so their position is left out of a stored state.
    EXPECT_FALSE(p->isStored()) << name;
    EXPECT_EQ(p->getPositionTexts(), juce::StringArray({"Start", "Stop"}));
  }
}

// Changes one copy, moves its state into a second copy with default values and expects the two to
// agree. The four ids bring in mixer parameters, syncable times, raw data and a large equalizer.
TEST_F(SharedResFixture, clonedEffectsRoundTripTheirState) {
  for (const char* id : {"TA_GLOBAL", "TA_ECHOTAPE", "TA_CABIR", "TA_HARBECK_EQ2_MS"}) {
    auto a = catalog->createEffect(id);
    auto b = catalog->createEffect(id);
    ASSERT_NE(a, nullptr) << id;
    // Moves the values away from their defaults as far as the kind allows, so that a value the
    // reader skips is likely to show as a difference.
    for (int i = 0; i < a->getNumParameters(); ++i) a->getParameter(i)->setNormalValue(0.3f);
    // Power is on by default, so switching it off makes sure that this change is carried over as
    // well.
    a->getParameter(0)->setBoolValue(false);
    auto state = a->writeState();
    ASSERT_TRUE(b->readState(*state, 2).wasOk()) << id;
    // Compared without a tolerance: the written text has to give back the same float.
    for (int i = 0; i < a->getNumParameters(); ++i) {
      EXPECT_EQ(a->getParameter(i)->getUserValue(), b->getParameter(i)->getUserValue())
          << id << " " << a->getParameter(i)->getName();
      EXPECT_EQ(a->getParameter(i)->getIndexValue(), b->getParameter(i)->getIndexValue())
          << id << " " << a->getParameter(i)->getName();
    }
    // Writing the second copy again also catches differences that the value getters do not show.
    EXPECT_EQ(b->writeState()->toString(), state->toString()) << id;
  }
}

}  // namespace
