// The host's calls that change what the audio thread plays, made on a host thread while
// an audio thread runs blocks through factory presets: automation of the four controls,
// and state chunks that switch presets and carry controls. Built again in the thread
// build, where every library runs under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/tests/sine_audio_thread.h"

using namespace presettest;

namespace {

constexpr float kRate = 44100.0f;
constexpr const char* kMacroPresets[] = {"Bass/Growl Bass", "Guitars/Tube Grit", "Keyboards/String Ensemble",
                                         "Drums/Kick Punch"};

class ControlThreads : public PresetPlugTest {
 protected:
  VelmorPlug& playing() {
    installFactoryPack();
    VelmorPlug& p = make(kRate);
    p.resume();
    return p;
  }
  static std::string chunkFor(const char* path, float shape, float blend, float level, float input) {
    return "V 1\nPreset \"" + std::string(kFactoryPackId) + "\" \"" + path + "\"\nShape " + std::to_string(shape) +
           "\nBlend " + std::to_string(blend) + "\nLevel " + std::to_string(level) + "\nInput " +
           std::to_string(input) + "\n";
  }
};

TEST_F(ControlThreads, automationOfTheFourControlsWhileAudioRuns) {
  VelmorPlug& p = playing();
  for (const char* path : kMacroPresets) {
    SCOPED_TRACE(path);
    p.loadPreset(entry(kFactoryPackId, path), false);
    ASSERT_TRUE(p.getEngineHasPreset());
    SineAudioThread audio(p);
    for (int i = 0; i < 200; ++i) {
      const float x = static_cast<float>(i % 20) / 19.0f;
      for (VstInt32 index = 0; index < VelmorPlug::kNumParams; ++index) p.setParameter(index, index == 3 ? 0.5f + 0.4f * x : x);
      if (i % 10 == 0) audio.waitBlocks(1);
    }
    audio.waitBlocks(2);
    audio.stop();
    EXPECT_TRUE(audio.finite());
  }
}

TEST_F(ControlThreads, stateChunksThatSwitchPresetsAndCarryControlsWhileAudioRuns) {
  VelmorPlug& p = playing();
  SineAudioThread audio(p);
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i % 4) / 3.0f;
    std::string chunk = chunkFor(kMacroPresets[i % 4], x, 1.0f - x, 0.5f + 0.3f * x, 0.75f);
    EXPECT_EQ(p.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size() + 1), false), 1);
    EXPECT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, kMacroPresets[i % 4]));
    EXPECT_NEAR(p.getParameter(0), x, 1e-5f);
    audio.waitBlocks(1);
  }
  audio.stop();
  EXPECT_TRUE(audio.finite());
  EXPECT_TRUE(p.getEngineHasPreset());
}

TEST_F(ControlThreads, favouritesLoadedOnAHostThreadWhileAudioRuns) {
  // As the window loads them when it has not yet seen the host process: no fade.
  VelmorPlug& p = playing();
  SineAudioThread audio(p);
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i % 4) / 3.0f;
    Favorite favorite(entry(kFactoryPackId, kMacroPresets[i % 4]), 0.5f + 0.3f * x, 1.0f - x, x, 0.75f);
    p.loadFavorite(favorite);
    EXPECT_EQ(p.getCurrentPreset(), favorite.preset);
    audio.waitBlocks(1);
    p.setParameter(0, 1.0f - x);
    p.setParameter(1, x);
    audio.waitBlocks(1);
  }
  audio.stop();
  EXPECT_TRUE(audio.finite());
}

}  // namespace
