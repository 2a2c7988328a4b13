// Parameter values of an installed preset reach its engine without the engine lock: a
// host thread posts them, the block takes them at its start, in order, and before any
// structure change that follows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <future>
#include <string>
#include <vector>

#include "model/core.h"
#include "model/shared_res.h"
#include "model/tests/preset_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr int kBlock = 256;

// Allocates nothing, so it may run inside an allocation count.
void play(Core& core, int blocks = 1) {
  static float l[kBlock], r[kBlock];
  float* ch[2] = {l, r};
  for (int b = 0; b < blocks; ++b) {
    std::fill(std::begin(l), std::end(l), 0.1f);
    std::fill(std::begin(r), std::end(r), -0.1f);
    Core::process(&core, ch, 2, 2, kBlock, 0);
  }
}

std::unique_ptr<Core> coreWith(std::initializer_list<const char*> ids) {
  auto core = std::make_unique<Core>();
  core->prepare(48000.0, kBlock, 2, 2, nullptr);
  const auto doc = presettest::parse(presettest::document(ids));
  EXPECT_TRUE(core->loadPresetXml(*doc, false));
  play(*core);
  return core;
}

float engineValue(Core& core, int row, int column, int index) {
  return core.getPreset()->getEngine()->getParameter(row, column, index);
}

int engineIndexOf(Core& core, const MixParamAddress& a) { return core.getPreset()->findParameter(a)->getEngineIndex(); }

const MixParamAddress kOutVolume = MixParamAddress::forChannel(3, "volume");

}  // namespace

// The block in progress holds the lock; the knob's call returns all the same, and the value
// reaches the engine with the next block.
TEST(CoreValues, aKnobNeverWaitsForTheBlockAndTheNextBlockTakesIt) {
  auto core = coreWith({"TA_HARBECK_EQ2"});
  const int volume = engineIndexOf(*core, kOutVolume);
  const float before = engineValue(*core, 3, 5, volume);
  core->getLock().enter();
  auto knob = std::async(std::launch::async, [&] {
    core->setNormalValue(kOutVolume, 0.2f, false);
    core->setUserValue({0, 0, "low_gain"}, 9.0f, false);
  });
  const bool returned = knob.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  core->getLock().exit();
  knob.get();
  EXPECT_TRUE(returned) << "the knob waited for the block";
  EXPECT_EQ(engineValue(*core, 3, 5, volume), before) << "the value waits for the next block";
  play(*core);
  auto reference = coreWith({"TA_HARBECK_EQ2"});
  reference->setNormalValue(kOutVolume, 0.2f, false);
  reference->setUserValue({0, 0, "low_gain"}, 9.0f, false);
  play(*reference);
  EXPECT_EQ(engineValue(*core, 3, 5, volume), engineValue(*reference, 3, 5, volume));
  EXPECT_EQ(engineValue(*core, 0, 0, 1), engineValue(*reference, 0, 0, 1));
  EXPECT_NE(engineValue(*core, 3, 5, volume), before);
}

// A value posted for slot 0 belongs to the equaliser there: a swap that follows moves it
// with the equaliser, and the compressor swapped in keeps its own.
TEST(CoreValues, aStructureChangeFirstAppliesTheValuesPostedBeforeIt) {
  auto posted = coreWith({"TA_HARBECK_EQ2", "TA_HARBECK_COMPR"});
  auto played = coreWith({"TA_HARBECK_EQ2", "TA_HARBECK_COMPR"});
  for (Core* core : {posted.get(), played.get()}) {
    core->setUserValue({0, 0, "low_gain"}, 9.0f, false);
    if (core == played.get()) play(*core);
    core->swapSlots(0, 0, 0, 1);
    play(*core);
  }
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(engineValue(*posted, 0, 1, index), engineValue(*played, 0, 1, index)) << "the equaliser's " << index;
    EXPECT_EQ(engineValue(*posted, 0, 0, index), engineValue(*played, 0, 0, index)) << "the compressor's " << index;
  }
}

// A host that sets values while no block runs fills the hand-over: the values go on under
// the lock, in order, and the last one stands after the next block, which allocates nothing.
TEST(CoreValues, manyValuesWhileNoBlockRunsKeepTheirOrder) {
  auto core = coreWith({"TA_HARBECK_EQ2"});
  const int volume = engineIndexOf(*core, kOutVolume);
  for (int i = 0; i < 1000; ++i) core->setNormalValue(kOutVolume, static_cast<float>(i % 97) / 100.0f, false);
  core->setNormalValue(kOutVolume, 0.33f, false);
  {
    testsupport::AllocationScope scope;
    play(*core);
    EXPECT_EQ(scope.count(), 0u);
  }
  auto reference = coreWith({"TA_HARBECK_EQ2"});
  reference->setNormalValue(kOutVolume, 0.33f, false);
  play(*reference);
  EXPECT_EQ(engineValue(*core, 3, 5, volume), engineValue(*reference, 3, 5, volume));
}

// The effects' setters now run on the audio thread: for every catalog effect, every value
// it takes (at two settings) is applied by a block that allocates nothing.
TEST(CoreValues, everyEffectTakesItsValuesInTheBlockWithoutAllocating) {
  const Core keeper;  // the shared resources, and their catalog, live while any engine object does
  const rk::PluginCatalog& catalog = *SharedRes::getInstance()->getCatalog();
  for (int e = 0; e < catalog.getNumEffects(); ++e) {
    const juce::String id = catalog.getEffectId(e);
    if (id == "TA_GLOBAL" || id == "TA_OUTPUT") continue;
    SCOPED_TRACE(id.toStdString());
    auto core = coreWith({id.toRawUTF8()});
    const rk::Effect* fx = core->getPreset()->getEffect(0, 0);
    ASSERT_NE(fx, nullptr);
    for (float v : {0.2f, 0.8f}) {
      for (int i = 0; i < fx->getNumParameters(); ++i) {
        const juce::String name = fx->getParameter(i)->getName();
        if (name == "power") continue;
        core->setNormalValue({0, 0, name}, v, false);
      }
      testsupport::AllocationScope scope;
      play(*core, 2);
      EXPECT_EQ(scope.count(), 0u) << "at " << v;
    }
  }
}
