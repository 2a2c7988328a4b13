/*
 * Tests what a setup passes on to its engine, using GainSetup, whose engine records its
 * configuration and the values it receives. Bus layout and sample rate lead to a configure call
 * when the effective format changes, while parameter writes become pairs of engine index and
 * value. The setters' return values tell whether something changed, which is independent of
 * whether the engine was called.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/tests/test_product.h"

namespace {

using coretest::at;
using coretest::GainSetup;

// Each number is the channel count of one bus, in bus order. The second input bus is the
// sidechain, so {2, 3} means a stereo main input with three sidechain channels.
juce::AudioProcessor::BusesLayout layout(std::initializer_list<int> inputs, std::initializer_list<int> outputs) {
  juce::AudioProcessor::BusesLayout l;
  for (int n : inputs) l.inputBuses.add(juce::AudioChannelSet::discreteChannels(n));
  for (int n : outputs) l.outputBuses.add(juce::AudioChannelSet::discreteChannels(n));
  return l;
}

TEST(PluginSetup, theEngineRunsAtAClampedRateWithTheFirstBusesAndTheSidechain) {
  struct Case {
    // 0 stands for no rate and gives 44100; other rates are limited to 11025..192000, so 8000 is
    // raised and 384000 lowered.
    float rate, engineRate;
  } cases[] = {{0.0f, 44100.0f}, {8000.0f, 11025.0f}, {48000.0f, 48000.0f}, {384000.0f, 192000.0f}};
  for (const auto& c : cases) {
    GainSetup setup;
    setup.setBusesLayout(layout({2}, {2}));
    // Leaves the starting rate first, so the 0 case must bring 44100 back instead of finding it
    // already there.
    setup.setSampleRate(1.0f);
    setup.setSampleRate(c.rate);
    EXPECT_EQ(setup.engine.configuredRate, c.engineRate) << c.rate;
  }
  GainSetup setup;
  setup.setBusesLayout(layout({1}, {2}));
  EXPECT_EQ(setup.engine.configuredRate, 44100.0f) << "no rate given yet";
  EXPECT_EQ(setup.engine.configuredInputs, 1);
  EXPECT_EQ(setup.engine.configuredOutputs, 2);
  EXPECT_EQ(setup.engine.sidechainChannels, 0);
  setup.setBusesLayout(layout({2, 3}, {4}));
  EXPECT_EQ(setup.engine.sidechainChannels, 3);
  EXPECT_EQ(setup.engine.configuredOutputs, 4);
  const int configured = setup.engine.configureCount;
  setup.setBusesLayout(layout({2, 3}, {4}));
  // No rate was set on this setup, so 0 still means 44100 and the engine is left alone.
  setup.setSampleRate(0.0f);
  EXPECT_EQ(setup.engine.configureCount, configured) << "an unchanged format configures nothing";
}

TEST(PluginSetup, eachKindReachesTheEngineAsItsValue) {
  GainSetup setup;
  auto& calls = setup.engine.calls;
  // Clears the log before the write, so the result holds that write's calls alone, in the order
  // the engine got them.
  auto sent = [&](std::function<void()> write) {
    calls.clear();
    write();
    std::vector<std::pair<int, double>> out;
    for (const auto& call : calls) out.emplace_back(call.engineIndex, call.value);
    return out;
  };
  using Sent = std::vector<std::pair<int, double>>;
  EXPECT_EQ(sent([&] { setup.setParameterIndex(at("gain"), 3); }), (Sent{{0, 2.0}})) << "a list sends its position";
  EXPECT_EQ(sent([&] { setup.setParameterBoolValue(at("mute"), true); }), (Sent{{1, 1.0}}));
  EXPECT_EQ(sent([&] { setup.setParameterBoolValue(at("mute"), false); }), (Sent{{1, 0.0}}));
  // One switch sends three values, because the engine needs the free value and the note index as
  // well as the mode.
  EXPECT_EQ(sent([&] { setup.setParameterSynced(at("rate"), true); }), (Sent{{5, 1.0}, {3, 1.0}, {4, 1.0}}))
      << "switch, free value, note index";
  EXPECT_EQ(sent([&] { setup.parameterChanged(at("fixed")); }), (Sent{{6, 0.25}}));
  EXPECT_EQ(sent([&] { setup.parameterChanged(at("dry")); }), Sent{}) << "a constant without engine index";
  EXPECT_EQ(sent([&] { setup.setParameterValue(at("level"), -3.0f); }), Sent{}) << "a plain float";
  EXPECT_EQ(setup.getParameterKind(at("level")), 3);
}

TEST(PluginSetup, anEventIsAOneShotTriggerAndUnchangedValuesAreSentAgain) {
  GainSetup setup;
  auto& calls = setup.engine.calls;
  EXPECT_FALSE(setup.setParameterValue(at("trigger"), 0.0f));
  EXPECT_TRUE(calls.empty()) << "writing 0 sends nothing";
  setup.setParameterValue(at("trigger"), 1.0f);
  // A single call proves that the return to 0 is not sent to the engine.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value, 1.0);
  EXPECT_EQ(setup.getParameter(at("trigger"))->getUserValue(), 0.0f) << "back to rest";

  calls.clear();
  // False reports an unchanged value, yet the engine still receives it; callers must not read
  // false as "not sent".
  EXPECT_FALSE(setup.setParameterIndex(at("gain"), 2)) << "already unity";
  ASSERT_EQ(calls.size(), 1u) << "still forwarded";
  EXPECT_TRUE(setup.setParameterNormalisedValue(at("gain"), 0.0f));
  EXPECT_EQ(setup.engine.gain, 0.0f);
}

TEST(PluginSetup, namesAndTempoAnswerWhetherTheyChanged) {
  GainSetup setup;
  // 120 is the tempo a setup starts with, so setting it is no change.
  EXPECT_FALSE(setup.setBpm(120.0f));
  EXPECT_TRUE(setup.setBpm(98.0f));
  EXPECT_TRUE(setup.setSourcePresetName("Warm"));
  EXPECT_FALSE(setup.setSourcePresetName("Warm"));
  EXPECT_TRUE(setup.setSourcePresetId("17"));
  EXPECT_EQ(setup.getSourcePresetId(), "17");
  setup.sendTempo(98.0);
  setup.sendPosition(2.25);
  EXPECT_EQ(setup.engine.tempo.load(), 98.0);
  EXPECT_EQ(setup.engine.position.load(), 2.25);
  EXPECT_FALSE(setup.isDismissed());
  setup.beginDismissal();
  EXPECT_TRUE(setup.isDismissed());
}

}  // namespace
