// File pages: the removal page's layout and answers, the rename field's end of editing,
// and the version list's lines, gaps, copy text and context menu.
#include <gtest/gtest.h>

#include "editor/controls/file_pages.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/option_menu.h"

using namespace VSTGUI;

namespace {

// Keeps the number of notifications and the control that sent the last one. The pointer is
// borrowed and serves for identity checks.
struct Owner : CControlListener {
  int calls = 0;
  CControl* last = nullptr;
  void valueChanged(CControl* c) override {
    ++calls;
    last = c;
  }
};

struct FrameFixture : ::testing::Test {
  ~FrameFixture() override { button->forget(); }
  // The picture is 40 x 20 while the page's buttons come out 40 x 10, so a button shows half of
  // its height at a time.
  CBitmap* button = new CBitmap(40, 20);
  CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
  Owner owner;
};

}  // namespace

TEST_F(FrameFixture, removeMessageMovesUpForTwoLines) {
  auto* one = new RemoveFileDialog(button, button, &owner, 3, CRect(0, 0, 200, 100), &frame, "Remove this file?");
  auto* two = new RemoveFileDialog(button, button, &owner, 3, CRect(0, 0, 200, 100), &frame, "Remove\nthis file?");
  frame.addView(one);
  frame.addView(two);
  // The label is 160 x 50 in both pages. A line break in the message lifts it by 12 pixels, from
  // 30 to 18, without changing its size.
  EXPECT_EQ(one->getMessageLabel()->getViewSize(), CRect(20, 30, 180, 80));
  EXPECT_EQ(two->getMessageLabel()->getViewSize(), CRect(20, 18, 180, 68));
  // The first button is the right-hand one, its right edge 50 pixels inside the 200 wide page. The
  // second lies to its left with 21 pixels between them.
  EXPECT_EQ(one->getFirstButton()->getViewSize(), CRect(110, 62, 150, 72));
  EXPECT_EQ(one->getSecondButton()->getViewSize(), CRect(49, 62, 89, 72));
}

TEST_F(FrameFixture, removeAnswersOnReleaseWithConfirmedForTheFirstButton) {
  auto* page = new RemoveFileDialog(button, button, &owner, 3, CRect(0, 0, 200, 100), &frame, "Remove?");
  frame.addView(page);
  CControl* first = page->getFirstButton();
  CControl* second = page->getSecondButton();
  // Setting the value and then calling valueChanged by hand stands for the button's own
  // notification: 1 while it is pressed, 0 when it is let go.
  first->setValue(1.0f);
  page->valueChanged(first);
  EXPECT_EQ(owner.calls, 0);  // the press sends nothing
  first->setValue(0.0f);
  page->valueChanged(first);
  EXPECT_EQ(owner.calls, 1);
  EXPECT_TRUE(page->isConfirmed());
  // The second answer replaces the first, so the owner has to read isConfirmed during the
  // notification or before another button is used.
  second->setValue(0.0f);
  page->valueChanged(second);
  EXPECT_EQ(owner.last, second);
  EXPECT_FALSE(page->isConfirmed());
}

TEST_F(FrameFixture, renameTakesTheNameWhenEditingEnds) {
  auto* page = new RenameFileDialog("Old name", &owner, 4, CRect(10, 10, 210, 30), &frame);
  frame.addView(page);
  // The field fills the page and is placed in the page's coordinates, so the page's offset of 10
  // does not appear.
  EXPECT_EQ(page->getEdit()->getViewSize(), CRect(0, 0, 200, 20));
  page->startRename();
  EXPECT_TRUE(page->getEdit()->isEditing());
  // Four backspaces remove "name" before "file" is typed. The owner hears nothing during this, as
  // the name is taken over when editing ends.
  page->getEdit()->typeText("\b\b\b\bfile");
  EXPECT_EQ(owner.calls, 0);
  page->endRename();
  EXPECT_EQ(page->getName(), "Old file");
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(owner.last, page->getEdit());
  page->notify(page, RenameFileDialog::kFocusLostMessage);  // from another sender: nothing
  EXPECT_EQ(owner.calls, 1);
}

TEST_F(FrameFixture, versionLinesGapsAndCopyText) {
  auto* list = new AboutVersionScrollView(CRect(0, 0, 200, 60), CRect(), &frame, 12, 8);
  frame.addView(list);
  // The lines are 14 pixels apart. The gap adds 5 more, so the bold line starts at 42 + 5 = 47
  // rather than at 42.
  const CCoord tops[] = {0, 14, 28};
  const char* texts[] = {"Plug-in 2.1.4", "Engine 7", "Pack A"};
  for (int i = 0; i < 3; ++i) {
    // The second argument is the text to copy when it differs from the text shown: the label reads
    // "Engine 7" while the copy says "Engine version 7". With null the shown text is copied.
    CTextLabel* l = list->addLine(texts[i], i == 1 ? "Engine version 7" : nullptr);
    EXPECT_EQ(l->getViewSize().top, tops[i]);
  }
  list->addGap();
  CTextLabel* bold = list->addBoldLine("Packs");
  EXPECT_EQ(bold->getViewSize().top, 47);
  EXPECT_EQ(bold->getTxtFace(), kBoldFace);
  // Each line ends in a carriage return and line feed, the last one included, and a gap becomes an
  // empty line.
  EXPECT_EQ(list->getAllText(), "Plug-in 2.1.4\r\nEngine version 7\r\nPack A\r\n\r\nPacks\r\n");
  // The container began with an empty rectangle, so this has to follow the last added line. The
  // bold line ends at 47 + 14 = 61, and 2 pixels are left below it.
  list->fitContainer();
  EXPECT_EQ(list->getContainerSize(), CRect(0, 0, 200, 61 + 2));
}

TEST(VersionList, contextClicks) {
  // The values are sums of bits. Adding 1024 does not change an answer (8 and 1032, 130 and 1154),
  // 128 turns a 2 into a context click, and 8 together with 2 is refused although 8 alone is
  // accepted.
  for (CButtonState b : {8, 1032, 130, 1154}) EXPECT_TRUE(AboutVersionScrollView::isContextClick(b)) << b;
  for (CButtonState b : {2, 1026, 10, 0}) EXPECT_FALSE(AboutVersionScrollView::isContextClick(b)) << b;
}

TEST_F(FrameFixture, contextMenuOpensAndLeavesNothingBehind) {
  auto* list = new AboutVersionScrollView(CRect(0, 0, 200, 60), CRect(), &frame, 12, 8);
  frame.addView(list);
  list->addLine("Plug-in 2.1.4");
  int shown = 0;
  // The chooser stands in for the user and returns the index of the picked entry. It is shared by
  // all menus and holds a reference to the local counter, so it has to be cleared before this test
  // returns.
  COptionMenu::setChooser([&](COptionMenu& menu) {
    ++shown;
    EXPECT_EQ(menu.getNbEntries(), 1);
    EXPECT_EQ(menu.getEntry(0)->title, "Copy Text");
    return 0;
  });
  // Taken before the click, so a popup left behind in the frame would show up as a higher count.
  const int32_t before = frame.getNbViews();
  CPoint p(20, 10);
  EXPECT_EQ(list->onMouseDown(p, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(frame.getNbViews(), before);
  COptionMenu::setChooser(nullptr);
  // A menu shown inside the frame outlives the list that opened it.
  list->onMouseDown(p, kLButton | kApple);
  frame.removeView(list);
  frame.redraw(true);
}
