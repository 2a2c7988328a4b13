#pragma once
// Small RAII helpers over the SQLite C API for the bank database: prepared statements
// whose values are always bound (never put into the SQL text) and transactions that
// roll back unless committed.

#include <juce_core/juce_core.h>
#include <sqlite3.h>

namespace rk::sql {

// A content id column value: NULL for an empty slot (id 0).
struct ContentId {
  juce::int64 id;
};

class ScopedStatement {
 public:
  ScopedStatement(sqlite3* db, const char* text);
  virtual ~ScopedStatement();
  ScopedStatement(const ScopedStatement&) = delete;
  ScopedStatement& operator=(const ScopedStatement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  bool bind(int index, juce::int64 value);
  bool bind(int index, int value) { return bind(index, (juce::int64)value); }
  bool bind(int index, const juce::String& text);
  bool bind(int index, const juce::MemoryBlock& blob);
  bool bind(int index, ContentId content);
  template <typename... Values>
  bool bindAll(const Values&... values) {
    int index = 0;
    return stmt_ != nullptr && (bind(++index, values) && ...);
  }
  int step() { return sqlite3_step(stmt_); }

  juce::int64 int64At(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool isNullAt(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  juce::String textAt(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Prepares, binds and runs a statement without results; true when it ran to the end.
template <typename... Values>
bool execute(sqlite3* db, const char* text, const Values&... values) {
  ScopedStatement statement(db, text);
  return statement.bindAll(values...) && statement.step() == SQLITE_DONE;
}

// BEGIN on construction; the destructor rolls back unless `commit` succeeded, so a
// failed step or a failed commit (deferred foreign keys are checked there) leaves the
// file as it was and the connection out of any transaction.
class ScopedTransaction {
 public:
  explicit ScopedTransaction(sqlite3* db);
  virtual ~ScopedTransaction();
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  bool begun() const { return begun_; }
  bool commit();

 private:
  sqlite3* db_;
  bool begun_ = false;
  bool ended_ = false;
};

// Bounds every statement run on a connection, triggers included: one that takes more than
// kMaxSteps virtual-machine steps is interrupted (it fails with SQLITE_INTERRUPT), so a
// hostile file's recursive query cannot hang its caller. The bound is counted from the
// start of each statement; it lives as long as the connection it is attached to.
class StatementBound {
 public:
  static constexpr long long kMaxSteps = 50'000'000;
  static constexpr int kStepsPerCheck = 10'000;

  void attach(sqlite3* db);
  bool interrupted() const { return interrupted_; }

 private:
  static int onProgress(void* self);
  static int onTrace(unsigned mask, void* self, void* statement, void* text);
  long long checks_ = 0;
  bool interrupted_ = false;
};

// Whether the file's schema holds the bank tables as tables and nothing that runs
// queries of its own (views, triggers): false with the offending object otherwise.
bool hasPlainSchema(sqlite3* db, const char* const* tables, int count, juce::String* offending);

}  // namespace rk::sql
