// One thread plays blocks and sends tempo and song position as a host's audio thread
// does, another reads meters, latency and the tuner as an editor does, while presets are
// installed and values set through the bridge (values handed to the blocks): no call may
// meet a preset being freed.
// Also built under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/engine_bridge.h"
#include "model/tests/preset_test_support.h"

TEST(BridgeThreads, loadsWhileAudioAndEditorRun) {
  Core* core = createCore(0, 48000.0f);
  const juce::String a = presettest::document({"TA_HARBECK_CASTRELL", "TA_SAMPLE_PLAYER"});
  const juce::String b = presettest::document({"TA_DUMMY", "TA_HARBECK_CASTRELL", "TA_DUMMY", "TA_HARBECK_CASTRELL"});
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0}, reads{0};
  std::thread audio([&] {
    std::vector<float> l(256, 0.1f), r(256, -0.1f);
    float position = 0.0f;
    for (int i = 0; !stop.load(); ++i) {
      engineCommand(core, 15, 0, 100.0f + static_cast<float>(i % 40), nullptr);
      engineCommand(core, 20, 0, position, nullptr);
      position += 0.01f;
      float* ch[2] = {l.data(), r.data()};
      coreProcess(core, ch, 2, 2, 256, 0);
      blocks.fetch_add(1);
    }
  });
  std::thread editor([&] {
    while (!stop.load()) {
      for (int m = 0; m < 8; ++m) engineCommand(core, 16, m, 0, nullptr);
      engineCommand(core, 17, 0, 0, nullptr);
      engineCommand(core, 19, 0, 0, nullptr);
      engineCommand(core, 6, 35, 0, nullptr);
      reads.fetch_add(1);
    }
  });
  int loaded = 0;
  for (int i = 0; i < 30; ++i) {
    const juce::String& text = i % 2 ? a : b;
    loaded += engineCommand(core, 13, 0, 0, text.toRawUTF8()) == 1.0f ? 1 : 0;
    engineCommand(core, 7, 1, i % 2 ? 1.0f : 0.0f, nullptr);
    // Values handed to the blocks (the editor thread reads index 35 of the model).
    for (int value : {20, 25, 51}) engineCommand(core, 7, value, static_cast<float>(i % 7) / 7.0f, nullptr);
    engineCommand(core, 18, 0, i % 2 ? 1.0f : 0.0f, nullptr);
    if (i % 10 == 5) corePrepare(core, 48000.0f, i % 20 == 5 ? 1 : 2, 2);  // a new layout, prepared under the lock
  }
  while (blocks.load() < 10 || reads.load() < 10) std::this_thread::yield();
  stop.store(true);
  audio.join();
  editor.join();
  EXPECT_EQ(loaded, 30);
  engineCommand(core, 0, 0, 0, nullptr);
}
