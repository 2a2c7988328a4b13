// The window opened, idled, switching presets and favourites, and closed on the host's
// thread while an audio thread plays factory presets: the window reads meters, the tuner
// and the preset, and loads presets with their controls, while blocks run.
// Built again in the thread build, where every library runs under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/tests/sine_audio_thread.h"
#include "shell/velmor_plug.h"

using namespace presettest;

namespace {

class WindowThreads : public PresetPlugTest {
 protected:
  WindowThreads() { installVelmorEditor(); }
};

TEST_F(WindowThreads, openingAndClosingTheWindowWhileAudioRuns) {
  installFactoryPack();
  VelmorPlug& p = make(44100.0f);
  p.resume();
  p.loadPreset(entry(kFactoryPackId, "Bass/Growl Bass"), false);
  plugtest::SineAudioThread audio(p, 110.0);
  auto* editor = dynamic_cast<VelmorEditor*>(p.editorSeam());
  ASSERT_NE(editor, nullptr);
  const char* const presets[] = {"Guitars/Tube Grit", "Keyboards/String Ensemble", "Bass/Growl Bass"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(editor->open(nullptr));
    // A switch before the window's first idle has seen the host process (no fade), and
    // after it (faded).
    Favorite favorite(entry(kFactoryPackId, presets[i % 3]), 0.6f, 0.2f * i, 1.0f - 0.1f * i, 0.75f);
    editor->switchToFavorite(&favorite);
    for (int k = 0; k < 5; ++k) {
      // The host's automation reaches the open window's knobs too.
      p.setParameter(k % 3, 0.1f * static_cast<float>(k + i));
      editor->idle();
      audio.waitBlocks(1);
    }
    editor->switchToPreset(entry(kFactoryPackId, presets[(i + 1) % 3]));
    editor->idle();
    editor->close();
  }
  audio.stop();
  EXPECT_TRUE(audio.finite());
}

}  // namespace
