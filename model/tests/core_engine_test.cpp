// The engine object: layout changes, installation, tempo and state.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "model/core.h"
#include "model/globals.h"
#include "model/shared_res.h"
#include "model/tests/preset_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

// Drives the engine object as a host would, through its layout, tempo, block and preset calls, and
// checks what can be read back from it afterwards. CountingCore counts two notifications before
// passing them on to Core, so a test can tell a change that went through from a call dropped
// because nothing was new. Channels lends process the buffers it reads and overwrites in place.
// The layout given to prepare bounds what later blocks may use, so prepare comes before process.
// No Core outlives its test, and the test of the shared resources depends on that.
class CountingCore : public Core {
 public:
  void configurationChanged(bool a, int in, bool b, int out, bool c, float rate) override {
    ++prepares;
    Core::configurationChanged(a, in, b, out, c, rate);
  }
  void tempoChanged(float tempo) override {
    ++tempos;
    Core::tempoChanged(tempo);
  }
  int prepares = 0;
  int tempos = 0;
};

}  // namespace

TEST(CoreEngine, layoutChangesPrepareOnce) {
  CountingCore core;
  // A new Core already stands at this layout, so the first call counts 0. After that a new rate
  // alone brings the count to 1, and a new input count alone to 2.
  core.prepare(44100.0, 128, 2, 2, nullptr);
  EXPECT_EQ(core.prepares, 0) << "nothing changed at 44100 Hz";
  core.prepare(48000.0, 128, 2, 2, nullptr);
  EXPECT_EQ(core.prepares, 1);
  EXPECT_EQ(core.getPreset()->getEngine()->sampleRate(), 48000.0f);
  core.prepare(48000.0, 128, 1, 2, nullptr);
  EXPECT_EQ(core.prepares, 2);
  EXPECT_EQ(core.getPreset()->getEngine()->inChannels(), 1);
  core.prepare(48000.0, 128, 12, 12, nullptr);
  EXPECT_EQ(core.getNumInputs(), Core::kMaxChannels) << "kept to the eight channels the seam carries";
}

// The layout is published as one value: a host thread that reads it while the audio
// thread announces a new one sees either layout whole, never the counts of one and the
// rate of the other.
TEST(CoreEngine, layoutIsReadWholeWhileAnotherThreadChangesIt) {
  struct LayoutOnly : rk::legacy::CoreBase {
    LayoutOnly() : CoreBase(nullptr, 0) {}
    // Left empty so that the writer's loop does little besides publishing the layout; no engine is
    // prepared behind it.
    void configurationChanged(bool, int, bool, int, bool, float) override {}
  } core;
  // The two differ in all three fields, so any mixture, such as 1 input with 2 outputs at 44100,
  // equals neither and is counted.
  const rk::legacy::CoreBase::Layout a{2, 2, 44100.0f}, b{1, 6, 96000.0f};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      const auto& l = i % 2 ? b : a;
      core.setLayout(l.numInputs, l.numOutputs, l.sampleRate);
    }
  });
  const auto same = [](const rk::legacy::CoreBase::Layout& x, const rk::legacy::CoreBase::Layout& y) {
    return x.numInputs == y.numInputs && x.numOutputs == y.numOutputs && x.sampleRate == y.sampleRate;
  };
  while (!same(core.getLayout(), b)) std::this_thread::yield();  // the writer is running
  int mixed = 0;
  for (int i = 0; i < 200000; ++i) {
    const auto l = core.getLayout();
    if (!same(l, a) && !same(l, b)) ++mixed;
  }
  // Must come before the join: the writer loops until it sees this flag.
  stop.store(true);
  writer.join();
  EXPECT_EQ(mixed, 0);
}

// Host buffers for the in-place road: eight channels of one block.
struct Channels {
  // Holds the full eight channels whatever a test announces, so a block of 8 in and 8 out still
  // finds a buffer behind each pointer.
  explicit Channels(int n) : data(Core::kMaxChannels, std::vector<float>(static_cast<size_t>(n))) {}
  float** ptr() {
    // The pointers stay good as long as the vectors keep their size; fill writes in place and does
    // not disturb them.
    for (size_t i = 0; i < data.size(); ++i) ptrs[i] = data[i].data();
    return ptrs;
  }
  void fill(float value) {
    for (auto& c : data) std::fill(c.begin(), c.end(), value);
  }
  std::vector<std::vector<float>> data;
  float* ptrs[Core::kMaxChannels] = {};
};

TEST(CoreEngine, unannouncedLayoutsPlayWithinThePreparedOneWithoutAllocating) {
  CountingCore core;
  core.prepare(48000.0, 128, 2, 2, nullptr);
  // Effects whose buffers follow the layout: re-preparing them would allocate.
  const auto doc = presettest::parse(presettest::document(
      {"TA_ECHOTAPE", "TA_CABIR", "TA_HARBECK_CASTRELL", "TA_HR_MATCHINGEQ", "TA_DUMMY", "TA_REVIR", "TA_DUMMY", "TA_DUMMY",
       "TA_DUMMY", "TA_DUMMY", "TA_HARBECK_EQ2"}));
  ASSERT_TRUE(core.loadPresetXml(*doc, false));
  Channels io(256);
  // One block goes ahead of the counted ones, so that loading the preset and whatever its first
  // block sets up stay out of the count. Its 256 samples are twice the 128 given to prepare.
  Core::process(&core, io.ptr(), 2, 2, 256, 0);
  const int prepares = core.prepares;
  // Pairs of inputs and outputs: fewer than prepared, no input, more than prepared, and at last
  // the prepared pair again. With four blocks each that makes 28 blocks, every fourth only 100
  // samples long.
  const int layouts[][2] = {{1, 1}, {1, 2}, {2, 1}, {0, 2}, {8, 8}, {2, 6}, {2, 2}};
  testsupport::AllocationScope scope;
  for (const auto& l : layouts)
    for (int block = 0; block < 4; ++block) Core::process(&core, io.ptr(), l[0], l[1], block == 3 ? 100 : 256, 0);
  EXPECT_EQ(scope.count(), 0u) << "the audio thread allocates nothing when the channel counts change";
  EXPECT_EQ(core.prepares, prepares) << "nor does it re-prepare the engine";
  EXPECT_EQ(core.getPreset()->getEngine()->inChannels(), 2);
}

TEST(CoreEngine, outputsBeyondThePreparedOnesRepeatTheStereoSideOrStaySilent) {
  Core core;
  core.prepare(48000.0, 128, 1, 1, nullptr);
  Channels io(512);
  for (int block = 0; block < 8; ++block) {
    // process leaves its output in these buffers, so they are refilled or the next block would
    // take that output as input. The 0.5 also lands in channels 2 and 3, so the zeros expected
    // there show that process cleared them.
    io.fill(0.5f);
    Core::process(&core, io.ptr(), 2, 4, 512, 0);
  }
  EXPECT_GT(std::fabs(io.data[0][500]), 0.1f) << "the prepared output plays";
  EXPECT_EQ(io.data[1], io.data[0]) << "a second side the engine was not prepared for repeats the first";
  EXPECT_EQ(io.data[2], std::vector<float>(512, 0.0f));
  EXPECT_EQ(io.data[3], std::vector<float>(512, 0.0f));
}

TEST(CoreEngine, tempoReachesThePresetOnlyWhenItChanges) {
  CountingCore core;
  // 120 is the tempo a new Core starts with, so this call changes nothing.
  core.setTempo(120.0f);
  EXPECT_EQ(core.tempos, 0);
  core.setTempo(121.0f);
  EXPECT_EQ(core.tempos, 1);
}

TEST(CoreEngine, installPreparesTheNewPresetAndReplacesTheOld) {
  Core core;
  core.prepare(48000.0, 128, 2, 2, nullptr);
  core.setTempo(90.0f);
  const auto e = presettest::parse(presettest::document({"TA_HARBECK_CASTRELL"}));
  ASSERT_TRUE(core.loadPresetXml(*e, false));
  EXPECT_EQ(core.getPreset()->getEngine()->sampleRate(), 48000.0f);
  EXPECT_EQ(core.getPreset()->getEffect(0, 0)->getId(), "TA_HARBECK_CASTRELL");
  const Preset* before = core.getPreset();
  // This text parses, but it does not hold a preset that can be loaded; the refusal must leave the
  // current one in place.
  const auto bad = presettest::parse("<preset format_version=\"6\"/>");
  EXPECT_FALSE(core.loadPresetXml(*bad, false));
  EXPECT_EQ(core.getPreset(), before);
  Preset* current = core.getPreset();
  // The unique_ptr claims a preset the core already owns. install has to recognise it and not free
  // it, or the reads below would touch deleted memory.
  EXPECT_TRUE(core.install(std::unique_ptr<Preset>(current), false)) << "the current preset again";
  EXPECT_EQ(core.getPreset(), current);
  EXPECT_EQ(core.getPreset()->getEffect(0, 0)->getId(), "TA_HARBECK_CASTRELL") << "not deleted";
  EXPECT_TRUE(core.clearPreset());
  EXPECT_TRUE(core.getPreset()->isEmptySlot(0, 0));
}

TEST(CoreEngine, stateRoundTrip) {
  Core core;
  const auto e = presettest::parse(presettest::document({"TA_HARBECK_CASTRELL"}));
  ASSERT_TRUE(core.loadPresetXml(*e, false));
  ASSERT_TRUE(core.getPreset()->setInformation("state"));
  const auto state = core.createStateXml();
  EXPECT_EQ(state->getTagName(), "internal_representation");
  EXPECT_EQ(state->getChildByName("current_preset")->getStringAttribute("changed"), "1");
  Core other;
  ASSERT_TRUE(other.loadState(*state, false));
  EXPECT_EQ(other.getPreset()->getInformation(), "state");
  EXPECT_TRUE(other.getPreset()->isModified());
  // The same state loaded a moment ago, so the version alone causes the refusal.
  state->setAttribute("format_version", 2);
  EXPECT_FALSE(other.loadState(*state, false));
}

TEST(CoreEngine, captureAndSwapOfCrossFaderTargets) {
  Core core;
  Preset& p = *core.getPreset();
  ASSERT_TRUE(p.insertXfader(-1, 0));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "volume"), 0.1f, 0.9f, 0, true));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "bypass"), 0.0f, 1.0f, 0, true));
  ASSERT_TRUE(p.setNormalValue(MixParamAddress::forChannel(3, "volume"), 0.6f));
  // True picks the maximum: the volume's 0.6 replaces 0.9. The swap then turns 0.1 and 0.6 into
  // 0.6 and 0.1.
  EXPECT_TRUE(core.captureXfaderTarget(true, 0, 0));
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->max, 0.6f);
  EXPECT_TRUE(core.swapXfaderTargetMinMax(0, 0));
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->min, 0.6f);
  EXPECT_FLOAT_EQ(p.getXfader(0)->getTarget(0)->max, 0.1f);
  EXPECT_FALSE(core.captureXfaderTarget(true, 0, 5));
}

TEST(CoreEngine, lastEngineObjectReleasesTheSharedResources) {
  {
    Core a;
    EXPECT_NE(SharedRes::getInstanceWithoutCreating(), nullptr);
  }
  // Holds only while no other Core is alive in the process.
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr);
  Core b;
  EXPECT_NE(SharedRes::getInstanceWithoutCreating(), nullptr);
}

TEST(CoreEngine, shellFadeConstantSpans120Decibels) {
  // This is the natural logarithm of 1,000,000: exp(-13.8155) is 0.000001, and 20 times its
  // base-ten logarithm is -120.
  EXPECT_FLOAT_EQ(velmor::fadeConstant(), 13.815511f);
  EXPECT_NEAR(20.0 * std::log10(std::exp(velmor::fadeConstant() * -1.0)), -120.0, 1e-4);
}
