/*
 * Builds a database of banks times slots rows over its own SQLite connection, after the manager
 * has created the file. Three prepared statements are reused for the whole run. A bank row goes in
 * before its slots and a content row before the slot that refers to it, because the later rows
 * carry the rowids of the earlier ones.
 */
#pragma once
// Benchmarks' large user databases: banks of filled slots written straight into a fresh
// file in one transaction (far faster than through the manager's own edits).

#include <sqlite3.h>

#include <string>

#include "framework/plugin/presets/preset_manager.h"

namespace presetbench {

inline void fillDatabase(const juce::File& file, int banks, int slots, size_t contentBytes) {
  rk::PresetManager::createDatabase(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.getFullPathName().toRawUTF8(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const std::string content(contentBytes, 's');
  sqlite3_stmt* blob = nullptr;
  sqlite3_stmt* bank = nullptr;
  sqlite3_stmt* slot = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO presetcontents (content) VALUES (?1)", -1, &blob, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO banks (bankindex, name, created_with_version_code) VALUES (?1, ?2, 5122)", -1,
                     &bank, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, 0, ?4)",
                     -1, &slot, nullptr);
  for (int b = 0; b < banks; ++b) {
    const std::string name = "Bank " + std::to_string(b);
    sqlite3_bind_int(bank, 1, b);
    // The binding outlives this iteration's string, since a reset keeps bound values, so SQLite
    // takes a copy.
    sqlite3_bind_text(bank, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(bank);
    sqlite3_reset(bank);
    // Must be read before the inner loop, whose own inserts replace the last rowid.
    const sqlite3_int64 bankId = sqlite3_last_insert_rowid(db);
    for (int s = 0; s < slots; ++s) {
      sqlite3_bind_blob(blob, 1, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
      sqlite3_step(blob);
      sqlite3_reset(blob);
      const std::string preset = "Preset " + std::to_string(s);
      sqlite3_bind_int64(slot, 1, bankId);
      sqlite3_bind_int(slot, 2, s);
      sqlite3_bind_text(slot, 3, preset.c_str(), -1, SQLITE_TRANSIENT);
      // Here the last insert is still the content row just stepped, so its rowid becomes the
      // contentid.
      sqlite3_bind_int64(slot, 4, sqlite3_last_insert_rowid(db));
      sqlite3_step(slot);
      sqlite3_reset(slot);
    }
  }
  // Statements go before the connection: sqlite3_close refuses to close while one is left.
  sqlite3_finalize(blob);
  sqlite3_finalize(bank);
  sqlite3_finalize(slot);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace presetbench
