/*
 * Gives the preset tests a ready database and two ways to look at what a manager did. Db builds
 * the file and opens a manager over it, RecordingListener turns callbacks into strings in arrival
 * order, and query() reads the stored rows without going through the manager. runSql() changes a
 * file behind the manager's back. Failures come back as false or as no rows, so a test has to
 * check them itself.
 */
#pragma once
// Shared pieces of the bank-database tests: a database file in a fresh folder, a
// listener that records its calls, and raw SQL reads through a separate connection.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "framework/plugin/presets/preset_manager.h"
#include "tests/support/temp_folder.h"

namespace presettest {

inline juce::MemoryBlock blob(const std::string& text) {
  return juce::MemoryBlock(text.data(), text.size());
}

// Runs one query in its own connection and returns every row as text cells joined by '|'.
inline std::vector<std::string> query(const juce::File& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Read-only mode does not create a missing file. A failed open, bad SQL and a query without
  // matches all give an empty vector.
  if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          // SQL NULL arrives as a null pointer and is written as the word NULL, so a row of 3 and
          // NULL becomes "3|NULL".
          const auto* text = sqlite3_column_text(stmt, c);
          row += (c ? "|" : "") + std::string(text ? (const char*)text : "NULL");
        }
        rows.push_back(row);
      }
    }
    // Must come before the close, because sqlite3_close() refuses a connection that still has a
    // statement. After a failed prepare the pointer is null, which finalize accepts.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// Creates the file if it is missing, and sql may hold several statements separated by semicolons.
inline bool runSql(const juce::File& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

struct RecordingListener : rk::PresetManager::Listener {
  std::vector<std::string> calls;
  // Joins the name and numbers with spaces: bankMoved with 2 and 0 is stored as "bankMoved 2 0".
  void add(const char* what, std::initializer_list<int> args) {
    std::string s = what;
    for (int a : args) s += " " + std::to_string(a);
    calls.push_back(s);
  }
  void databaseOpened(rk::PresetManager*) override { add("opened", {}); }
  void databaseClosed(rk::PresetManager*) override { add("closed", {}); }
  void bankInserted(rk::PresetManager*, int b) override { add("bankInserted", {b}); }
  void bankDeleted(rk::PresetManager*, int b) override { add("bankDeleted", {b}); }
  void bankCleared(rk::PresetManager*, int b) override { add("bankCleared", {b}); }
  void bankChanged(rk::PresetManager*, int b) override { add("bankChanged", {b}); }
  void bankMoved(rk::PresetManager*, int a, int b) override { add("bankMoved", {a, b}); }
  void presetInserted(rk::PresetManager*, int b, int s) override { add("presetInserted", {b, s}); }
  void presetDeleted(rk::PresetManager*, int b, int s) override { add("presetDeleted", {b, s}); }
  void presetChanged(rk::PresetManager*, int b, int s) override { add("presetChanged", {b, s}); }
  void presetMoved(rk::PresetManager*, int b, int a, int c) override {
    add("presetMoved", {b, a, c});
  }
  void allowedBanksChanged(rk::PresetManager*) override { add("allowed", {}); }
};

// A new database file in a temporary folder and a writable manager over it.
struct Db {
  explicit Db(int fixedSlots = 0, const char* product = "Zentorum")
      : file(juce::String(folder / "presets.db")), manager(product, fixedSlots, file) {
    created = rk::PresetManager::createDatabase(file);
    opened = manager.open(true, false);
  }
  std::vector<std::string> bankNames() const {
    std::vector<std::string> names;
    for (int b = 0; b < manager.getNumBanks(); ++b)
      names.push_back(manager.getBankName(b).toStdString());
    return names;
  }
  // The declaration order matters: file is built from folder and manager from file. Destruction
  // runs backwards, so the manager is gone before its folder.
  testsupport::TempFolder folder;
  juce::File file;
  rk::PresetManager manager;
  bool created = false;
  bool opened = false;
};

}  // namespace presettest
