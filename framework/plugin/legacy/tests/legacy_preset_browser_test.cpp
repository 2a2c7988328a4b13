// The older bank and preset browser over real SQLite databases, with a product subclass
// answering the hooks and scripted dialogs standing in for the user: the lists following
// the database's broadcasts, the menus and their enabled states, the persisted
// selection across a rebuild, star clicks in flag mode, and every operation's dialogs and
// effect on the database.
#include <gtest/gtest.h>

#include "framework/plugin/browser/tests/browser_test_support.h"
#include "framework/plugin/legacy/legacy_preset_browser.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_atoms.h"

using browsertest::describeMenu;
using browsertest::leftButton;
using browsertest::mouseEvent;
using browsertest::rightButton;
using browsertest::ScriptedDialogs;
using rk::PresetManager;
using rk::legacy::PresetManagerComponentBase;
using Strings = std::vector<std::string>;

namespace {

// Both databases are opened under this product name. The paste test relies on that: a bank whose
// product_name is "Other" must be turned away as not belonging to this product.
const char* const kProduct = "Velmor";

// Stands in for the plugin's processor and records what the browser does to it. The state name,
// source id and dirty mark are plain fields, so a test can set the starting situation directly and
// read the result back without any audio code running.
class TestProcessor : public rk::legacy::PresetStateProcessor {
 public:
  TestProcessor() : PresetStateProcessor("Tester", false, false) {}
  float getHostParameterDefaultValue(int) override { return 0; }
  void processQueuedMidiMessage(const juce::MidiMessage&) override {}
  void applyParameter(int, float, int) override {}
  // The bytes here differ on purpose from what getState() returns. A saved preset whose content is
  // "tweaked" therefore proves that the browser took the state from getState() and not from this
  // function.
  void writeState(juce::MemoryBlock& block, int) override { block.append("host", 4); }
  void readState(const void* data, int size, int source) override {
    // The text is built from pointer and size because the data carries no promise of a terminating
    // zero. One entry is added per call, so the length of readStates is the number of loads that
    // reached the processor.
    readStates.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
    readSource = source;
  }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }

  // Hands out the current text of the state field as raw UTF-8 without a terminating zero, and
  // keeps the flag so that a test can check the browser asked for the state on behalf of a preset.
  void getState(juce::MemoryBlock& out, bool forPreset) override {
    out.replaceAll(state.toRawUTF8(), state.getNumBytesAsUTF8());
    gotForPreset = forPreset;
  }
  void setStateDirty(bool d) override { dirty = d; }
  bool isStateDirty() override { return dirty; }
  void setStateName(const juce::String& n) override { name = n; }
  juce::String getStateName() override { return name; }
  void setSourcePresetId(const juce::String& id) override { sourceId = id; }
  juce::String getSourcePresetId() override { return sourceId; }

  juce::String state = "state now", name, sourceId;
  bool dirty = false, gotForPreset = false;
  std::vector<std::string> readStates;
  // Starts at -1 so that the source value 1 expected after a load can only come from a real
  // readState() call.
  int readSource = -1;
};

// The product's side of the browser: the hooks answer from public fields that a test may flip
// between two calls. The defaults allow changes and ask for confirmation, so a test that wants a
// refusal has to say so.
class Browser : public PresetManagerComponentBase {
 public:
  using PresetManagerComponentBase::PresetManagerComponentBase;
  bool canModifyPresets() override { return mayModify; }
  bool shouldConfirmDiscard() override { return confirmDiscard; }
  bool shouldConfirmOverwrite() override { return confirmOverwrite; }
  juce::File getDefaultFileLocation() override { return location; }
  void setDefaultFileLocation(const juce::File& folder) override { location = folder; }

  bool mayModify = true, confirmDiscard = true, confirmOverwrite = true;
  juce::File location;
};

// Runs the message loop for 30 ms. Database broadcasts and triggered clicks arrive as messages, so
// a test that changes something must call this before it reads what the lists show. Reads that go
// straight to the database can do without it.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

// Holds two open databases, a processor, the scripted dialogs and at most one browser. Tests act
// through the browser and then mostly check the user database itself, so a list that merely looks
// right is not enough to pass.
struct LegacyBrowser : ::testing::Test {
  void SetUp() override {
    PresetManager::createDatabase(userFile);
    PresetManager::createDatabase(factoryFile);
    ASSERT_TRUE(user.open(true, false));
    ASSERT_TRUE(factory.open(true, false));
    // Slot 1 of Mixes stays empty, and many tests lean on that: it is the slot that cannot be
    // loaded, the one a save must ask a name for, and the gap that copies and exports have to
    // keep.
    browsertest::addBank(user, "Mixes", {"Warm", "", "Bright", "Wide"});
    browsertest::addBank(user, "Drums", {"Punch", "Room"});
    browsertest::addBank(factory, "Factory A", {"Alpha", "Beta"});
    browsertest::addBank(factory, "Factory B", {});
    // Lets messages left over from the seeding go out before a browser exists, so that a test's
    // browser starts from a settled database.
    pump();
  }
  // Builds the browser under test with the given mode and wires it to the scripted dialogs. The
  // lists get real sizes because mouse tests work with row heights and positions, and the default
  // file location is moved into the temporary folder.
  Browser& open(int mode = 0) {
    // The new browser is constructed before the assignment destroys the old one. A test that wants
    // the old one gone first, as the rebuild test does, has to reset the pointer itself.
    browser = std::make_unique<Browser>("legacyBrowser", user, &factory, processor, mode, 0);
    browser->setDialogs(&dialogs);
    browser->setBounds(0, 0, 300, 400);
    browser->getBankListBox().setBounds(0, 0, 300, 150);
    browser->getPresetListBox().setBounds(0, 160, 300, 200);
    browser->location = juce::File(juce::String(folder.path()));
    return *browser;
  }
  // Reads the slots of a bank from the user database, with an empty slot shown as "", so that one
  // comparison checks the names, the order and the gaps together.
  Strings slotNames(int bank) const {
    Strings out;
    for (int s = 0; s < user.getNumPresets(bank); ++s)
      out.push_back(user.isPresetEmpty(bank, s) ? "" : user.getPresetName(bank, s).toStdString());
    return out;
  }
  Strings bankNames() const {
    Strings out;
    for (int b = 0; b < user.getNumBanks(); ++b) out.push_back(user.getBankName(b).toStdString());
    return out;
  }
  juce::File file(const juce::String& name) const { return juce::File(juce::String(folder / name.toStdString())); }
  // Writes a preset file straight from the user database, bypassing the browser's export, so the
  // import tests do not depend on the export code. The file name is independent of the preset's
  // own name.
  void writePresetFile(const juce::String& name, int bank, int slot) { user.createPresetXml(bank, slot)->writeTo(file(name)); }

  // Member order matters from here on. JUCE must be initialised before the managers and the
  // browser are built and must outlive them, and members are destroyed in reverse order.
  juce::ScopedJuceInitialiser_GUI gui;
  testsupport::TempFolder folder;
  // Built from folder, so it has to stay declared after it; the two managers below in turn take
  // these files.
  juce::File userFile{juce::String(folder / "user.db")}, factoryFile{juce::String(folder / "factory.db")};
  PresetManager user{kProduct, 0, userFile};
  PresetManager factory{kProduct, 0, factoryFile};
  TestProcessor processor;
  ScriptedDialogs dialogs;
  // Declared last so that it is destroyed first, while the databases, the processor and the
  // dialogs it was given still exist.
  std::unique_ptr<Browser> browser;
};

}  // namespace

// Pins the children's names, component ids and order, since a product finds the parts by name to
// lay them out and style them. A change in this list would break such lookups.
TEST_F(LegacyBrowser, buildsItsChildrenAndShowsTheFirstBank) {
  auto& b = open();
  const Strings expected = {"loadedPresetLabel:loaded",   "presetDirtyIndicator:dirty", "bankListBox:banklist",
                            "addBankButton:addbank",      "removeBankButton:removebank", "presetListBox:presetlist",
                            "loadPresetButton:loadpreset", "savePresetButton:savepreset", "clearPresetButton:clearpreset"};
  Strings children;
  for (auto* c : b.getChildren()) children.push_back((c->getName() + ":" + c->getComponentID()).toStdString());
  EXPECT_EQ(children, expected);
  EXPECT_EQ(b.findComponent<juce::Label>("loadedPresetLabel")->getText(), "Last Loaded Preset");
  b.setLoadedPresetName("Warm");
  EXPECT_EQ(b.findComponent<juce::Label>("loadedPresetLabel")->getText(), "Warm");
  // An assertion rather than an expectation, because the pointer is dereferenced two lines further
  // down.
  ASSERT_NE(b.findComponent<juce::Component>("presetDirtyIndicator"), nullptr);
  b.setDirtyIndicatorVisible(false);
  EXPECT_FALSE(b.findComponent<juce::Component>("presetDirtyIndicator")->isVisible());
  EXPECT_EQ(b.getBankListBox().getModel()->getNumRows(), 2);
  EXPECT_EQ(b.getShownBank(), 0);
  EXPECT_EQ(b.getPresetListBox().getModel()->getNumRows(), 4);
  // The last argument decides the kind of button: with 7 the clear and add buttons are image
  // buttons, while the browser from open(), which passes 0, has a text button for adding a bank. A
  // null factory database is accepted as well.
  auto image = std::make_unique<Browser>("images", user, nullptr, processor, 0, 7);
  EXPECT_NE(dynamic_cast<juce::ImageButton*>(image->findComponent<juce::Component>("clearPresetButton")), nullptr);
  EXPECT_NE(dynamic_cast<juce::ImageButton*>(image->findComponent<juce::Component>("addBankButton")), nullptr);
  EXPECT_NE(dynamic_cast<juce::TextButton*>(b.findComponent<juce::Component>("addBankButton")), nullptr);
}

// Changes the database behind the browser's back and checks that the lists catch up, through
// adding and deleting banks and finally closing and reopening the whole database.
TEST_F(LegacyBrowser, listsFollowTheDatabasesBroadcasts) {
  auto& b = open();
  auto rows = [&](juce::ListBox& list) { return list.getModel()->getNumRows(); };
  browsertest::addBank(user, "Keys", {"Rhodes"});
  pump();
  EXPECT_EQ(rows(b.getBankListBox()), 3);
  // A slot inserted into the shown bank shows once the bank's broadcast arrives.
  user.insertEmptyPreset(0, 4, true);
  user.deleteBank(2, true);
  pump();
  EXPECT_EQ(rows(b.getBankListBox()), 2);
  // Row 2 is chosen before the database closes. Both lists then drop to zero rows, and after
  // reopening the same bank and row must be selected again, so the selection has to survive the
  // time without any rows.
  b.getPresetListBox().selectRow(2);
  user.close(true);
  pump();
  EXPECT_EQ(rows(b.getBankListBox()), 0);
  EXPECT_EQ(rows(b.getPresetListBox()), 0);
  ASSERT_TRUE(user.open(true, true));
  pump();
  EXPECT_EQ(rows(b.getBankListBox()), 2);
  EXPECT_EQ(b.getShownBank(), 0);
  EXPECT_EQ(b.getPresetListBox().getSelectedRow(), 2);
}

// Compares whole menus as text. An entry reads id:text:enabled, a dash is a separator, and a
// submenu starts with "sub:" followed by its entries in the same flat list. The ids matter because
// a menu's answer is one of them.
TEST_F(LegacyBrowser, menusHaveTheirEntriesAndEnabledStates) {
  auto& b = open();
  EXPECT_EQ(describeMenu(b.createBackgroundMenu()), (Strings{"1:Paste:0", "2:Create new:1", "3:Import from file:1"}));
  // The restore entries take their ids from 14 upwards in factory bank order, so Factory A is 14
  // and Factory B is 15. The paste submenu and its entries are disabled because the clipboard is
  // still empty.
  const Strings bankMenuNoClip = {"1:Rename:1", "-", "sub:Create new...:1", "6:before this:1", "7:after this:1",
                                  "8:Delete:1", "-", "2:Copy:1", "3:Cut:1", "sub:Paste...:0", "4:before this:0",
                                  "5:after this:0", "-", "sub:Import from file...:1", "9:before this:1",
                                  "10:after this:1", "13:Export to file:1", "-",
                                  "sub:Restore from factory bank...:1", "14:Factory A:1", "15:Factory B:1"};
  EXPECT_EQ(describeMenu(b.createBankMenu(0)), bankMenuNoClip);
  // Slot 1 is empty, so whatever needs content is disabled and just saving and importing remain
  // possible.
  EXPECT_EQ(describeMenu(b.createPresetMenu(0, 1)),
            (Strings{"1:Rename:0", "-", "5:Load:0", "6:Save:1", "7:Clear:0", "-", "2:Copy:0", "3:Cut:0", "4:Paste:0",
                     "-", "8:Import from file:1", "9:Export to file:0"}));
  // Any text in the clipboard enables pasting, even text that is no bank or preset. Whether it is
  // valid is decided when the paste runs, which then reports an error.
  dialogs.clipboard = "something";
  EXPECT_EQ(describeMenu(b.createBackgroundMenu())[0], "1:Paste:1");
  const Strings bankMenu = describeMenu(b.createBankMenu(0));
  // Indices into the flattened list count separators and submenu titles too: entry 9 is the paste
  // submenu itself and entry 10 its first item.
  EXPECT_EQ(bankMenu[9], "sub:Paste...:1");
  EXPECT_EQ(bankMenu[10], "4:before this:1");
  EXPECT_EQ(describeMenu(b.createPresetMenu(0, 0)),
            (Strings{"1:Rename:1", "-", "5:Load:1", "6:Save:1", "7:Clear:1", "-", "2:Copy:1", "3:Cut:1", "4:Paste:1",
                     "-", "8:Import from file:1", "9:Export to file:1"}));
  // Without a factory database there is no restore submenu.
  Browser plain("plain", user, nullptr, processor, 0, 0);
  EXPECT_EQ(describeMenu(plain.createBankMenu(0)).back(), "13:Export to file:1");

  // A right click on a bank row runs its menu; the answer is the action.
  dialogs.menuAnswers = {7};
  // Answer 7 is "after this" in the create submenu and the click is on row 0, so the new bank
  // lands at index 1, between Mixes and Drums. The blanks around the name must be trimmed off.
  dialogs.names = {juce::String("  Between  ")};
  b.getBankListBox().getModel()->listBoxItemClicked(0, mouseEvent(b.getBankListBox(), {5, 5}, rightButton()));
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Between", "Drums"}));
  // Copying an empty slot empties the clipboard, which disables "Paste".
  b.copyPreset(false, 0, 1);
  EXPECT_EQ(dialogs.clipboard, "");
  EXPECT_EQ(describeMenu(b.createBackgroundMenu())[0], "1:Paste:0");
}

// The selection lives in the processor's properties: "lsB" holds the bank row and "lsP;" plus the
// bank index the preset row chosen in that bank. This way it outlasts the browser, which may be
// closed and opened many times.
TEST_F(LegacyBrowser, selectionSurvivesARebuildAndForgetsDeletedBanks) {
  {
    auto& b = open();
    // Leaves row 1 chosen in bank 1 and row 3 in bank 0, ending on bank 0. Each bank must keep its
    // own row while the other one is shown.
    b.getBankListBox().selectRow(1);
    b.getPresetListBox().selectRow(1);
    b.getBankListBox().selectRow(0);
    b.getPresetListBox().selectRow(3);
  }
  // Destroying the browser comes before reading the properties and before open(), so the next
  // browser finds only what was stored.
  browser.reset();
  auto& p = processor.getProperties();
  EXPECT_EQ(p.getValue("lsB"), "0");
  EXPECT_EQ(p.getValue("lsP;0"), "3");
  EXPECT_EQ(p.getValue("lsP;1"), "1");
  // Changes the stored bank by hand. The rebuilt browser must open bank 1 with its row 1, which
  // shows that it reads the properties instead of falling back to the first bank.
  p.setValue("lsB", 1);
  auto& rebuilt = open();
  EXPECT_EQ(rebuilt.getShownBank(), 1);
  EXPECT_EQ(rebuilt.getPresetListBox().getSelectedRow(), 1);
  rebuilt.getBankListBox().selectRow(0);
  EXPECT_EQ(rebuilt.getPresetListBox().getSelectedRow(), 3);
  rebuilt.deleteBank(1, false);
  pump();
  rebuilt.saveSelectionState();
  // The deleted bank's entry has to disappear, or a bank later created at index 1 would inherit a
  // row that was chosen in another bank.
  EXPECT_FALSE(p.containsKey("lsP;1"));
  EXPECT_EQ(p.getValue("lsP;0"), "3");
  // With no bank selected the key is removed rather than stored as some invalid row.
  rebuilt.getBankListBox().deselectAllRows();
  rebuilt.saveSelectionState();
  EXPECT_FALSE(p.containsKey("lsB"));
}

// In flag mode a click is judged by its position: inside the star column it toggles the flag,
// elsewhere it acts on the row. An empty slot has no star to toggle.
TEST_F(LegacyBrowser, starClicksInFlagModeToggleTheFlagWithoutAMenu) {
  auto& b = open(PresetManagerComponentBase::kFlagMode);
  b.setFlagColumnWidth(20);
  auto& list = b.getPresetListBox();
  auto* model = list.getModel();
  // Mouse positions are measured from the top of the list, so the middle of row 0 is half a row
  // height and the middle of row 1, used further down, is one row height more.
  const float rowMiddle = static_cast<float>(list.getRowHeight()) / 2;
  const float starX = b.getFlagPosition().x;
  model->listBoxItemClicked(0, mouseEvent(list, {starX, rowMiddle}, leftButton()));
  pump();
  EXPECT_EQ(user.getPresetFlag(0, 0), 1);
  model->listBoxItemClicked(0, mouseEvent(list, {starX, rowMiddle}, leftButton()));
  EXPECT_EQ(user.getPresetFlag(0, 0), 0);
  EXPECT_TRUE(dialogs.menus.empty());
  // A double click on the star loads nothing; elsewhere on the row it loads.
  model->listBoxItemDoubleClicked(0, mouseEvent(list, {starX, rowMiddle}, leftButton(), 2));
  EXPECT_EQ(processor.name, "");
  // With a star column 20 wide, x = 30 lies beyond it, so this double click is one on the row and
  // loads the preset.
  model->listBoxItemDoubleClicked(0, mouseEvent(list, {30, rowMiddle}, leftButton(), 2));
  EXPECT_EQ(processor.name, "Warm");
  // On an empty slot the star area is the row: a right click there opens the menu.
  model->listBoxItemClicked(1, mouseEvent(list, {starX, rowMiddle + list.getRowHeight()}, rightButton()));
  EXPECT_EQ(user.getPresetFlag(0, 1), 0);
  EXPECT_EQ(dialogs.menus.size(), 1u);
}

// Imports a good, a broken and another good file twice, once going on after the error and once
// aborting. Aborting keeps the bank and what was imported up to then.
TEST_F(LegacyBrowser, importingSeveralFilesSkipsAnInvalidOneOnContinue) {
  writePresetFile("First.cxp", 0, 0);
  // An unfinished tag, so the file cannot be parsed as XML at all.
  testsupport::writeFileText(folder / "Broken.cxp", "<preset name=\"x\"");
  writePresetFile("Third.cxp", 1, 1);
  auto& b = open();
  struct Case {
    bool continueAfterError;
    Strings slots;
  };
  // Continuing gives two slots with no gap where the broken file was, aborting leaves one. The
  // slots are named after the files: First.cxp was written from the preset Warm, yet its slot is
  // called First.
  for (const auto& c : {Case{true, {"First", "Third"}}, Case{false, {"First"}}}) {
    SCOPED_TRACE(c.continueAfterError);
    dialogs.questions.clear();
    // The second name comes without an extension, and the question checked below names Broken.cxp,
    // so the browser must add the extension before it reads the file.
    dialogs.openManyAnswers = {{file("First.cxp"), file("Broken"), file("Third.cxp")}};
    dialogs.answers = {c.continueAfterError};
    dialogs.names = {juce::String("Imported")};
    b.importPresetFilesAsBank(-1);
    pump();
    // The position -1 appends, so the new bank is the last one in both rounds, although the second
    // round starts with the first round's bank already there.
    const int bank = user.getNumBanks() - 1;
    EXPECT_EQ(user.getBankName(bank), "Imported");
    EXPECT_EQ(slotNames(bank), c.slots);
    EXPECT_EQ(b.getBankListBox().getSelectedRow(), bank);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "Invalid preset|\"" + (folder / "Broken.cxp") +
                                        "\"\ndoes not contain a valid preset for this product and will be "
                                        "skipped|Continue with next file|Abort");
  }
  EXPECT_EQ(dialogs.openPatterns.back(), "*.cxp");
}

TEST_F(LegacyBrowser, exportAddsTheExtensionOnlyWhenTheNameHasNone) {
  auto& b = open();
  b.mayModify = false;  // exporting changes nothing, so it is never refused
  // The three names cover both branches: "bank" and "one" have no extension and gain .cxb and
  // .cxp, while "bank.xml" keeps the one the user typed.
  dialogs.saveAnswers = {file("bank"), file("bank.xml"), file("one")};
  b.exportBank(0);
  b.exportBank(1);
  b.exportPreset(0, 0);
  EXPECT_TRUE(file("bank.cxb").existsAsFile());
  EXPECT_TRUE(file("bank.xml").existsAsFile());
  EXPECT_FALSE(file("bank.xml.cxb").existsAsFile());
  EXPECT_TRUE(file("one.cxp").existsAsFile());
  EXPECT_EQ(dialogs.saveProposals.size(), 3u);
  // What was written reads back as the bank.
  b.mayModify = true;
  // The bare name must find bank.cxb, so opening completes the extension the same way as saving
  // does.
  dialogs.openAnswers = {file("bank")};
  b.importBank(-1);
  pump();
  // The imported bank shares its name with the first one; duplicate names are allowed and the
  // import does not replace the existing bank.
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums", "Mixes"}));
  EXPECT_EQ(slotNames(2), slotNames(0));
  EXPECT_EQ(b.getBankListBox().getSelectedRow(), 2);
}

// Walks through the operations that ask first, answers no or cancels, and checks that nothing
// changed. It goes on to invalid input and then to a product that forbids changes.
TEST_F(LegacyBrowser, eachOperationsQuestionsAndNoLeavesTheDatabaseAlone) {
  auto& b = open();
  // Needed for the unsaved changes question, which loading asks about a modified state.
  processor.dirty = true;
  struct Case {
    const char* question;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"Delete bank|Do you really want to delete this bank? This operation cannot be undone|Yes|No",
       [&] { b.deleteBank(0, true); }},
      {"Clear preset|Do you really want to clear this preset? This operation cannot be undone|Yes|No",
       [&] { b.clearPreset(0, 0, true); }},
      {"Restore bank|The current content of this bank will be entirely replaced with factory presets. "
       "Continue?|Yes|No",
       [&] { b.restoreFactoryBank(0, 0); }},
      {"Unsaved changes|Loading a new preset will discard unsaved changes. Continue?|Yes|No",
       [&] { b.loadPreset(0, 0); }},
      {"Overwriting preset|You are overwriting this preset, its previous content will be lost. Continue?|Yes|No",
       [&] { b.savePreset(0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    dialogs.questions.clear();
    // One refusal per case. The comparison with a single expected question also catches an
    // operation that asks twice or not at all.
    dialogs.answers = {false};
    c.run();
    pump();
    EXPECT_EQ(dialogs.questions, Strings{c.question});
    EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));
    EXPECT_EQ(slotNames(0), (Strings{"Warm", "", "Bright", "Wide"}));
    EXPECT_TRUE(processor.readStates.empty());
  }

  // Names: the title, the proposal, and a cancel that changes nothing.
  dialogs.names = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  b.createBank(-1);
  b.renameBank(1);
  // With no state name to propose, saving falls back to "New preset" and the slot's number counted
  // from one, so slot 1 gives "New preset 2". The slot is empty, so a name is asked for instead of
  // the overwrite question.
  processor.name = "";
  b.savePreset(0, 1);
  b.renamePreset(0, 2);
  EXPECT_EQ(dialogs.nameTitles, (Strings{"Enter bank name||New bank", "Enter bank name||Drums",
                                         "Enter preset name||New preset 2", "Enter preset name||Bright"}));
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));

  // Errors for what is not a bank or a preset of this product.
  dialogs.clipboard = "<bank name=\"x\" product_name=\"Other\"/>";
  testsupport::writeFileText(folder / "nothing.cxb", "not xml");
  testsupport::writeFileText(folder / "nothing.cxp", "<preset/>");
  // The first name gets the bank extension and leads to a file that is not XML. The second leads
  // to a file that parses well but holds no preset of this product. Both must end in the same kind
  // of message.
  dialogs.openAnswers = {file("nothing"), file("nothing.cxp")};
  b.pasteBank(0);
  b.pastePreset(0, 0);
  b.importBank(0);
  b.importPreset(0, 1);
  pump();
  EXPECT_EQ(dialogs.messages,
            (Strings{"Invalid bank|The clipboard content is not a valid bank for this product",
                     "Invalid preset|The clipboard content is not a valid preset for this product",
                     "Invalid bank|The file does not contain a valid bank for this product",
                     "Invalid preset|The file does not contain a valid preset for this product"}));
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));
  EXPECT_EQ(slotNames(0), (Strings{"Warm", "", "Bright", "Wide"}));
  // Paste and import hold a place in the remembered selections all the same.
  EXPECT_EQ(b.getRememberedPresets().size(), 4);

  // A product that refuses changes gets none.
  b.mayModify = false;
  // Cleared so that the check below proves the refusal comes before the question: deleting with
  // confirmation must not even ask when changes are forbidden.
  dialogs.questions.clear();
  b.deleteBank(0, true);
  b.clearPreset(0, 0, false);
  b.createBank(-1);
  pump();
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));
  EXPECT_EQ(slotNames(0), (Strings{"Warm", "", "Bright", "Wide"}));
}

TEST_F(LegacyBrowser, loadAndSaveMoveStateBetweenProcessorAndPreset) {
  auto& b = open();
  b.loadPreset(0, 1);  // empty: nothing
  b.loadPreset(0, 2);
  pump();
  // Exactly one entry also proves that loading the empty slot before it did not reach the
  // processor.
  ASSERT_EQ(processor.readStates.size(), 1u);
  EXPECT_EQ(processor.readStates[0], "content of Bright");
  EXPECT_EQ(processor.readSource, 1);
  EXPECT_EQ(processor.name, "Bright");
  // A load records the preset's id, not its position. The save below compares against it to decide
  // whether it would overwrite a foreign preset.
  EXPECT_EQ(processor.sourceId, juce::String(user.getPresetId(0, 2)));
  EXPECT_FALSE(processor.dirty);

  // Saving over the preset the state came from asks nothing.
  processor.dirty = true;
  processor.state = "tweaked";
  // The state is dirty and the slot is filled, yet no question may appear, because the source id
  // matches this slot. In the questions test the id is unset and the same kind of save does ask.
  b.savePreset(0, 2);
  EXPECT_TRUE(dialogs.questions.empty());
  juce::MemoryBlock stored;
  user.getPresetContent(0, 2, stored);
  EXPECT_EQ(stored.toString(), "tweaked");
  EXPECT_TRUE(processor.gotForPreset);
  EXPECT_FALSE(processor.dirty);

  // Into an empty slot under a new name.
  dialogs.names = {juce::String(" Fresh ")};
  b.savePreset(0, 1);
  pump();
  // The proposal is the name of the loaded state, Bright, and not the numbered default, which
  // serves a state without a name.
  EXPECT_EQ(dialogs.nameTitles, Strings{"Enter preset name||Bright"});
  EXPECT_EQ(slotNames(0), (Strings{"Warm", "Fresh", "Bright", "Wide"}));
  EXPECT_EQ(processor.name, "Fresh");
  // After saving to another slot the state belongs to that slot, so a further save there would
  // count as saving over its own source.
  EXPECT_EQ(processor.sourceId, juce::String(user.getPresetId(0, 1)));
}

// Cutting is a copy followed by a removal, and the removal must depend on the copy having worked.
// Otherwise a clipboard failure would destroy the user's bank or preset.
TEST_F(LegacyBrowser, clipboardAndFactoryOperationsLoseNoBank) {
  auto& b = open();
  // A cut whose copy did not reach the clipboard keeps the bank and the preset.
  dialogs.clipboardWorks = false;
  b.copyBank(true, 0);
  b.copyPreset(true, 0, 0);
  pump();
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));
  EXPECT_EQ(slotNames(0)[0], "Warm");
  dialogs.clipboardWorks = true;
  b.copyBank(true, 0);
  pump();
  EXPECT_EQ(bankNames(), Strings{"Drums"});
  EXPECT_TRUE(dialogs.clipboard.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // Mixes was first and returns at index 1, behind Drums. The paste must honour the given position
  // and bring back the empty slot as well.
  b.pasteBank(1);
  pump();
  EXPECT_EQ(bankNames(), (Strings{"Drums", "Mixes"}));
  EXPECT_EQ(slotNames(1), (Strings{"Warm", "", "Bright", "Wide"}));
  b.copyPreset(true, 1, 0);
  // Slot 1 of Drums held Room, which the pasted Warm replaces in place; the bank still has two
  // slots afterwards.
  b.pastePreset(0, 1);
  pump();
  EXPECT_EQ(slotNames(0), (Strings{"Punch", "Warm"}));
  // Cutting a preset empties its slot instead of removing it, so the presets behind it keep their
  // positions.
  EXPECT_EQ(slotNames(1)[0], "");

  // Restoring replaces the bank in place; a factory bank that cannot be had changes nothing.
  dialogs.answers = {true, true};
  b.restoreFactoryBank(1, 0);
  // The factory database has two banks, so index 9 finds nothing. Drums must keep its name and
  // presets even though the script would answer yes.
  b.restoreFactoryBank(0, 9);
  pump();
  EXPECT_EQ(bankNames(), (Strings{"Drums", "Factory A"}));
  EXPECT_EQ(slotNames(1), (Strings{"Alpha", "Beta"}));
  EXPECT_EQ(slotNames(0), (Strings{"Punch", "Warm"}));
}

// Renders a fully coloured browser into a PNG for people to look at, and checks one pixel so that
// the drawing of the star is tested as well.
TEST_F(LegacyBrowser, screenshot) {
  if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  auto& b = open(PresetManagerComponentBase::kFlagMode);
  // Flags the preset in row 2, the same row that is selected before the snapshot, so its star must
  // appear in the colour for a star both flagged and selected.
  user.setPresetFlag(0, 2, 1, true);
  pump();
  b.setIndexColumnWidth(24);
  b.setFlagColumnWidth(20);
  const std::pair<int, juce::uint32> colours[] = {
      {PresetManagerComponentBase::bankRowBackgroundColourId, 0xff202428},
      {PresetManagerComponentBase::bankRowSelectedBackgroundColourId, 0xff3a6ea5},
      {PresetManagerComponentBase::bankNameColourId, 0xffe0e0e0},
      {PresetManagerComponentBase::bankNameSelectedColourId, 0xffffffff},
      {PresetManagerComponentBase::bankNumberColourId, 0xff909090},
      {PresetManagerComponentBase::bankNumberSelectedColourId, 0xffd0d0d0},
      {PresetManagerComponentBase::presetRowBackgroundColourId, 0xff1a1d20},
      {PresetManagerComponentBase::presetRowSelectedBackgroundColourId, 0xff3a6ea5},
      {PresetManagerComponentBase::presetNameColourId, 0xffe0e0e0},
      {PresetManagerComponentBase::presetNameSelectedColourId, 0xffffffff},
      {PresetManagerComponentBase::presetNumberColourId, 0xff909090},
      {PresetManagerComponentBase::presetNumberSelectedColourId, 0xffd0d0d0},
      {PresetManagerComponentBase::starColourId, 0xff505050},
      {PresetManagerComponentBase::starSelectedColourId, 0xff707070},
      {PresetManagerComponentBase::flaggedStarColourId, 0xffffc000},
      {PresetManagerComponentBase::flaggedStarSelectedColourId, 0xffffd040}};
  for (const auto& [id, argb] : colours) b.setColour(id, juce::Colour(argb));
  // Laid out as a product would: the lists above their buttons, the loaded preset below.
  b.setSize(300, 470);
  b.getBankListBox().setBounds(0, 0, 300, 120);
  b.findComponent<juce::Component>("addBankButton")->setBounds(0, 122, 148, 24);
  b.findComponent<juce::Component>("removeBankButton")->setBounds(152, 122, 148, 24);
  b.getPresetListBox().setBounds(0, 150, 300, 200);
  int left = 0;
  // Buttons 98 wide at steps of 101 start at 0, 101 and 202, so the last one ends at 300, the full
  // width.
  for (const char* name : {"loadPresetButton", "savePresetButton", "clearPresetButton"}) {
    auto* button = b.findComponent<juce::TextButton>(name);
    // Keeps the part of the component name before "Preset", so "loadPresetButton" becomes LOAD.
    button->setButtonText(juce::String(name).upToFirstOccurrenceOf("Preset", false, false).toUpperCase());
    button->setBounds(left, 354, 98, 24);
    left += 101;
  }
  b.findComponent<juce::TextButton>("addBankButton")->setButtonText("ADD BANK");
  b.findComponent<juce::TextButton>("removeBankButton")->setButtonText("REMOVE BANK");
  auto* loaded = b.findComponent<juce::Label>("loadedPresetLabel");
  loaded->setColour(juce::Label::textColourId, juce::Colours::black);
  loaded->setBounds(0, 384, 200, 24);
  b.setLoadedPresetName("Bright");
  b.findComponent<juce::Component>("presetDirtyIndicator")->setBounds(205, 390, 12, 12);
  b.getPresetListBox().selectRow(2);
  b.addToDesktop(0);
  b.setVisible(true);
  pump();
  const juce::Image image = b.createComponentSnapshot(b.getLocalBounds());
  const char* dir = std::getenv("VELMOR_SCREENSHOT_DIR");
  juce::File out(dir ? juce::String(dir) + "/legacy_browser.png" : juce::String(folder / "legacy_browser.png"));
  // A JUCE file output stream appends to an existing file, so an old screenshot has to go first or
  // the new image would land behind it.
  out.deleteFile();
  juce::FileOutputStream stream(out);
  ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
  // The flagged star is drawn in its colour at the star column.
  const int y = b.getPresetListBox().getY() + 2 * b.getPresetListBox().getRowHeight() +
                b.getPresetListBox().getRowHeight() / 2;
  // The list starts at x = 0, so the star's position in the row is also its position in the image.
  // The y value above does need the list's own offset added.
  const int x = static_cast<int>(b.getFlagPosition().x);
  // This is the flagged and selected star colour from the table; 0xffffc000 would mean that the
  // selection was ignored.
  EXPECT_EQ(image.getPixelAt(x, y).getARGB(), 0xffffd040u);
  b.removeFromDesktop();
}

// Checks that buttons and keys act on the selected or given row and end up in the same operations,
// with the same questions, that other tests call directly.
TEST_F(LegacyBrowser, buttonsKeysAndSelectionByIdStartTheirOperations) {
  auto& b = open();
  // triggerClick() just posts a message, so the click takes effect in the pump that follows it.
  auto click = [&](const char* name) { b.findComponent<juce::Button>(name)->triggerClick(); pump(); };
  // Without a selected preset row the preset buttons do nothing.
  b.getPresetListBox().deselectAllRows();
  click("loadPresetButton");
  click("clearPresetButton");
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_TRUE(processor.readStates.empty());

  b.getPresetListBox().selectRow(3);
  click("loadPresetButton");
  EXPECT_EQ(processor.name, "Wide");
  dialogs.answers = {true};
  click("clearPresetButton");
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(slotNames(0), (Strings{"Warm", "", "Bright", ""}));
  dialogs.names = {juce::String("Added")};
  click("addBankButton");
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums", "Added"}));
  b.getBankListBox().selectRow(2);
  dialogs.answers = {true};
  click("removeBankButton");
  EXPECT_EQ(bankNames(), (Strings{"Mixes", "Drums"}));
  // The last bank was selected and is gone, so the selection moves to the one that is now last
  // instead of pointing past the end.
  EXPECT_EQ(b.getBankListBox().getSelectedRow(), 1);

  // Keys: delete clears the preset (after asking), return loads a filled one only.
  auto* presets = b.getPresetListBox().getModel();
  b.getBankListBox().selectRow(0);
  // Reset so that a load by the return key shows up as a change of name; the earlier click had
  // left "Wide" here.
  processor.name = "";
  presets->returnKeyPressed(1);
  EXPECT_EQ(processor.name, "");
  presets->returnKeyPressed(2);
  EXPECT_EQ(processor.name, "Bright");
  dialogs.answers = {true};
  presets->deleteKeyPressed(2);
  pump();
  EXPECT_EQ(slotNames(0), (Strings{"Warm", "", "", ""}));

  // Bank 1 is not the one on show, so finding the preset must switch the bank first and then
  // select the row.
  b.selectPresetById(juce::String(user.getPresetId(1, 1)));
  EXPECT_EQ(b.getShownBank(), 1);
  EXPECT_EQ(b.getPresetListBox().getSelectedRow(), 1);
  // An id that matches no preset leaves the current selection as it is.
  b.selectPresetById("");
  EXPECT_EQ(b.getShownBank(), 1);
}

// A manager built with 2 gives banks of exactly two slots, unlike the fixture's managers, which
// pass 0. Three chosen files must then fill two slots and stop.
TEST_F(LegacyBrowser, importIntoAFixedSlotDatabaseTakesNoMoreFilesThanItsSlots) {
  writePresetFile("First.cxp", 0, 0);
  writePresetFile("Second.cxp", 0, 2);
  writePresetFile("Third.cxp", 1, 1);
  const juce::File fixedFile(juce::String(folder / "fixed.db"));
  PresetManager::createDatabase(fixedFile);
  PresetManager fixed(kProduct, 2, fixedFile);
  ASSERT_TRUE(fixed.open(true, false));
  // Declared after its database, so it is destroyed before it.
  Browser b("fixed", fixed, nullptr, processor, 0, 0);
  b.setDialogs(&dialogs);
  dialogs.openManyAnswers = {{file("First.cxp"), file("Second"), file("Third.cxp")}};
  b.importPresetFilesAsBank(-1);
  pump();
  ASSERT_EQ(fixed.getNumBanks(), 1);
  // No name is scripted here, and the bank carries the name that the dialog proposes for new
  // banks.
  EXPECT_EQ(fixed.getBankName(0), "New bank");
  ASSERT_EQ(fixed.getNumPresets(0), 2);
  EXPECT_EQ(fixed.getPresetName(0, 0), "First");
  EXPECT_EQ(fixed.getPresetName(0, 1), "Second");
  EXPECT_TRUE(dialogs.questions.empty());  // the third file was never tried
  // No files chosen: no name is asked and no bank made.
  dialogs.nameTitles.clear();
  b.importPresetFilesAsBank(-1);
  EXPECT_TRUE(dialogs.nameTitles.empty());
  EXPECT_EQ(fixed.getNumBanks(), 1);
}

// Colours set on the browser must be handed on to its children, because a JUCE component does not
// look at its parent's colours unless asked to.
TEST_F(LegacyBrowser, explicitlySetColoursReachTheButtonsAndLists) {
  auto& b = open();
  b.setColour(juce::ListBox::backgroundColourId, juce::Colours::red);
  b.setColour(juce::TextButton::buttonColourId, juce::Colours::green);
  EXPECT_EQ(b.getBankListBox().findColour(juce::ListBox::backgroundColourId), juce::Colours::red);
  EXPECT_EQ(b.getPresetListBox().findColour(juce::ListBox::backgroundColourId), juce::Colours::red);
  for (const char* name : {"addBankButton", "removeBankButton", "loadPresetButton", "savePresetButton", "clearPresetButton"})
    EXPECT_EQ(b.findComponent<juce::Component>(name)->findColour(juce::TextButton::buttonColourId),
              juce::Colours::green)
        << name;
  // The handing on is selective: the label has no use for a list background and must not receive
  // one.
  EXPECT_FALSE(b.findComponent<juce::Component>("loadedPresetLabel")->isColourSpecified(juce::ListBox::backgroundColourId));
}
