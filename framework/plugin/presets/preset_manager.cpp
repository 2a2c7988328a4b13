/*
 * Keeps banks of presets in a SQLite file and mirrors their order, names, flags and ids in memory;
 * preset contents stay in the file and are read on demand. Queries answer from the in-memory model
 * under a read lock. An edit takes the write lock, checks its arguments against the model, changes
 * rows inside a transaction through runEdit(), then has reload() rebuild the whole model from the
 * file. After that it can tell action listeners by a short text code and registered listeners by a
 * direct call. Positions are dense, zero-based index columns, so inserting, deleting and moving
 * all shift neighbouring rows.
 */
#include "framework/plugin/presets/preset_manager.h"

#include <sqlite3.h>

#include <unordered_map>

#include "framework/plugin/presets/sqlite_statement.h"
#include "text/separated_values.h"

namespace rk {

using sql::ContentId;
using sql::execute;
using sql::ScopedStatement;

namespace {

// A static object gives the getters that return a reference something lasting to refer to when the
// bank or slot does not exist.
const juce::String& emptyText() {
  static const juce::String empty;
  return empty;
}

// Negative or past the end: append.
int clampInsertIndex(int index, int count) { return index < 0 || index > count ? count : index; }

// The sign is tested before the cast, because a negative int turned into size_t would become a
// huge value.
bool validIndex(int index, size_t count) { return index >= 0 && (size_t)index < count; }

// Shifts the index column of the rows that `head` selects by the sign in `head`, within
// the optional bounds (a negative bound is left out). Only fixed fragments go into the
// text; the bounds and the leading bank id are bound.
bool shiftRows(sqlite3* db, juce::String text, const char* column, bool hasBankId,
               juce::int64 bankId, int lower, bool lowerInclusive, int upper, bool upperInclusive) {
  // Parameter numbers continue after the bank id, which takes ?1 when present. With a bank id,
  // lower 2 inclusive and upper 5 exclusive on presetindex, the text gains " AND presetindex >= ?2
  // AND presetindex < ?3". Without a bank id the same bounds become ?1 and ?2.
  int parameter = hasBankId ? 1 : 0;
  int lowerAt = 0, upperAt = 0;
  if (lower >= 0) {
    text << " AND " << column << (lowerInclusive ? " >= ?" : " > ?") << ++parameter;
    lowerAt = parameter;
  }
  if (upper >= 0) {
    text << " AND " << column << (upperInclusive ? " <= ?" : " < ?") << ++parameter;
    upperAt = parameter;
  }
  // The number of parameters is known only now, so binding has to wait until the text is complete.
  // An unused bound keeps position 0 and is skipped below.
  ScopedStatement statement(db, text.toRawUTF8());
  if (!statement) return false;
  if (hasBankId && !statement.bind(1, bankId)) return false;
  if (lowerAt > 0 && !statement.bind(lowerAt, lower)) return false;
  if (upperAt > 0 && !statement.bind(upperAt, upper)) return false;
  return statement.step() == SQLITE_DONE;
}

int readUserVersion(sqlite3* db) {
  ScopedStatement statement(db, "PRAGMA user_version;");
  if (!statement) return -1;
  int version = -1;
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) version = (int)statement.int64At(0);
  return rc == SQLITE_DONE ? version : -1;
}

}  // namespace

// A negative slot count becomes 0, and 0 selects banks of variable length. A positive count means
// that each bank holds exactly that many slots, some of which may be empty. The file is not
// touched until open().
PresetManager::PresetManager(const juce::String& productName, int numFixedSlots,
                             const juce::File& file)
    : productName_(productName), numFixedSlots_(juce::jmax(0, numFixedSlots)), file_(file) {}

// If a file is still open, close(true) calls the registered listeners from here, so a listener
// must still be alive or have removed itself by then.
PresetManager::~PresetManager() {
  translators_.clear();
  close(true);
  evaluator_.reset();
  converter_.reset();
}

// ---------------------------------------------------------------- lifecycle and file

bool PresetManager::createDatabase(const juce::File& file) {
  sqlite3* db = nullptr;
  // SQLite usually hands out a handle even when opening fails, so the failure path closes it as
  // well; closing a null handle does nothing.
  if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // The foreign keys are deferred, so they are checked at commit and not at each statement. Edits
  // depend on this when they delete a content row before the preset that refers to it. The index
  // columns carry no UNIQUE constraint, because shifting and moving rows creates duplicates for a
  // moment; reload() checks uniqueness instead. The tables are created without IF NOT EXISTS, so a
  // file that already has them yields false.
  static const char* const schema[] = {
      "PRAGMA foreign_keys = 1",
      "PRAGMA user_version = 0",
      "CREATE TABLE banks (bankid INTEGER PRIMARY KEY, bankindex INTEGER NOT NULL, "
      "name VARCHAR(255) NOT NULL, created_with_version_code INTEGER NOT NULL, "
      "allow_condition TEXT NOT NULL DEFAULT '')",
      "CREATE TABLE presetcontents (contentid INTEGER PRIMARY KEY, content BLOB NOT NULL)",
      "CREATE TABLE presets (presetid INTEGER PRIMARY KEY, bankid INTEGER NOT NULL, "
      "presetindex INTEGER NOT NULL, name VARCHAR(255) NOT NULL, flag INTEGER DEFAULT 0, "
      "contentid INTEGER, "
      "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED, "
      "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY "
      "DEFERRED)",
  };
  bool ok = true;
  for (const char* text : schema)
    if (ok) ok = sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK;
  // The close comes first in the expression so that the handle is released even when a schema
  // statement failed.
  return sqlite3_close(db) == SQLITE_OK && ok;
}

// Opens the file given to the constructor and loads the model, first closing a database that is
// already open. Failures after that point go through close(false), which releases the handle and
// leaves the manager closed without a further notification.
bool PresetManager::open(bool writable, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  if (db_ != nullptr) close(notify);

  const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(file_.getFullPathName().toRawUTF8(), &db_, flags, nullptr) != SQLITE_OK) {
    close(false);
    return false;
  }
  // Several plug-in processes may share the user database.
  sqlite3_busy_timeout(db_, 2000);
  // The file comes from outside: its schema may run no queries of its own, nothing in it
  // may call functions with side effects, and no statement may run without end.
  static const char* const kTables[] = {"banks", "presets", "presetcontents"};
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  statementBound_.attach(db_);
  if (!sql::hasPlainSchema(db_, kTables, 3, nullptr)) {
    close(false);
    return false;
  }

  // close() resets this cached value to -1, which means "not read".
  userVersion_ = readUserVersion(db_);
  if (userVersion_ < 0) {
    close(false);
    return false;
  }

  // Files from before the version code and the allow condition gain both columns; a
  // read-only file that lacks them fails in the reload below.
  if (!ScopedStatement(db_, "SELECT created_with_version_code FROM banks"))
    sqlite3_exec(db_,
                 "ALTER TABLE banks ADD COLUMN created_with_version_code INTEGER NOT NULL "
                 "DEFAULT '5122'",
                 nullptr, nullptr, nullptr);
  // A failed prepare is the sign that the column is missing. The result of ALTER TABLE is not
  // checked, because reload() selects both columns by name and fails without them.
  if (!ScopedStatement(db_, "SELECT allow_condition FROM banks"))
    sqlite3_exec(db_, "ALTER TABLE banks ADD COLUMN allow_condition TEXT NOT NULL DEFAULT ''",
                 nullptr, nullptr, nullptr);

  // SQLite keeps foreign key enforcement per connection, so the setting made in createDatabase()
  // does not carry over. It must also be set outside a transaction, where alone it takes effect.
  // reload() may call allowedBanksChanged, which then arrives before databaseOpened and does not
  // depend on `notify`.
  if (sqlite3_exec(db_, "PRAGMA foreign_keys = 1", nullptr, nullptr, nullptr) != SQLITE_OK ||
      !reload()) {
    close(false);
    return false;
  }
  // SQLite falls back to reading a write-protected file; edits then must refuse at once.
  writable_ = writable && sqlite3_db_readonly(db_, "main") == 0;
  if (notify) {
    post({}, "pm_do");
    callListeners([this](Listener* l) { l->databaseOpened(this); });
  }
  return true;
}

// Does nothing but clear the writable state when no database is open, so a repeated close sends no
// second notification. open() calls this while holding the write lock, which works because a JUCE
// ReadWriteLock can be taken again by the thread that owns it.
void PresetManager::close(bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  writable_ = false;
  if (db_ == nullptr) return;
  sqlite3_close(db_);
  db_ = nullptr;
  userVersion_ = -1;
  banks_.clear();
  presets_.clear();
  bankOrder_.clear();
  // Listeners are called after the model is cleared, so a query from the callback already sees a
  // closed manager with no banks.
  if (notify) {
    post({}, "pm_dc");
    callListeners([this](Listener* l) { l->databaseClosed(this); });
  }
}

bool PresetManager::isOpen() const {
  const juce::ScopedReadLock guard(lock_);
  return db_ != nullptr;
}

bool PresetManager::isWritable() const {
  const juce::ScopedReadLock guard(lock_);
  return db_ != nullptr && writable_;
}

// Copies the whole database with SQLite's backup interface, replacing what the destination
// database held. The write lock keeps edits through this object out while the pages are copied.
bool PresetManager::saveCopyTo(const juce::File& destination) {
  const juce::ScopedWriteLock guard(lock_);
  if (db_ == nullptr) return false;
  sqlite3* target = nullptr;
  if (sqlite3_open_v2(destination.getFullPathName().toRawUTF8(), &target,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(target);
    return false;
  }
  bool ok = false;
  if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main")) {
    // A page count of -1 copies all remaining pages in one step, so anything but SQLITE_DONE is a
    // failure.
    ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    // The finish call stands before `&& ok` so that it runs, and frees the backup object, even
    // when the step failed.
    ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
  }
  ok = ok && sqlite3_errcode(target) == SQLITE_OK;
  return sqlite3_close(target) == SQLITE_OK && ok;
}

// Takes the write lock although it is a getter, because it may fill the cached version.
int PresetManager::getUserVersion() {
  const juce::ScopedWriteLock guard(lock_);
  if (db_ == nullptr) return -1;
  if (userVersion_ < 0) userVersion_ = readUserVersion(db_);
  return userVersion_;
}

// ---------------------------------------------------------------- model

bool PresetManager::canEdit() const { return db_ != nullptr && writable_; }

// Returns null for a closed database or a bad index. The pointer leads into the model and dies
// with the next successful reload(), so edit methods must not use it once runEdit() has returned.
const PresetManager::Bank* PresetManager::bankAt(int bank) const {
  if (db_ == nullptr || !validIndex(bank, bankOrder_.size())) return nullptr;
  return &banks_.at(bankIdAt(bank));
}

// The lookup with at() relies on reload() having stored a preset for each id in a bank's list.
const PresetManager::Preset* PresetManager::presetAt(int bank, int slot) const {
  const Bank* b = bankAt(bank);
  if (b == nullptr || !validIndex(slot, b->presetIds.size())) return nullptr;
  return &presets_.at(b->presetIds[(size_t)slot]);
}

// Rebuilds the model into fresh containers and takes it only when the file is
// consistent: every index within its range and used once, every slot of a bank present.
bool PresetManager::reload() {
  // Work happens in local containers, so each early return below leaves the previous model as it
  // was.
  std::map<juce::int64, Bank> banks;
  std::map<juce::int64, Preset> presets;
  std::vector<juce::int64> order;

  {
    ScopedStatement count(db_, "SELECT COUNT(1) FROM banks");
    if (!count || count.step() != SQLITE_ROW) return false;
    const juce::int64 n = count.int64At(0);
    if (n < 0 || n > std::numeric_limits<int>::max()) return false;
    // Zero marks a position not yet taken, which is why ids of zero or less are refused below.
    // With three banks, indices 0, 1, 3 fail because 3 is out of range, and 0, 2, 2 fail because
    // position 2 is already taken.
    order.assign((size_t)n, 0);
  }
  // Slots are counted per bank first, so each id list gets its final size from the number of rows
  // and not from an index stored in the file.
  std::unordered_map<juce::int64, juce::int64> slotCounts;
  {
    ScopedStatement counts(db_, "SELECT bankid, COUNT(1) FROM presets GROUP BY bankid");
    if (!counts) return false;
    int rc;
    while ((rc = counts.step()) == SQLITE_ROW) slotCounts[counts.int64At(0)] = counts.int64At(1);
    if (rc != SQLITE_DONE) return false;
  }
  {
    ScopedStatement rows(db_,
                         "SELECT bankid, bankindex, name, created_with_version_code, "
                         "allow_condition FROM banks");
    if (!rows) return false;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
      const juce::int64 id = rows.int64At(0);
      const juce::int64 index = rows.int64At(1);
      if (id <= 0 || index < 0 || (size_t)index >= order.size() || order[(size_t)index] != 0)
        return false;
      // A bank without preset rows does not appear in the grouped result and counts as having 0
      // slots. That is accepted only when the slot count is not fixed.
      const juce::int64 slots = slotCounts.count(id) != 0 ? slotCounts[id] : 0;
      if (numFixedSlots_ > 0 && slots != numFixedSlots_) return false;
      Bank bank;
      bank.name = rows.textAt(2);
      bank.versionCode = (int)rows.int64At(3);
      bank.allowCondition = rows.textAt(4);
      bank.presetIds.assign((size_t)slots, 0);
      order[(size_t)index] = id;
      banks.emplace(id, std::move(bank));
    }
    if (rc != SQLITE_DONE) return false;
  }
  // A position left at zero means that the banks read did not fill the range counted earlier.
  for (juce::int64 id : order)
    if (id == 0) return false;
  {
    ScopedStatement rows(
        db_, "SELECT presetid, bankid, presetindex, name, contentid, flag FROM presets");
    if (!rows) return false;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
      const juce::int64 id = rows.int64At(0);
      const auto bank = banks.find(rows.int64At(1));
      const juce::int64 index = rows.int64At(2);
      if (id <= 0 || bank == banks.end()) return false;
      auto& ids = bank->second.presetIds;
      if (index < 0 || (size_t)index >= ids.size() || ids[(size_t)index] != 0) return false;
      Preset preset;
      // A NULL content id marks an empty slot; its stored name and flag are ignored and the Preset
      // keeps its defaults. A content id that is present must be positive, since the rest of the
      // code takes zero or less to mean empty.
      if (!rows.isNullAt(4)) {
        preset.contentId = rows.int64At(4);
        if (preset.contentId <= 0) return false;
        preset.name = rows.textAt(3);
        preset.flag = (int)rows.int64At(5);
      }
      ids[(size_t)index] = id;
      presets.emplace(id, std::move(preset));
    }
    if (rc != SQLITE_DONE) return false;
  }
  // Unique indices below a bank's row count fill it; this only guards the reads above
  // against a writer in another process between them.
  for (const auto& [id, bank] : banks)
    for (juce::int64 presetId : bank.presetIds)
      if (presetId == 0) return false;

  // The old containers move into the locals and are destroyed on return, which ends the life of
  // pointers and references taken from the model before.
  banks_.swap(banks);
  presets_.swap(presets);
  bankOrder_.swap(order);
  // The banks are fresh objects, so a change is measured against the initial value of `allowed`
  // and not against the value the bank had before the reload.
  updateAllowedFlags(true);
  return true;
}

// Without an evaluator every bank is allowed. The flags of all banks are updated before listeners
// get a single call, so they see a complete state. The result tells whether any flag changed,
// whatever `notify` says.
bool PresetManager::updateAllowedFlags(bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  bool changed = false;
  for (auto& [id, bank] : banks_) {
    const bool allowed = evaluator_ == nullptr || evaluator_->isAllowed(bank.allowCondition);
    changed = changed || allowed != bank.allowed;
    bank.allowed = allowed;
  }
  if (changed && notify) callListeners([this](Listener* l) { l->allowedBanksChanged(this); });
  return changed;
}

// Takes ownership and applies the new evaluator to the loaded banks at once. Passing null lifts
// the restriction from all of them.
void PresetManager::setAllowConditionEvaluator(std::unique_ptr<AllowConditionEvaluator> evaluator) {
  const juce::ScopedWriteLock guard(lock_);
  evaluator_ = std::move(evaluator);
  updateAllowedFlags(true);
}

void PresetManager::addListener(Listener* listener) {
  const juce::ScopedWriteLock guard(lock_);
  if (listener != nullptr) listeners_.addIfNotAlreadyThere(listener);
}

void PresetManager::removeListener(Listener* listener) {
  const juce::ScopedWriteLock guard(lock_);
  listeners_.removeFirstMatchingValue(listener);
}

// Callers hold the write lock, so a listener may query the manager from the same thread, while
// other threads wait until the callback returns.
void PresetManager::callListeners(const std::function<void(Listener*)>& call) {
  // Last registered first; a listener may remove itself or others while being called.
  for (int i = listeners_.size(); --i >= 0;)
    if (i < listeners_.size()) call(listeners_.getUnchecked(i));
}

// The code comes first, followed by the positions in the order given, with ';' as separator.
// Moving bank 2 to position 0 sends the code pm_bm with the values 2 and 0.
void PresetManager::post(std::initializer_list<int> args, const char* code) {
  SeparatedValues message(';');
  message << juce::String(code);
  for (int arg : args) message << arg;
  sendActionMessage(message.toString());
}

// The common path of all edits. While `body` runs, the model still shows the state before the
// edit, so ids and positions read from it are the old ones. The inner block ends the transaction
// object before reload() reads the file. Notifications belong after this call, when the model
// matches the file again.
bool PresetManager::runEdit(const std::function<bool()>& body) {
  {
    sql::ScopedTransaction transaction(db_);
    if (!transaction.begun() || !body() || !transaction.commit()) return false;
  }
  return reload();
}

// ---------------------------------------------------------------- queries

int PresetManager::getNumBanks() const {
  const juce::ScopedReadLock guard(lock_);
  return db_ == nullptr ? 0 : (int)bankOrder_.size();
}

// The reference points into the model, so it must not be kept across an edit, a reload or a close.
// getBankName() returns a copy instead.
const juce::String& PresetManager::getBankNameRef(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  return b == nullptr ? emptyText() : b->name;
}

// The copy is made before this method's own guard is released. Taking the read lock again inside
// getBankNameRef() is fine, since JUCE allows nested read locks on one thread.
juce::String PresetManager::getBankName(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  return getBankNameRef(bank);
}

int PresetManager::getBankVersionCode(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  return b == nullptr ? -1 : b->versionCode;
}

const juce::String& PresetManager::getBankAllowConditionRef(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  return b == nullptr ? emptyText() : b->allowCondition;
}

juce::String PresetManager::getBankAllowCondition(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  return getBankAllowConditionRef(bank);
}

bool PresetManager::isBankAllowed(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  return b != nullptr && b->allowed;
}

// A bank that does not exist counts as empty. With variable length, a single slot makes the bank
// non-empty even if that slot has no content. With fixed slots the rows are there in any case, so
// only slots with content count. `considerName` makes a named bank non-empty as well.
bool PresetManager::isBankEmpty(int bank, bool considerName) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (b == nullptr) return true;
  if (considerName && b->name.isNotEmpty()) return false;
  if (numFixedSlots_ == 0) return b->presetIds.empty();
  for (juce::int64 id : b->presetIds)
    if (presets_.at(id).contentId > 0) return false;
  return true;
}

int PresetManager::getNumPresets(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  return b == nullptr ? 0 : (int)b->presetIds.size();
}

// A slot that does not exist and a slot without content give the same answer; getPresetId() tells
// them apart, as it returns -1 only for the former.
bool PresetManager::isPresetEmpty(int bank, int slot) const {
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  return p == nullptr || p->contentId <= 0;
}

const juce::String& PresetManager::getPresetNameRef(int bank, int slot) const {
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  return p == nullptr ? emptyText() : p->name;
}

juce::String PresetManager::getPresetName(int bank, int slot) const {
  const juce::ScopedReadLock guard(lock_);
  return getPresetNameRef(bank, slot);
}

int PresetManager::getPresetFlag(int bank, int slot) const {
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  return p == nullptr ? 0 : p->flag;
}

juce::int64 PresetManager::getPresetId(int bank, int slot) const {
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  return p == nullptr ? -1 : bankAt(bank)->presetIds[(size_t)slot];
}

// Reads the content from the file, as the model holds only its id. `content` is left untouched on
// failure.
bool PresetManager::getPresetContent(int bank, int slot, juce::MemoryBlock& content) const {
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  if (p == nullptr || p->contentId <= 0) return false;
  ScopedStatement statement(db_, "SELECT content FROM presetcontents WHERE contentid = ?1");
  if (!statement.bindAll(p->contentId) || statement.step() != SQLITE_ROW) return false;
  // SQLite owns this memory only until the statement is stepped or finalized, so it is copied
  // below. A blob of length zero gives a null pointer; that is a success with an empty block.
  const void* data = sqlite3_column_blob(statement.get(), 0);
  const int size = sqlite3_column_bytes(statement.get(), 0);
  content.reset();
  if (data != nullptr && size > 0) content.append(data, (size_t)size);
  return true;
}

// Turns a lasting preset id into its current position by scanning the banks in order. Moving,
// renaming or refilling a preset keeps its id, so only the position changes. `bank` and `slot` are
// written only when the id is found.
bool PresetManager::findPreset(juce::int64 presetId, int& bank, int& slot) const {
  const juce::ScopedReadLock guard(lock_);
  if (db_ == nullptr) return false;
  for (size_t b = 0; b < bankOrder_.size(); ++b) {
    const auto& ids = banks_.at(bankOrder_[b]).presetIds;
    for (size_t s = 0; s < ids.size(); ++s)
      if (ids[s] == presetId) {
        bank = (int)b;
        slot = (int)s;
        return true;
      }
  }
  return false;
}

// ---------------------------------------------------------------- row steps

bool PresetManager::shiftBanks(int delta, int lower, bool lowerInclusive, int upper,
                               bool upperInclusive) {
  // "WHERE 1" is always true and is there so that shiftRows() can append its conditions with AND.
  // `delta` gives only the direction; rows move by exactly one position.
  return shiftRows(db_,
                   delta > 0 ? "UPDATE banks SET bankindex = bankindex + 1 WHERE 1"
                             : "UPDATE banks SET bankindex = bankindex - 1 WHERE 1",
                   "bankindex", false, 0, lower, lowerInclusive, upper, upperInclusive);
}

bool PresetManager::shiftSlots(juce::int64 bankId, int delta, int lower, bool lowerInclusive,
                               int upper, bool upperInclusive) {
  // The bank id is bound as ?1, so slots of other banks keep their positions.
  return shiftRows(db_,
                   delta > 0
                       ? "UPDATE presets SET presetindex = presetindex + 1 WHERE bankid = ?1"
                       : "UPDATE presets SET presetindex = presetindex - 1 WHERE bankid = ?1",
                   "presetindex", true, bankId, lower, lowerInclusive, upper, upperInclusive);
}

// The row id is read straight after the insert, because the next insert on this connection would
// replace it. The same holds in insertBankRow().
bool PresetManager::insertBlob(const juce::MemoryBlock& content, juce::int64& contentId) {
  if (!execute(db_, "INSERT INTO presetcontents (content) VALUES (?1)", content)) return false;
  contentId = sqlite3_last_insert_rowid(db_);
  return true;
}

bool PresetManager::deleteBlob(juce::int64 contentId) {
  return execute(db_, "DELETE FROM presetcontents WHERE contentid = ?1", contentId);
}

bool PresetManager::insertBankRow(int index, const juce::String& name, int versionCode,
                                  const juce::String& allowCondition, juce::int64& bankId) {
  if (!execute(db_,
               "INSERT INTO banks (bankindex, name, created_with_version_code, allow_condition) "
               "VALUES (?1, ?2, ?3, ?4)",
               index, name, versionCode, allowCondition))
    return false;
  bankId = sqlite3_last_insert_rowid(db_);
  return true;
}

// Data without content makes an empty slot, and its name and flag are dropped. The content id 0
// has to reach the file as NULL, because reload() refuses a stored zero.
bool PresetManager::insertSlotRow(juce::int64 bankId, int index, const SlotData& data) {
  ContentId content{0};
  if (data.content != nullptr && !insertBlob(*data.content, content.id)) return false;
  return execute(db_,
                 "INSERT INTO presets (bankid, presetindex, name, flag, contentid) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)",
                 bankId, index, data.content != nullptr ? data.name : juce::String(),
                 data.content != nullptr ? data.flag : 0, content);
}

// Makes room before inserting. With three slots and index 1, rows 1 and 2 become 2 and 3, and the
// new row takes 1. An index equal to the slot count shifts nothing and appends.
bool PresetManager::insertSlot(int bank, int index, const SlotData& data) {
  const juce::int64 bankId = bankIdAt(bank);
  return shiftSlots(bankId, +1, index, true, -1, false) && insertSlotRow(bankId, index, data);
}

// Keeps the preset row, and with it the preset id and position, and exchanges only what it holds.
// Data without content empties the slot. Must run inside runEdit(): the old content goes first,
// while the row still refers to it, which the deferred foreign key permits until commit.
bool PresetManager::replaceSlot(int bank, int slot, const SlotData& data) {
  const juce::int64 presetId = bankAt(bank)->presetIds[(size_t)slot];
  const juce::int64 oldContent = presets_.at(presetId).contentId;
  if (oldContent > 0 && !deleteBlob(oldContent)) return false;
  if (data.content == nullptr)
    return execute(db_,
                   "UPDATE presets SET name = '', flag = 0, contentid = NULL WHERE presetid = ?1",
                   presetId);
  juce::int64 contentId = 0;
  return insertBlob(*data.content, contentId) &&
         execute(db_, "UPDATE presets SET contentid = ?1, name = ?2, flag = ?3 WHERE presetid = ?4",
                 contentId, data.name, data.flag, presetId);
}

// Removes the content, then the row, then closes the gap. The lower bound is exclusive: deleting
// slot 1 of four turns rows 2 and 3 into 1 and 2.
bool PresetManager::deleteSlot(int bank, int slot) {
  const juce::int64 bankId = bankIdAt(bank);
  const juce::int64 presetId = bankAt(bank)->presetIds[(size_t)slot];
  const juce::int64 contentId = presets_.at(presetId).contentId;
  return (contentId <= 0 || deleteBlob(contentId)) &&
         execute(db_, "DELETE FROM presets WHERE presetid = ?1", presetId) &&
         shiftSlots(bankId, -1, slot, false, -1, false);
}

// ---------------------------------------------------------------- bank edits

bool PresetManager::insertNewBank(int index, const juce::String& name,
                                  const juce::String& allowCondition, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  if (!canEdit()) return false;
  // Resolved before the edit so that listeners receive the real position. With four banks, an
  // index of -1 or 9 becomes 4.
  index = clampInsertIndex(index, (int)bankOrder_.size());
  if (!runEdit([&] {
        juce::int64 bankId = 0;
        if (!shiftBanks(+1, index, true, -1, false) ||
            !insertBankRow(index, name, kFrameworkVersionCode, allowCondition, bankId))
          return false;
        // With a fixed slot count the new bank needs all its rows at once, since reload() refuses
        // a bank with any other number.
        for (int slot = 0; slot < numFixedSlots_; ++slot)
          if (!insertSlotRow(bankId, slot, {})) return false;
        return true;
      }))
    return false;
  if (notify) {
    post({index}, "pm_bi");
    callListeners([&](Listener* l) { l->bankInserted(this, index); });
  }
  return true;
}

bool PresetManager::deleteBank(int bank, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (!canEdit() || b == nullptr) return false;
  const juce::int64 bankId = bankIdAt(bank);
  if (!runEdit([&] {
        // Contents are found through the model, so they are deleted one by one. `b` is still valid
        // here because the model is not rebuilt until the body has finished and committed.
        for (juce::int64 presetId : b->presetIds) {
          const juce::int64 contentId = presets_.at(presetId).contentId;
          if (contentId > 0 && !deleteBlob(contentId)) return false;
        }
        return execute(db_, "DELETE FROM presets WHERE bankid = ?1", bankId) &&
               execute(db_, "DELETE FROM banks WHERE bankid = ?1", bankId) &&
               shiftBanks(-1, bank, false, -1, false);
      }))
    return false;
  if (notify) {
    post({bank}, "pm_bd");
    callListeners([&](Listener* l) { l->bankDeleted(this, bank); });
  }
  return true;
}

bool PresetManager::moveBank(int oldIndex, int newIndex, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  if (!canEdit() || oldIndex == newIndex || !validIndex(oldIndex, bankOrder_.size()) ||
      !validIndex(newIndex, bankOrder_.size()))
    return false;
  const juce::int64 bankId = bankIdAt(oldIndex);
  // Only the rows between the two positions shift, towards the gap. Moving bank 1 to 3 turns 2 and
  // 3 into 1 and 2; moving 3 to 1 turns 1 and 2 into 2 and 3. The moved bank shares its index with
  // a neighbour until the update below, which therefore finds it by id.
  if (!runEdit([&] {
        const bool shifted = oldIndex > newIndex
                                 ? shiftBanks(+1, newIndex, true, oldIndex, false)
                                 : shiftBanks(-1, oldIndex, false, newIndex, true);
        return shifted &&
               execute(db_, "UPDATE banks SET bankindex = ?1 WHERE bankid = ?2", newIndex, bankId);
      }))
    return false;
  if (notify) {
    post({oldIndex, newIndex}, "pm_bm");
    callListeners([&](Listener* l) { l->bankMoved(this, oldIndex, newIndex); });
  }
  return true;
}

// Removes the slots of a variable bank but only empties those of a fixed one. A bank with nothing
// to clear gives false, whereas clearPreset() reports success for a slot that is already empty.
// Listeners get one call for the bank, not one per slot.
bool PresetManager::clearBank(int bank, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (!canEdit() || b == nullptr) return false;
  const int slots = (int)b->presetIds.size();
  bool anything = numFixedSlots_ == 0 ? slots > 0 : false;
  for (int slot = 0; slot < slots && !anything; ++slot)
    anything = presets_.at(b->presetIds[(size_t)slot]).contentId > 0;
  if (!anything) return false;
  if (!runEdit([&] {
        // Runs from the last slot down because deleteSlot() takes its positions from the unchanged
        // model. In this order the rows not yet deleted keep the positions the model gives them.
        for (int slot = slots; --slot >= 0;) {
          if (numFixedSlots_ == 0) {
            if (!deleteSlot(bank, slot)) return false;
          } else if (presets_.at(b->presetIds[(size_t)slot]).contentId > 0) {
            if (!replaceSlot(bank, slot, {})) return false;
          }
        }
        return true;
      }))
    return false;
  if (notify) {
    post({bank}, "pm_be");
    callListeners([&](Listener* l) { l->bankCleared(this, bank); });
  }
  return true;
}

bool PresetManager::renameBank(int bank, const juce::String& name, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (!canEdit() || b == nullptr) return false;
  // An unchanged name is a success without a write or a notification. The check for write access
  // comes first, so a read-only database gives false even then.
  if (b->name == name) return true;
  const juce::int64 bankId = bankIdAt(bank);
  if (!runEdit([&] { return execute(db_, "UPDATE banks SET name = ?1 WHERE bankid = ?2", name, bankId); }))
    return false;
  if (notify) {
    post({bank}, "pm_bh");
    callListeners([&](Listener* l) { l->bankChanged(this, bank); });
  }
  return true;
}

// runEdit() reloads the model, which evaluates the conditions again. allowedBanksChanged can
// therefore arrive before bankChanged, and also when `notify` is false. The action code is the
// same as for a renamed bank.
bool PresetManager::setBankAllowCondition(int bank, const juce::String& condition, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (!canEdit() || b == nullptr) return false;
  if (b->allowCondition == condition) return true;
  const juce::int64 bankId = bankIdAt(bank);
  if (!runEdit([&] {
        return execute(db_, "UPDATE banks SET allow_condition = ?1 WHERE bankid = ?2", condition,
                       bankId);
      }))
    return false;
  if (notify) {
    post({bank}, "pm_bh");
    callListeners([&](Listener* l) { l->bankChanged(this, bank); });
  }
  return true;
}

// ---------------------------------------------------------------- slot edits

bool PresetManager::insertEmptyPreset(int bank, int index, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  // Adding a slot would break the fixed count that reload() insists on, so this works only for
  // banks of variable length. The same holds for deletePreset().
  if (!canEdit() || b == nullptr || numFixedSlots_ > 0) return false;
  index = clampInsertIndex(index, (int)b->presetIds.size());
  if (!runEdit([&] { return insertSlot(bank, index, {}); })) return false;
  if (notify) {
    post({bank, index}, "pm_pi");
    callListeners([&](Listener* l) { l->presetInserted(this, bank, index); });
  }
  return true;
}

bool PresetManager::deletePreset(int bank, int slot, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  if (!canEdit() || presetAt(bank, slot) == nullptr || numFixedSlots_ > 0) return false;
  if (!runEdit([&] { return deleteSlot(bank, slot); })) return false;
  if (notify) {
    post({bank, slot}, "pm_pd");
    callListeners([&](Listener* l) { l->presetDeleted(this, bank, slot); });
  }
  return true;
}

// Empties the slot but keeps it in place with its id, so it works for fixed and variable banks
// alike. Use deletePreset() to remove the slot itself.
bool PresetManager::clearPreset(int bank, int slot, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  if (!canEdit() || p == nullptr) return false;
  if (p->contentId <= 0) return true;
  if (!runEdit([&] { return replaceSlot(bank, slot, {}); })) return false;
  if (notify) {
    post({bank, slot}, "pm_ph");
    callListeners([&](Listener* l) { l->presetChanged(this, bank, slot); });
  }
  return true;
}

bool PresetManager::movePreset(int bank, int oldIndex, int newIndex, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (!canEdit() || b == nullptr || oldIndex == newIndex ||
      !validIndex(oldIndex, b->presetIds.size()) || !validIndex(newIndex, b->presetIds.size()))
    return false;
  const juce::int64 bankId = bankIdAt(bank);
  const juce::int64 presetId = b->presetIds[(size_t)oldIndex];
  // Works like moveBank(), but within one bank, so it is allowed with fixed slots too: the number
  // of rows stays the same.
  if (!runEdit([&] {
        const bool shifted = oldIndex > newIndex
                                 ? shiftSlots(bankId, +1, newIndex, true, oldIndex, false)
                                 : shiftSlots(bankId, -1, oldIndex, false, newIndex, true);
        return shifted && execute(db_, "UPDATE presets SET presetindex = ?1 WHERE presetid = ?2",
                                  newIndex, presetId);
      }))
    return false;
  if (notify) {
    post({bank, oldIndex, newIndex}, "pm_pm");
    callListeners([&](Listener* l) { l->presetMoved(this, bank, oldIndex, newIndex); });
  }
  return true;
}

bool PresetManager::renamePreset(int bank, int slot, const juce::String& name, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  // An empty slot cannot carry a name, because reload() ignores the name of a row without content.
  // setPresetFlag() refuses empty slots for the same reason.
  if (!canEdit() || p == nullptr || p->contentId <= 0) return false;
  if (p->name == name) return true;
  // The id is fetched before the edit and identifies the row in the update. This takes a read lock
  // inside the write lock, which JUCE permits for the owning thread.
  const juce::int64 presetId = getPresetId(bank, slot);
  if (!runEdit([&] {
        return execute(db_, "UPDATE presets SET name = ?1 WHERE presetid = ?2", name, presetId);
      }))
    return false;
  if (notify) {
    post({bank, slot}, "pm_ph");
    callListeners([&](Listener* l) { l->presetChanged(this, bank, slot); });
  }
  return true;
}

bool PresetManager::setPresetFlag(int bank, int slot, int flag, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  if (!canEdit() || p == nullptr || p->contentId <= 0) return false;
  if (p->flag == flag) return true;
  const juce::int64 presetId = getPresetId(bank, slot);
  if (!runEdit([&] {
        return execute(db_, "UPDATE presets SET flag = ?1 WHERE presetid = ?2", flag, presetId);
      }))
    return false;
  if (notify) {
    post({bank, slot}, "pm_ph");
    callListeners([&](Listener* l) { l->presetChanged(this, bank, slot); });
  }
  return true;
}

// Fills or replaces the content and leaves the name and flag columns of the row alone. It accepts
// an empty slot, unlike renamePreset(), so content has to be set before a name can be given.
bool PresetManager::setPresetContent(int bank, int slot, const juce::MemoryBlock& content,
                                     bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  if (!canEdit() || p == nullptr) return false;
  const juce::int64 presetId = getPresetId(bank, slot);
  const juce::int64 oldContent = p->contentId;
  if (!runEdit([&] {
        juce::int64 contentId = 0;
        // The new content is stored and linked before the old one is deleted. If any of the three
        // steps fails, the body returns false and runEdit() does not commit.
        return insertBlob(content, contentId) &&
               execute(db_, "UPDATE presets SET contentid = ?1 WHERE presetid = ?2", contentId,
                       presetId) &&
               (oldContent <= 0 || deleteBlob(oldContent));
      }))
    return false;
  if (notify) {
    post({bank, slot}, "pm_ph");
    callListeners([&](Listener* l) { l->presetChanged(this, bank, slot); });
  }
  return true;
}

}  // namespace rk
