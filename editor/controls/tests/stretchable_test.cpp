// Nine-part and tiled drawing: the pieces for narrow, exact and wide rectangles, frames
// of a stacked nine-part bitmap, pixels drawn offscreen, and the bitmap cache.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "editor/controls/stretchable.h"
#include "platform/vstgui/draw_context.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;

namespace {

bool hasPiece(const std::vector<BitmapPiece>& pieces, const CRect& dest, const CPoint& source) {
  for (const BitmapPiece& p : pieces)
    if (p.dest == dest && p.source == source) return true;
  return false;
}

}  // namespace

TEST(NineSlice, piecesForNarrowExactAndWideRects) {
  const Insets five{5, 5, 5, 5};
  // 10 wide, borders 5 and 5: corners (and the left and right edges) only, no middle column.
  auto p = nineSlicePieces(20, 20, CRect(0, 0, 10, 30), five);
  for (const BitmapPiece& piece : p) EXPECT_TRUE(piece.source.x == 0 || piece.source.x == 15);
  EXPECT_TRUE(hasPiece(p, CRect(0, 0, 5, 5), CPoint(0, 0)));
  EXPECT_TRUE(hasPiece(p, CRect(5, 25, 10, 30), CPoint(15, 15)));
  // 8 wide: borders of 4 each, from the inner part of the source borders.
  p = nineSlicePieces(20, 20, CRect(0, 0, 8, 20), five);
  EXPECT_TRUE(hasPiece(p, CRect(0, 0, 4, 5), CPoint(1, 0)));
  EXPECT_TRUE(hasPiece(p, CRect(4, 0, 8, 5), CPoint(15, 0)));
  // The bitmap's own size: drawn once, whole.
  p = nineSlicePieces(20, 20, CRect(3, 4, 23, 24), five);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], (BitmapPiece{CRect(3, 4, 23, 24), CPoint()}));
  // 32 wide: middles of 10 repeated, the last cut to 2.
  p = nineSlicePieces(20, 20, CRect(0, 0, 32, 20), five);
  EXPECT_TRUE(hasPiece(p, CRect(5, 0, 15, 5), CPoint(5, 0)));
  EXPECT_TRUE(hasPiece(p, CRect(25, 0, 27, 5), CPoint(5, 0)));
  EXPECT_TRUE(hasPiece(p, CRect(27, 15, 32, 20), CPoint(15, 15)));
  // A right margin is kept free when the borders shrink.
  p = nineSlicePieces(20, 20, CRect(0, 0, 8, 20), five, 2);
  EXPECT_TRUE(hasPiece(p, CRect(0, 0, 3, 5), CPoint(2, 0)));
  EXPECT_TRUE(hasPiece(p, CRect(5, 0, 8, 5), CPoint(15, 0)));
  EXPECT_TRUE(nineSlicePieces(0, 20, CRect(0, 0, 8, 20), five).empty());
}

TEST(NineSlice, stackedFramesDrawTheFrameAtTheOffset) {
  CNinePartTiledBitmapV2 b(CResourceDescription("none-such.png"), Insets{5, 5, 5, 5}, 3);
  EXPECT_EQ(b.getWidth(), 0);  // a missing picture draws nothing
  // A 90-pixel bitmap of 3 frames: offset y 30 draws the second frame's nine parts.
  CNinePartTiledBitmapV2 frames(20, 90, Insets{5, 5, 5, 5}, 3);
  EXPECT_EQ(frames.getFrameHeight(), 30);
  const auto pieces = frames.piecesFor(CRect(0, 0, 40, 40), CPoint(0, 30));
  EXPECT_TRUE(hasPiece(pieces, CRect(0, 0, 5, 5), CPoint(0, 30)));
  EXPECT_TRUE(hasPiece(pieces, CRect(35, 35, 40, 40), CPoint(15, 55)));
  for (const BitmapPiece& p : pieces) {
    EXPECT_GE(p.source.y, 30);
    EXPECT_LT(p.source.y, 60);
  }
  EXPECT_STREQ(CNinePartTiledBitmapV2::typeName(), "CNinePartTiledBitmap");
}

TEST(NineSlice, drawsCornersOnceAndTilesTheMiddleOffscreen) {
  // 3 x 3 bitmap: red corners, green edges and middle.
  CBitmap b(3, 3);
  const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
  for (CCoord y = 0; y < 3; ++y)
    for (CCoord x = 0; x < 3; ++x) b.setStoredPixel(x, y, (x != 1 && y != 1) ? red : green);
  COffscreenContext ctx(20, 20);
  drawNineSliceTiled(&b, &ctx, CRect(2, 2, 12, 9), Insets{1, 1, 1, 1});
  auto at = [&](CCoord x, CCoord y) {
    uint8_t px[4];
    ctx.getStoredPixel(x, y, px);
    return std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]};
  };
  EXPECT_EQ(at(2, 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(at(11, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(at(6, 2), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(at(6, 5), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(at(12, 5)[3], 0);  // nothing outside the rect
}

TEST(Tiling, repeatsRowByRowAndCutsTheLastTiles) {
  const auto p = tiledPieces(10, 8, CRect(0, 0, 25, 12));
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[2].dest, CRect(20, 0, 25, 8));
  EXPECT_EQ(p[5].dest, CRect(20, 8, 25, 12));
  EXPECT_TRUE(tiledPieces(0, 8, CRect(0, 0, 25, 12)).empty());
}

TEST(StretchableRect, pressWithoutHandlerIsHandledAndThreePiecesFill) {
  CBitmap start(10, 6), fill(4, 6), end(8, 6), overlay(5, 2);
  StretchableRect r(CRect(0, 0, 40, 6), &start, &fill, &end, &overlay);
  CPoint p(3, 3);
  EXPECT_EQ(r.onMouseDown(p, kLButton), kMouseEventHandled);
  const auto t = r.threePieces();
  ASSERT_EQ(t.start.size(), 1u);
  EXPECT_EQ(t.start[0].dest, CRect(0, 0, 10, 6));
  ASSERT_EQ(t.fill.size(), 6u);  // 10..32 in tiles of 4, the last cut to 2
  EXPECT_EQ(t.fill.back().dest, CRect(30, 0, 32, 6));
  EXPECT_EQ(t.end[0].dest, CRect(32, 0, 40, 6));
  EXPECT_TRUE(t.overlay.empty());
  r.setShowOverlay(true);
  const auto o = r.threePieces().overlay;
  ASSERT_FALSE(o.empty());
  EXPECT_EQ(o.front().dest.left, 1);
  EXPECT_EQ(o.back().dest.right, 40);
  EXPECT_TRUE(r.isTypeOf("StretchableRect") && r.isTypeOf("CControl"));
}

TEST(BitmapCache, keepsOneBitmapPerKeyAndGrowsItsTables) {
  BitmapCache cache;
  CBitmap* a = cache.getBitmap("Missing-A.png");
  EXPECT_EQ(cache.getBitmap("Missing-A.png"), a);
  CBitmap* byId = cache.getBitmap(7);
  EXPECT_EQ(cache.getBitmap(7), byId);
  EXPECT_EQ(cache.size(), 2u);
  cache.releaseBitmap(a);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.getBitmap("Missing-A.png"), nullptr);
  for (int32_t id = 100; id < 180; ++id) cache.getBitmap(id);
  EXPECT_GE(cache.bucketCount(), 32u);
  EXPECT_EQ(BitmapCache::nameHash("ab"), static_cast<uint32_t>((97 + 16 * 98) ^ (97 + 98)));
}

TEST(StretchableRectWithText, fitsItsWidthAroundTheAnchorInsideTheParent) {
  CFrame frame(CRect(0, 0, 300, 100), nullptr, nullptr);
  auto* caption = new StretchableRectWithText(CRect(0, 10, 20, 30), nullptr, 150, true);
  frame.addView(caption);
  caption->setTextAndFit("Caption");
  const CCoord w = caption->getWidth();
  EXPECT_GT(w, 12);
  EXPECT_EQ(caption->getViewSize().left, 150 - w / 2);
  EXPECT_EQ(caption->getViewSize().top, 10);
  EXPECT_TRUE(caption->getMouseableArea().isEmpty());
  auto* edge = new StretchableRectWithText(CRect(0, 10, 20, 30), nullptr, 295, false);
  frame.addView(edge);
  edge->setTextAndFit("Caption");
  EXPECT_EQ(edge->getViewSize().right, 300);  // kept inside the parent
  auto* left = new StretchableRectWithText(CRect(0, 10, 20, 30), nullptr, 2, true);
  frame.addView(left);
  left->setTextAndFit(std::string(300, 'x').c_str());
  EXPECT_EQ(left->getViewSize().left, 0);
  EXPECT_EQ(left->getCaption().size(), 255u);
}
