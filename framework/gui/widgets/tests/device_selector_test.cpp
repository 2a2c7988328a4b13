#include <gtest/gtest.h>

#include "framework/gui/widgets/smart_audio_device_selector.h"

namespace {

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
      parent.addChildComponent(k);
    }
    EXPECT_EQ(rk::fittedSelectorHeight(parent), c.height);
    parent.removeAllChildren();
  }
}

TEST(SmartAudioDeviceSelector, keepsItsHeightFittedToItsControls) {
  juce::AudioDeviceManager manager;
  rk::SmartAudioDeviceSelector selector(manager, 0, 2, 0, 2, true, true, false, false);
  selector.setSize(500, 50);
  ASSERT_GT(selector.getNumChildComponents(), 0);
  EXPECT_EQ(selector.getHeight(), rk::fittedSelectorHeight(selector));
  // A device-manager change refits once the broadcast is over.
  selector.setSize(500, 5);
  manager.sendChangeMessage();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(selector.getHeight(), rk::fittedSelectorHeight(selector));
}

}  // namespace
