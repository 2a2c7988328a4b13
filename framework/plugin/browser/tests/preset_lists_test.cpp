// The two lists as drop targets: which drags they take, where a drop lands, what it
// imports or moves, and the indicator drawn meanwhile.

#include <gtest/gtest.h>

#include "framework/plugin/browser/preset_lists.h"
#include "framework/plugin/browser/tests/browser_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using Details = juce::DragAndDropTarget::SourceDetails;

// y positions inside rows of the default height (22).
int inUpperHalf(int row) { return row * 22 + 5; }
// Row 1 gives y 39, past that row's middle at 33, so the nearest gap is 2, at y 44.
int inLowerHalf(int row) { return row * 22 + 17; }

// Four banks of three slots, whose names repeat from bank to bank, so a test tells slots apart by
// slot name only. With fixedSlots 0 the lists insert and move slots freely; FixedListsTest passes
// 2, and its tests read back just S0 and S1.
struct ListsTest : testing::Test {
  explicit ListsTest(int fixedSlots = 0) : rig(fixedSlots) {
    for (const char* name : {"B0", "B1", "B2", "B3"}) rig.addBank(name, {"S0", "S1", "S2"});
    browser = &rig.open();
  }
  // Writes bank b (or slot s of it) as a document file.
  juce::File writeBank(int b, const juce::String& name) {
    // The name's extension matters: the lists choose what to import by it.
    const auto f = rig.file(name);
    rig.user().createBankXml(b)->writeTo(f);
    return f;
  }
  // Both b and s are zero-based indices; the slot's name travels in the document and is what the
  // tests later look for.
  juce::File writePreset(int b, int s, const juce::String& name) {
    const auto f = rig.file(name);
    rig.user().createPresetXml(b, s)->writeTo(f);
    return f;
  }
  // Paints the component into a transparent image of its own size, so x and y are the component's
  // local coordinates and unpainted pixels keep alpha 0.
  juce::Colour pixelAt(juce::Component& c, int x, int y) {
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image.getPixelAt(x, y);
  }
  browsertest::Rig rig;
  // Set in the constructor body. A test that opens another kind of browser works with the
  // reference it gets from open, not with this pointer.
  rk::PluginPresetManagerComponent* browser = nullptr;
};

// Each case holds the dragged files, then the expected answer of the bank list and of the preset
// list. The two differ on upper case: a lone y.CXP is refused by the bank list and taken by the
// preset list.
TEST_F(ListsTest, FileDragInterest) {
  auto& banks = browser->getBankList();
  auto& presets = browser->getPresetList();
  const std::vector<std::tuple<juce::StringArray, bool, bool>> cases = {
      {{"/a/x.cxb", "/a/y.CXB"}, true, false},  // the first extension must match exactly
      {{"/a/y.CXB", "/a/x.cxb"}, false, false},
      {{"/a/x.cxp", "/a/y.cxp"}, true, true},
      {{"/a/x.cxb", "/a/y.cxp"}, false, false},  // no mixed drops
      {{"/a/x.txt"}, false, false},
      {{}, false, false},
      {{"/a/y.CXP"}, false, true},
  };
  for (const auto& [files, bankList, presetList] : cases) {
    EXPECT_EQ(banks.isInterestedInFileDrag(files), bankList) << files.joinIntoString(",");
    EXPECT_EQ(presets.isInterestedInFileDrag(files), presetList) << files.joinIntoString(",");
  }
}

// Positions outside the rows are clamped: y -3 gives gap 0, and y 118, below the last row's end at
// 88, gives gap 4, which means after the last bank.
TEST_F(ListsTest, DropRowIsTheGapNearestThePointer) {
  auto& list = browser->getBankList();
  EXPECT_EQ(rk::dropGapForPosition(list, -3), 0);
  EXPECT_EQ(rk::dropGapForPosition(list, inUpperHalf(1)), 1);
  EXPECT_EQ(rk::dropGapForPosition(list, inLowerHalf(1)), 2);
  EXPECT_EQ(rk::dropGapForPosition(list, 4 * 22 + 30), 4);
}

TEST_F(ListsTest, IndicatorFollowsTheDragAndLeavesWithIt) {
  auto& list = browser->getBankList();
  const juce::StringArray files{"/a/x.cxb"};
  // The pointer is at y 39, so the gap is 2 and its line is expected at y 44, which is 2 * 22.
  list.fileDragMove(files, 10, inLowerHalf(1));
  EXPECT_EQ(list.getDropRow(), 2);
  EXPECT_EQ(pixelAt(list, 10, 44), juce::Colour(0xffffff00));
  list.fileDragExit(files);
  EXPECT_EQ(list.getDropRow(), -1);
  // The same pixel is read again, so a marker that was only forgotten in getDropRow but still
  // painted would fail here.
  EXPECT_NE(pixelAt(list, 10, 44), juce::Colour(0xffffff00));
}

// The drop is at gap 1 and the insert position advances only for banks that go in: B0 lands at 1,
// the bad file takes no place, Partial lands at 2 and B1 at 3.
TEST_F(ListsTest, BankFilesDropInOrderAndBadOnesAreReported) {
  const auto first = writeBank(0, "first.cxb");
  const auto second = writeBank(1, "second.cxb");
  rig.file("bad.cxb").replaceWithText("<nothing/>");
  // A bank whose second slot repeats the first one's index is inserted in part.
  auto partialXml = rig.user().createBankXml(2);
  // A name of its own lets the expected list tell this bank from the original B2.
  partialXml->setAttribute("name", "Partial");
  // The copy goes after the bank's existing children, and addChildElement takes ownership of it.
  partialXml->addChildElement(new juce::XmlElement(*partialXml->getChildElement(0)));
  const auto partial = rig.file("partial.cxb");
  partialXml->writeTo(partial);

  browser->getBankList().filesDropped(
      {first.getFullPathName(), rig.file("bad.cxb").getFullPathName(), partial.getFullPathName(),
       second.getFullPathName()},
      10, inUpperHalf(1));
  // The old B1 follows the three new banks, which shows that the dropped files kept their order.
  EXPECT_EQ(rig.bankNames(), (Strings{"B0", "B0", "Partial", "B1", "B1", "B2", "B3"}));
  // The partial bank is reported although it was inserted, and the messages follow the order of
  // the files.
  EXPECT_EQ(rig.dialogs.messages, (Strings{"Invalid bank|bad.cxb does not contain a valid bank for this product",
                                           "Invalid bank|partial.cxb does not contain a valid bank for this product"}));
  EXPECT_EQ(browser->getBankList().getDropRow(), -1);
}

// Dropping preset files between banks makes one bank out of all of them, instead of one bank per
// file.
TEST_F(ListsTest, PresetFilesOnTheBankListFillANewBank) {
  const auto p0 = writePreset(0, 2, "p0.cxp");
  rig.file("bad.cxp").replaceWithText("bad");
  const auto p1 = writePreset(1, 0, "p1.cxp");
  // One answer for the one question expected: yes to going on after the bad file, so that p1 is
  // still imported.
  rig.dialogs.answers = {true};
  browser->getBankList().filesDropped({p0.getFullPathName(), rig.file("bad.cxp").getFullPathName(),
                                       p1.getFullPathName()},
                                      10, 4 * 22 + 30);
  EXPECT_EQ(rig.bankNames().back(), "New bank");
  // p0 is slot 2 of B0 and p1 is slot 0 of B1. The unreadable file between them leaves no empty
  // slot.
  EXPECT_EQ(rig.slotNames(4), (Strings{"S2", "S0"}));
  // An assertion that ends the test, because the next line reads the first question.
  ASSERT_EQ(rig.dialogs.questions.size(), 1u);
  EXPECT_TRUE(juce::String(rig.dialogs.questions[0]).startsWith("Invalid preset|\"" + rig.file("bad.cxp").getFullPathName()));
}

TEST_F(ListsTest, DraggingBanksWithinTheList) {
  auto& list = browser->getBankList();
  // The drag description is the row index of the dragged bank.
  const juce::var dragged = 1;
  list.itemDropped(Details(dragged, &list, {10, inLowerHalf(1)}));  // the gap just below itself
  EXPECT_EQ(rig.bankNames(), (Strings{"B0", "B1", "B2", "B3"}));
  // The target gap 4 is counted with the dragged bank still in place. Once B1 is taken out of row
  // 1, the gap lies at index 3, so B1 ends up last.
  list.itemDropped(Details(dragged, &list, {10, 4 * 22 + 30}));  // below the last bank
  EXPECT_EQ(rig.bankNames(), (Strings{"B0", "B2", "B3", "B1"}));
  // Row 3 is B1 after the previous move, and y 0 is the gap above the first bank.
  list.itemDropped(Details(juce::var(3), &list, {10, 0}));
  EXPECT_EQ(rig.bankNames(), (Strings{"B1", "B0", "B2", "B3"}));
  EXPECT_TRUE(list.isInterestedInDragSource(Details(dragged, &list, {})));
  // The same description from the other list is refused, since there the number would mean a slot.
  EXPECT_FALSE(list.isInterestedInDragSource(Details(dragged, &browser->getPresetList(), {})));
}

TEST_F(ListsTest, DraggingSlotsAndDroppingPresetFilesInFreeMode) {
  // The preset list works on the selected bank, so one must be selected before anything is dropped
  // on it.
  browser->getBankList().selectRow(0);
  auto& list = browser->getPresetList();
  // y 96 is below the three rows, which end at 66, so S0 moves to gap 3, the end.
  list.itemDropped(Details(juce::var(0), &list, {10, 3 * 22 + 30}));
  EXPECT_EQ(rig.slotNames(0), (Strings{"S1", "S2", "S0"}));
  const auto p = writePreset(1, 1, "p.cxp");
  rig.file("bad.cxp").replaceWithText("bad");
  // Gap 1 takes the first copy, the bad file is passed over and the second copy goes to gap 2,
  // ahead of the old S2.
  list.filesDropped({p.getFullPathName(), rig.file("bad.cxp").getFullPathName(), p.getFullPathName()}, 10,
                    inUpperHalf(1));
  EXPECT_EQ(rig.slotNames(0), (Strings{"S1", "S1", "S1", "S2", "S0"}));
  // Here a bad file brings a plain message, whereas the bank list asks whether to go on.
  EXPECT_EQ(rig.dialogs.messages, (Strings{"Invalid preset|bad.cxp does not contain a valid preset for this product"}));
}

// The same tests' data in a product whose banks have exactly two slots.
struct FixedListsTest : ListsTest {
  FixedListsTest() : ListsTest(2) {}
};

TEST_F(FixedListsTest, PresetFilesFillOnlyTheFixedSlots) {
  const auto a = writePreset(0, 0, "a.cxp");
  const auto b = writePreset(1, 1, "b.cxp");
  browser->getBankList().filesDropped({a.getFullPathName(), b.getFullPathName(), a.getFullPathName()}, 10, 0);
  EXPECT_EQ(rig.bankNames()[0], "New bank");
  // The first two files fill slots 0 and 1, and the third finds no slot left and is dropped.
  EXPECT_EQ(rig.slotNames(0), (Strings{"S0", "S1"}));
}

TEST_F(FixedListsTest, AFileDroppedOnAFullSlotAsksFirstAndOutlinesTheSlot) {
  auto& list = browser->getPresetList();
  // With fixed slots a drop replaces one slot, so two files at once are refused even though both
  // extensions fit.
  EXPECT_FALSE(list.isInterestedInFileDrag({"/a/x.cxp", "/a/y.cxp"}));
  EXPECT_TRUE(list.isInterestedInFileDrag({"/a/x.cxp"}));
  browser->getBankList().selectRow(0);
  const auto p = writePreset(2, 1, "p.cxp");
  // y 39 would be gap 2 in free mode, but with fixed slots both halves of row 1 mean slot 1.
  list.fileDragMove({p.getFullPathName()}, 10, inLowerHalf(1));
  EXPECT_EQ(list.getDropRow(), 1);  // the slot, not a gap
  // Row 1 spans y 22 to 43, so a coloured pixel at x 0, y 30 belongs to the outline's left side,
  // not to a line between rows.
  EXPECT_EQ(pixelAt(list, 0, 30), juce::Colour(0xffffff00));

  // The first drop is answered no and must change nothing; the second is answered yes.
  rig.dialogs.answers = {false, true};
  list.filesDropped({p.getFullPathName()}, 10, inUpperHalf(0));
  EXPECT_EQ(rig.slotNames(0), (Strings{"S0", "S1"}));
  EXPECT_EQ(rig.dialogs.questions[0], "Overwrite preset|The preset will be overwritten. Continue?|Yes|No");
  list.filesDropped({p.getFullPathName()}, 10, inUpperHalf(0));
  // The file holds S1 of B2, so slot 0 now shows S1 as well.
  EXPECT_EQ(rig.slotNames(0), (Strings{"S1", "S1"}));
}

// A product whose second slot is locked.
class LockingBrowser : public rk::PluginPresetManagerComponent {
 public:
  using PluginPresetManagerComponent::PluginPresetManagerComponent;
  // Ignores the bank, so slot 1 is locked in all banks.
  bool isPresetEditable(int, int slot) override { return slot != 1; }
};

TEST_F(FixedListsTest, NoDropOnASlotThatMayNotBeEdited) {
  auto& b = rig.open<LockingBrowser>();
  b.getBankList().selectRow(0);
  auto& list = b.getPresetList();
  const auto p = writePreset(2, 0, "p.cxp");
  list.fileDragMove({p.getFullPathName()}, 10, inUpperHalf(1));
  EXPECT_EQ(list.getDropRow(), -1);
  list.filesDropped({p.getFullPathName()}, 10, inUpperHalf(1));
  // The file holds an S0, so an overwrite of slot 1 would have shown S0 twice.
  EXPECT_EQ(rig.slotNames(0), (Strings{"S0", "S1"}));
  // The refusal comes before the overwrite question, not after it.
  EXPECT_TRUE(rig.dialogs.questions.empty());
}

// In a 20 by 10 component the square is the left 10 by 10, so the circle's centre is at (5, 5) and
// x 15 is outside it.
TEST(DirtyIndicator, PaintsACircleInTheTopLeftSquare) {
  rk::PresetDirtyIndicator dot;
  dot.setColour(rk::kPresetDirtyDotColourId, juce::Colours::red);
  dot.setSize(20, 10);
  juce::Image image(juce::Image::ARGB, 20, 10, true);
  juce::Graphics g(image);
  dot.paintEntireComponent(g, false);
  EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::red);
  EXPECT_EQ(image.getPixelAt(15, 5).getAlpha(), 0);
  EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);  // a circle, not the square
}

}  // namespace
