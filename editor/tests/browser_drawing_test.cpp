/*
 * Draws into an offscreen picture and reads its pixels back to check that fitted text keeps within
 * its cell and picks the right font, and probes the edges of the count badge's hit area.
 */
#include "editor/browser_drawing.h"

#include <gtest/gtest.h>

#include "editor/controls/label.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

namespace {

// Columns of the picture holding any drawn pixel.
void inkSpan(COffscreenContext& c, CCoord& first, CCoord& last) {
  // Both stay -1 when nothing was drawn, which is how the test tells an empty picture from text.
  first = -1;
  last = -1;
  for (CCoord x = 0; x < c.getWidth(); ++x)
    for (CCoord y = 0; y < c.getHeight(); ++y) {
      uint8_t p[4];
      c.getStoredPixel(x, y, p);
      if (p[3] == 0) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
}

TEST(BrowserDrawing, FittedTextStaysInItsCell) {
  registerVelmorSkin();
  CFontDesc* font = editorFont(12);  // process-wide fonts, not ours to release
  CFontDesc* narrow = editorFont(9);
  const CRect cell(20, 0, 80, 20);
  for (int alignment : {0, 1, 2}) {
    for (const char* text : {"Rock", "A text far wider than its little cell"}) {
      COffscreenContext c(100, 20);
      drawTextFitted(&c, text, cell, alignment, font, narrow, MakeCColor(255, 255, 255));
      // "Rock" has 4 characters and should keep the normal font; the long text has to fall back to
      // the narrow one.
      const bool wide = std::string(text).size() > 10;
      EXPECT_EQ(c.getFont(), wide ? narrow : font) << text;
      EXPECT_FALSE(c.getEndEllipsis());
      CCoord first, last;
      inkSpan(c, first, last);
      ASSERT_GE(first, 0) << text;
      // Left-aligned text keeps one pixel free, so its ink starts at 21 or later; the other
      // alignments may start at 20.
      EXPECT_GE(first, cell.left + (alignment == 0 ? 1 : 0)) << alignment << " " << text;
      EXPECT_LT(last, cell.right) << alignment << " " << text;
      if (!wide && alignment == 0) {
        EXPECT_LT(first, cell.left + 4);
      }
      if (!wide && alignment == 2) {
        EXPECT_GT(last, cell.right - 4);
      }
    }
  }
}

TEST(BrowserDrawing, CountBadgeHitArea) {
  // Header right edge 200, badge 16 x 12: the rectangle (183, 2, 199, 14).
  const struct {
    // The left and top edges belong to the badge, the right and bottom ones do not: x 198 hits and
    // 199 misses, y 13 hits and 14 misses.
    CCoord x, y;
    bool hit;
  } cases[] = {{183, 2, true}, {198, 13, true}, {182, 5, false}, {199, 5, false}, {190, 1, false}, {190, 14, false}};
  for (const auto& c : cases) EXPECT_EQ(hitFilterCountBadge(CPoint(c.x, c.y), 200, 16, 12), c.hit) << c.x << "," << c.y;
}

}  // namespace
