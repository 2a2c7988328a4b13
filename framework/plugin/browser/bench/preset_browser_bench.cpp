#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "framework/plugin/browser/tests/browser_test_support.h"

namespace {

constexpr int kBanks = 1000;
constexpr int kSlots = 128;

// 1,000 banks of 128 filled slots, written straight into the file in one transaction.
void fillUserDatabase(const juce::File& file) {
  rk::PresetManager::createDatabase(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.getFullPathName().toRawUTF8(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* blob = nullptr;
  sqlite3_stmt* bank = nullptr;
  sqlite3_stmt* slot = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO presetcontents (content) VALUES (?1)", -1, &blob, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO banks (bankindex, name, created_with_version_code) VALUES (?1, ?2, 5122)", -1,
                     &bank, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, 0, ?4)",
                     -1, &slot, nullptr);
  const std::string content(16, 's');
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
}

// What a bank edit costs the browser: the bank list rebuilt, then the whole browser
// painted, with a bank in the middle shown.
void BM_RefreshBankListAndRepaint(benchmark::State& state) {
  juce::ScopedJuceInitialiser_GUI juce;
  {
    browsertest::Rig rig(0, false, fillUserDatabase);
    auto& browser = rig.open();
    if (rig.user().getNumBanks() != kBanks) state.SkipWithError("database not built");
    browser.getBankList().selectRow(500);
    juce::Image image(juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    for (auto _ : state) {
      browser.refreshBankList();
      juce::Graphics g(image);
      browser.paintEntireComponent(g, false);
      benchmark::ClobberMemory();
    }
    if (browser.getShownBank() != 500) state.SkipWithError("selection lost");
  }
}
BENCHMARK(BM_RefreshBankListAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
