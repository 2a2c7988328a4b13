// The browser's edits with scripted dialogs: clipboard, bank and preset files, the
// factory restore, loading and saving through the core.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/browser/tests/browser_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Slot 1 of the first bank is empty, so both kinds of slot are at hand. Scripted answers are used
// up in order. After the last one, a question counts as accepted, a name dialog returns its
// proposal and a file chooser counts as cancelled; several tests rely on this.
struct ActionsTest : testing::Test {
  ActionsTest() {
    rig.addBank("Bank one", {"A1", "", "A3"});
    rig.addBank("Bank two", {"B1"});
    browser = &rig.open();
    // Fixes the folder the file dialogs start in, so that the proposed paths can be compared with
    // rig.file().
    rk::PluginResources::getInstance()->getPreferences()->setValue(rk::PluginResources::kLastDialogDirectory,
                                                                   rig.root.getFullPathName(), false, false);
  }
  browsertest::Rig rig;
  rk::PluginPresetManagerComponent* browser = nullptr;
  // A reference into rig, so rig has to be declared, and thereby constructed, before it.
  browsertest::ScriptedDialogs& dialogs = rig.dialogs;
};

TEST_F(ActionsTest, ExportThenImportRoundTripsABank) {
  dialogs.saveAnswers = {rig.file("saved")};  // no extension: ".cxb" is added
  browser->exportBank(0);
  ASSERT_EQ(dialogs.saveProposals.size(), 1u);
  EXPECT_EQ(dialogs.saveProposals[0], rig.file("Bank one.cxb"));
  const juce::File written = rig.file("saved.cxb");
  ASSERT_TRUE(written.existsAsFile());
  EXPECT_TRUE(written.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_EQ(rk::PluginResources::getInstance()->getPreferences()->getValue(rk::PluginResources::kLastDialogDirectory)
                .toString(),
            rig.root.getFullPathName());

  // The import is also given the name without an extension and has to find "saved.cxb".
  dialogs.openAnswers = {rig.file("saved")};
  // -1 means no target row: the bank goes to the end, here index 2. A second bank of the same name
  // is allowed.
  browser->importBank(-1);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two", "Bank one"}));
  // The slot lists match in full, so the empty slot in the middle survives the trip through the
  // file.
  EXPECT_EQ(rig.slotNames(2), rig.slotNames(0));
  EXPECT_EQ(browser->getBankList().getSelectedRow(), 2);
  EXPECT_EQ(dialogs.openPatterns.back(), "*.cxb");
}

TEST_F(ActionsTest, ExportProposesLegalNamesAsksBeforeOverwritingAndReportsFailure) {
  rig.user().renameBank(1, "", false);
  rig.user().renameBank(0, "My/Bank:1?", false);
  // Two empty files stand for two cancelled choosers; just the proposed names matter here.
  dialogs.saveAnswers = {juce::File(), juce::File()};
  browser->exportBank(1);
  browser->exportBank(0);
  EXPECT_EQ(dialogs.saveProposals[0], rig.file("Untitled.cxb"));
  EXPECT_EQ(dialogs.saveProposals[1].getParentDirectory(), rig.root);
  // The expected name is built with the same JUCE call that strips illegal characters, so the test
  // does not spell out its rules.
  EXPECT_EQ(dialogs.saveProposals[1].getFileName(), juce::File::createLegalFileName("My/Bank:1?") + ".cxb");

  const juce::File existing = rig.file("existing.cxb");
  existing.replaceWithText("keep me");
  dialogs.saveAnswers = {existing};
  dialogs.answers = {false};
  browser->exportBank(0);
  EXPECT_EQ(existing.loadFileAsString(), "keep me");
  // The count of one also shows that the two cancelled exports before it asked nothing.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(juce::String(dialogs.questions[0]).startsWith("Overwrite file|"));

  // A folder where a file cannot be made.
  rig.file("plain").replaceWithText("");
  // "plain" is a regular file, so nothing can be created below it, whatever rights the test runs
  // with.
  dialogs.saveAnswers = {rig.file("plain/inside.cxb")};
  browser->exportPreset(0, 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(juce::String(dialogs.messages[0]).startsWith("Export failed|"));
}

TEST_F(ActionsTest, RefusedImportsAreReportedAndStillSelectTheTargetRow) {
  rig.file("bad.cxb").replaceWithText("<bank/>");
  dialogs.openAnswers = {rig.file("bad.cxb")};
  browser->importBank(-1);
  EXPECT_EQ(dialogs.messages, (Strings{"Invalid bank|The file does not contain a valid bank for this product"}));
  // With no target row given, the last row is selected: row 1 of the two banks, although nothing
  // was inserted.
  EXPECT_EQ(browser->getBankList().getSelectedRow(), 1);
  // A cancelled chooser changes nothing.
  browser->importBank(0);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(rig.bankNames().size(), 2u);
}

TEST_F(ActionsTest, CopyPasteAndCutOfBanks) {
  browser->copyBank(1, false);
  EXPECT_TRUE(dialogs.clipboard.startsWith("<?xml"));
  // The copy goes in at index 1 and pushes the original to index 2; both carry the same name.
  browser->pasteBank(1);  // "before this"
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two", "Bank two"}));
  browser->copyBank(0, true);
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank two", "Bank two"}));
  EXPECT_TRUE(dialogs.clipboard.contains("Bank one"));

  // The clipboard did not take the text: the bank stays.
  dialogs.clipboardWorks = false;
  dialogs.clipboard = "";
  // A cut deletes the bank once its text is known to be on the clipboard. Deleting it regardless
  // would lose the bank with no copy left.
  browser->copyBank(0, true);
  EXPECT_EQ(rig.bankNames().size(), 2u);

  // Set on the fake clipboard directly, so it takes effect although writes through the browser
  // still fail.
  dialogs.clipboard = "not a bank";
  browser->pasteBank(-1);
  EXPECT_EQ(dialogs.messages, (Strings{"Invalid bank|The clipboard content is not a valid bank for this product"}));
}

TEST_F(ActionsTest, CutOfAFullSlotLeavesAnEmptySlotInPlace) {
  // Cutting clears the slot rather than removing it, so the bank keeps its three slots and the
  // other presets keep their indexes.
  browser->copyPreset(0, 2, true);
  EXPECT_EQ(rig.slotNames(0), (Strings{"A1", "<empty>", "<empty>"}));
  browser->pastePreset(1, 0);
  // Pasting replaces the slot's content: the bank still has one slot, with A3 where B1 was.
  EXPECT_EQ(rig.slotNames(1), (Strings{"A3"}));
  // An empty slot puts the empty text on the clipboard.
  browser->copyPreset(0, 1, false);
  EXPECT_EQ(dialogs.clipboard, "");
  browser->pastePreset(0, 0);
  EXPECT_EQ(dialogs.messages, (Strings{"Invalid preset|The clipboard content is not a valid preset for this product"}));
  dialogs.clipboardWorks = false;
  browser->copyPreset(0, 0, true);
  // Covers both steps above: neither the refused paste into slot 0 nor the cut with a failing
  // clipboard changed A1.
  EXPECT_EQ(rig.slotNames(0)[0], "A1");
}

TEST_F(ActionsTest, RestoreFromTheFactoryBank) {
  // An empty user bank is replaced without a question.
  rig.user().insertNewBank(2, "Empty", {}, true);
  browser->getBankList().selectRow(2);
  // The second argument is the index of the factory bank, so 0 brings in Factory A with its name
  // and its slots.
  browser->restoreFactoryBank(2, 0);
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two", "Factory A"}));
  EXPECT_EQ(rig.slotNames(2), (Strings{"Alpha", "Beta"}));
  EXPECT_EQ(browser->getShownBank(), 2);
  // The replaced bank is the one shown, so the preset list has to pick up the two new slots
  // without a new selection.
  EXPECT_EQ(browser->getPresetModel().getNumRows(), 2);

  dialogs.answers = {false};
  browser->restoreFactoryBank(0, 0);
  EXPECT_EQ(rig.bankNames()[0], "Bank one");
  // This is the first question of the test, since replacing the empty bank asked none.
  EXPECT_TRUE(juce::String(dialogs.questions[0]).startsWith("Restore bank|The current content of this bank"));

  // The scripted "No" is used up, so the question is accepted this time.
  browser->restoreFactoryBank(0, 1);
  EXPECT_EQ(rig.bankNames(), (Strings{"Factory B", "Bank two", "Factory A"}));
  EXPECT_EQ(browser->getShownBank(), 2);  // a restore above the shown bank leaves it shown
  // A factory bank that does not exist never costs the user's bank.
  browser->restoreFactoryBank(1, 7);
  EXPECT_EQ(rig.bankNames(), (Strings{"Factory B", "Bank two", "Factory A"}));
  EXPECT_EQ(rig.slotNames(1), (Strings{"B1"}));
  // The missing factory bank is reported, and that is the one message of the whole test.
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST(ActionsWithoutFactory, AClosedFactoryDatabaseLeavesTheUserBank) {
  browsertest::Rig rig(0, false);
  rig.addBank("Mine", {"M1"});
  auto& b = rig.open();
  // The question is accepted, so it is the lack of a factory bank that keeps "Mine" in place.
  b.restoreFactoryBank(0, 0);
  EXPECT_EQ(rig.bankNames(), (Strings{"Mine"}));
  EXPECT_EQ(rig.slotNames(0), (Strings{"M1"}));
}

// A factory bank whose only preset sits beyond the slots a bank may have: the bank goes
// in, the preset is refused, and the part that went in is taken out again.
TEST(ActionsWithoutFactory, APartlyRestoredFactoryBankIsRemovedAndTheUserBankKept) {
  // One past the highest slot index a bank accepts.
  constexpr int kBeyond = rk::PresetManager::kMaxFreeSlotIndex + 1;
  // Runs before the rig opens the factory database, so the file is in place by then. The ASSERT
  // macros inside return from the lambda alone, not from the test, which is why the result is
  // checked again after the rig is built.
  browsertest::Rig rig(0, false, [](const juce::File& userFile) {
    const juce::File factoryFile =
        userFile.getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory().getChildFile(
            "common/Harbeck/Zentorum/factory-presets.db");
    rk::PresetManager::createDatabase(factoryFile);
    {
      // The block closes and destroys this manager before the raw connection below opens the same
      // file.
      rk::PresetManager factory(rk::PluginResources::kProductName, 0, factoryFile);
      ASSERT_TRUE(factory.open(true, false));
      browsertest::addBank(factory, "Too wide", {"Far"});
      factory.close(false);
    }
    // The preset moved to the last slot of a bank that long, written as a foreign tool
    // could: the database holds it, a bank document of it cannot go back in whole.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(factoryFile.getFullPathName().toRawUTF8(), &db), SQLITE_OK);
    // The update comes first: it moves "Far" from slot 0 to slot kBeyond and frees the indexes
    // below. The recursive query then counts from 0 to kBeyond - 1 and adds an empty slot for
    // each. With kBeyond at 4, that would be empty slots 0 to 3 and "Far" in slot 4, five in all.
    // The subquery for the bank id relies on the database holding a single bank.
    const juce::String sql = "BEGIN; UPDATE presets SET presetindex = " + juce::String(kBeyond) +
                             "; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             juce::String(kBeyond - 1) +
                             ") INSERT INTO presets (bankid, presetindex, name, flag, contentid) "
                             "SELECT (SELECT bankid FROM banks), i, '', 0, NULL FROM n; COMMIT;";
    // An EXPECT rather than an ASSERT, so that a failing statement still reaches the close below.
    EXPECT_EQ(sqlite3_exec(db, sql.toRawUTF8(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  });
  ASSERT_TRUE(rig.factory().isOpen());
  // Indexes 0 to kBeyond make kBeyond + 1 slots; this proves that the oversized bank really is in
  // the database.
  ASSERT_EQ(rig.factory().getNumPresets(0), kBeyond + 1);
  rig.addBank("Mine", {"M1"});
  auto& b = rig.open();
  // Agrees to replace the full bank, so that the restore gets as far as the refused preset.
  rig.dialogs.answers = {true};
  b.restoreFactoryBank(0, 0);
  // One bank in the list means that the half-filled factory bank was taken out again and "Mine"
  // was not touched.
  EXPECT_EQ(rig.bankNames(), (Strings{"Mine"}));
  EXPECT_EQ(rig.slotNames(0), (Strings{"M1"}));
  EXPECT_EQ(rig.dialogs.messages,
            (Strings{"Restore bank|The factory bank could not be restored; the bank was left unchanged"}));
}

TEST_F(ActionsTest, PresetExportAndImportIntoASlot) {
  dialogs.saveAnswers = {rig.file("one.cxp")};
  browser->exportPreset(0, 0);
  EXPECT_EQ(dialogs.saveProposals[0], rig.file("A1.cxp"));
  dialogs.openAnswers = {rig.file("one.cxp")};
  browser->importPreset(0, 1);
  // The import fills the empty slot 1 in place; A3 stays in slot 2 instead of moving down.
  EXPECT_EQ(rig.slotNames(0), (Strings{"A1", "A1", "A3"}));
  EXPECT_EQ(browser->getShownBank(), 0);
  EXPECT_EQ(browser->getPresetList().getSelectedRow(), 1);
  EXPECT_EQ(dialogs.openPatterns.back(), "*.cxp");
}

TEST_F(ActionsTest, ImportPresetsAsNewBankStopsWhenTheNameIsCancelled) {
  dialogs.saveAnswers = {rig.file("p1.cxp"), rig.file("p2.cxp")};
  browser->exportPreset(0, 0);
  browser->exportPreset(0, 2);
  rig.file("junk.cxp").replaceWithText("junk");
  // The bad file sits between two good ones, so the test shows that the import carries on after
  // skipping it.
  const juce::Array<juce::File> files{rig.file("p1.cxp"), rig.file("junk.cxp"), rig.file("p2.cxp")};

  dialogs.openManyAnswers = {files};
  // No name means the dialog was cancelled, and then no bank may be created.
  dialogs.names = {std::nullopt};
  browser->importPresetsAsNewBank(-1);
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two"}));
  EXPECT_EQ(rig.slotNames(1), (Strings{"B1"}));

  dialogs.openManyAnswers = {files};
  dialogs.names = {juce::String("Imported")};
  browser->importPresetsAsNewBank(-1);
  EXPECT_EQ(rig.bankNames().back(), "Imported");
  // The presets are packed: A3 takes slot 1, with no gap for the skipped file.
  EXPECT_EQ(rig.slotNames(2), (Strings{"A1", "A3"}));
  // One question for both runs: the cancelled run stopped before it complained about junk.cxp. The
  // second run's question had no scripted answer and counted as "Continue with next file".
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Invalid preset|\"" + rig.file("junk.cxp").getFullPathName().toStdString() +
                                      "\"\ndoes not contain a valid preset for this product and will be "
                                      "skipped|Continue with next file|Abort");
  EXPECT_EQ(browser->getBankList().getSelectedRow(), 2);
}

TEST_F(ActionsTest, SaveProposesANameAndLoadBringsTheStateBack) {
  auto& setup = rig.core->setup();
  setup.value = 42;
  // No scripted name: "OK" on the proposal.
  browser->saveSlot(0, 1);
  // The entries are title, text and proposed name, joined by bars. The proposal counts slots from
  // one, so slot 1 gives "New preset 2".
  EXPECT_EQ(dialogs.nameTitles[0], "Rename preset|Enter a new name for the preset|New preset 2");
  EXPECT_EQ(rig.slotNames(0)[1], "New preset 2");

  setup.value = 7;
  // Marks the state as changed, so the load has something to lose and asks.
  rig.core->setStateDirty(true, false);
  dialogs.answers = {false};
  browser->loadSlot(0, 1);
  EXPECT_EQ(setup.value, 7);  // "No" keeps the changes
  EXPECT_EQ(dialogs.questions.back(),
            "Unsaved changes|Loading a new preset will discard unsaved changes. Continue?|Yes|No");
  // No answer is left, so the question is accepted and the 42 saved above replaces the 7.
  browser->loadSlot(0, 1);
  EXPECT_EQ(setup.value, 42);
  EXPECT_EQ(setup.getSourcePresetName(), "New preset 2");

  // Saving into the slot the state came from asks nothing; another full slot asks first.
  const auto questions = dialogs.questions.size();
  setup.value = 43;
  // The load made slot 1 the source of the current state, so this save counts as an update of that
  // preset.
  browser->saveSlot(0, 1);
  EXPECT_EQ(dialogs.questions.size(), questions);
  dialogs.answers = {false};
  // Slot 0 holds A1, which is not the source of the state, so the save asks, and "No" leaves it
  // alone.
  browser->saveSlot(0, 0);
  EXPECT_EQ(dialogs.questions.back(),
            "Overwriting preset|You are overwriting this preset, its previous content will be lost. Continue?|Yes|No");
  EXPECT_EQ(rig.slotNames(0)[0], "A1");
}

TEST_F(ActionsTest, EmptySlotsLoadOnlyWhenAllowed) {
  auto& setup = rig.core->setup();
  setup.value = 5;
  // Slot 1 is the empty one. The load has to leave the value alone and must not record a source
  // preset either.
  browser->loadSlot(0, 1);
  EXPECT_EQ(setup.value, 5);
  EXPECT_TRUE(setup.getSourcePresetId().isEmpty());
}

TEST_F(ActionsTest, DeleteRenameAndCreateAskFirst) {
  dialogs.answers = {false};
  browser->removeBank(0, true);
  EXPECT_EQ(rig.bankNames().size(), 2u);
  EXPECT_EQ(dialogs.questions[0],
            "Delete bank|Do you really want to delete this bank? This operation cannot be undone|Yes|No");
  // Taken in order: the cancelled name stops createBank, and the second goes to the rename, which
  // strips the blanks at both ends.
  dialogs.names = {std::nullopt, juce::String(" Trimmed ")};
  browser->createBank(0);
  EXPECT_EQ(rig.bankNames().size(), 2u);
  browser->editPresetName(0, 0);
  EXPECT_EQ(rig.slotNames(0)[0], "Trimmed");
}

}  // namespace
