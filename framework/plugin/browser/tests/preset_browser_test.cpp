// The browser over a real user database: structure, layout, painting, menus, keys,
// clicks, selection memory and its reactions to database edits.

#include <gtest/gtest.h>

#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/browser/tests/browser_test_support.h"

namespace {

using browsertest::describeMenu;
using browsertest::leftButton;
using browsertest::mouseEvent;
using browsertest::rightButton;
using Browser = rk::PluginPresetManagerComponent;
using Strings = std::vector<std::string>;

// The banks are in the database before a browser exists, and the constructor opens none. Each test
// can thus edit the data or pick another browser class first, and browser() may be used only after
// rig.open().
struct BrowserTest : testing::Test {
  BrowserTest() {
    rig.addBank("Bank one", {"A1", "", "A3"});
    rig.addBank("Bank two", {"B1", "B2"});
    rig.addBank("Bank three", {});
  }
  Browser& browser() { return *rig.browser; }
  int selectedBank() { return browser().bankIndexForRow(browser().getBankList().getSelectedRow(), -1, -1); }
  browsertest::Rig rig;
};

TEST_F(BrowserTest, ChildrenNamesTextsAndLayout) {
  auto& b = rig.open();
  for (const char* name : {"loadedPresetLabel", "presetDirtyIndicator", "bankListBox", "bankAddButton",
                           "bankRemoveButton", "presetListBox", "presetLoadButton", "presetSaveButton",
                           "presetClearButton"})
    EXPECT_NE(b.findComponent(name), nullptr) << name;
  EXPECT_FALSE(b.findComponent("presetDirtyIndicator")->isVisible());  // the core is clean
  EXPECT_EQ(b.findComponent<juce::Button>("presetLoadButton")->getButtonText(), "LOAD");
  EXPECT_EQ(b.findComponent<juce::Button>("presetSaveButton")->getButtonText(), "SAVE");
  EXPECT_EQ(b.findComponent<juce::Button>("presetClearButton")->getButtonText(), "X");
  EXPECT_EQ(b.findComponent<juce::Button>("bankAddButton")->getButtonText(), "+");
  EXPECT_EQ(b.findComponent<juce::Button>("presetLoadButton")->getTooltip(), "Load the highlighted preset");
  EXPECT_FALSE(b.areEmptySlotsLoadable());

  // Odd sizes show the halves rounding toward zero.
  b.setSize(301, 401);
  // Traced for a width of 301: the label gets 301 - 10 = 291. The bank buttons get 301 / 2 = 150
  // each, which leaves the last column free. Load and save share 301 - 20 = 281, so 140 each, and
  // end at 280, one pixel before the clear button at 281. Downwards, the preset list runs from 203
  // to 381 and the 20-pixel button row ends at 401.
  const std::vector<std::pair<const char*, juce::Rectangle<int>>> expected = {
      {"loadedPresetLabel", {0, 0, 291, 20}},     {"presetDirtyIndicator", {291, 5, 10, 10}},
      {"bankListBox", {0, 20, 301, 160}},         {"bankAddButton", {0, 180, 150, 20}},
      {"bankRemoveButton", {150, 180, 150, 20}},  {"presetListBox", {0, 203, 301, 178}},
      {"presetLoadButton", {0, 381, 140, 20}},    {"presetSaveButton", {140, 381, 140, 20}},
      {"presetClearButton", {281, 381, 20, 20}}};
  for (const auto& [name, bounds] : expected) EXPECT_EQ(b.findComponent(name)->getBounds(), bounds) << name;
}

TEST(BrowserStyle, StyleFlagsMakeDrawableButtons) {
  browsertest::Rig rig;
  // Built directly on the rig's core rather than through rig.open(), because the style flags go in
  // through the constructor.
  Browser b("presetManager", rig.core.get(), Browser::kDrawableClearButton | Browser::kDrawableBankRemoveButton);
  EXPECT_NE(b.findComponent<juce::DrawableButton>("presetClearButton"), nullptr);
  EXPECT_NE(b.findComponent<juce::DrawableButton>("bankRemoveButton"), nullptr);
  // The add button has no flag set here and so stays a text button, which shows that the flags
  // work one by one.
  EXPECT_NE(b.findComponent<juce::TextButton>("bankAddButton"), nullptr);
}

TEST_F(BrowserTest, PaintsRowsWithNumbersNamesAndFlagStars) {
  // Set before the browser opens, so the star has to come from the stored flag and not from a
  // click.
  rig.user().setPresetFlag(0, 2, 1, false);
  auto& b = rig.open();
  // A see-through list, so that what the rows leave unpainted stays clear.
  b.getPresetList().setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
  b.getBankList().selectRow(0);
  juce::Image image(juce::Image::ARGB, 300, 600, true);
  {
    // The inner block ends the Graphics object, and with it the drawing, before the pixels are
    // read.
    juce::Graphics g(image);
    b.paintEntireComponent(g, false);
  }
  const auto bankRow0 = b.getBankList().getBounds().getTopLeft() + juce::Point<int>(0, 1);
  // Selected bank row: blue background at the left edge, white text somewhere in the number box.
  EXPECT_EQ(image.getPixelAt(bankRow0.x + 1, bankRow0.y + 1), juce::Colour(0xff0000ff));
  bool whiteNumber = false;
  for (int x = 0; x < 30; ++x)
    for (int y = 2; y < 20; ++y)
      whiteNumber |= image.getPixelAt(bankRow0.x + x, bankRow0.y + y).getBrightness() > 0.9f;
  EXPECT_TRUE(whiteNumber);
  // Preset rows of bank 0: the star of slot 0 in the unset colour, slot 2 orange, none for the empty slot.
  const auto list = b.getPresetList().getBounds();
  const int h = b.getPresetList().getRowHeight();
  // The star is centred 10 pixels in from the right edge of the visible row, which leaves out any
  // scroll bar. The click tests below use the same spot.
  const int starX = list.getX() + b.getPresetList().getVisibleRowWidth() - 10;
  auto starCentre = [&](int slot) { return image.getPixelAt(starX, list.getY() + slot * h + h / 2); };
  EXPECT_EQ(starCentre(2), juce::Colour(0xffffa500));
  // An unset star is drawn at 40 percent opacity: 0.4 * 255 = 102, give or take 2 for rounding.
  EXPECT_NEAR(starCentre(0).getAlpha(), 0.4 * 255, 2);
  // Zero alpha shows that nothing was drawn for the empty slot; this works because the list
  // background was made transparent above.
  EXPECT_EQ(starCentre(1).getAlpha(), 0);

  b.setShowPresetFlags(false);
  juce::Image plain(juce::Image::ARGB, 300, 600, true);
  {
    juce::Graphics g(plain);
    b.paintEntireComponent(g, false);
  }
  // The same point of slot 2 that was orange before is now clear.
  EXPECT_EQ(plain.getPixelAt(starX, list.getY() + 2 * h + h / 2).getAlpha(), 0);
}

TEST_F(BrowserTest, BankMenuHasItsIdsAndRunsTheChosenAction) {
  auto& b = rig.open();
  b.setMenuItemHeight(17);
  rig.dialogs.menuAnswers = {Browser::kBankRename};
  rig.dialogs.names = {juce::String("  Renamed  ")};
  b.listBoxItemClicked(&b.getBankModel(), 1, mouseEvent(b.getBankList(), {}, rightButton()));
  ASSERT_EQ(rig.dialogs.menus.size(), 1u);
  EXPECT_EQ(rig.dialogs.menuItemHeights[0], 17);
  // Items read "id:text:enabled", submenus "sub:text:enabled" and separators "-". The fixed ids
  // end at 13, and the factory banks follow in order from 14. Paste is disabled because the
  // clipboard is empty.
  EXPECT_EQ(describeMenu(rig.dialogs.menus[0]),
            (Strings{"1:Rename:1", "-", "sub:Create new...:1", "6:before this:1", "7:after this:1", "8:Delete:1",
                     "sub:Restore from factory bank...:1", "14:Factory A:1", "15:Factory B:1", "-", "2:Copy:1",
                     "3:Cut:1", "sub:Paste...:0", "4:before this:0", "5:after this:0", "-",
                     "sub:Import from file...:1", "9:before this:1", "10:after this:1", "13:Export to file:1"}));
  // The current name, "Bank two", is offered as the starting text of the dialog.
  EXPECT_EQ(rig.dialogs.nameTitles, (Strings{"Rename bank|Enter a new name for the bank|Bank two"}));
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Renamed", "Bank three"}));

  // A left click shows nothing.
  b.listBoxItemClicked(&b.getBankModel(), 1, mouseEvent(b.getBankList(), {}, leftButton()));
  EXPECT_EQ(rig.dialogs.menus.size(), 1u);
}

TEST_F(BrowserTest, PresetMenuOfAnEmptySlotEnablesOnlySavePasteAndImport) {
  auto& b = rig.open();
  b.getBankList().selectRow(0);
  // This text is no preset, yet Paste gets enabled: the menu goes by whether there is text at all,
  // and a bad one is refused when it is pasted.
  rig.dialogs.clipboard = "something";
  b.listBoxItemClicked(&b.getPresetModel(), 1, mouseEvent(b.getPresetList(), {}, rightButton()));
  ASSERT_EQ(rig.dialogs.menus.size(), 1u);
  EXPECT_EQ(describeMenu(rig.dialogs.menus[0]),
            (Strings{"1:Rename:0", "-", "5:Load:0", "6:Save:1", "7:Clear:0", "-", "2:Copy:0", "3:Cut:0", "4:Paste:1",
                     "-", "8:Import from file:1", "9:Export to file:0"}));
}

TEST_F(BrowserTest, BackgroundMenuAppendsANewBankAfterTheNameDialog) {
  auto& b = rig.open();
  rig.dialogs.menuAnswers = {Browser::kBackgroundCreate};
  b.backgroundClicked(&b.getBankModel(), mouseEvent(b.getBankList(), {}, rightButton()));
  EXPECT_EQ(describeMenu(rig.dialogs.menus[0]), (Strings{"1:Paste:0", "2:Create new:1", "3:Import from file:1"}));
  // No name was scripted, so the dialog returns its proposal, "New bank", and the bank goes to the
  // end.
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two", "Bank three", "New bank"}));
  // The preset list's background does nothing.
  b.backgroundClicked(&b.getPresetModel(), mouseEvent(b.getPresetList(), {}, rightButton()));
  EXPECT_EQ(rig.dialogs.menus.size(), 1u);
}

TEST_F(BrowserTest, ClickOnTheStarTogglesTheFlagOfAFullSlotOnly) {
  auto& b = rig.open();
  b.getBankList().selectRow(0);
  const juce::Point<float> star(static_cast<float>(b.getPresetList().getVisibleRowWidth() - 10),
                                static_cast<float>(b.getPresetList().getRowHeight() / 2));
  // Called on the browser itself, past the proxy, so two quick clicks on one row start no
  // second-click wait.
  b.listBoxItemClicked(&b.getPresetModel(), 0, mouseEvent(b.getPresetList(), star, leftButton()));
  EXPECT_EQ(rig.user().getPresetFlag(0, 0), 1);
  b.listBoxItemClicked(&b.getPresetModel(), 0, mouseEvent(b.getPresetList(), star, leftButton()));
  EXPECT_EQ(rig.user().getPresetFlag(0, 0), 0);
  b.listBoxItemClicked(&b.getPresetModel(), 1, mouseEvent(b.getPresetList(), star, leftButton()));
  // Slot 1 is empty and has no star, so the same point does nothing there.
  EXPECT_EQ(rig.user().getPresetFlag(0, 1), 0);
  EXPECT_TRUE(rig.dialogs.menus.empty());
}

TEST_F(BrowserTest, SecondClickOnABankRowRenamesItAfterTheWait) {
  auto& b = rig.open();
  rig.dialogs.names = {juce::String("Second")};
  auto& model = b.getBankModel();
  // Goes through the model rather than the browser's own handler, because the proxy is what keeps
  // the second-click timer.
  model.listBoxItemClicked(2, mouseEvent(b.getBankList(), {}, leftButton()));
  model.listBoxItemClicked(2, mouseEvent(b.getBankList(), {}, leftButton()));
  const auto end = juce::Time::getMillisecondCounter() + 10000;  // due in half a second
  // Pumps messages until the name dialog has been asked for, since the rename starts from a timer
  // callback.
  while (rig.dialogs.nameTitles.empty() && juce::Time::getMillisecondCounter() < end)
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two", "Second"}));
}

TEST_F(BrowserTest, KeysAndDoubleClicksOnRows) {
  auto& b = rig.open();
  b.getBankList().selectRow(0);
  rig.dialogs.answers = {false, true};
  b.deleteKeyPressed(&b.getPresetModel(), 0);  // "No"
  EXPECT_EQ(rig.slotNames(0), (Strings{"A1", "<empty>", "A3"}));
  b.deleteKeyPressed(&b.getPresetModel(), 0);  // "Yes"
  // Clearing leaves an empty slot behind, so A3 keeps index 2.
  EXPECT_EQ(rig.slotNames(0), (Strings{"<empty>", "<empty>", "A3"}));
  EXPECT_EQ(rig.dialogs.questions[0],
            "Clear preset|Do you really want to clear this preset? This operation cannot be undone|Yes|No");
  b.deleteKeyPressed(&b.getBankModel(), -1);  // no selected row: nothing
  EXPECT_EQ(rig.dialogs.questions.size(), 2u);
  // Both scripted answers are used up, so this question is accepted and the third bank goes.
  b.deleteKeyPressed(&b.getBankModel(), 2);
  EXPECT_EQ(rig.bankNames(), (Strings{"Bank one", "Bank two"}));
}

TEST_F(BrowserTest, DoubleClickAndReturnLoadASlotButNotOverTheStar) {
  auto& b = rig.open();
  auto& setup = rig.core->setup();
  // 11 is what slot 1 of bank two will hold. The value is then changed to 3, so a load shows as a
  // jump back to 11 and a refused one as 3.
  setup.value = 11;
  b.saveSlot(1, 1);  // full slot of another preset: the overwrite question, answered "Yes"
  setup.value = 3;
  b.getBankList().selectRow(1);
  const int rowHeight = b.getPresetList().getRowHeight();
  const juce::Point<float> star(static_cast<float>(b.getPresetList().getVisibleRowWidth() - 10),
                                static_cast<float>(rowHeight / 2));
  // Over the star a double click must not load, since its clicks are meant for the flag.
  b.listBoxItemDoubleClicked(&b.getPresetModel(), 1, mouseEvent(b.getPresetList(), star, leftButton(), 2));
  EXPECT_EQ(setup.value, 3);
  b.listBoxItemDoubleClicked(&b.getPresetModel(), 1, mouseEvent(b.getPresetList(), {10.0f, 5.0f}, leftButton(), 2));
  EXPECT_EQ(setup.value, 11);
  // The preset is still called B2: saving over a full slot replaces its content but keeps its
  // name.
  EXPECT_EQ(setup.getSourcePresetName(), "B2");
  setup.value = 4;
  b.returnKeyPressed(&b.getPresetModel(), 1);
  EXPECT_EQ(setup.value, 11);
}

TEST_F(BrowserTest, SelectionsSurviveAnEditorRebuild) {
  auto& b = rig.open();
  // Picks a different slot in each bank, slot 2 in the first and slot 1 in the second, to tell a
  // memory per bank from a single shared one.
  b.getBankList().selectRow(0);
  b.getPresetList().selectRow(2);
  b.getBankList().selectRow(1);
  b.getPresetList().selectRow(1);
  // Destroys the browser, so whatever brings the selections back has to be kept outside it.
  rig.close();
  auto& again = rig.open();
  EXPECT_EQ(again.getBankList().getSelectedRow(), 1);
  EXPECT_EQ(again.getPresetList().getSelectedRow(), 1);
  again.getBankList().selectRow(0);
  // Slot 2 was chosen before the rebuild, so the remembered slot of the bank not shown came back
  // as well.
  EXPECT_EQ(again.getPresetList().getSelectedRow(), 2);
}

TEST_F(BrowserTest, SelectionFollowsItsBankThroughInsertsMovesAndDeletes) {
  auto& b = rig.open();
  b.getBankList().selectRow(1);
  b.getPresetList().selectRow(1);
  // Edits the database behind the browser's back. The insert at 0 pushes the shown bank from index
  // 1 to 2, and both the shown index and the selected row have to follow.
  rig.user().insertNewBank(0, "Above", {}, true);
  EXPECT_EQ(b.getShownBank(), 2);
  EXPECT_EQ(b.getBankList().getSelectedRow(), 2);
  EXPECT_EQ(b.getPresetList().getSelectedRow(), 1);  // its slot came along

  rig.user().moveBank(2, 0, true);
  EXPECT_EQ(rig.bankNames()[0], "Bank two");
  EXPECT_EQ(b.getShownBank(), 0);
  EXPECT_EQ(b.getBankList().getSelectedRow(), 0);

  // Deleting the shown bank selects the one that moves into its row; the last one: none.
  rig.user().deleteBank(0, true);
  // The order was Bank two, Above, Bank one, Bank three; with the first gone, Above moves into row
  // 0 and is shown.
  EXPECT_EQ(b.getBankList().getSelectedRow(), 0);
  EXPECT_EQ(b.getShownBank(), 0);
  // Three banks are left, so row 2 is the last one and no bank can move up into its place.
  b.getBankList().selectRow(2);
  rig.user().deleteBank(2, true);
  EXPECT_EQ(b.getBankList().getSelectedRow(), -1);
  EXPECT_EQ(b.getShownBank(), -1);
}

TEST_F(BrowserTest, ClosingAndReopeningTheDatabaseEmptiesAndRefillsTheLists) {
  auto& b = rig.open();
  b.getBankList().selectRow(1);
  // Closes the database while the browser is still open; the lists must drop their rows rather
  // than keep indexes into a closed database.
  rig.user().close(true);
  EXPECT_EQ(b.getNumVisibleBanks(), 0);
  EXPECT_EQ(b.getShownBank(), -1);
  EXPECT_EQ(b.getPresetModel().getNumRows(), 0);
  rig.user().open(true, true);
  // The same browser fills its lists again when the database reopens; nobody has to rebuild it.
  EXPECT_EQ(b.getNumVisibleBanks(), 3);
  EXPECT_EQ(b.getBankModel().getNumRows(), 3);
}

// A product that hides the second bank.
class HidingBrowser : public Browser {
 public:
  // The base's constructor fills the list before this override exists.
  HidingBrowser(const juce::String& name, rk::PluginCore* core, int flags) : Browser(name, core, flags) {
    // The list comes first: restoring a selection maps a bank to its row, and that needs the
    // filtered rows.
    refreshBankList();
    restoreSelections();
  }
  // Goes by name rather than index, so the same bank stays hidden when inserts and moves shift the
  // indexes.
  bool isBankVisible(int bank) override { return getUserDatabase()->getBankName(bank) != "Bank two"; }
};

TEST_F(BrowserTest, HiddenBanksMapRowsToBankIndexesEverywhere) {
  auto& b = rig.open<HidingBrowser>();
  ASSERT_EQ(b.getNumVisibleBanks(), 2);
  // Row 0 is bank 0 and row 1 is bank 2, because the hidden bank 1 takes no row.
  EXPECT_EQ(b.getVisibleBank(1), 2);
  b.getBankList().selectRow(1);
  EXPECT_EQ(b.getShownBank(), 2);
  b.getPresetList().selectRow(0);
  // The stored value is the bank index, 2, and not the row, 1. A stored row would point at a
  // different bank as soon as the set of hidden banks changed.
  EXPECT_EQ(static_cast<int>(*rig.core->getProperties().getVarPointer("lastSelectedBank")), 2);

  // A bank inserted above keeps the same bank shown, at its new index.
  rig.user().insertNewBank(0, "Top", {}, true);
  EXPECT_EQ(b.getShownBank(), 3);
  // The order is now Top, Bank one, Bank two, Bank three. The shown bank has index 3 but sits in
  // row 2, hence the mapping before the comparison.
  EXPECT_EQ(b.getVisibleBank(b.getBankList().getSelectedRow()), 3);
  rig.user().moveBank(3, 0, true);
  EXPECT_EQ(b.getShownBank(), 0);
  EXPECT_EQ(b.getBankList().getSelectedRow(), 0);

  // The rebuilt browser finds the same bank, not the row of that index.
  rig.close();
  auto& again = rig.open<HidingBrowser>();
  // The bank was moved to index 0 before the close, so the remembered index has to have followed
  // the insert and the move.
  EXPECT_EQ(again.getShownBank(), 0);
  EXPECT_EQ(again.getUserDatabase()->getBankName(again.getShownBank()), "Bank three");
}

TEST_F(BrowserTest, SelectPresetFindsTheBankAndSlotOfAnId) {
  auto& b = rig.open();
  // Nothing is selected by hand first, so the id alone has to lead to both the bank and the slot.
  b.selectPreset(juce::String(rig.user().getPresetId(1, 1)));
  EXPECT_EQ(b.getShownBank(), 1);
  EXPECT_EQ(b.getPresetList().getSelectedRow(), 1);
  b.selectPreset("");
  b.selectPreset("999999");
  // Neither an empty id nor an unknown one clears or moves the selection.
  EXPECT_EQ(b.getShownBank(), 1);
}

TEST_F(BrowserTest, ButtonsActOnTheHighlightedRows) {
  auto& b = rig.open();
  b.getBankList().selectRow(0);
  b.getPresetList().selectRow(2);
  b.findComponent<juce::Button>("presetClearButton")->triggerClick();
  // triggerClick() posts the click as a message instead of running it at once, so the loop has to
  // turn before the result can be checked.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  // The clear question has no scripted answer and is accepted, which empties the highlighted slot
  // 2.
  EXPECT_EQ(rig.slotNames(0), (Strings{"A1", "<empty>", "<empty>"}));
  b.findComponent<juce::Button>("bankAddButton")->triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  // Here too the name dialog returns its proposal, so the new bank is called "New bank"; it stands
  // last in the list.
  EXPECT_EQ(rig.bankNames().back(), "New bank");
}

}  // namespace
