// The preset list table driven by a scripted listener and synthesised mouse, wheel and
// key events on an offscreen frame.
#include <gtest/gtest.h>

#include <memory>

#include "browser_test_support.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;
using namespace browser_test;

namespace {

// Drives the list table as a user would: the fixture's helpers send mouse and key events to the
// frame, which passes them on to the table. The table asks its listener for rows, columns and
// widths and reports back to it, so the tests check both the table's state and the calls the
// listener recorded. Tests that change the listener's rows or widths directly call
// recalculateLayout afterwards so that the table takes them in. The drawing tests read pixels from
// the frame's back buffer, and the last test runs the table on the interface's default answers.
constexpr int32_t kEditorStyle = 0x3EC;

// A 300 x 200 table at (10, 10) of a 400 x 300 frame: header 20 high, rows 17 apart
// (16 + a line), columns 61 apart (60 + a line).
struct BrowserFixture : ::testing::Test {
  // Declared before the frame so that it is destroyed after it: the table inside the frame holds a
  // pointer to this listener.
  ScriptedListener listener;
  CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
  // Not owned here. The frame takes the table over in make() and releases it with its other views.
  VelmorDataBrowser* browser = nullptr;

  void make(int32_t style = kEditorStyle) {
    // The last argument is the scrollbar thickness: the vertical bar ends up at 292..300 of the
    // table's 300 pixels.
    browser = new VelmorDataBrowser(CRect(10, 10, 310, 210), &frame, &listener, style, 8);
    frame.addView(browser);
  }
  void SetUp() override { make(); }

  CMouseEventResult down(CCoord x, CCoord y, CButtonState b = kLButton) {
    CPoint p(x, y);
    return frame.onMouseDown(p, b);
  }
  void move(CCoord x, CCoord y, CButtonState b = kLButton) {
    CPoint p(x, y);
    frame.onMouseMoved(p, b);
  }
  void up(CCoord x, CCoord y, CButtonState b = kLButton) {
    CPoint p(x, y);
    frame.onMouseUp(p, b);
  }
  // Sends a virtual key without a character. The frame answers 1 for a key that was used and -1
  // for one that was not.
  int32_t key(unsigned char virt) {
    VstKeyCode k{0, virt, 0};
    return frame.onKeyDown(k);
  }
  // A point 5 pixels into the row, in frame coordinates: row 3 gives 10 + 20 + 51 + 5 = 86. It
  // holds only while the list is not scrolled.
  static CCoord rowY(int32_t row) { return 10 + 20 + row * 17 + 5; }
  static CCoord headerY() { return 15; }
  // A point 20 pixels into the column, clear of the resize grips: column 1 gives 10 + 61 + 20 =
  // 91. It holds only for the default widths and no sideways scroll.
  static CCoord columnX(int32_t column) { return 10 + column * 61 + 20; }
  bool hbarShown() const { return browser->getHorizontalScrollbar()->isVisible(); }
};

TEST_F(BrowserFixture, firstLayoutPutsHeaderAboveListAndHidesUnneededBar) {
  ASSERT_NE(browser->getHeader(), nullptr);
  EXPECT_EQ(browser->getHeaderContainer()->getViewSize(), CRect(0, 0, 300, 20));
  EXPECT_EQ(browser->getScrollContainer()->getViewSize().top, 20);
  EXPECT_EQ(browser->getVerticalScrollbar()->getViewSize(), CRect(292, 20, 300, 200));
  // Three columns take 3 * 61 = 183 of the 300 pixels, so there is nothing to scroll sideways.
  EXPECT_FALSE(hbarShown());
  // The content is widened from 183 to the full 300 pixels, which leaves room for filler cells;
  // its height is all 30 rows, 510 pixels.
  EXPECT_EQ(browser->getContainerSize(), CRect(0, 0, 300, 30 * 17));
  // A second layout finds everything in place.
  browser->recalculateLayout(true);
  EXPECT_EQ(browser->getScrollContainer()->getViewSize().top, 20);
}

TEST_F(BrowserFixture, selectionAnswersWithAndWithoutRows) {
  browser->setSelectedRow(40, true);  // beyond the rows: the last one
  EXPECT_EQ(browser->getSelectedRow(), 29);
  EXPECT_GT(browser->getScrollOffset().y, 0);
  // Negative rows all mean "no selection" and are stored as -1.
  browser->setSelectedRow(-7, false);
  EXPECT_EQ(browser->getSelectedRow(), -1);

  listener.rows = 0;
  browser->recalculateLayout(true);
  const CPoint before = browser->getScrollOffset();
  listener.calls.clear();
  // With 0 rows there is no last row to fall back on, so the selection stays -1, and the request
  // to show the row must not scroll either.
  browser->setSelectedRow(5, true);
  EXPECT_EQ(browser->getSelectedRow(), -1);
  EXPECT_EQ(listener.count("selectionChanged"), 0);  // it was -1 already
  EXPECT_EQ(browser->getScrollOffset(), before);
  // A click on the empty list selects nothing; keys answer "no selection".
  down(columnX(0), rowY(2));
  EXPECT_EQ(browser->getSelectedRow(), -1);
  // The key counts as used even though there is no row to step to.
  EXPECT_EQ(key(VKEY_DOWN), 1);
  EXPECT_EQ(browser->getSelectedRow(), -1);
}

TEST_F(BrowserFixture, cursorKeysStepTheSelectionWithinTheRows) {
  down(columnX(1), rowY(3));  // the interface's answer selects the clicked row
  EXPECT_EQ(browser->getSelectedRow(), 3);
  // The press also has to move the focus to the data view, or the keys below would not reach the
  // list.
  EXPECT_EQ(frame.getFocusView(), browser->getDataView());
  // The selection stops at both ends instead of wrapping. From no selection, down enters at row 0
  // while up stays at -1. The left key is not used by the list, so it is answered with -1.
  struct Step {
    unsigned char key;
    int32_t from, to, result;
  } steps[] = {{VKEY_UP, 3, 2, 1}, {VKEY_DOWN, 2, 3, 1}, {VKEY_DOWN, 29, 29, 1}, {VKEY_UP, -1, -1, 1},
               {VKEY_DOWN, -1, 0, 1}, {VKEY_UP, 0, 0, 1}, {VKEY_LEFT, 4, 4, -1}};
  for (const Step& s : steps) {
    browser->setSelectedRow(s.from, false);
    SCOPED_TRACE(s.from);
    EXPECT_EQ(key(s.key), s.result);
    EXPECT_EQ(browser->getSelectedRow(), s.to);
  }
  // Stepping down past the visible rows scrolls the row into view.
  browser->setSelectedRow(10, false);
  // The list area is 180 high, and row 15 ends at 16 * 17 = 272, so it can be shown only after
  // scrolling.
  for (int i = 0; i < 5; ++i) key(VKEY_DOWN);
  EXPECT_TRUE(browser->isRowVisible(15));
  EXPECT_GT(browser->getScrollOffset().y, 0);
}

TEST_F(BrowserFixture, layoutWithoutRememberingClearsTheSelectionSilently) {
  browser->setSelectedRow(4, false);
  // Drops the calls made by the selection above, so that the count below covers just the two
  // layouts.
  listener.calls.clear();
  browser->recalculateLayout(true);
  EXPECT_EQ(browser->getSelectedRow(), 4);
  browser->recalculateLayout(false);
  EXPECT_EQ(browser->getSelectedRow(), -1);
  EXPECT_EQ(listener.count("selectionChanged"), 0);
}

TEST_F(BrowserFixture, headerPressIsAClickUpToNinePixelsAndADragFromTen) {
  down(columnX(1), headerY());
  EXPECT_EQ(browser->getHighlightedColumn(), 1);
  move(columnX(1) + 9, headerY());
  EXPECT_EQ(browser->getDraggedColumn(), -1);
  // Released within 9 pixels, the press is reported as a click on the column where it began.
  up(columnX(1) + 9, headerY());
  ASSERT_EQ(listener.count("onHeaderMouseUp"), 1);
  EXPECT_EQ(listener.last("onHeaderMouseUp")->a, 1);
  EXPECT_EQ(browser->getHighlightedColumn(), -1);

  down(columnX(1), headerY());
  move(columnX(1) + 10, headerY());
  EXPECT_EQ(browser->getDraggedColumn(), 1);
  EXPECT_EQ(browser->getDragOffset(), 10);
  up(columnX(1) + 10, headerY());  // dropped on its own place
  EXPECT_EQ(browser->getDraggedColumn(), -1);
  EXPECT_EQ(listener.count("columnMoved"), 0);
  // Still the one from the first press: the release of a drag is not reported as a header click,
  // even when the column has not moved.
  EXPECT_EQ(listener.count("onHeaderMouseUp"), 1);
}

TEST_F(BrowserFixture, dropIndexFollowsTheMidpointRule) {
  // Column 0 dragged right: its left edge at dx. Column 1 spans 0..61 (midpoint 30)
  // among the others, column 2 61..122 (midpoint 91).
  struct Case {
    int32_t column;
    CCoord dx;
    int32_t drop;
  } cases[] = {{0, 30, 0}, {0, 31, 1}, {0, 91, 1}, {0, 92, 2}, {0, 400, 2}, {2, -91, 1}, {2, -92, 0}, {2, -30, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    // Sets the drag state directly, without a press, so each offset is tested apart from the 10
    // pixel threshold.
    browser->setDraggedColumn(c.column);
    browser->setDragOffset(c.dx);
    EXPECT_EQ(browser->getDropIndex(), c.drop);
    browser->setDraggedColumn(-1);
  }
  // Through the mouse: column 0 dropped just left of column 2's midpoint lands before it.
  down(columnX(0), headerY());
  move(columnX(0) + 50, headerY());
  move(columnX(0) + 91, headerY());
  up(columnX(0) + 91, headerY());
  ASSERT_EQ(listener.count("columnMoved"), 1);
  EXPECT_EQ(listener.last("columnMoved")->a, 0);
  EXPECT_EQ(listener.last("columnMoved")->b, 1);
}

TEST_F(BrowserFixture, minimumDropIndexRefusesEarlierPlaces) {
  // Places below 1 are refused. A refused place leaves the last accepted one standing, which at
  // the start of a drag is the column's own.
  listener.minDrop = 1;
  down(columnX(2), headerY());
  move(columnX(2) - 200, headerY());
  EXPECT_EQ(browser->getDropIndex(), 2);  // 0 refused: stays on its own place
  // 122 - 91 = 31 gives place 1, which is allowed and now becomes the one kept when the pointer
  // goes back to the refused place 0.
  move(columnX(2) - 91, headerY());
  EXPECT_EQ(browser->getDropIndex(), 1);
  move(columnX(2) - 200, headerY());
  EXPECT_EQ(browser->getDropIndex(), 1);
  up(columnX(2) - 200, headerY());
  ASSERT_EQ(listener.count("columnMoved"), 1);
  EXPECT_EQ(listener.last("columnMoved")->b, 1);
}

TEST_F(BrowserFixture, resizeStopsAtTheMaximumAndEndsOnRelease) {
  const CCoord grip = 10 + 59;  // 2 pixels left of column 0's right edge
  down(grip, headerY());
  EXPECT_EQ(frame.getCursor(), kCursorHSize);
  move(grip + 30, headerY());
  EXPECT_EQ(listener.widths[0], 90);
  // 60 + 200 = 260 is cut to the maximum of 120; the move to the left below would go negative and
  // is held at the minimum of 30.
  move(grip + 200, headerY());
  EXPECT_EQ(listener.widths[0], 120);
  move(grip - 200, headerY());
  EXPECT_EQ(listener.widths[0], 30);
  EXPECT_EQ(listener.count("columnResizeEnded"), 0);
  up(grip - 200, headerY());
  ASSERT_EQ(listener.count("columnResizeEnded"), 1);
  EXPECT_EQ(listener.last("columnResizeEnded")->a, 0);
  EXPECT_EQ(frame.getCursor(), kCursorDefault);
  // A press on a grip belongs to the resize, so its release must not count as a header click,
  // which would reach the listener as well.
  EXPECT_EQ(listener.count("onHeaderMouseUp"), 0);
}

TEST_F(BrowserFixture, fixedColumnGripActsAsHeaderPress) {
  // Equal limits leave nothing to resize, so the grip gives up both its cursor and its press to
  // the header.
  listener.minWidth = listener.maxWidth = 60;
  const CCoord grip = 10 + 59;
  move(grip, headerY(), 0);
  EXPECT_EQ(frame.getCursor(), kCursorDefault);
  down(grip, headerY());
  move(grip - 5, headerY());
  EXPECT_EQ(listener.widths[0], 60);
  // 5 pixels is under the drag threshold, so the release is a click.
  up(grip - 5, headerY());
  EXPECT_EQ(listener.count("onHeaderMouseUp"), 1);
}

TEST_F(BrowserFixture, doubleClickOnGripAsksFirst) {
  const CCoord grip = 10 + 61;  // the left edge of column 1 belongs to column 0's grip
  down(grip, headerY(), kLButton | kDoubleClick);
  ASSERT_EQ(listener.count("onDividerDoubleClick"), 1);
  EXPECT_EQ(listener.last("onDividerDoubleClick")->a, 0);
  move(grip + 10, headerY());
  EXPECT_EQ(listener.widths[0], 70);  // the interface's answer lets the resize go on
  up(grip + 10, headerY());

  listener.dividerAnswer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // Column 0 is now 70 wide, so its edge has moved to 10 + 71 = 81, which is grip + 10. This
  // answer from the listener is returned unchanged and no resize starts.
  EXPECT_EQ(down(grip + 10, headerY(), kLButton | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(listener.widths[0], 70);
}

TEST_F(BrowserFixture, horizontalBarComesAndGoesWithTheColumnWidths) {
  // The usual maximum of 120 would end the drag below at 121 + 101 + 61 = 283 pixels, too narrow
  // to bring up the bar.
  listener.maxWidth = 400;
  listener.widths = {100, 100, 60};
  browser->recalculateLayout(true);
  EXPECT_FALSE(hbarShown());
  const CCoord grip = 10 + 99;
  down(grip, headerY());
  move(grip + 100, headerY());  // 200 + 101 + 61 > 300
  EXPECT_TRUE(hbarShown());
  // The bar takes its 8 pixels from the bottom of the list: 200 - 8 = 192.
  EXPECT_EQ(browser->getScrollContainer()->getViewSize().bottom, 192);
  up(grip + 100, headerY());
  browser->getHorizontalScrollbar()->setValue(1.0f);
  // Setting the bar's value from code does not scroll the table, so the change is reported here by
  // hand.
  browser->valueChanged(browser->getHorizontalScrollbar());
  const CCoord scrolled = browser->getScrollOffset().x;
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(browser->getHeader()->getViewSize().left, -scrolled);  // the header follows
  // Back to 101 + 101 + 61 = 263 pixels, which fit into 300. The scroll offset has to return to 0
  // with the bar, or the left columns would stay out of reach.
  listener.widths[0] = 100;
  browser->recalculateLayout(true);
  EXPECT_FALSE(hbarShown());
  EXPECT_EQ(browser->getScrollOffset().x, 0);
  EXPECT_EQ(browser->getHeader()->getViewSize().left, 0);
}

TEST_F(BrowserFixture, makeColumnVisibleScrollsTheLeastDistance) {
  listener.widths = {200, 200, 60};
  browser->recalculateLayout(true);
  ASSERT_TRUE(hbarShown());
  browser->makeColumnVisible(2);  // right edge 462 + a line: scrolled until it ends at 300
  EXPECT_EQ(browser->getScrollOffset().x, 463 - 300);
  browser->makeColumnVisible(0);
  EXPECT_EQ(browser->getScrollOffset().x, 0);
  browser->makeColumnVisible(7);  // no such column: nothing
  EXPECT_EQ(browser->getScrollOffset().x, 0);
  EXPECT_EQ(listener.badColumn, 0);
}

TEST_F(BrowserFixture, wheelScrollsTwoRowHeightsPerStep) {
  const CPoint at(columnX(0), rowY(1));
  frame.onWheel(at, kMouseWheelAxisY, -1.0f, 0);
  // Two row heights without the line between rows: 2 * 16 = 32. A negative step scrolls down, and
  // the reverse flag turns the direction round.
  EXPECT_EQ(browser->getScrollOffset().y, 32);
  frame.onWheel(at, kMouseWheelAxisY, -1.0f, kWheelReverse);
  EXPECT_EQ(browser->getScrollOffset().y, 0);
  frame.onWheel(at, kMouseWheelAxisY, 3.0f, 0);  // clamped at the top
  EXPECT_EQ(browser->getScrollOffset().y, 0);
  frame.onWheel(at, kMouseWheelAxisY, -100.0f, 0);  // clamped at the bottom
  // The content's 510 pixels less the 180 visible leave 330 as the furthest offset.
  EXPECT_EQ(browser->getScrollOffset().y, 30 * 17 - 180);
}

TEST_F(BrowserFixture, inPlaceEditReportsItsTextWhenTheFocusMoves) {
  browser->beginTextEdit(2, 1, "Old");
  ASSERT_TRUE(browser->isEditing());
  CTextEdit* edit = browser->getTextEdit();
  EXPECT_EQ(frame.getFocusView(), edit);
  // The edit covers exactly the cell it changes.
  EXPECT_EQ(edit->getViewSize(), browser->getCellBounds(2, 1));
  edit->typeText("New name");
  // The press moves the focus off the edit, and losing the focus is what ends the edit and reports
  // its text with row 2 and column 1.
  down(columnX(0), rowY(5));  // a press on the list ends the edit
  EXPECT_FALSE(browser->isEditing());
  ASSERT_EQ(listener.count("cellTextChanged"), 1);
  EXPECT_EQ(listener.last("cellTextChanged")->a, 2);
  EXPECT_EQ(listener.last("cellTextChanged")->b, 1);
  EXPECT_FALSE(browser->getScrollContainer()->isChild(edit));
  browser->beginTextEdit(99, 1, "x");  // no such row: nothing opens
  EXPECT_FALSE(browser->isEditing());
}

TEST_F(BrowserFixture, drawsFillerCellsAndProbedPixels) {
  browser->setSelectedRow(1, false);
  frame.redraw(true);
  // Rounds up so that a partly visible row counts: 196 / 17 = 11, while only 10 rows fit whole.
  const int32_t visibleRows = (180 + 16) / 17;  // rows touching the list area
  // Each visible row gets one filler cell for the space right of the last column, from 183 to 300.
  EXPECT_EQ(listener.fillerCells, visibleRows);
  EXPECT_EQ(listener.fillerHeaders, 1);
  EXPECT_EQ(listener.badColumn, 0);
  COffscreenContext& out = frame.getBackBuffer();
  ASSERT_TRUE(out.savePng(::testing::TempDir() + "preset_list_browser.png"));
  CColor c;
  pixel(out, columnX(0), headerY(), c);
  EXPECT_EQ(c, kHeaderColour);
  // 250 pixels into the table is past the columns' 183, so this point lies in the filler.
  pixel(out, 10 + 250, headerY(), c);
  EXPECT_EQ(c, columnColor(-1));  // filler header
  pixel(out, columnX(0), rowY(0), c);
  EXPECT_EQ(c, columnColor(0));
  pixel(out, columnX(2), rowY(3), c);
  EXPECT_EQ(c, columnColor(2));
  pixel(out, columnX(1), rowY(1), c);
  EXPECT_EQ(c, kSelectedColour);
  pixel(out, 10 + 250, rowY(0), c);
  EXPECT_EQ(c, columnColor(-1));  // filler cell
  // Column 0 fills offsets 0 to 59, and its line is the single pixel at 60.
  pixel(out, 10 + 60, rowY(0), c);
  EXPECT_EQ(c, kLineColour);  // column line
}

TEST_F(BrowserFixture, draggedColumnDrawsTranslucentAtItsOffset) {
  browser->setDraggedColumn(0);
  browser->setDragOffset(100);
  frame.redraw(true);
  ASSERT_TRUE(frame.getBackBuffer().savePng(::testing::TempDir() + "preset_list_drag.png"));
  CColor c;
  // Column 1 moved into the gap at the left, the dragged copy floats at 100..161.
  pixel(frame.getBackBuffer(), 10 + 20, rowY(0), c);
  EXPECT_EQ(c, columnColor(1));
  // Offset 130 is 30 pixels into the floating copy. The copy is blended with what lies below, so
  // the test asks for a strong red rather than the exact column colour.
  pixel(frame.getBackBuffer(), 10 + 100 + 30, rowY(0), c);
  EXPECT_NE(c, columnColor(0));
  EXPECT_GT(c.red, 100);  // mostly the dragged column's red over what lies below
  pixel(frame.getBackBuffer(), 10 + 100 + 30, headerY(), c);
  EXPECT_NE(c, kHeaderColour);
}

// Answers only the table's size and empty drawing; everything else falls to the interface's
// defaults, which the test below relies on.
struct MinimalListener : IVelmorDataBrowser {
  int32_t getNumRows(VelmorDataBrowser*) override { return 5; }
  int32_t getNumColumns(VelmorDataBrowser*) override { return 2; }
  int32_t getColumnWidth(int32_t, VelmorDataBrowser*) override { return 50; }
  int32_t getRowHeight(VelmorDataBrowser*) override { return 12; }
  void drawHeader(CDrawContext*, const CRect&, int32_t, VelmorDataBrowser*) override {}
  void drawCell(CDrawContext*, const CRect&, int32_t, int32_t, VelmorDataBrowser*) override {}
};

TEST(VelmorDataBrowserDefaults, listenerWithoutOverridesStillDrivesTheTable) {
  MinimalListener listener;
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  auto* browser = new VelmorDataBrowser(CRect(0, 0, 150, 150), &frame, &listener, kEditorStyle, 8);
  frame.addView(browser);
  // Without a header height of its own, the listener's row height of 12 is used, so the clicks
  // below start counting rows at 12.
  EXPECT_EQ(browser->getHeader()->getViewSize().height(), 12);  // header as high as a row
  CPoint p(20, 12 + 2 * 12 + 3);
  frame.onMouseDown(p, kLButton);
  EXPECT_EQ(browser->getSelectedRow(), 2);
  // Only 5 rows exist, so a press at the place of row 7 must leave row 2 selected.
  p = CPoint(20, 12 + 7 * 12 + 3);  // beyond the rows: no selection change
  frame.onMouseDown(p, kLButton);
  EXPECT_EQ(browser->getSelectedRow(), 2);
  VstKeyCode letter{'a', 0, 0};
  // A plain letter is not used by the table, so the frame passes on -1.
  EXPECT_EQ(frame.onKeyDown(letter), -1);
  p = CPoint(49, 5);  // a grip: no description, so an ordinary header press
  EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventHandled);
  EXPECT_EQ(browser->getHighlightedColumn(), 0);
  frame.onMouseUp(p, kLButton);
}

}  // namespace
