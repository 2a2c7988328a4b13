/*
 * Times a rename edit and a content read against a manager opened on a full database of 128 x 128
 * = 16384 slots. Each benchmark builds its own database before the timed loop, so the building is
 * not measured.
 */
#include <benchmark/benchmark.h>

#include "framework/plugin/presets/bench/filled_database.h"
#include "framework/plugin/presets/preset_manager.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kBanks = 128;
constexpr int kSlots = 128;

// A database of 128 banks with 128 filled slots each, written in one transaction.
struct FullDatabase {
  // Declared first, so the folder is there for the file's path and is destroyed after the manager.
  testsupport::TempFolder folder;
  juce::File file{juce::String(folder / "presets.db")};
  rk::PresetManager manager{"Zentorum", kSlots, file};

  FullDatabase() {
    presetbench::fillDatabase(file, kBanks, kSlots, 2048);
    manager.open(true, false);
  }
};

// One edit: its transaction plus the full reload of 128 x 128 slots.
void BM_EditWithFullReload(benchmark::State& state) {
  FullDatabase db;
  if (db.manager.getNumBanks() != kBanks) state.SkipWithError("database not built");
  int i = 0;
  for (auto _ : state) {
    // The name alternates, \"even\" first, so an edit never asks for the name the slot already
    // has.
    const bool ok = db.manager.renamePreset(64, 64, (i++ & 1) ? "odd" : "even", true);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_EditWithFullReload)->Unit(benchmark::kMillisecond);

void BM_ReadOnePresetContent(benchmark::State& state) {
  FullDatabase db;
  juce::MemoryBlock content;
  int i = 0;
  for (auto _ : state) {
    // 7 and 13 share no factor with 128, so the reads jump about and visit 128 different pairs
    // before repeating: (0, 0), (7, 13), (14, 26).
    const bool ok = db.manager.getPresetContent((i * 7) % kBanks, (i * 13) % kSlots, content);
    ++i;
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ReadOnePresetContent)->Unit(benchmark::kMicrosecond);

}  // namespace
