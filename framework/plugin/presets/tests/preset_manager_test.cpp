/*
 * Checks the preset manager against real SQLite files: schema, migration, refusal of damaged
 * files, bank and slot edits, notifications, rollback, concurrent reads and a process killed while
 * writing. A typical test edits through the manager of a Db fixture and then compares up to three
 * views that must agree: the manager's getters, rows queried from the file by path, and the calls
 * a listener recorded. Indices must stay dense from 0, and a refused edit must leave those views
 * unchanged. Listeners are declared before the fixture or removed by hand, because the manager may
 * still call them when it closes.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "framework/plugin/presets/tests/preset_test_support.h"

namespace {

using presettest::blob;
using presettest::Db;
using presettest::query;
using presettest::RecordingListener;
using presettest::runSql;
using Rows = std::vector<std::string>;

TEST(PresetDatabase, createsTheExactSchemaWithDeferredForeignKeys) {
  Db db;
  ASSERT_TRUE(db.created);
  // Each row comes back as its columns joined by a bar. The column called notnull is quoted
  // because NOTNULL is an SQL keyword, and dflt_value is SQL text, so an empty string default
  // reads as two quotes while no default reads as NULL.
  EXPECT_EQ(query(db.file, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('banks')"),
            (Rows{"bankid|INTEGER|0|NULL|1", "bankindex|INTEGER|1|NULL|0",
                  "name|VARCHAR(255)|1|NULL|0", "created_with_version_code|INTEGER|1|NULL|0",
                  "allow_condition|TEXT|1|''|0"}));
  EXPECT_EQ(query(db.file, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('presetcontents')"),
            (Rows{"contentid|INTEGER|0|NULL|1", "content|BLOB|1|NULL|0"}));
  EXPECT_EQ(query(db.file, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('presets')"),
            (Rows{"presetid|INTEGER|0|NULL|1", "bankid|INTEGER|1|NULL|0",
                  "presetindex|INTEGER|1|NULL|0", "name|VARCHAR(255)|1|NULL|0",
                  "flag|INTEGER|0|0|0", "contentid|INTEGER|0|NULL|0"}));
  EXPECT_EQ(query(db.file, "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('presets') ORDER BY \"from\""),
            (Rows{"banks|bankid|bankid", "presetcontents|contentid|contentid"}));
  const auto sql = query(db.file, "SELECT sql FROM sqlite_master WHERE name = 'presets'");
  ASSERT_EQ(sql.size(), 1u);
  size_t deferred = 0;
  // Counts the occurrences: the condition moves to the next match, and the increment steps past
  // its first character so that the same match is not found twice. Two are expected, one for each
  // foreign key.
  for (size_t at = 0; (at = sql[0].find("DEFERRABLE INITIALLY DEFERRED", at)) != std::string::npos; ++at)
    ++deferred;
  EXPECT_EQ(deferred, 2u);
  // A new file has version 0, meaning that no factory merge has been recorded in it.
  EXPECT_EQ(query(db.file, "PRAGMA user_version"), Rows{"0"});
  ASSERT_TRUE(db.opened);
  EXPECT_EQ(db.manager.getNumBanks(), 0);
  EXPECT_EQ(db.manager.getUserVersion(), 0);
  // An existing file is not created over.
  EXPECT_FALSE(rk::PresetManager::createDatabase(db.file));
}

TEST(PresetDatabase, oldFileWithoutTheLaterBankColumnsMigrates) {
  testsupport::TempFolder folder;
  const juce::File file(juce::String(folder / "old.db"));
  // These are the tables without created_with_version_code and allow_condition. The bank id of 7
  // beside index 0 also shows that ids need not follow positions.
  ASSERT_TRUE(runSql(file,
                     "CREATE TABLE banks (bankid INTEGER PRIMARY KEY, bankindex INTEGER NOT NULL, "
                     "name VARCHAR(255) NOT NULL);"
                     "CREATE TABLE presetcontents (contentid INTEGER PRIMARY KEY, content BLOB NOT NULL);"
                     "CREATE TABLE presets (presetid INTEGER PRIMARY KEY, bankid INTEGER NOT NULL, "
                     "presetindex INTEGER NOT NULL, name VARCHAR(255) NOT NULL, flag INTEGER DEFAULT 0, "
                     "contentid INTEGER);"
                     "INSERT INTO banks VALUES (7, 0, 'Old');"));
  {
    // Tried first, while the columns are still missing; after the writable open below, this check
    // would no longer test anything. The inner scope ends this manager before that open.
    rk::PresetManager readOnly("Zentorum", 0, file);
    EXPECT_FALSE(readOnly.open(false, false)) << "a read-only file cannot gain the columns";
  }
  rk::PresetManager manager("Zentorum", 0, file);
  // Opening for writing adds the two columns and fills existing rows with 5122 and an empty
  // condition. The query below shows that the values reach the file and are not just assumed in
  // memory.
  ASSERT_TRUE(manager.open(true, false));
  EXPECT_EQ(manager.getBankName(0), "Old");
  EXPECT_EQ(manager.getBankVersionCode(0), 5122);
  EXPECT_EQ(manager.getBankAllowCondition(0), "");
  EXPECT_EQ(query(file, "SELECT created_with_version_code, allow_condition FROM banks"),
            Rows{"5122|"});
}

TEST(PresetDatabase, inconsistentFilesFailToOpenAndLeaveTheManagerClosed) {
  // The faults apply to banks A and B at indices 0 and 1, where A has two empty slots at 0 and 1.
  // Each one breaks a single rule that loading has to check.
  const char* faults[] = {
      "UPDATE banks SET bankindex = 5",                            // past the end
      "UPDATE banks SET bankindex = 0",                            // repeated
      "UPDATE presets SET presetindex = 9 WHERE presetindex = 1",  // slot past the end
      "UPDATE presets SET presetindex = 0",                        // repeated slot
      "UPDATE presets SET contentid = -3 WHERE presetindex = 0",   // bad content id
  };
  for (const char* fault : faults) {
    Db db;
    ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
    ASSERT_TRUE(db.manager.insertNewBank(-1, "B", "", false));
    ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
    ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
    db.manager.close(false);
    // Foreign key enforcement is turned off for this connection so that the content id of -3,
    // which has no matching row, can be written.
    ASSERT_TRUE(runSql(db.file, std::string("PRAGMA foreign_keys = 0;") + fault)) << fault;
    RecordingListener listener;
    db.manager.addListener(&listener);
    // Notification is requested here, yet the listener must hear nothing: a failed open sends
    // neither an opened nor a closed call, and banks already read are dropped again.
    EXPECT_FALSE(db.manager.open(true, true)) << fault;
    EXPECT_FALSE(db.manager.isOpen()) << fault;
    EXPECT_EQ(db.manager.getNumBanks(), 0) << fault;
    EXPECT_TRUE(listener.calls.empty()) << fault;
    // The listener is declared after the fixture and so is destroyed first; it must be taken off
    // the list before the manager goes away.
    db.manager.removeListener(&listener);
  }
  // Not a database at all.
  testsupport::TempFolder folder;
  // The 4096 bytes of x lack the header that SQLite expects at the start of a database.
  testsupport::writeFileText(folder / "junk.db", std::string(4096, 'x'));
  rk::PresetManager junk("Zentorum", 0, juce::File(juce::String(folder / "junk.db")));
  EXPECT_FALSE(junk.open(true, false));
  rk::PresetManager missing("Zentorum", 0, juce::File(juce::String(folder / "none.db")));
  EXPECT_FALSE(missing.open(true, false));
  // Opening must not create a missing file, which SQLite would do if the create flag were passed
  // to it.
  EXPECT_FALSE(juce::File(juce::String(folder / "none.db")).exists());
}

TEST(PresetDatabase, bankEditsKeepIndicesDenseAndNotify) {
  RecordingListener listener;  // outlives the manager, which closes with notification
  Db db;
  db.manager.addListener(&listener);
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(db.manager.insertNewBank(-1, name, "", true));
  // Inserting at 0 shifts the other banks up by one, in memory and in the stored bankindex column.
  ASSERT_TRUE(db.manager.insertNewBank(0, "Z", "", true));
  EXPECT_EQ(db.bankNames(), (std::vector<std::string>{"Z", "A", "B", "C"}));
  EXPECT_EQ(query(db.file, "SELECT name, bankindex FROM banks ORDER BY bankindex"),
            (Rows{"Z|0", "A|1", "B|2", "C|3"}));
  ASSERT_TRUE(db.manager.deleteBank(0, true));
  // The target is the position after the move: with A, B, C, moving 0 to 2 gives B, C, A. Moving 2
  // back to 0 below restores the order.
  ASSERT_TRUE(db.manager.moveBank(0, 2, true));
  EXPECT_EQ(db.bankNames(), (std::vector<std::string>{"B", "C", "A"}));
  // Moving a bank to its own position returns false, while renaming it to its present name returns
  // true. Neither sends a notification.
  EXPECT_FALSE(db.manager.moveBank(1, 1, true));
  ASSERT_TRUE(db.manager.moveBank(2, 0, true));
  EXPECT_EQ(db.bankNames(), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_TRUE(db.manager.renameBank(1, "B2", true));
  ASSERT_TRUE(db.manager.renameBank(1, "B2", true));  // same name: nothing written or sent
  ASSERT_TRUE(db.manager.setBankAllowCondition(2, "cond", true));
  EXPECT_EQ(db.manager.getBankAllowCondition(2), "cond");
  EXPECT_EQ(db.manager.getBankVersionCode(0), 5122);
  // The first rename accounts for the one "bankChanged 1" and the condition edit for "bankChanged
  // 2"; the repeated rename and the refused move leave no entry.
  EXPECT_EQ(listener.calls,
            (std::vector<std::string>{"bankInserted 0", "bankInserted 1", "bankInserted 2",
                                      "bankInserted 0", "bankDeleted 0", "bankMoved 0 2",
                                      "bankMoved 2 0", "bankChanged 1", "bankChanged 2"}));
  // Bounds: invalid indices do nothing.
  EXPECT_FALSE(db.manager.deleteBank(3, true));
  EXPECT_FALSE(db.manager.moveBank(0, 3, true));
  EXPECT_FALSE(db.manager.renameBank(-1, "x", true));
  // Getters answer an index out of range with a neutral value, an empty name or -1.
  EXPECT_EQ(db.manager.getBankName(7), "");
  EXPECT_EQ(db.manager.getBankVersionCode(-1), -1);
}

TEST(PresetDatabase, slotEditsInFreeModeStoreContentAndKeepSlotsDense) {
  RecordingListener listener;  // outlives the manager, which closes with notification
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  db.manager.addListener(&listener);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, true));
  ASSERT_TRUE(db.manager.isPresetEmpty(0, 1));
  EXPECT_FALSE(db.manager.renamePreset(0, 1, "x", true)) << "empty slot";
  EXPECT_FALSE(db.manager.setPresetFlag(0, 1, 1, true)) << "empty slot";
  // Giving an empty slot content is what makes it a preset; from here on the name and flag edits
  // refused above succeed.
  ASSERT_TRUE(db.manager.setPresetContent(0, 1, blob("one"), true));
  ASSERT_TRUE(db.manager.renamePreset(0, 1, "One", true));
  ASSERT_TRUE(db.manager.renamePreset(0, 1, "One", true));  // same: silent
  ASSERT_TRUE(db.manager.setPresetFlag(0, 1, 3, true));
  juce::MemoryBlock content;
  ASSERT_TRUE(db.manager.getPresetContent(0, 1, content));
  EXPECT_EQ(content, blob("one"));
  EXPECT_FALSE(db.manager.getPresetContent(0, 0, content));
  // Replacing content keeps the slot's name and flag but must remove the old content row, or
  // unreferenced blobs would pile up in the file.
  ASSERT_TRUE(db.manager.setPresetContent(0, 1, blob("two"), true));
  EXPECT_EQ(query(db.file, "SELECT content FROM presetcontents"), Rows{"two"}) << "old content deleted";
  EXPECT_EQ(db.manager.getPresetName(0, 1), "One");
  EXPECT_EQ(db.manager.getPresetFlag(0, 1), 3);

  // The id stays with the preset while its index changes, so findPreset can locate it after the
  // move from slot 1 to slot 2.
  const auto id = db.manager.getPresetId(0, 1);
  ASSERT_TRUE(db.manager.movePreset(0, 1, 2, true));
  int bank = -1, slot = -1;
  ASSERT_TRUE(db.manager.findPreset(id, bank, slot));
  EXPECT_EQ(slot, 2);
  EXPECT_FALSE(db.manager.movePreset(0, 2, 2, true));
  // Deleting slot 0 closes the gap, and "One" moves from slot 2 to slot 1.
  ASSERT_TRUE(db.manager.deletePreset(0, 0, true));
  EXPECT_EQ(db.manager.getNumPresets(0), 2);
  EXPECT_EQ(db.manager.getPresetName(0, 1), "One");
  // Clearing keeps the slot but resets its name, flag and content, unlike deleting, which removes
  // the slot and lowers the count.
  ASSERT_TRUE(db.manager.clearPreset(0, 1, true));
  ASSERT_TRUE(db.manager.clearPreset(0, 1, true));  // already empty: true, silent
  EXPECT_TRUE(db.manager.isPresetEmpty(0, 1));
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presetcontents"), Rows{"0"});
  EXPECT_EQ(query(db.file, "SELECT presetindex, name, flag, contentid FROM presets ORDER BY presetindex"),
            (Rows{"0||0|NULL", "1||0|NULL"}));
  // Without a fixed slot count, clearing a bank removes its slots, even when they are all empty as
  // here. A bank with no slots gives false.
  ASSERT_TRUE(db.manager.clearBank(0, true));
  EXPECT_EQ(db.manager.getNumPresets(0), 0);
  // With true as the second argument the bank's name counts too, so "A" without slots is empty in
  // the first sense but not in the second.
  EXPECT_TRUE(db.manager.isBankEmpty(0, false));
  EXPECT_FALSE(db.manager.isBankEmpty(0, true)) << "named bank";
  EXPECT_FALSE(db.manager.clearBank(0, true)) << "nothing to clear";
  EXPECT_EQ(listener.calls,
            (std::vector<std::string>{"presetInserted 0 0", "presetInserted 0 1",
                                      "presetInserted 0 2", "presetChanged 0 1",
                                      "presetChanged 0 1", "presetChanged 0 1",
                                      "presetChanged 0 1", "presetMoved 0 1 2",
                                      "presetDeleted 0 0", "presetChanged 0 1", "bankCleared 0"}));
}

TEST(PresetDatabase, deletingABankRemovesItsSlotsAndContents) {
  Db db;
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(db.manager.insertNewBank(-1, name, "", false));
  for (int b = 0; b < 3; ++b) {
    ASSERT_TRUE(db.manager.insertEmptyPreset(b, -1, false));
    // Each bank's content is its own number, so the rows left after the delete show exactly whose
    // content was removed.
    ASSERT_TRUE(db.manager.setPresetContent(b, 0, blob(std::to_string(b)), false));
  }
  // Removing the middle bank must take its slot and content rows along and move C from index 2 to
  // 1.
  ASSERT_TRUE(db.manager.deleteBank(1, false));
  EXPECT_EQ(query(db.file, "SELECT name, bankindex FROM banks ORDER BY bankindex"), (Rows{"A|0", "C|1"}));
  EXPECT_EQ(query(db.file, "SELECT content FROM presetcontents ORDER BY content"), (Rows{"0", "2"}));
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presets"), Rows{"2"});
}

TEST(PresetDatabase, fixedSlotModeKeepsEveryBankAtItsSlotCount) {
  // The argument fixes four slots for each bank, so inserting a bank creates them at once, empty.
  Db db(4);
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  EXPECT_EQ(db.manager.getNumPresets(0), 4);
  EXPECT_TRUE(db.manager.isBankEmpty(0, false));
  EXPECT_FALSE(db.manager.insertEmptyPreset(0, 0, false));
  EXPECT_FALSE(db.manager.deletePreset(0, 0, false));
  EXPECT_FALSE(db.manager.clearBank(0, false)) << "all slots already empty";
  ASSERT_TRUE(db.manager.setPresetContent(0, 2, blob("x"), false));
  EXPECT_FALSE(db.manager.isBankEmpty(0, false));
  // A move is allowed because it reorders slots without changing their number, unlike the insert
  // and delete refused above.
  ASSERT_TRUE(db.manager.movePreset(0, 2, 0, false));
  EXPECT_FALSE(db.manager.isPresetEmpty(0, 0));
  // Clearing in this mode empties the slots and keeps their four rows, where the free mode would
  // remove them.
  ASSERT_TRUE(db.manager.clearBank(0, false));
  EXPECT_EQ(db.manager.getNumPresets(0), 4);
  EXPECT_TRUE(db.manager.isBankEmpty(0, false));
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presets"), Rows{"4"});
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presetcontents"), Rows{"0"});
  // A file whose banks do not have the fixed count is not this database.
  db.manager.close(false);
  // A manager expecting 8 slots per bank refuses a file whose bank has 4.
  rk::PresetManager other("Zentorum", 8, db.file);
  EXPECT_FALSE(other.open(false, false));
}

TEST(PresetDatabase, namesAndConditionsAreStoredVerbatimNeverAsSql) {
  // If this text were pasted into a statement, the quote would end the literal and the rest would
  // run as a command. Stored as a bound value, it is just a name.
  const juce::String hostile = "'); DROP TABLE banks;--";
  // The UTF-8 wrapper is needed because a plain char pointer given to a JUCE string is expected to
  // hold ASCII, and the bytes c3 a9 are one accented letter.
  const juce::String quoted = juce::CharPointer_UTF8("It's \"quoted\" \xc3\xa9 ' OR 1=1 --");
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, hostile, quoted, false));
  ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
  ASSERT_TRUE(db.manager.setPresetContent(0, 0, blob("c"), false));
  ASSERT_TRUE(db.manager.renamePreset(0, 0, quoted, false));
  ASSERT_TRUE(db.manager.renameBank(0, quoted + hostile, false));
  // Closing and reopening makes the getters below return what the file holds rather than values
  // left in memory by the edits.
  db.manager.close(false);
  ASSERT_TRUE(db.manager.open(false, false));
  EXPECT_EQ(db.manager.getBankName(0), quoted + hostile);
  EXPECT_EQ(db.manager.getBankAllowCondition(0), quoted);
  EXPECT_EQ(db.manager.getPresetName(0, 0), quoted);
  // The three tables of the schema are still there, so no part of the names was executed.
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM sqlite_master WHERE type = 'table'"), Rows{"3"});
}

TEST(PresetDatabase, failedStepRollsBackWholeEditAndNotifiesNothing) {
  RecordingListener listener;  // outlives the manager, which closes with notification
  Db db;
  for (const char* name : {"A", "B"}) ASSERT_TRUE(db.manager.insertNewBank(-1, name, "", false));
  db.manager.addListener(&listener);
  // A trigger makes the bank row insert fail after the index shift has run.
  ASSERT_TRUE(runSql(db.file,
                     "CREATE TRIGGER refuse BEFORE INSERT ON banks WHEN NEW.name = 'bad' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // Inserting at 0 first shifts A to 1 and B to 2, and then the trigger aborts. Seeing A at 0 and
  // B at 1 afterwards shows that the shift was undone along with the insert, in the file and in
  // memory.
  EXPECT_FALSE(db.manager.insertNewBank(0, "bad", "", true));
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_EQ(query(db.file, "SELECT name, bankindex FROM banks ORDER BY bankindex"), (Rows{"A|0", "B|1"}));
  EXPECT_EQ(db.bankNames(), (std::vector<std::string>{"A", "B"}));
  // The connection is out of the transaction: the next edit works.
  ASSERT_TRUE(db.manager.insertNewBank(0, "good", "", true));
  EXPECT_EQ(db.bankNames(), (std::vector<std::string>{"good", "A", "B"}));
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"bankInserted 0"}));

  // A read-only manager edits nothing (the file without the test's trigger, which open
  // refuses).
  db.manager.close(false);
  ASSERT_TRUE(runSql(db.file, "DROP TRIGGER refuse"));
  ASSERT_TRUE(db.manager.open(false, false));
  EXPECT_FALSE(db.manager.isWritable());
  EXPECT_FALSE(db.manager.insertNewBank(-1, "x", "", true));
  EXPECT_FALSE(db.manager.renameBank(0, "x", true));
}

TEST(PresetDatabase, failedCommitOnDeferredForeignKeyIsRolledBack) {
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
  // Deleting a blob that a slot still points at only fails at the end of the transaction.
  ASSERT_TRUE(runSql(db.file,
                     "CREATE TRIGGER sneak AFTER UPDATE OF contentid ON presets WHEN NEW.contentid "
                     "IS NOT NULL BEGIN DELETE FROM presetcontents WHERE contentid = NEW.contentid; END"));
  // The content row is inserted and the slot pointed at it, whereupon the trigger deletes the row.
  // The deferred key lets these statements pass, so the failure appears at the commit, and the
  // manager's memory must not show the content as stored.
  EXPECT_FALSE(db.manager.setPresetContent(0, 0, blob("x"), false));
  EXPECT_TRUE(db.manager.isPresetEmpty(0, 0));
  EXPECT_EQ(query(db.file, "SELECT COUNT(1) FROM presetcontents"), Rows{"0"});
  ASSERT_TRUE(runSql(db.file, "DROP TRIGGER sneak"));
  // SQLite leaves a transaction open when its commit fails on a deferred key. This edit can
  // succeed only because the manager rolled back explicitly.
  EXPECT_TRUE(db.manager.setPresetContent(0, 0, blob("y"), false));
  EXPECT_FALSE(db.manager.isPresetEmpty(0, 0));
}

TEST(PresetDatabase, writeProtectedFileOpensForReadingOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  Db db;
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  db.manager.close(false);
  ASSERT_TRUE(db.file.setReadOnly(true));
  // Write access is requested but not available, and the open still succeeds. Callers must ask
  // isWritable instead of inferring it from the return value.
  ASSERT_TRUE(db.manager.open(true, false));
  EXPECT_FALSE(db.manager.isWritable());
  EXPECT_FALSE(db.manager.renameBank(0, "B", false));
  EXPECT_EQ(db.manager.getBankName(0), "A");
}

// Denies only the condition "no"; an empty condition is therefore allowed.
struct Refuser : rk::PresetManager::AllowConditionEvaluator {
  bool isAllowed(const juce::String& condition) override { return condition != "no"; }
};

TEST(PresetDatabase, allowConditionsAndTheirCallbackComeBeforeTheEdit) {
  RecordingListener listener;  // outlives the manager, which closes with notification
  Db db;
  db.manager.addListener(&listener);
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "no", true));
  // Without an evaluator a condition has no effect, so even "no" is allowed until one is
  // installed.
  EXPECT_TRUE(db.manager.isBankAllowed(0)) << "no evaluator";
  db.manager.setAllowConditionEvaluator(std::make_unique<Refuser>());
  EXPECT_FALSE(db.manager.isBankAllowed(0));
  ASSERT_TRUE(db.manager.insertNewBank(-1, "B", "", true));
  EXPECT_TRUE(db.manager.isBankAllowed(1));
  // Both allowed calls fall between the two insertions, so the news about conditions does not
  // trail the insertion of bank 1.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"bankInserted 0", "allowed", "allowed",
                                                      "bankInserted 1"}));
  // Nothing has changed since the last evaluation, and the function reports that with false.
  EXPECT_FALSE(db.manager.updateAllowedFlags(true));
}

TEST(PresetDatabase, listenersMayRemoveThemselvesWhileCalled) {
  // Records the call first and then removes itself while the manager is still going through its
  // listeners, which must neither skip the next listener nor call a removed one.
  struct SelfRemover : RecordingListener {
    void bankInserted(rk::PresetManager* m, int b) override {
      RecordingListener::bankInserted(m, b);
      m->removeListener(this);
    }
  };
  SelfRemover first, second;
  Db db;
  db.manager.addListener(&first);
  db.manager.addListener(&second);
  // Adding a listener twice must not make it be called twice, and a null listener is ignored. The
  // single recorded call below would otherwise become two.
  db.manager.addListener(&second);
  db.manager.addListener(nullptr);
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", true));
  // Both listeners removed themselves during the first insertion, so this one reaches neither of
  // them.
  ASSERT_TRUE(db.manager.insertNewBank(-1, "B", "", true));
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST(PresetDatabase, postsActionMessagesWithTheirArguments) {
  // Action messages are posted to the JUCE message queue, which needs a message manager to exist
  // for the length of the test.
  juce::ScopedJuceInitialiser_GUI juce;
  struct Messages : juce::ActionListener {
    std::vector<std::string> texts;
    void actionListenerCallback(const juce::String& m) override { texts.push_back(m.toStdString()); }
  } messages;
  {
    Db db;
    // The fixture has already opened the database, so it is closed silently and opened again with
    // the listener attached to catch the opening message.
    db.manager.close(false);
    db.manager.addActionListener(&messages);
    ASSERT_TRUE(db.manager.open(true, true));
    for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(db.manager.insertNewBank(-1, name, "", true));
    ASSERT_TRUE(db.manager.moveBank(0, 2, true));
    // Edits that return false, and the insertion made with false as its last argument further
    // down, must post nothing.
    ASSERT_FALSE(db.manager.moveBank(1, 1, true));
    ASSERT_TRUE(db.manager.renameBank(0, "b", true));
    ASSERT_TRUE(db.manager.clearBank(0, true) == false);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, true));
    ASSERT_TRUE(db.manager.movePreset(0, 2, 5, true));
    ASSERT_TRUE(db.manager.deletePreset(0, 5, true));
    ASSERT_TRUE(db.manager.setPresetContent(0, 1, blob("x"), true));
    ASSERT_TRUE(db.manager.clearBank(0, true));
    ASSERT_TRUE(db.manager.deleteBank(2, true));
    ASSERT_TRUE(db.manager.insertNewBank(-1, "quiet", "", false));
    db.manager.close(true);
    // The manager is already closed, so the second call adds no second closing message.
    db.manager.close(true);
    // Delivers the queued messages while the manager still exists; JUCE drops posted action
    // messages once their broadcaster has been destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
  }
  // Each message is a code followed by the indices of the call, separated by semicolons:
  // movePreset(0, 2, 5) gives "pm_pm;0;2;5". The order is that of the edits, since the queue keeps
  // it.
  EXPECT_EQ(messages.texts,
            (std::vector<std::string>{"pm_do", "pm_bi;0", "pm_bi;1", "pm_bi;2", "pm_bm;0;2",
                                      "pm_bh;0", "pm_pi;0;0", "pm_pi;0;1", "pm_pi;0;2",
                                      "pm_pi;0;3", "pm_pi;0;4", "pm_pi;0;5", "pm_pm;0;2;5",
                                      "pm_pd;0;5", "pm_ph;0;1", "pm_be;0", "pm_bd;2", "pm_dc"}));
}

TEST(PresetDatabase, reopeningClosesTheOldConnectionAndBackupCopiesEverything) {
  RecordingListener listener;  // outlives the manager, which closes with notification
  Db db;
  db.manager.addListener(&listener);
  ASSERT_TRUE(db.manager.insertNewBank(-1, "A", "", false));
  ASSERT_TRUE(db.manager.insertEmptyPreset(0, -1, false));
  ASSERT_TRUE(db.manager.setPresetContent(0, 0, blob("data"), false));
  // Opening an open manager closes it first, which is why the listener sees "closed" before
  // "opened".
  ASSERT_TRUE(db.manager.open(true, true));
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"closed", "opened"}));
  EXPECT_EQ(db.manager.getNumBanks(), 1);

  const juce::File copy(juce::String(db.folder / "copy.db"));
  ASSERT_TRUE(db.manager.saveCopyTo(copy));
  // A second manager reads the copy on its own, so the checks below depend on what was written to
  // that file and not on the source's memory.
  rk::PresetManager reopened("Zentorum", 0, copy);
  ASSERT_TRUE(reopened.open(false, false));
  juce::MemoryBlock content;
  ASSERT_TRUE(reopened.getPresetContent(0, 0, content));
  EXPECT_EQ(content, blob("data"));
  EXPECT_EQ(reopened.getBankName(0), "A");

  // Once closed, the manager still answers queries with neutral values: -1 for the version and
  // ids, and empty for banks and slots.
  db.manager.close(true);
  EXPECT_FALSE(db.manager.saveCopyTo(copy));
  EXPECT_EQ(db.manager.getUserVersion(), -1);
  EXPECT_TRUE(db.manager.isBankEmpty(0, true));
  EXPECT_TRUE(db.manager.isPresetEmpty(0, 0));
  EXPECT_EQ(db.manager.getPresetId(0, 0), -1);
}

TEST(PresetDatabase, queriesFromAnotherThreadSeeWholeEditsOnly) {
  Db db(2);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // The reader runs without a lock of its own, so consistency between threads rests entirely on
  // the manager. Its count may be out of date by the next call, because a bank can vanish between
  // the two.
  std::thread reader([&] {
    while (!stop) {
      const int n = db.manager.getNumBanks();
      for (int b = 0; b < n; ++b) {
        const int slots = db.manager.getNumPresets(b);  // 0 once the bank is gone
        // Each bank has exactly 2 slots, so a count of 1 would mean that a half-finished edit was
        // visible.
        if (slots != 2 && slots != 0) ++torn;
      }
      // With no banks this asks for index -1, which the getter has to tolerate.
      db.manager.getBankName(n - 1);
      db.manager.getPresetName(0, 1);
    }
  });
  for (int i = 0; i < 60; ++i) {
    // Inserting at i % 3 stays within range, since the first three rounds build up three banks and
    // a delete happens only after the fourth has been added.
    ASSERT_TRUE(db.manager.insertNewBank(i % 3, "b" + juce::String(i), "", false));
    ASSERT_TRUE(db.manager.setPresetContent(0, 1, blob("x"), false));
    if (i % 4 == 3) {
      ASSERT_TRUE(db.manager.deleteBank(1, false));
    }
  }
  // The flag has to be set before joining, as the reader loops until it sees it.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Of 60 insertions, every fourth round also deletes a bank, which is 15 deletions and leaves 45.
  EXPECT_EQ(db.manager.getNumBanks(), 45);
}

// Every bank and slot index dense, every foreign key satisfied, the file intact.
void expectInvariants(const juce::File& file) {
  EXPECT_EQ(query(file, "PRAGMA integrity_check"), Rows{"ok"});
  EXPECT_TRUE(query(file, "PRAGMA foreign_key_check").empty());
  EXPECT_EQ(query(file, "SELECT COUNT(1) FROM banks WHERE bankindex < 0 OR bankindex >= (SELECT COUNT(1) FROM banks)"), Rows{"0"});
  EXPECT_EQ(query(file, "SELECT COUNT(DISTINCT bankindex) = COUNT(1) FROM banks"), Rows{"1"});
  // Applies the same density rule within each bank. Slots 0, 1 and 3 would give n = 3 and a
  // highest index of 3 instead of 2, and the bank would be counted as broken.
  EXPECT_EQ(query(file, "SELECT COUNT(1) FROM (SELECT bankid, COUNT(1) AS n, COUNT(DISTINCT presetindex) AS d, "
                        "MIN(presetindex) AS lo, MAX(presetindex) AS hi FROM presets GROUP BY bankid) "
                        "WHERE n != d OR lo != 0 OR hi != n - 1"),
            Rows{"0"});
  // Finds content that no slot refers to. Empty slots have a NULL content id, which must be
  // filtered out: NOT IN against a list holding NULL is never true, and the check would pass
  // whatever the file held.
  EXPECT_EQ(query(file, "SELECT COUNT(1) FROM presetcontents WHERE contentid NOT IN "
                        "(SELECT contentid FROM presets WHERE contentid IS NOT NULL)"),
            Rows{"0"});
}

TEST(PresetDatabase, processKilledInTheMiddleOfEditsLeavesAConsistentFile) {
  Db db;
  // Closed before the fork, because an SQLite connection must not be carried into a child process.
  db.manager.close(false);
  // The child says when its first bank is stored, so that the kill comes in the middle of
  // its edits however long a loaded machine takes to start it and sync the file.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    rk::PresetManager manager("Zentorum", 0, db.file);
    // The child leaves through _exit so that it does not run the test framework's shutdown or the
    // destructors of the parent's objects. The distinct codes show up in the parent's failure
    // message.
    if (!manager.open(true, false)) _exit(3);
    for (unsigned i = 0;; ++i) {
      const int n = manager.getNumBanks();
      // The index runs from 0 to n, and both ends are valid insert positions.
      const bool inserted = manager.insertNewBank((int)(i % (unsigned)(n + 1)), "bank " + juce::String(i), "", false);
      // The byte is sent once, after the first successful insertion; setting the descriptor to -1
      // marks that as done.
      if (inserted && ready[1] >= 0) {
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(4);
        close(ready[1]);
        ready[1] = -1;
      }
      manager.insertEmptyPreset(0, (int)(i % 3), false);
      // The size varies from 64 to 575 bytes and the letter from a to z, so successive writes
      // differ.
      manager.setPresetContent(0, 0, blob(std::string(64 + i % 512, 'a' + (char)(i % 26))), false);
      if (n > 1) manager.moveBank(0, n - 1, false);
      // Here n is the count before this round's insertion. Deleting once it exceeds 8 keeps the
      // file small, so that the loop goes on mixing kinds of edits instead of only growing.
      if (n > 8) manager.deleteBank((int)(i % (unsigned)n), false);
      if (manager.getNumPresets(0) > 4) manager.deletePreset(0, 1, false);
    }
  }
  // The parent gives up its write end so that the pipe reports a hangup if the child dies early.
  // The poll then returns at once, and the exit status further down tells what happened.
  close(ready[1]);
  pollfd first{ready[0], POLLIN, 0};
  const int seen = poll(&first, 1, 60 * 1000);
  close(ready[0]);
  // Without this, a child that never reported would go on running after the assertion ends the
  // test.
  if (seen != 1) kill(child, SIGKILL);
  ASSERT_EQ(seen, 1) << "the child stored no bank within 60 s";
  // Lets the child carry on editing for a while, so that the kill is likely to land inside an
  // edit.
  usleep(300 * 1000);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Death by signal proves that the child was still in its endless loop; an exit code would mean
  // that it had given up before the kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  rk::PresetManager reopened("Zentorum", 0, db.file);
  // Opening runs the manager's own consistency checks and lets SQLite recover from an unfinished
  // transaction before the rows are inspected.
  ASSERT_TRUE(reopened.open(true, false));
  EXPECT_GT(reopened.getNumBanks(), 0);
  reopened.close(false);
  expectInvariants(db.file);
}

// What a call on a hostile file does, in a child process that a hang cannot take down
// with the test: the child's exit code, or -1 when it had to be killed.
template <typename Call>
int inChildProcess(Call call) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a hang becomes a failure (the call takes milliseconds when it works)
    _exit(call() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file whose bank table is a view (or carries a trigger) running a recursive query
// without end: it is refused at open instead of hanging the open or the first edit.
TEST(PresetDatabase, viewsAndTriggersOfAHostileFileAreRefusedAtOnce) {
  // The recursion has no end condition. Creating a view or trigger only stores this text, so the
  // setup returns at once and the query would run only when the object is used.
  const char* endless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) ";
  // The first replaces a table that the manager reads on opening, the second would fire on the
  // first bank insertion, and the third has a name the manager does not use, so its mere presence
  // must be enough for a refusal.
  const std::string hostile[] = {
      std::string("DROP TABLE presets; CREATE VIEW presets AS ") + endless +
          "SELECT x AS presetid, 0 AS bankid, x AS presetindex, 'n' AS name, 0 AS flag, NULL AS contentid FROM r;",
      std::string("CREATE TRIGGER t AFTER INSERT ON banks BEGIN INSERT INTO presetcontents (content) ") + endless +
          "SELECT x'00' FROM r; END;",
      std::string("CREATE VIEW other AS ") + endless + "SELECT x FROM r;",
  };
  for (const std::string& sql : hostile) {
    Db db;
    db.manager.close(false);
    ASSERT_TRUE(runSql(db.file, "PRAGMA foreign_keys = 0;" + sql)) << sql;
    const juce::File file = db.file;
    EXPECT_EQ(inChildProcess([file] {
                rk::PresetManager manager("Zentorum", 0, file);
                if (!manager.open(true, false)) return false;
                // Reached only if the open wrongly succeeds; the insertion would then set off the
                // trigger. The expected exit code of 0 means that the open returned false.
                manager.insertNewBank(-1, "A", "", false);
                return true;
              }),
              0)
        << sql;
  }
}

// Whatever a statement is, it runs within a bound: an endless query fails with an
// interruption instead of running for ever.
TEST(PresetDatabase, everyStatementIsBounded) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  rk::sql::StatementBound bound;
  bound.attach(db);
  // Taking the maximum needs every row of the endless series, so the statement could never finish
  // by itself or return a first row. Only the bound can end it, and SQLite reports that as an
  // interrupt.
  const int rc = sqlite3_exec(db, "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT max(x) FROM r",
                              nullptr, nullptr, nullptr);
  EXPECT_EQ(rc, SQLITE_INTERRUPT);
  EXPECT_TRUE(bound.interrupted());
  // The bound is per statement: ordinary ones after it run.
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

}  // namespace

