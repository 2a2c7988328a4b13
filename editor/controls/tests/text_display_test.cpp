// Text display wrapping, truncation, growth and the scroll bar drawer's tiling.
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/text_display.h"

using namespace VSTGUI;

namespace {

LabelStyle nineHigh() {
  LabelStyle style;
  style.fontCode = 1;
  return style;
}

// The line spacing and line height are both 10 and the gap is 1, so the height divided by 10 is
// the number of visible lines: a height of 30 gives three. A scroll bar width of 0 selects the
// layout that ends in dots instead of scrolling.
struct Display {
  CFrame frame{CRect(0, 0, 400, 400), nullptr, nullptr};
  CTextDisplay* view;
  Display(CCoord width, CCoord height, CCoord scrollbar) {
    view = new CTextDisplay(CRect(0, 0, width, height), &frame, nineHigh(), 10, 10, scrollbar, 1);
    frame.addView(view);
  }
};

}  // namespace

TEST(TextDisplay, breakSearchFindsWordEnds) {
  const char* text = "one two  three";
  // The blanks sit at 3, 7 and 8 and the text is 14 long. Forward from inside a word stops on the
  // blank after it.
  EXPECT_EQ(CTextDisplay::breakPos(text, 1, +1), 3);
  EXPECT_EQ(CTextDisplay::breakPos(text, 5, +1), 7);
  EXPECT_EQ(CTextDisplay::breakPos(text, 9, -1), 7);  // back over the blanks to "two"
  EXPECT_EQ(CTextDisplay::breakPos(text, 14, -1), 7);  // from the end: the previous word end
}

TEST(TextDisplay, aWordLongerThanTheLineStaysWhole) {
  Display d(40, 30, 0);
  d.view->setText("Supercalifragilistic next");
  // Redrawing is what runs the layout here, since setText just marks the text as needing one.
  d.frame.redraw(true);
  ASSERT_FALSE(d.view->getWrappedLines().empty());
  EXPECT_EQ(d.view->getWrappedLines()[0], "Supercalifragilistic");
}

TEST(TextDisplay, withoutScrollBarTheLastVisibleLineEndsInDotsAfterAWord) {
  Display d(300, 30, 0);
  d.view->setText("aa bb\ncc dd\nee ff\ngg hh\nii jj");
  d.frame.redraw(true);
  // Three labels fit and text remains after "ee ff", so that line is cut back to its previous word
  // end at 2 and gets the dots.
  EXPECT_EQ(d.view->getWrappedLines(), (std::vector<std::string>{"aa bb", "cc dd", "ee..."}));
  EXPECT_EQ(d.view->getUsedLineCount(), 3);
}

TEST(TextDisplay, overflowWithScrollBarReflowsNarrowerAndShowsTheBar) {
  Display d(300, 30, 8);
  d.view->setText("aa bb\ncc dd\nee ff\ngg hh\nii jj");
  d.frame.redraw(true);
  // With a bar width of 8, labels are added past the three visible ones, and the text is wrapped
  // again 10 pixels narrower: bar 8, gap 1 and one more.
  EXPECT_EQ(d.view->getWrappedLines().size(), 5u);
  EXPECT_EQ(d.view->getScrollbarShown(), 8);
  EXPECT_TRUE(d.view->getVerticalScrollbar()->isVisible());
  EXPECT_EQ(d.view->getContainerSize().height(), 50);
}

TEST(TextDisplay, crLfPairsBreakOnceAndGrowingFitsTheText) {
  Display d(300, 10, 0);
  d.view->setText("one\r\ntwo\n\rthree\nfour");
  // Growing measures with its own offscreen context, so no redraw is needed first. The view starts
  // with one label and ends with four lines of 10.
  d.view->growToText();
  EXPECT_EQ(d.view->getWrappedLines(), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(d.view->getHeight(), 40);
}

TEST(TextDisplay, indentedLinesAreNarrowerAndMeasuredWithTheIndent) {
  Display d(300, 30, 0);
  d.view->setIndent(1, 20);
  d.view->setText("ab\nab");
  EXPECT_EQ(d.view->getLineWidth(0), d.view->getLineWidth(1) + 20);
  EXPECT_EQ(d.view->getLine(0)->getLeftInset(), 20);
  // An index past the wrapped lines gives 0 rather than failing.
  EXPECT_EQ(d.view->getLineWidth(5), 0);
}

TEST(ScrollbarDrawer, tilesCapsAndMiddles) {
  using P = LSScrollbarDrawer::Piece;
  // Each piece is position, length and source row. The top takes 16 rows, two tiles of 12 start at
  // source row 4, and the last 10 come from the picture's end, row 10.
  EXPECT_EQ(LSScrollbarDrawer::tile(50, 20, 4, 0),
            (std::vector<P>{{0, 16, 0}, {16, 12, 4}, {28, 12, 4}, {40, 10, 10}}));
  EXPECT_TRUE(LSScrollbarDrawer::tile(50, 20, 8, 4).empty());  // 2 caps + centre >= height
  // A centre piece sits once in the middle; the parts above and below fill the rest.
  const auto withCentre = LSScrollbarDrawer::tile(60, 20, 4, 4);
  CCoord covered = 0;
  bool centreSeen = false;
  for (const P& p : withCentre) {
    // Each piece must start where the one before ended, which rules out gaps and overlaps.
    EXPECT_EQ(p.at, covered);
    covered += p.length;
    if (p.source == 8 && p.length == 4 && p.at == 28) centreSeen = true;
  }
  EXPECT_EQ(covered, 60);
  EXPECT_TRUE(centreSeen);
}

TEST(ScrollbarDrawer, drawsTheThumbFromItsPicture) {
  auto* track = new CBitmap(8, 20);
  auto* thumb = new CBitmap(8, 20);
  const uint8_t red[4] = {0, 0, 255, 255};
  for (CCoord y = 0; y < 20; ++y)
    for (CCoord x = 0; x < 8; ++x) thumb->setStoredPixel(x, y, red);
  LSScrollbarDrawer drawer(track, thumb, 4, 4, 0);
  track->forget();
  thumb->forget();
  COffscreenContext context(8, 50);
  drawer.drawScrollbarScroller(&context, CRect(0, 0, 8, 50), CScrollbar::kVertical, nullptr);
  uint8_t p[4];
  // Row 45 lies in the thumb's last piece, 40 to 50, so this also checks that the tiling reaches
  // the end.
  context.getStoredPixel(4, 45, p);
  EXPECT_EQ(p[2], 255);
}

// The drop-box variant draws no track and stops its horizontal thumb rightTrim pixels
// short of the right end; vertical thumbs keep their full length.
TEST(ScrollbarDrawer, theDropBoxVariantDrawsNoTrackAndTrimsTheRight) {
  const uint8_t red[4] = {0, 0, 255, 255};
  // Both pictures are solid red, so a track that was drawn would show in the channel read below.
  auto* track = new CBitmap(40, 8);
  auto* thumb = new CBitmap(40, 8);
  for (CCoord y = 0; y < 8; ++y)
    for (CCoord x = 0; x < 40; ++x) {
      track->setStoredPixel(x, y, red);
      thumb->setStoredPixel(x, y, red);
    }
  DropBoxScrollDrawer drawer(track, thumb, 6);
  track->forget();
  thumb->forget();
  uint8_t p[4];
  COffscreenContext back(50, 8);
  drawer.drawScrollbarBackground(&back, CRect(0, 0, 50, 8), CScrollbar::kHorizontal, nullptr);
  back.getStoredPixel(25, 4, p);
  EXPECT_EQ(p[2], 0);
  COffscreenContext context(50, 8);
  drawer.drawScrollbarScroller(&context, CRect(0, 0, 50, 8), CScrollbar::kHorizontal, nullptr);
  // The thumb ends at 50 - 6 = 44: column 42 is painted and column 46 stays empty.
  context.getStoredPixel(42, 4, p);
  EXPECT_EQ(p[2], 255);
  context.getStoredPixel(46, 4, p);
  EXPECT_EQ(p[2], 0);
}
