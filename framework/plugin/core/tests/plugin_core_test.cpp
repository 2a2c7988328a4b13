/*
 * Runs a whole core as a host would: construct it, prepare it, then process blocks and inspect
 * both the buffer and the engine behind the setup. Beyond plain rendering, the tests cover tempo
 * and position, latency, MIDI hand-over and allocation-free processing. Others follow replaced
 * setups, which are parked in the dismisser, keep sounding, and are deleted once they are ready or
 * out of time. The plugin resources are shared by all cores in the process and must vanish with
 * the last one.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/plugin_editor_component.h"
#include "framework/plugin/core/tests/test_product.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "tests/support/alloc_counter.h"

namespace {

using coretest::at;
using coretest::TestCore;
using rk::PluginCore;

// TearDown runs after the test body has returned, so cores that are locals of the test are already
// destroyed when it looks for leftover resources.
class PluginCoreTest : public testing::Test {
 protected:
  void SetUp() override { coretest::setResources(coretest::Resources::kWorking); }
  void TearDown() override { EXPECT_EQ(rk::PluginResources::getInstance(), nullptr) << "the last core deletes them"; }
};

// A parked setup in the core's present format, still ringing.
coretest::GainSetup* ringingSetup(PluginCore& core, float tail) {
  // The layout and rate are copied by hand because this setup did not go through the core's own
  // prepare. A decay of 1 keeps the tail at a constant level, and readyToDelete stays false so
  // that it does not end by itself. The caller passes the pointer to the dismisser and does not
  // delete it.
  auto* setup = new coretest::GainSetup();
  setup->setBusesLayout(core.getBusesLayout());
  setup->setSampleRate(static_cast<float>(core.getSampleRate()));
  setup->engine.tail = tail;
  setup->engine.tailDecay = 1.0f;
  setup->readyToDelete = false;
  return setup;
}

TEST_F(PluginCoreTest, rendersTheProductsGainOnTheHostsBlocks) {
  TestCore core;
  // A core that started is its own processor for the host; only a failed one hands out a
  // substitute.
  ASSERT_EQ(core.getProcessorForHost(), &core);
  EXPECT_EQ(core.getName(), "Zentorum");
  coretest::prepare(core, 48000.0, 256);
  const auto& engine = core.gainSetup().engine;
  EXPECT_EQ(engine.configuredRate, 48000.0f);
  EXPECT_EQ(engine.configuredInputs, 2);
  EXPECT_EQ(engine.configuredOutputs, 2);
  EXPECT_EQ(engine.sidechainChannels, 0);

  core.getSetup()->setParameterIndex(at("gain"), 1);  // half
  for (int block = 0; block < 3; ++block) {
    // A new ramp for each block, because processing overwrites the buffer. Halving is exact in
    // floating point, so the samples can be compared with == and no tolerance.
    juce::AudioBuffer<float> buffer(2, 256);
    coretest::fillRamp(buffer);
    coretest::processBlock(core, buffer);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer.getSample(c, i), 0.5f * coretest::rampValue(c, i)) << c << "," << i;
  }
  EXPECT_TRUE(core.isProcessing(10000));
}

TEST_F(PluginCoreTest, tempoAndPositionFromThePlayHeadReachTheEngineInWholeNotes) {
  TestCore core;
  coretest::FakePlayHead head;
  core.setPlayHead(&head);
  coretest::prepare(core, 48000.0, 64);
  auto& engine = core.gainSetup().engine;
  juce::AudioBuffer<float> buffer(2, 64);

  head.bpm = 96.0;
  head.ppq = 6.0;
  head.playing = true;
  coretest::processBlock(core, buffer);
  EXPECT_EQ(engine.tempo.load(), 96.0);
  // 6 quarter notes / 4 = 1.5 whole notes.
  EXPECT_EQ(engine.position.load(), 1.5) << "quarter notes become whole notes";
  EXPECT_EQ(core.getHostPosition(), 1.5);
  EXPECT_EQ(core.getBpm(), 96.0);

  head.playing = false;
  // Would be 2.0 whole notes if it were taken over, so an unchanged 1.5 proves that it was
  // ignored.
  head.ppq = 8.0;
  coretest::processBlock(core, buffer);
  EXPECT_EQ(engine.position.load(), 1.5) << "a stopped host moves nothing";

  core.setBpmSource(PluginCore::kInternalBpm, false);
  // The internal tempo is 120 until setInternalBpm changes it, and choosing the source passes it
  // to the engine without waiting for a block.
  EXPECT_EQ(engine.tempo.load(), 120.0);
  core.setInternalBpm(90.0f, false);
  EXPECT_EQ(core.getBpm(), 90.0);
  EXPECT_EQ(engine.tempo.load(), 90.0);
  head.bpm = 100.0;
  head.playing = true;
  coretest::processBlock(core, buffer);
  EXPECT_EQ(engine.tempo.load(), 90.0) << "the host tempo is only stored while another source rules";
  EXPECT_EQ(engine.position.load(), 1.5) << "position follows the host only with the host tempo";
  core.setBpmSource(PluginCore::kHostBpm, false);
  // No block ran since the switch, so the 100 must have been remembered while the internal tempo
  // was in charge.
  EXPECT_EQ(core.getBpm(), 100.0);
  EXPECT_EQ(engine.tempo.load(), 100.0);
  EXPECT_FALSE(core.setBpm(130.0, false)) << "the host's tempo cannot be set";
}

TEST_F(PluginCoreTest, hostTempoIs120UntilTheHostReportsOneAndPositionNeedsFollowing) {
  TestCore core(PluginCore::Settings().withFollowsHostPosition(false));
  // Set while the host is still the source: the value has to be kept and take effect once the
  // internal source is chosen.
  core.setInternalBpm(90.0f, false);
  core.setBpmSource(PluginCore::kInternalBpm, false);
  EXPECT_EQ(core.getBpm(), 90.0);
  core.setBpmSource(PluginCore::kHostBpm, false);
  EXPECT_EQ(core.getBpm(), 120.0);

  coretest::FakePlayHead head;
  head.playing = true;
  // Would arrive as 1.0 whole note if the core followed the host; the -1.0 expected below shows
  // that no position was passed on.
  head.ppq = 4.0;
  core.setPlayHead(&head);
  coretest::prepare(core, 44100.0, 32);
  juce::AudioBuffer<float> buffer(2, 32);
  coretest::processBlock(core, buffer);
  EXPECT_EQ(core.gainSetup().engine.position.load(), -1.0);
}

TEST_F(PluginCoreTest, latencyIsReportedOnlyWhenTheProductSaysSo) {
  for (const bool reports : {false, true}) {
    TestCore core(PluginCore::Settings().withReportsLatency(reports));
    // Set before prepare, which has to pick it up.
    core.gainSetup().engine.latency = 64;
    coretest::prepare(core, 48000.0, 128);
    EXPECT_EQ(core.getLatencySamples(), reports ? 64 : 0) << reports;
    // Changed between blocks without another prepare, so processing itself must notice the new
    // latency.
    core.gainSetup().engine.latency = 32;
    juce::AudioBuffer<float> buffer(2, 128);
    coretest::processBlock(core, buffer);
    EXPECT_EQ(core.getLatencySamples(), reports ? 32 : 0) << reports;
  }
}

// The input copy holds what prepareToPlay (or construction) sized; a host block longer
// than that must neither write past it nor lose samples.
TEST_F(PluginCoreTest, aHostBlockLongerThanTheInputCopyIsRenderedWhole) {
  for (const bool silence : {false, true}) {
    TestCore core;
    core.setDismisserFeedsSilence(silence);
    coretest::prepare(core, 48000.0, 64);
    core.getSetup()->setParameterIndex(at("gain"), 3);  // double
    // Far more than the 64 samples announced to prepare.
    const int n = 40000;
    juce::AudioBuffer<float> buffer(2, n);
    coretest::fillRamp(buffer);
    coretest::processBlock(core, buffer);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; i += 997) ASSERT_EQ(buffer.getSample(c, i), 2.0f * coretest::rampValue(c, i)) << i;
    // The loop above visits every 997th sample and stops at 39880, so the very last one needs its
    // own check.
    EXPECT_EQ(buffer.getSample(1, n - 1), 2.0f * coretest::rampValue(1, n - 1));
  }
}

TEST_F(PluginCoreTest, steadyStateProcessingWithoutMidiAllocatesNothing) {
  for (const bool silence : {true, false}) {
    TestCore core(PluginCore::Settings().withReportsLatency(true));
    coretest::FakePlayHead head;
    head.playing = true;
    core.setPlayHead(&head);
    core.setDismisserFeedsSilence(silence);
    coretest::prepare(core, 48000.0, 512);
    // Parked setups are part of the steady state: rendering them must not allocate either.
    for (int i = 0; i < 4; ++i) core.getDismisser().dismiss(ringingSetup(core, 0.01f));
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // One block runs before counting starts, so that work done only on the first block is not
    // counted.
    coretest::processBlock(core, buffer, midi);
    testsupport::AllocationScope scope;
    for (int block = 0; block < 200; ++block) {
      // Moves the position in every block, so the path that reports a new position is measured
      // too.
      head.ppq += 0.5;
      coretest::processBlock(core, buffer, midi);
    }
    EXPECT_EQ(scope.count(), 0u) << silence;
    // All four are still there, so the count covered rendering them throughout and no deletion
    // took place.
    EXPECT_EQ(core.getDismisser().getNumParked(), 4);
  }
}

TEST_F(PluginCoreTest, midiLeavesTheBlockAtOnceAndArrivesOnTheMessageThreadInOrder) {
  TestCore core;
  coretest::prepare(core, 48000.0, 64);
  std::vector<bool> emptiedAtOnce;
  // A separate thread is needed here, because on the message thread the events would be delivered
  // immediately and the queue would go untested.
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 64);
    for (int block = 0; block < 3; ++block) {
      juce::MidiBuffer midi;
      midi.addEvent(juce::MidiMessage::noteOn(1, 60 + 2 * block, 0.5f), 3);
      midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 10 + block), 10);
      coretest::processBlock(core, buffer, midi);
      emptiedAtOnce.push_back(midi.isEmpty());
    }
  });
  audio.join();
  EXPECT_EQ(emptiedAtOnce, std::vector<bool>(3, true));
  ASSERT_TRUE(coretest::pumpUntil([&] { return core.received.size() == 6; }));
  for (int block = 0; block < 3; ++block) {
    // Each block sent a note and then a controller, so block b fills entries 2b and 2b + 1: block
    // 1 gives note 62 at entry 2 and value 11 at entry 3.
    EXPECT_EQ(core.received[2 * block].getNoteNumber(), 60 + 2 * block);
    EXPECT_EQ(core.received[2 * block + 1].getControllerValue(), 10 + block);
  }
  EXPECT_EQ(core.receivedOnMessageThread, std::vector<bool>(6, true));
  // The last block sent 10 + 2 = 12. A controller that has not been seen reports -1.
  EXPECT_EQ(core.getLastControllerValue(7), 12);
  EXPECT_EQ(core.getLastControllerValue(8), -1);
}

// Leaves 9.0 in the last sample of channel 0 as a sign that it ran after the setup. It needs at
// least one sample, since numSamples - 1 would otherwise point before the buffer.
struct CountingUnit : rk::ProcessingUnit {
  int processed = 0;
  void process(float** channels, int numSamples) override {
    ++processed;
    channels[0][numSamples - 1] = 9.0f;
  }
};

TEST_F(PluginCoreTest, emptyBlocksRunNothingAndTheProcessingUnitRunsLastUnlessBypassed) {
  auto* unit = new CountingUnit;
  TestCore core(PluginCore::Settings().withProcessingUnit(unit));
  EXPECT_EQ(unit->core, &core);
  coretest::prepare(core, 48000.0, 16);
  juce::AudioBuffer<float> empty(2, 0);
  coretest::processBlock(core, empty);
  EXPECT_EQ(core.gainSetup().engine.processCount.load(), 0);
  EXPECT_EQ(unit->processCount, 0);
  // An empty block does not count as processing.
  EXPECT_FALSE(core.isProcessing(10000));

  juce::AudioBuffer<float> buffer(2, 16);
  coretest::processBlock(core, buffer);
  EXPECT_EQ(buffer.getSample(0, 15), 9.0f) << "after the setup";
  unit->bypassed = true;
  coretest::processBlock(core, buffer);
  // processCount also includes the bypassed block, whereas processed counts only real calls of
  // process: two against one.
  EXPECT_EQ(unit->processCount, 2);
  EXPECT_EQ(unit->processed, 1);
}

TEST_F(PluginCoreTest, aRateChangeReadiesEveryParkedSetup) {
  TestCore core;
  coretest::prepare(core, 48000.0, 64);
  std::atomic<bool> deleted[4] = {false, false, false, false};
  for (auto& flag : deleted) {
    auto* setup = ringingSetup(core, 0.25f);
    setup->deletedFlag = &flag;
    core.getDismisser().dismiss(setup);
  }
  juce::AudioBuffer<float> buffer(2, 64);
  // With silent input the output consists of the tails alone: 4 * 0.25 = 1.0.
  buffer.clear();
  coretest::processBlock(core, buffer);
  EXPECT_EQ(buffer.getSample(0, 0), 1.0f) << "four tails of 0.25 sound";

  coretest::prepare(core, 44100.0, 64);
  EXPECT_EQ(core.getSetup()->getSampleRate(), 44100.0f);
  buffer.clear();
  coretest::processBlock(core, buffer);
  EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f) << "tails of the old rate are not rendered again";
  // Deletion needs the message loop to run. The test waits for it because the flags are destroyed
  // before core, and the setups must not write to them afterwards.
  ASSERT_TRUE(coretest::pumpUntil([&] { return core.getDismisser().getNumParked() == 0; }));
  for (auto& flag : deleted) EXPECT_TRUE(flag.load());
}

// A global, because the clock is handed over as a plain function that cannot capture anything.
juce::int64 fakeNow = 0;
juce::int64 fakeClock() { return fakeNow; }

// A state load that replaces the setup lets the old one ring out: until it says it is
// done, or at most for the dismisser's time limit.
TEST_F(PluginCoreTest, aReplacedSetupRingsOutUntilReadyForAtMostItsTimeLimit) {
  for (const bool endsItself : {true, false}) {
    fakeNow = 5000000;
    TestCore core;
    // Loading in place would keep the present setup, and nothing would be parked.
    core.setLoadsStatesInPlace(false);
    core.getDismisser().setClock(&fakeClock);
    coretest::prepare(core, 48000.0, 480);
    // Stays valid after the load only while the dismisser keeps the setup parked; it is last used
    // before the deletion is awaited.
    auto* old = &core.gainSetup();
    std::atomic<bool> deleted{false};
    old->deletedFlag = &deleted;
    old->engine.tail = 0.5f;
    old->engine.tailDecay = 1.0f;
    old->readyToDelete = false;
    const auto document = old->createXml(PluginCore::kPresetState);
    core.loadStateXml(*document, PluginCore::kPresetState);
    ASSERT_NE(&core.gainSetup(), old);

    juce::AudioBuffer<float> buffer(2, 480);
    // A block of 480 samples at 48000 Hz lasts 10 ms, so 200 blocks make two seconds. The fake
    // clock stands still meanwhile, so the time limit cannot cut the tail short.
    for (int block = 0; block < 200; ++block) {  // two seconds
      buffer.clear();
      coretest::processBlock(core, buffer);
      ASSERT_EQ(buffer.getSample(1, 479), 0.5f) << block;
    }
    // Either the setup declares itself finished, or the clock jumps 1 ms past the limit while it
    // still claims to ring.
    if (endsItself)
      old->readyToDelete = true;
    else
      fakeNow += rk::PluginSetupDismisser::kTimeLimitMs + 1;
    for (int block = 0; block < 11; ++block) coretest::processBlock(core, buffer);  // past a check
    ASSERT_TRUE(coretest::pumpUntil([&] { return deleted.load(); })) << endsItself;
    buffer.clear();
    coretest::processBlock(core, buffer);
    EXPECT_EQ(buffer.getMagnitude(0, 480), 0.0f);
  }
}

TEST_F(PluginCoreTest, bypassCopiesChannelZeroIntoOutputsBeyondTheInputs) {
  // One input channel and four outputs leave channels 1 to 3 without an input of their own.
  TestCore core(PluginCore::Settings().withBusesProperties(
      PluginCore::BusesProperties()
          .withInput("Input", juce::AudioChannelSet::mono(), true)
          .withOutput("Output", juce::AudioChannelSet::quadraphonic(), true)));
  juce::AudioBuffer<float> buffer(4, 8);
  coretest::fillRamp(buffer);
  juce::MidiBuffer midi;
  core.processBlockBypassed(buffer, midi);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(buffer.getSample(c, 7), coretest::rampValue(0, 7)) << c;
}

struct CountingListener : PluginCore::Listener {
  int rates = 0, layouts = 0, tempos = 0;
  void sampleRateChanged(PluginCore&) override { ++rates; }
  void busesLayoutChanged(PluginCore&) override { ++layouts; }
  void bpmChanged(PluginCore&) override { ++tempos; }
};

TEST_F(PluginCoreTest, formatAndTempoChangesReachTheListenersOnce) {
  TestCore core;
  CountingListener listener;
  core.addListener(&listener);
  coretest::prepare(core, 48000.0, 64);
  // The same format again must not cause a second notice.
  coretest::prepare(core, 48000.0, 64);
  EXPECT_EQ(listener.rates, 1) << "on the message thread the notice is immediate";
  EXPECT_EQ(listener.layouts, 1);
  core.setInternalBpm(100.0f, true);
  // Setting an unchanged tempo must stay silent as well.
  core.setInternalBpm(100.0f, true);
  EXPECT_EQ(listener.tempos, 1);
  // The listener is destroyed before the core, so it has to be removed first.
  core.removeListener(&listener);
}

TEST_F(PluginCoreTest, theLastCoreDeletesTheResourcesAndTheNextStartsThemAgain) {
  // Earlier tests in the same process may already have started resources, so only the differences
  // from this count are compared.
  const int before = coretest::initialiseCount();
  auto first = std::make_unique<TestCore>();
  auto second = std::make_unique<TestCore>();
  EXPECT_EQ(coretest::initialiseCount(), before + 1);
  first.reset();
  // The second core still needs them, so destroying the first must leave them in place.
  EXPECT_NE(rk::PluginResources::getInstance(), nullptr);
  second.reset();
  EXPECT_EQ(rk::PluginResources::getInstance(), nullptr);
  TestCore third;
  EXPECT_EQ(coretest::initialiseCount(), before + 2);
  EXPECT_TRUE(rk::PluginResources::isInstanceInitialised());
}

}  // namespace

namespace {

TEST_F(PluginCoreTest, theDefaultEditorShowsTheDefaultContentAndLosingChangesIsConfirmed) {
  TestCore core;
  EXPECT_TRUE(core.hasEditor());
  // Declared after core and so destroyed before it: JUCE requires an editor to go before its
  // processor.
  std::unique_ptr<juce::AudioProcessorEditor> editor(core.createEditor());
  EXPECT_NE(dynamic_cast<rk::PluginEditorComponent*>(editor.get()), nullptr);
  ASSERT_EQ(editor->getNumChildComponents(), 1);
  auto* label = dynamic_cast<juce::Label*>(editor->getChildComponent(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getName(), "editorContent");
  EXPECT_EQ(label->getText(), "Editor Content");
  EXPECT_EQ(label->getJustificationType(), juce::Justification::centred);
  EXPECT_EQ(editor->getWidth(), 300);
  EXPECT_EQ(editor->getHeight(), 150);
  EXPECT_TRUE(core.shouldConfirmLosingChanges()) << "the preference's default";
  // Changed while the core exists, and the core has to see the new value on its next call.
  rk::PluginResources::getInstance()->getPreferences()->setValue(rk::PluginResources::kConfirmLosingChanges, false,
                                                                 false, false);
  EXPECT_FALSE(core.shouldConfirmLosingChanges());
}

}  // namespace
