// The engine holder and the delay line replaced on a host thread while the audio thread
// runs blocks. Built a second time under ThreadSanitizer; under AddressSanitizer a freed
// holder or ring met by a block shows as a use after free.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "shell/preset_library.h"
#include "shell/tests/plug_test_host.h"

using namespace plugtest;

namespace {

[[maybe_unused]] TempHome* const gTempHome = tempHome();

}  // namespace

TEST(AudioRoadThreads, engineAndDelayAreReplacedSafelyWhileAudioRuns) {
  Host host;
  currentHost() = &host;
  auto made = std::make_unique<EngineModePlug>(&callback);
  EngineModePlug& p = *made;
  p.setSampleRate(44100.0f);
  p.resume();
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    std::vector<float> l(256), r(256);
    float* io[] = {l.data(), r.data()};
    while (!done) {
      for (int k = 0; k < 256; ++k) l[k] = r[k] = 0.1f * static_cast<float>(k % 7);
      p.processReplacing(io, io, 256);
      if (!std::isfinite(l[255]) || !std::isfinite(r[0])) finite = false;
      ++blocks;
    }
  });
  // A host that changes the rate and resumes, and latency changes, while blocks run.
  for (int i = 0; i < 100; ++i) {
    p.setSampleRate(i % 2 ? 48000.0f : 44100.0f);
    p.resume();
    if (i % 3 == 0) {
      EXPECT_TRUE(p.loadTestPreset(emptyPresetText()));
    }
    p.setLatency((i * 397) % 2500);
    const long seen = blocks;
    while (blocks < seen + 2) std::this_thread::yield();
  }
  done = true;
  audio.join();
  EXPECT_TRUE(finite);
  EXPECT_EQ(p.getEngineSampleRate(), 48000.0f);
}

TEST(AudioRoadThreads, aReplacedPlaceholderIsFreedOutsideTheEditorsReads) {
  Host host;
  currentHost() = &host;
  auto made = std::make_unique<EngineModePlug>(&callback);
  EngineModePlug& p = *made;
  std::unique_ptr<PresetPack> pack;
  PresetPack* missingPack = presetLibrary().findPackByName("Gone", true, &pack);
  PresetLookup a = findPresetByName(presetLibrary().packData, missingPack, "Drums/Lost A", true);
  PresetLookup b = findPresetByName(presetLibrary().packData, missingPack, "Drums/Lost B", true);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::thread editor([&] {
    while (!done) {
      const std::string name = p.getSelectedPresetName();
      if (!name.empty() && name != "Lost A" && name != "Lost B") ADD_FAILURE() << "read '" << name << "'";
      p.isSelectedPresetPlaceholder();
      ++reads;
    }
  });
  // Selections change while the editor reads, for at least 2000 changes and 1000 reads.
  for (int i = 0; i < 2000 || reads < 1000; ++i) p.selectPreset(i % 3 == 2 ? nullptr : (i % 3 ? a.entry : b.entry));
  done = true;
  editor.join();
}
