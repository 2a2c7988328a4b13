/*
 * Checks that the audio device selector fits its own height to the controls it holds. One test
 * hands placed children to the fitting function alone; the others build a real selector on a
 * juce::AudioDeviceManager and compare its height with that function's result or with earlier
 * heights. A fake device type lets the manager open a device on a machine without sound hardware,
 * so the channel lists can come and go. Manager changes arrive as messages, so the tests run the
 * dispatch loop before they read the height again.
 */
#include <gtest/gtest.h>

#include "framework/gui/widgets/smart_audio_device_selector.h"

namespace {

// A device type with one stereo device that opens and runs without any hardware.
struct FakeDevice : juce::AudioIODevice {
  FakeDevice() : juce::AudioIODevice("Fake", "Fake type") {}
  juce::StringArray getOutputChannelNames() override { return {"Left out", "Right out"}; }
  juce::StringArray getInputChannelNames() override { return {"Left in", "Right in"}; }
  juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
  juce::Array<int> getAvailableBufferSizes() override { return {256}; }
  int getDefaultBufferSize() override { return 256; }
  // Keeps the requested channels so that the active-channel getters report what the manager asked
  // for. The sample rate and buffer size are ignored, as the getters answer with a fixed 48000 and
  // 256.
  juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double, int) override {
    inputs = in;
    outputs = out;
    opened = true;
    return {};
  }
  void close() override { opened = false; }
  bool isOpen() override { return opened; }
  // The callback is dropped, so no audio is ever pulled; only the flag that isPlaying reports
  // changes.
  void start(juce::AudioIODeviceCallback*) override { playing = true; }
  void stop() override { playing = false; }
  bool isPlaying() override { return playing; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return 256; }
  double getCurrentSampleRate() override { return 48000.0; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return outputs; }
  juce::BigInteger getActiveInputChannels() const override { return inputs; }
  int getOutputLatencyInSamples() override { return 0; }
  int getInputLatencyInSamples() override { return 0; }
  juce::BigInteger inputs, outputs;
  bool opened = false, playing = false;
};

struct FakeType : juce::AudioIODeviceType {
  FakeType() : juce::AudioIODeviceType("Fake type") {}
  void scanForDevices() override {}
  juce::StringArray getDeviceNames(bool) const override { return {"Fake"}; }
  int getDefaultDeviceIndex(bool) const override { return 0; }
  // The type has a single device, so a non-null device is at index 0 and null gives -1, meaning
  // not found.
  int getIndexOfDevice(juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
  // One device serves both directions, which is why the setup further down names "Fake" for output
  // and input alike.
  bool hasSeparateInputsAndOutputs() const override { return false; }
  // The caller takes ownership of the new device.
  juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return new FakeDevice; }
};

// The height is the lowest bottom edge plus the top margin once more. Children at 10 to 50 and 200
// to 350 give 350 + 10 = 360. For 30 to 50 the bottom is raised to 100, giving 100 + 30 = 130, and
// with no children both values stay at 100, giving 200.
TEST(SmartAudioDeviceSelector, fittedHeightCountsTheTopMarginTwice) {
  struct Case {
    std::vector<std::pair<int, int>> children;  // y, height
    int height;
  };
  const Case cases[] = {
      {{{10, 40}, {200, 150}}, 360},  // y 10 to 350
      {{{120, 20}, {150, 30}}, 280},  // y 120 to 180: top counts as 100
      {{{30, 20}}, 130},              // bottom never below 100
      {{}, 200},
  };
  for (const auto& c : cases) {
    juce::Component parent;
    juce::OwnedArray<juce::Component> kids;
    for (auto [y, h] : c.children) {
      auto* k = kids.add(new juce::Component);
      k->setBounds(0, y, 10, h);
      // Added without being made visible, so the expected heights also show that hidden children
      // count.
      parent.addChildComponent(k);
    }
    EXPECT_EQ(rk::fittedSelectorHeight(parent), c.height);
    // The children belong to kids; the parent lets go of them without deleting them.
    parent.removeAllChildren();
  }
}

TEST(SmartAudioDeviceSelector, keepsItsHeightFittedToItsControls) {
  juce::AudioDeviceManager manager;
  rk::SmartAudioDeviceSelector selector(manager, 0, 2, 0, 2, true, true, false, false);
  selector.setSize(500, 50);
  // Without children the fitted height would be the constant 200, and the comparison below would
  // say nothing about the controls.
  ASSERT_GT(selector.getNumChildComponents(), 0);
  EXPECT_EQ(selector.getHeight(), rk::fittedSelectorHeight(selector));
  // A device-manager change refits once the broadcast is over.
  selector.setSize(500, 5);
  // The change message is delivered asynchronously, so the dispatch loop has to run before the
  // height is read.
  manager.sendChangeMessage();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(selector.getHeight(), rk::fittedSelectorHeight(selector));
}

TEST(SmartAudioDeviceSelector, growsWithTheChannelListsOfAnOpenDeviceAndShrinksBack) {
  juce::AudioDeviceManager manager;
  manager.addAudioDeviceType(std::make_unique<FakeType>());
  manager.setCurrentAudioDeviceType("Fake type", true);
  // Makes sure that closedHeight is measured with no device open, whatever the change of type may
  // have opened.
  manager.closeAudioDevice();
  rk::SmartAudioDeviceSelector selector(manager, 0, 2, 0, 2, false, false, false, false);
  selector.setSize(500, 50);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  const int closedHeight = selector.getHeight();
  juce::AudioDeviceManager::AudioDeviceSetup setup;
  setup.outputDeviceName = "Fake";
  setup.inputDeviceName = "Fake";
  // Leaves the choice of channels to the manager, since this setup names none itself.
  setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
  ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
  juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
  const int openHeight = selector.getHeight();
  EXPECT_GT(openHeight, closedHeight);
  EXPECT_EQ(openHeight, rk::fittedSelectorHeight(selector));
  setup.outputDeviceName = setup.inputDeviceName = {};  // "no device"
  ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
  juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
  // Asks only for less height than with the open device, not for exactly closedHeight again.
  EXPECT_LT(selector.getHeight(), openHeight);
}

}  // namespace
