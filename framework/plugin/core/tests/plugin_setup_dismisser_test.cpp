/*
 * Tests how PluginSetupDismisser lets retired setups ring out. A Tail builds a GainSetup with a
 * constant tail, dismiss() parks it in one of four slots, and process() adds the parked setups to
 * the block. Silencing and deleting are separate steps: a setup found finished during process() is
 * deleted when deliver() runs the message-thread callback. Time limits follow a hand-set clock
 * while readiness checks are paced by rendered samples, so a test of the limit has to move both.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/tests/test_product.h"

namespace {

using coretest::GainSetup;
using rk::PluginSetupDismisser;

// Milliseconds, advanced by the tests. It is a global because the dismisser is given a plain
// function, which can carry no state of its own.
juce::int64 fakeNow = 0;
juce::int64 fakeClock() { return fakeNow; }

constexpr float kRate = 48000.0f;

juce::AudioProcessor::BusesLayout stereo() {
  juce::AudioProcessor::BusesLayout l;
  l.inputBuses.add(juce::AudioChannelSet::stereo());
  l.outputBuses.add(juce::AudioChannelSet::stereo());
  return l;
}

// A retired sound whose tail rings at a constant level until it says it is done.
struct Tail {
  explicit Tail(float level, bool ready = false, float rate = kRate) : setup(new GainSetup()) {
    setup->setBusesLayout(stereo());
    setup->setSampleRate(rate);
    setup->engine.tail = level;
    // A factor of 1 keeps the level from falling, so the tests can compare samples for exact
    // equality.
    setup->engine.tailDecay = 1.0f;
    setup->readyToDelete = ready;
    setup->deletedFlag = &deleted;
  }
  GainSetup* setup;
  std::atomic<bool> deleted{false};
};

class DismisserTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 1000000;
    dismisser.prepare(2, 2, 256);
  }
  // One block of silence through the dismisser at the format; answers channel 0's first sample.
  float block(int numSamples = 256, float rate = kRate, const juce::AudioProcessor::BusesLayout& layout = stereo()) {
    buffer.setSize(2, numSamples, false, false, true);
    // Without clearing, the previous block's tails would still be in the buffer and the level
    // would climb from call to call.
    buffer.clear();
    dismisser.process(buffer.getArrayOfWritePointers(), nullptr, numSamples, layout, rate);
    return buffer.getSample(0, 0);
  }
  // Runs the pending deletion directly, so no message loop is needed and the test decides when it
  // happens.
  void deliver() { dismisser.handleAsyncUpdate(); }

  PluginSetupDismisser dismisser{4, &fakeClock};
  juce::AudioBuffer<float> buffer{2, 256};
};

TEST_F(DismisserTest, aTailStaysAudibleUntilItsSetupIsReady) {
  Tail tail(0.25f);
  dismisser.dismiss(tail.setup);
  EXPECT_TRUE(tail.setup->isDismissed());
  // 20 blocks of 256 are 5120 samples, more than the 4800 between checks, so at least one check
  // finds the setup not ready.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(block(), 0.25f) << i;
  tail.setup->readyToDelete = true;
  block(static_cast<int>(kRate / 10) + 1);  // past the next readiness check
  deliver();
  EXPECT_TRUE(tail.deleted.load());
  EXPECT_EQ(block(), 0.0f);
}

TEST_F(DismisserTest, aTailThatNeverEndsIsCutAfterItsTimeLimit) {
  Tail tail(0.5f);
  dismisser.dismiss(tail.setup);
  fakeNow += PluginSetupDismisser::kTimeLimitMs;
  for (int i = 0; i < 200; ++i) block();  // a second of audio, checked every 100 ms
  deliver();
  EXPECT_FALSE(tail.deleted.load()) << "30 s exactly is not past the limit";
  EXPECT_EQ(block(), 0.5f);
  fakeNow += 1;
  // The clock alone cuts nothing: another 100 ms of audio must pass before a check sees the new
  // time.
  for (int i = 0; i < 20; ++i) block();
  deliver();
  EXPECT_TRUE(tail.deleted.load());
}

TEST_F(DismisserTest, aChangedRateOrLayoutReadiesEveryParkedSetupWithoutRenderingIt) {
  for (int change = 0; change < 2; ++change) {
    Tail a(0.25f), b(0.25f);
    dismisser.dismiss(a.setup);
    dismisser.dismiss(b.setup);
    EXPECT_EQ(block(), 0.5f);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::stereo());
    // The block with the new format is already silent; the deletions still wait for deliver().
    EXPECT_EQ(change == 0 ? block(256, 44100.0f) : block(256, kRate, mono), 0.0f);
    deliver();
    EXPECT_TRUE(a.deleted.load() && b.deleted.load()) << change;
  }
}

TEST_F(DismisserTest, aSetupReadyAtDismissalIsNeverRendered) {
  Tail tail(0.25f, true);
  dismisser.dismiss(tail.setup);
  EXPECT_EQ(block(), 0.0f);
  EXPECT_EQ(tail.setup->engine.processCount.load(), 0);
  deliver();
  EXPECT_TRUE(tail.deleted.load());
}

TEST_F(DismisserTest, aFifthSetupRecyclesTheOldestSlotAndDeletesItOnTheMessageThreadOnly) {
  std::vector<std::unique_ptr<Tail>> tails;
  for (int i = 0; i < 5; ++i) {
    tails.push_back(std::make_unique<Tail>(0.125f));
    // Distinct dismissal times make it unambiguous which slot is the oldest.
    fakeNow += 10;
    dismisser.dismiss(tails.back()->setup);
  }
  EXPECT_FALSE(tails[0]->deleted.load()) << "not on the dismissing call";
  EXPECT_EQ(dismisser.getNumParked(), 4);
  EXPECT_EQ(block(), 0.5f) << "four tails sound";
  deliver();
  EXPECT_TRUE(tails[0]->deleted.load());
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(tails[i]->deleted.load()) << i;
}

TEST_F(DismisserTest, parkedSetupsHearSilenceOrTheLiveInput) {
  for (const bool silence : {true, false}) {
    PluginSetupDismisser d(4, &fakeClock);
    d.prepare(2, 2, 64);
    d.setFeedsSilence(silence);
    // A level of 0 leaves the tail out of the sum, so the output shows just what the setup made of
    // its input.
    Tail tail(0.0f);
    d.dismiss(tail.setup);
    juce::AudioBuffer<float> input(2, 64), live(2, 64);
    coretest::fillRamp(input);
    live.clear();
    d.process(live.getArrayOfWritePointers(), input.getArrayOfWritePointers(), 64, stereo(), kRate);
    EXPECT_EQ(live.getSample(1, 63), silence ? 0.0f : coretest::rampValue(1, 63)) << silence;
  }
}

TEST_F(DismisserTest, aBlockLongerThanTheScratchIsRenderedInPiecesWithoutAllocating) {
  Tail tail(0.25f);
  dismisser.dismiss(tail.setup);
  EXPECT_EQ(block(1000), 0.25f);
  EXPECT_EQ(buffer.getSample(1, 999), 0.25f);
  // 1000 samples split into 256 + 256 + 256 + 232, hence four engine calls.
  EXPECT_EQ(tail.setup->engine.processCount.load(), 4) << "pieces of 256";
}

TEST_F(DismisserTest, deleteAllTakesEverySetupAtOnce) {
  Tail a(0.1f), b(0.1f, true);
  dismisser.dismiss(a.setup);
  dismisser.dismiss(b.setup);
  // No deliver() follows: deletion happens inside the call, for the ready setup and the ringing
  // one alike.
  dismisser.deleteAll();
  EXPECT_TRUE(a.deleted.load() && b.deleted.load());
  EXPECT_EQ(dismisser.getNumParked(), 0);
}

}  // namespace
