#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "framework/plugin/presets/preset_manager.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kBanks = 128;
constexpr int kSlots = 128;

// A database of 128 banks with 128 filled slots each, written in one transaction.
struct FullDatabase {
  testsupport::TempFolder folder;
  juce::File file{juce::String(folder / "presets.db")};
  rk::PresetManager manager{"Zentorum", kSlots, file};

  FullDatabase() {
    rk::PresetManager::createDatabase(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.getFullPathName().toRawUTF8(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const std::string content(2048, 's');
    sqlite3_stmt* blob = nullptr;
    sqlite3_stmt* bank = nullptr;
    sqlite3_stmt* slot = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO presetcontents (content) VALUES (?1)", -1, &blob, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO banks (bankindex, name, created_with_version_code) VALUES (?1, ?2, 5122)",
                       -1, &bank, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, 0, ?4)",
                       -1, &slot, nullptr);
    for (int b = 0; b < kBanks; ++b) {
      const std::string name = "Bank " + std::to_string(b);
      sqlite3_bind_int(bank, 1, b);
      sqlite3_bind_text(bank, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(bank);
      sqlite3_reset(bank);
      const sqlite3_int64 bankId = sqlite3_last_insert_rowid(db);
      for (int s = 0; s < kSlots; ++s) {
        sqlite3_bind_blob(blob, 1, content.data(), (int)content.size(), SQLITE_STATIC);
        sqlite3_step(blob);
        sqlite3_reset(blob);
        const std::string preset = "Preset " + std::to_string(s);
        sqlite3_bind_int64(slot, 1, bankId);
        sqlite3_bind_int(slot, 2, s);
        sqlite3_bind_text(slot, 3, preset.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(slot, 4, sqlite3_last_insert_rowid(db));
        sqlite3_step(slot);
        sqlite3_reset(slot);
      }
    }
    sqlite3_finalize(blob);
    sqlite3_finalize(bank);
    sqlite3_finalize(slot);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    manager.open(true, false);
  }
};

// One edit: its transaction plus the full reload of 128 x 128 slots.
void BM_EditWithFullReload(benchmark::State& state) {
  FullDatabase db;
  if (db.manager.getNumBanks() != kBanks) state.SkipWithError("database not built");
  int i = 0;
  for (auto _ : state) {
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
    const bool ok = db.manager.getPresetContent((i * 7) % kBanks, (i * 13) % kSlots, content);
    ++i;
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ReadOnePresetContent)->Unit(benchmark::kMicrosecond);

}  // namespace
