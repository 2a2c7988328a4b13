// Speed of the editor window: building its views over 10,000 presets (target 300 ms)
// and a preset switch while no audio runs (target 5 ms plus the load itself, which
// BM_LoadPresetAlone measures on its own).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/tests/pack_fixture.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), "Bench");
      return 1;
    default:
      return 0;
  }
}

// One process-wide pack of 10,000 presets in 100 folders with varied tags, and one
// plug-in over it.
struct LargeLibrary {
  LargeLibrary() {
    const char* genres[] = {"Rock", "Pop", "Jazz", "Funk", "Ambient", "Metal", "Folk"};
    const char* instruments[] = {"Kick", "Snare", "Bass", "Synth", "Vocal", "Guitar Electric", "Piano"};
    packtest::PackContent content;
    content.presets.clear();
    for (int folderIndex = 0; folderIndex < 100; ++folderIndex) {
      std::vector<testsupport::ArchiveNode> presets;
      for (int i = 0; i < 100; ++i) {
        const int n = folderIndex * 100 + i;
        presets.push_back(testsupport::ArchiveNode::file(
            "Preset " + std::to_string(n),
            packtest::presetDocument({{"Instrument", instruments[n % 7]}, {"Genre", genres[(n / 7) % 7]}})));
      }
      content.presets.push_back(testsupport::ArchiveNode::dir("Folder " + std::to_string(folderIndex), presets));
    }
    folder.write("large.hrfs", packtest::packSpec(content));
    installVelmorEditor();
    plug = std::make_unique<VelmorPlug>(&benchHost);
    plug->setSampleRate(44100.0f);
    plug->open();
    plug->resume();
    editor = dynamic_cast<VelmorEditor*>(plug->editorSeam());
  }
  packtest::PackFolder folder;
  std::unique_ptr<VelmorPlug> plug;
  VelmorEditor* editor = nullptr;
};

LargeLibrary& library() {
  static LargeLibrary* l = new LargeLibrary;  // lives for the process
  return *l;
}

}  // namespace

static void BM_BuildViewWith10000Presets(benchmark::State& state) {
  LargeLibrary& l = library();
  if (!l.editor || presetLibrary().packData.presetEntries.size() < 10000) {
    state.SkipWithError("the large pack did not load");
    return;
  }
  for (auto _ : state) {
    l.editor->open(nullptr);
    benchmark::DoNotOptimize(l.editor->model().shownPresets().size());
    state.PauseTiming();
    l.editor->close();
    state.ResumeTiming();
  }
  state.counters["presets"] = static_cast<double>(presetLibrary().packData.presetEntries.size());
}
BENCHMARK(BM_BuildViewWith10000Presets)->Unit(benchmark::kMillisecond)->Iterations(10);

// The editor's switch with the host stopped: no fade, the load and the Level nudge.
static void BM_SwitchWithoutAudio(benchmark::State& state) {
  LargeLibrary& l = library();
  if (!l.editor) {
    state.SkipWithError("no editor");
    return;
  }
  l.editor->open(nullptr);
  uint32_t now = 1000;
  l.editor->getFrame()->setTickSource([&now] { return now; });
  now += 1000;
  l.editor->idle();  // no process call seen for a second
  const auto& shown = l.editor->model().shownPresets();
  PresetEntry* entries[2] = {const_cast<PresetEntry*>(shown[1]), const_cast<PresetEntry*>(shown[2])};
  int i = 0;
  for (auto _ : state) l.editor->switchToPreset(entries[++i & 1]);
  if (l.editor->isFadeOnSwitch()) state.SkipWithError("audio counted as running");
  l.editor->close();
}
BENCHMARK(BM_SwitchWithoutAudio)->Unit(benchmark::kMillisecond);

// The plug-in's load alone, the part of a switch that is not the editor's.
static void BM_LoadPresetAlone(benchmark::State& state) {
  LargeLibrary& l = library();
  auto& entries = presetLibrary().packData.presetEntries;
  PresetEntry* pair[2] = {entries[1].get(), entries[2].get()};
  int i = 0;
  for (auto _ : state) l.plug->loadPreset(pair[++i & 1], false);
}
BENCHMARK(BM_LoadPresetAlone)->Unit(benchmark::kMillisecond);
