// The editor window's small views on an offscreen frame: holder insets and edge lines,
// meter frames, lit images, the divider, the count badge and the search field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/controls/editor_views.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/tests/recording_listener.h"

using namespace VSTGUI;

namespace {

// A picture of horizontal bands, each `band` pixels high, in the given colours.
CBitmap* bands(CCoord width, CCoord band, const std::vector<CColor>& colours) {
  // The caller owns the new bitmap's reference, so each test calls forget once a view has been
  // given the picture. The height follows from the number of colours: three bands of 18 make a
  // picture 54 pixels high.
  auto* bitmap = new CBitmap(width, band * static_cast<CCoord>(colours.size()));
  for (CCoord y = 0; y < bitmap->getHeight(); ++y)
    for (CCoord x = 0; x < width; ++x) {
      // Whole rows are grouped into bands: with a band of 18, row 17 gives index 0 and row 18
      // gives index 1. The loop bound on the bitmap height keeps the index below the number of
      // colours.
      const CColor& c = colours[static_cast<size_t>(y / band)];
      // Pixels are stored as blue, green, red, alpha. The reader at() unpacks them in the same
      // order, so the two have to change together.
      const uint8_t p[4] = {c.blue, c.green, c.red, c.alpha};
      bitmap->setStoredPixel(x, y, p);
    }
  return bitmap;
}

// Reads what was last drawn into the back buffer, not what the views would show now, so a redraw
// has to come between a state change and this call. Coordinates are those of the frame.
CColor at(CFrame& frame, CCoord x, CCoord y) {
  uint8_t p[4];
  frame.getBackBuffer().getStoredPixel(x, y, p);
  return CColor{p[2], p[1], p[0], p[3]};
}

// Line edges are drawn through the antialiasing picture layer: allow a few steps.
bool near(const CColor& a, const CColor& b) {
  // Alpha is left out of the comparison. A tolerance of 3 still tells the holder's two edge greys,
  // 85 and 6, clearly apart.
  return std::abs(a.red - b.red) <= 3 && std::abs(a.green - b.green) <= 3 && std::abs(a.blue - b.blue) <= 3;
}

const CColor kRed{220, 0, 0, 255}, kGreen{0, 220, 0, 255}, kBlue{0, 0, 220, 255};

TEST(BrowserHolder, insetsItsBrowserAndDrawsItsEdges) {
  CFrame frame(CRect(0, 0, 400, 300), nullptr, nullptr);
  // The browser starts with an empty rectangle; the size checked below is given to it by the
  // holder.
  auto* browser = new CResizableScrollView(CRect(), CRect(0, 0, 10, 10), &frame, CScrollView::kDontDrawFrame, 8);
  CBitmap* top = bands(300, 4, {kRed});
  CBitmap* bottom = bands(300, 6, {kBlue});
  auto* holder = new BrowserHolder(browser, CRect(50, 50, 350, 250), &frame, nullptr, top, bottom);
  // From here on the pictures live on the holder's references, and the redraw below still needs
  // them.
  top->forget();
  bottom->forget();
  holder->setBackgroundColor(kGreen);
  frame.addView(holder);
  // The size is in the holder's own coordinates. A 300 x 200 holder with 2 pixels kept free on
  // each side leaves 2 to 298 across and 2 to 198 down.
  EXPECT_EQ(browser->getViewSize(), CRect(2, 2, 298, 198));
  frame.redraw(true);
  ASSERT_TRUE(frame.getBackBuffer().savePng(::testing::TempDir() + "browser_holder.png"));
  // The top picture covers frame rows 50 to 53 and the 6 pixel bottom picture rows 244 to 249, so
  // rows 51 and 247 lie inside them.
  EXPECT_EQ(at(frame, 150, 51), kRed);
  EXPECT_EQ(at(frame, 150, 247), kBlue);
  // Each side has two nested lines. The holder covers columns 50 to 349, because its right bound
  // of 350 is exclusive, so the outer lines are at 50 and 349 and the inner ones at 51 and 348.
  EXPECT_TRUE(near(at(frame, 50, 100), CColor{85, 85, 85, 255}));
  EXPECT_TRUE(near(at(frame, 349, 100), CColor{85, 85, 85, 255}));
  EXPECT_TRUE(near(at(frame, 51, 100), CColor{6, 6, 6, 255}));
  EXPECT_TRUE(near(at(frame, 348, 100), CColor{6, 6, 6, 255}));

  // A resize has to carry the browser along with the same 2 pixel inset (200 wide gives a right
  // edge of 198) and also move the area that takes the mouse.
  holder->setHolderSize(CRect(50, 50, 250, 150));
  EXPECT_EQ(browser->getViewSize(), CRect(2, 2, 198, 98));
  EXPECT_EQ(holder->getMouseableArea(), CRect(50, 50, 250, 150));
}

// The range from -60 to 0 is spread over frames 0 to 2, so one frame step is 30 units and the
// switches lie at -45 and -15. For example -44.9 is 15.1 / 30 = 0.503, which rounds to frame 1 and
// offset 18.
TEST(LevelIndicator, mapsTheLevelToARoundedClampedFrame) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  CBitmap* strip = bands(20, 18, {kRed, kGreen, kBlue});
  auto* meter = new LevelIndicator(CRect(10, 10, 30, 28), strip, -60.0f, 0.0f, 3, 18);
  strip->forget();
  frame.addView(meter);
  EXPECT_FALSE(meter->getMouseEnabled());
  EXPECT_TRUE(meter->getMouseableArea().isEmpty());
  // The pairs sit just either side of both rounding points. The outer values check the clamp at
  // both ends, and a NaN has to end up at frame 0 instead of an arbitrary offset.
  struct Case {
    float level;
    int32_t offset;
  } cases[] = {{-10000.0f, 0}, {-45.1f, 0}, {-44.9f, 18}, {-30.0f, 18}, {-15.1f, 18}, {-14.9f, 36},
               {0.0f, 36},     {12.0f, 36}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    meter->setValue(c.level);
    EXPECT_EQ(meter->getFrameOffset(), c.offset) << c.level;
  }
  meter->setValue(0.0f);
  // The full redraw also leaves the invalid area empty, which the next check depends on.
  frame.redraw(true);
  EXPECT_EQ(at(frame, 20, 20), kBlue);  // offset 36, step 18: the third frame
  meter->setValue(-0.5f);                // same frame: nothing to redraw
  EXPECT_TRUE(frame.getInvalidArea().isEmpty());
  meter->setValue(-60.0f);
  EXPECT_FALSE(frame.getInvalidArea().isEmpty());
  frame.redraw();
  EXPECT_EQ(at(frame, 20, 20), kRed);
}

TEST(EffectImageView, showsTheLitHalfAndRedrawsOnlyOnChange) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  CBitmap* image = bands(20, 10, {kRed, kGreen});
  auto* view = new EffectImageView(CRect(0, 0, 20, 10), image);
  image->forget();
  frame.addView(view);
  frame.redraw(true);
  EXPECT_EQ(at(frame, 5, 5), kRed);
  // The picture is 20 high and the view 10, so one half shows at a time: the upper one at first,
  // the lower one when active.
  view->setActive(true);
  EXPECT_FALSE(frame.getInvalidArea().isEmpty());
  frame.redraw();
  EXPECT_EQ(at(frame, 5, 5), kGreen);
  view->setActive(true);
  EXPECT_TRUE(frame.getInvalidArea().isEmpty());
}

TEST(VerticalDivider, reportsDragPositionsAndAlwaysTheRelease) {
  CFrame frame(CRect(0, 0, 200, 300), nullptr, nullptr);
  RecordingListener listener;
  auto* divider = new VerticalDivider(CRect(0, 100, 200, 106), &listener, 28, nullptr);
  frame.addView(divider);
  // The position is the top edge of the divider, not the point where the mouse holds it.
  EXPECT_EQ(divider->getPosition(), 100);
  CPoint p(50, 103);
  divider->onMouseUp(p, kLButton);  // no drag under way: still told, with value 0
  ASSERT_EQ(listener.values, (std::vector<float>{0.0f}));
  EXPECT_EQ(divider->getPosition(), 100);
  // The press is 3 pixels below the top edge and that distance is kept: moving from 103 to 153
  // shifts the top from 100 to 150, and the release at 173 puts it at 170.
  frame.onMouseDown(p, kLButton);
  EXPECT_EQ(frame.getCursor(), kCursorVSize);
  p = CPoint(50, 153);
  frame.onMouseMoved(p, kLButton);
  EXPECT_EQ(divider->getPosition(), 150);
  p = CPoint(50, 173);
  frame.onMouseUp(p, kLButton);
  EXPECT_EQ(divider->getPosition(), 170);
  // The first 0 comes from the stray release above. The whole drag then adds 1, 1 and a closing 0,
  // so a listener can take 0 as the end of the gesture.
  EXPECT_EQ(listener.values, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(frame.getCursor(), kCursorDefault);
  CPoint right(50, 103);
  EXPECT_EQ(divider->onMouseDown(right, kRButton), kMouseEventNotHandled);
}

struct Badge : ::testing::Test {
  CFrame frame{CRect(0, 0, 200, 200), nullptr, nullptr};
  RecordingListener listener;
  CHoverKickButtonWithCount* badge = nullptr;
  CFontDesc* font = new CFontDesc("Arial", 14, kBoldFace);
  // This body runs before the members are destroyed, so the fixture gives up its font reference
  // while the frame and its badge still exist.
  ~Badge() override { font->forget(); }
  void SetUp() override {
    // The first picture is the normal state and the second the hover state. No test samples the
    // third. All three have a red part of at most 40, which the search for white text pixels
    // relies on.
    CBitmap* frames = bands(40, 20, {CColor{40, 40, 40, 255}, kGreen, kBlue});
    badge = new CHoverKickButtonWithCount(CRect(20, 20, 60, 40), &listener, 10, frames,
                                          font, kWhiteCColor, CRect(0, 0, 40, 20));
    frames->forget();
    frame.addView(badge);
  }
};

TEST_F(Badge, countShowsAndHidesTheBadge) {
  EXPECT_FALSE(badge->isVisible());
  badge->setCount(3);
  EXPECT_TRUE(badge->isVisible());
  frame.redraw(true);
  ASSERT_TRUE(frame.getBackBuffer().savePng(::testing::TempDir() + "count_badge.png"));
  // Counts pixels with a red part above 200. The dark frame has 40, so only the digit can
  // contribute, and the test needs neither its exact shape nor its position.
  int bright = 0;
  for (CCoord y = 20; y < 40; ++y)
    for (CCoord x = 20; x < 60; ++x) bright += at(frame, x, y).red > 200;
  EXPECT_GT(bright, 5);  // the "3" in white on the dark frame
  EXPECT_EQ(at(frame, 22, 22), (CColor{40, 40, 40, 255}));
  CPoint p(30, 30);
  frame.onMouseMoved(p, 0);
  EXPECT_TRUE(badge->isHover());
  frame.redraw();
  EXPECT_EQ(at(frame, 22, 22), kGreen);  // the hover frame, no count
  // The pointer has not left the badge, yet hiding it has to clear the hover state too, or it
  // would come back highlighted with the next count.
  badge->setCount(0);
  EXPECT_FALSE(badge->isVisible());
  EXPECT_FALSE(badge->isHover());
}

TEST_F(Badge, aClickNotifiesOneThenZeroOnlyWhenReleasedInside) {
  badge->setCount(2);
  CPoint p(30, 30);
  frame.onMouseDown(p, kLButton);
  EXPECT_TRUE(badge->isPressed());
  frame.onMouseUp(p, kLButton);
  // Both values belong to one click, framed by a single begin and end.
  EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.ends, 1);
  frame.onMouseDown(p, kLButton);
  p = CPoint(150, 150);
  frame.onMouseMoved(p, kLButton);
  frame.onMouseUp(p, kLButton);
  // Still the two values from the first click: neither the second press nor its release outside
  // added one, so a press by itself tells the listener nothing.
  EXPECT_EQ(listener.values.size(), 2u);
  EXPECT_FALSE(badge->isPressed());
}

// Counts the calls, so a repeated hide or show is noticed and not just a missing one.
struct Placeholder : ISearchPlaceholder {
  int shown = 0, hidden = 0;
  void updateSearchPlaceholder() override { ++shown; }
  void hideSearchPlaceholder() override { ++hidden; }
};

TEST(SearchTextEdit, hidesThePlaceholderWhileEditing) {
  CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
  Placeholder placeholder;
  auto* field = new CVelmorSearchTextEdit(&placeholder, CRect(0, 0, 100, 20), nullptr, 4, "", nullptr, 0x4000);
  frame.addView(field);
  frame.setFocusView(field);
  EXPECT_EQ(placeholder.hidden, 1);
  field->takeFocus();  // already editing: nothing again
  EXPECT_EQ(placeholder.hidden, 1);
  // Losing the focus ends the editing, and the placeholder is asked for once more.
  frame.setFocusView(nullptr);
  EXPECT_EQ(placeholder.shown, 1);
}

}  // namespace

#include "editor/controls/text_display.h"

namespace {

TEST(TextDisplayTooltipView, keepsTheScrollbarReachableAndHandsOnTheWheel) {
  CFrame frame(CRect(0, 0, 400, 400), nullptr, nullptr);
  LabelStyle style;
  style.fontCode = 1;
  auto* display = new CTextDisplay(CRect(20, 20, 120, 60), &frame, style, 10, 10, 8, 1);
  frame.addView(display);
  std::string text;
  // Forty words are far more than a 100 x 40 display can hold, which gives the wheel something to
  // scroll.
  for (int i = 0; i < 40; ++i) text += "word ";
  display->setText(text.c_str());
  // Added after the display and of the same size, so the layer lies on top and meets the mouse
  // first.
  auto* layer = new CTextDisplayTooltipView(display);
  frame.addView(layer);
  EXPECT_EQ(layer->getViewSize(), display->getViewSize());
  frame.redraw(true);
  CScrollbar* bar = display->getVerticalScrollbar();
  ASSERT_NE(bar, nullptr);
  // The bar's position is relative to the display, whose left edge is at 20 in the frame. With a
  // visible bar the layer's mouse area stops where the bar begins; without one it reaches the
  // display's right edge at 120.
  const CCoord expected = bar->isVisible() ? 20 + bar->getViewSize().left : 120;
  EXPECT_EQ(layer->getMouseableArea().right, expected);
  const CCoord before = display->getScrollOffset().y;
  const CPoint over(40, 40);
  // Without this the last check could fail merely because the text fits and there is nowhere to
  // scroll.
  ASSERT_GT(display->getContainerSize().height(), display->getScrollContainer()->getViewSize().height());
  EXPECT_TRUE(frame.onWheel(over, kMouseWheelAxisY, -1.0f, 0));
  EXPECT_GT(display->getScrollOffset().y, before);
}

}  // namespace
