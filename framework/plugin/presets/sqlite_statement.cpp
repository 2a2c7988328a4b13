/*
 * Prepares, binds and steps SQLite statements and brackets edits in transactions. A statement that
 * fails to prepare stays null, which callers see through the bool conversion, and its destructor
 * finalizes whatever it holds. A transaction has to be committed explicitly, otherwise its
 * destructor rolls back. Separately, a step counter attached to a connection aborts long-running
 * statements, and a schema scan refuses files that hold views or triggers.
 */
#include "framework/plugin/presets/sqlite_statement.h"

#include <mutex>

namespace rk::sql {
namespace {

// BEGIN and END of every manager in the process are serialised, as the databases may
// share files.
std::mutex& transactionMutex() {
  static std::mutex mutex;
  return mutex;
}

bool runFixed(sqlite3* db, const char* text) {
  return sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

ScopedStatement::ScopedStatement(sqlite3* db, const char* text) {
  if (db == nullptr || sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

ScopedStatement::~ScopedStatement() { sqlite3_finalize(stmt_); }

bool ScopedStatement::bind(int index, juce::int64 value) {
  return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool ScopedStatement::bind(int index, const juce::String& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string may change
  // or go before the statement is stepped.
  return sqlite3_bind_text(stmt_, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

bool ScopedStatement::bind(int index, const juce::MemoryBlock& blob) {
  // A null pointer would bind NULL, which the NOT NULL content column refuses: an empty
  // blob is a zero-length blob.
  if (blob.getSize() == 0) return sqlite3_bind_zeroblob(stmt_, index, 0) == SQLITE_OK;
  return sqlite3_bind_blob64(stmt_, index, blob.getData(), blob.getSize(), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

bool ScopedStatement::bind(int index, ContentId content) {
  if (content.id <= 0) return sqlite3_bind_null(stmt_, index) == SQLITE_OK;
  return bind(index, content.id);
}

juce::String ScopedStatement::textAt(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  // The length is read after sqlite3_column_text, since that call may convert the value and the
  // byte count must match the UTF-8 form.
  return juce::String::fromUTF8(text, sqlite3_column_bytes(stmt_, column));
}

ScopedTransaction::ScopedTransaction(sqlite3* db) : db_(db) {
  const std::lock_guard<std::mutex> guard(transactionMutex());
  begun_ = db_ != nullptr && runFixed(db_, "BEGIN TRANSACTION");
}

ScopedTransaction::~ScopedTransaction() {
  if (!begun_ || ended_) return;
  const std::lock_guard<std::mutex> guard(transactionMutex());
  runFixed(db_, "ROLLBACK TRANSACTION");
}

bool ScopedTransaction::commit() {
  if (!begun_ || ended_) return false;
  const std::lock_guard<std::mutex> guard(transactionMutex());
  // A refused END leaves `ended_` false, so the destructor still sends the rollback.
  ended_ = runFixed(db_, "END TRANSACTION");
  return ended_;
}

void StatementBound::attach(sqlite3* db) {
  checks_ = 0;
  interrupted_ = false;
  // SQLite keeps `this` as the callback argument, so the object must stay at its address while the
  // connection can run statements.
  sqlite3_progress_handler(db, kStepsPerCheck, &StatementBound::onProgress, this);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementBound::onTrace, this);
}

int StatementBound::onProgress(void* self) {
  auto* bound = static_cast<StatementBound*>(self);
  // Check 5000 gives exactly 50,000,000 steps and passes; check 5001 exceeds the limit, and the
  // nonzero return makes SQLite abort the statement.
  if (++bound->checks_ * kStepsPerCheck <= kMaxSteps) return 0;
  bound->interrupted_ = true;
  return 1;
}

int StatementBound::onTrace(unsigned, void* self, void*, void*) {
  static_cast<StatementBound*>(self)->checks_ = 0;
  return 0;
}

bool hasPlainSchema(sqlite3* db, const char* const* tables, int count, juce::String* offending) {
  ScopedStatement statement(db, "SELECT type, name FROM sqlite_schema");
  if (!statement) return false;
  int found = 0;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const juce::String type = statement.textAt(0);
    const juce::String name = statement.textAt(1);
    bool isBankTable = false;
    for (int i = 0; i < count; ++i) isBankTable = isBankTable || name.equalsIgnoreCase(tables[i]);
    if (type == "view" || type == "trigger" || (isBankTable && type != "table")) {
      if (offending) *offending = type + " " + name;
      return false;
    }
    if (isBankTable) ++found;
  }
  // A scan ended by an error or an interrupt reports false too, with `offending` left untouched.
  return rc == SQLITE_DONE;
}

}  // namespace rk::sql
