// The filter columns: per-column containers following the column count, per-column
// wheel scrolling, header drag with the listener's decision, cell bounds and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_test_support.h"
#include "editor/controls/filter_column_browser.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;
using browser_test::columnColor;
using browser_test::pixel;

namespace {

// Plays the data model: the length of widths is the column count, and rows holds one row count for
// each column. Tests change both vectors together and then call recalculateLayout, since the
// browser is not told of the change otherwise.
struct ColumnListener : IColumnBrowser {
  std::vector<int32_t> widths{80, 80, 80};
  std::vector<int32_t> rows{30, 5, 10};
  bool allowMove = false;
  CMouseEventResult headerDownAnswer = kMouseEventNotHandled;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<int32_t> headerUps, cellDowns;

  int32_t getNumRows(int32_t column, ColumnBrowser*) override {
    // Columns outside the vector report no rows. drawCell depends on this for the filler to the
    // right of the last column.
    return column >= 0 && column < static_cast<int32_t>(rows.size()) ? rows[column] : 0;
  }
  int32_t getNumColumns(ColumnBrowser*) override { return static_cast<int32_t>(widths.size()); }
  int32_t getColumnWidth(int32_t column, ColumnBrowser*) override {
    return column >= 0 && column < static_cast<int32_t>(widths.size()) ? widths[column] : 0;
  }
  int32_t getHeaderHeight(ColumnBrowser*) override { return 20; }
  int32_t getRowHeight(ColumnBrowser*) override { return 15; }
  bool getLineWidthAndColor(int32_t& width, CColor& color, ColumnBrowser*) override {
    // This one pixel line is what makes 80 wide columns start 81 pixels apart.
    width = 1;
    color = browser_test::kLineColour;
    return true;
  }
  void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, ColumnBrowser*) override {
    // A column number past the last one stands for the filler header and gets its own colour, so
    // the drawing test can tell it from a real header.
    context->setFillColor(column < static_cast<int32_t>(widths.size()) ? browser_test::kHeaderColour : columnColor(-1));
    context->fillRect(rect);
  }
  void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column, ColumnBrowser*) override {
    // Rows past the end get the filler colour. In a column that does not exist the row count is 0,
    // so each of its cells is filler as well.
    context->setFillColor(row < getNumRows(column, nullptr) ? columnColor(column) : columnColor(-1));
    context->fillRect(rect);
  }
  CMouseEventResult onCellMouseDown(const CPoint&, const CButtonState&, int32_t row, int32_t,
                                    ColumnBrowser*) override {
    cellDowns.push_back(row);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  CMouseEventResult onHeaderMouseDown(const CPoint&, const CButtonState&, int32_t, ColumnBrowser*) override {
    // Decides who owns the press: a handled answer keeps it with the listener, and an unhandled
    // one lets the browser start a drag.
    return headerDownAnswer;
  }
  CMouseEventResult onHeaderMouseUp(const CPoint&, const CButtonState&, int32_t column, ColumnBrowser*) override {
    headerUps.push_back(column);
    return kMouseEventHandled;
  }
  bool moveColumn(int32_t from, int32_t to, ColumnBrowser*) override {
    // The request is recorded even when it is refused. For neighbours such as 0 and 1, exchanging
    // the entries is the same as moving one of them.
    moves.emplace_back(from, to);
    if (allowMove) {
      std::swap(widths[from], widths[to]);
      std::swap(rows[from], rows[to]);
    }
    return allowMove;
  }
};

// Draws nothing; it is there so the test can check that new columns receive the same drawer
// object.
struct NullDrawer : IScrollbarDrawer {
  void drawScrollbarBackground(CDrawContext*, const CRect&, int32_t, CScrollbar*) override {}
  void drawScrollbarScroller(CDrawContext*, const CRect&, int32_t, CScrollbar*) override {}
};

// A 300 x 200 browser at (10, 10): header 20 high, columns 81 apart (80 + a line).
struct ColumnFixture : ::testing::Test {
  // Declared before the frame and therefore destroyed after it, so the browser's pointer to the
  // listener stays valid until the browser is gone.
  ColumnListener listener;
  CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
  ColumnBrowser* browser = nullptr;
  void SetUp() override {
    browser = new ColumnBrowser(CRect(10, 10, 310, 210), &frame, &listener, 0x2C8, 8);
    frame.addView(browser);
  }
  // The position is relative to the scroll container, so column 0 is at 0 although the browser
  // starts at 10 in the frame. The column has to exist, because a missing one has no container.
  CCoord left(int32_t column) const { return browser->getColumnContainer(column)->getViewSize().left; }
  void press(CCoord x, CCoord y) {
    // The mouse helpers take frame coordinates and go through the frame, so its routing to the
    // right child view is tested too.
    CPoint p(x, y);
    frame.onMouseDown(p, kLButton);
  }
  void drag(CCoord x, CCoord y) {
    CPoint p(x, y);
    frame.onMouseMoved(p, kLButton);
  }
  void release(CCoord x, CCoord y) {
    CPoint p(x, y);
    frame.onMouseUp(p, kLButton);
  }
};

TEST_F(ColumnFixture, containersFollowTheColumnCount) {
  NullDrawer drawer;
  // Set before the columns are added: containers made later have to pick up the style that is
  // already in force.
  browser->setScrollbarStyle(&drawer, 0, 1, 10);
  ASSERT_EQ(browser->getColumnCount(), 3);
  EXPECT_EQ(left(0), 0);
  EXPECT_EQ(left(1), 81);
  EXPECT_EQ(left(2), 162);
  listener.widths = {80, 80, 80, 50, 50};
  listener.rows = {30, 5, 10, 1, 1};
  browser->recalculateLayout();
  ASSERT_EQ(browser->getColumnCount(), 5);
  // Only the two new columns are checked here: each needs its own number in both container and
  // view, the current drawer, and a place in the scroll container.
  for (int32_t c : {3, 4}) {
    ColumnBrowserViewContainer* container = browser->getColumnContainer(c);
    EXPECT_EQ(container->getColumn(), c);
    EXPECT_EQ(container->getView()->getColumn(), c);
    EXPECT_EQ(container->getVerticalScrollbar()->getDrawer(), &drawer);
    EXPECT_TRUE(browser->getScrollContainer()->isChild(container));
  }
  listener.widths.resize(2);
  listener.rows.resize(2);
  browser->recalculateLayout();
  EXPECT_EQ(browser->getColumnCount(), 2);
  // Removed columns have to leave the scroll container as well as the browser's own list, or stale
  // columns would still be drawn.
  EXPECT_EQ(browser->getScrollContainer()->getNbViews(), 2);
  EXPECT_EQ(browser->getColumnContainer(2), nullptr);
  browser->setScrollbarStyle(nullptr, 2, 2, 1);  // the drawer goes before the test's copy
}

TEST_F(ColumnFixture, eachColumnScrollsOnItsOwnAndItsEndIsReachable) {
  // In the frame this is (50, 80): 40 pixels into column 0 and 50 below the header.
  const CPoint over0(10 + 40, 10 + 20 + 50);
  frame.onWheel(over0, kMouseWheelAxisY, -1.0f, 0);
  // One wheel step moves two rows of 15 pixels. Column 1 has to stay where it was.
  EXPECT_EQ(browser->getColumnContainer(0)->getScrollOffset().y, 30);
  EXPECT_EQ(browser->getColumnContainer(1)->getScrollOffset().y, 0);
  // 100 steps ask for 3000 pixels while the 30 rows are 450 high, so the offset has to stop at the
  // end.
  frame.onWheel(over0, kMouseWheelAxisY, -100.0f, 0);
  ColumnBrowserViewContainer* c0 = browser->getColumnContainer(0);
  // The last row ends inside the visible part of the column, below the header.
  const CRect last = c0->getView()->getRowRect(29);
  EXPECT_EQ(last.bottom, c0->getScrollContainer()->getViewSize().height());
  EXPECT_EQ(c0->getViewSize().bottom, browser->getScrollContainer()->getViewSize().height());
  // A click reaches the listener with the row under the mouse, beyond the rows as well.
  press(10 + 100, 10 + 20 + 15 * 7 + 3);
  ASSERT_EQ(listener.cellDowns.size(), 1u);
  EXPECT_EQ(listener.cellDowns[0], 7);
}

TEST_F(ColumnFixture, cellBoundsLieAHeaderBelowTheRow) {
  // The arguments are row, then column. Row 2 starts at 2 * 15 = 30, and the header adds 20 to
  // both edges.
  EXPECT_EQ(browser->getCellBounds(2, 1), CRect(81, 20 + 30, 161, 20 + 45));
  EXPECT_EQ(browser->getCellBounds(0, 7), CRect());  // no such column
}

TEST_F(ColumnFixture, headerDragMovesLiveAndTheListenerDecides) {
  press(10 + 40, 15);
  // A shift of 9 pixels still counts as a click, so no column is being dragged yet.
  drag(10 + 49, 15);
  EXPECT_EQ(browser->getDraggedColumn(), -1);
  drag(10 + 140, 15);  // 100 to the right: past column 1's midpoint
  EXPECT_EQ(browser->getDraggedColumn(), 0);
  EXPECT_EQ(left(0), 100);
  EXPECT_EQ(left(1), 0);  // column 1 moved into the gap
  // The listener is asked once, on release. Until then the new order is just a preview.
  release(10 + 140, 15);
  ASSERT_EQ(listener.moves.size(), 1u);
  EXPECT_EQ(listener.moves[0], std::make_pair(0, 1));
  EXPECT_EQ(left(0), 0);  // refused: it snaps back
  EXPECT_EQ(left(1), 81);

  listener.allowMove = true;
  ColumnBrowserViewContainer* first = browser->getColumnContainer(0);
  press(10 + 40, 15);
  drag(10 + 140, 15);
  release(10 + 140, 15);
  // The container object itself changes place and takes its new number; it is not built again, so
  // a pointer to it still refers to the same column.
  EXPECT_EQ(browser->getColumnContainer(1), first);
  EXPECT_EQ(first->getColumn(), 1);
  EXPECT_EQ(browser->getColumnContainer(0)->getColumn(), 0);
  EXPECT_EQ(left(1), 81);
  // Neither drag may also count as a click on the header.
  EXPECT_TRUE(listener.headerUps.empty());
}

TEST_F(ColumnFixture, headerPressTakenByTheListenerEndsInAHeaderUp) {
  listener.headerDownAnswer = kMouseEventHandled;
  press(10 + 40, 15);
  // The release is 120 pixels into the browser, inside column 1, although the press was on column
  // 0.
  release(10 + 120, 15);
  ASSERT_EQ(listener.headerUps.size(), 1u);
  EXPECT_EQ(listener.headerUps[0], 1);  // the column under the mouse on release
  listener.headerDownAnswer = kMouseEventNotHandled;
  press(10 + 40, 15);
  // The listener declined this press, but the mouse moved just 5 pixels, so no drag began and the
  // release still arrives as a header click.
  release(10 + 45, 15);
  EXPECT_EQ(listener.headerUps.back(), 0);
  EXPECT_EQ(browser->getHighlightedHeaderColumn(), -1);
}

TEST_F(ColumnFixture, drawsColumnsLinesAndFiller) {
  browser->getColumnContainer(2)->valueChanged(browser->getColumnContainer(2)->getVerticalScrollbar());
  frame.redraw(true);
  COffscreenContext& out = frame.getBackBuffer();
  ASSERT_TRUE(out.savePng(::testing::TempDir() + "filter_columns.png"));
  CColor c;
  pixel(out, 10 + 40, 15, c);
  EXPECT_EQ(c, browser_test::kHeaderColour);
  // Three columns of 81 pixels end at 243, so 280 is beyond the last one.
  pixel(out, 10 + 280, 15, c);
  EXPECT_EQ(c, columnColor(-1));  // the filler header
  pixel(out, 10 + 40, 10 + 20 + 5, c);
  EXPECT_EQ(c, columnColor(0));
  pixel(out, 10 + 120, 10 + 20 + 5, c);
  EXPECT_EQ(c, columnColor(1));
  // 90 pixels below the header is row 6.
  pixel(out, 10 + 120, 10 + 20 + 15 * 6, c);
  EXPECT_EQ(c, columnColor(-1));  // column 1 has 5 rows
  // Column 0 covers 0 to 79 and column 1 starts at 81, so pixel 80 is the line between them.
  pixel(out, 10 + 80, 10 + 100, c);
  EXPECT_EQ(c, browser_test::kLineColour);
}

}  // namespace
