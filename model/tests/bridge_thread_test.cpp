// One thread plays blocks while another loads presets and sets values through the
// bridge: installation must never race the audio road. Also built under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/engine_bridge.h"
#include "model/tests/preset_test_support.h"

TEST(BridgeThreads, loadsWhileAudioRuns) {
  Core* core = createCore(0, 48000.0f);
  const juce::String a = presettest::document({"TA_HARBECK_CASTRELL", "TA_SAMPLE_PLAYER"});
  const juce::String b = presettest::document({"TA_DUMMY", "TA_HARBECK_CASTRELL", "TA_DUMMY", "TA_HARBECK_CASTRELL"});
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> l(256, 0.1f), r(256, -0.1f);
    while (!stop.load()) {
      float* ch[2] = {l.data(), r.data()};
      coreProcess(core, ch, 2, 2, 256, 0);
      blocks.fetch_add(1);
    }
  });
  int loaded = 0;
  for (int i = 0; i < 30; ++i) {
    const juce::String& text = i % 2 ? a : b;
    loaded += engineCommand(core, 13, 0, 0, text.toRawUTF8()) == 1.0f ? 1 : 0;
    engineCommand(core, 7, 1, i % 2 ? 1.0f : 0.0f, nullptr);
  }
  while (blocks.load() < 10) std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_EQ(loaded, 30);
  engineCommand(core, 0, 0, 0, nullptr);
}
