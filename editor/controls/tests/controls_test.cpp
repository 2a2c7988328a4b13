// Labels, tooltips, hover buttons and the resizable scroll view, driven by synthesised
// mouse events on offscreen frames.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/vstgui/tests/recording_listener.h"
#include "editor/controls/hover_buttons.h"
#include "editor/controls/label.h"
#include "editor/controls/resizable_scroll_view.h"

using namespace VSTGUI;

namespace {
// Measuring with the real font lets the expected widths follow its metrics instead of being fixed
// numbers.
CCoord textWidth(const char* text, CFontDesc* font = CParamDisplay::defaultFont()) {
  COffscreenContext measure(10, 10);
  measure.setFont(font);
  return measure.getStringWidth(text);
}
}  // namespace

// Each view starts at 100 x 100 and grows to 300 x 200 with bars 8 thick, so the vertical bar
// starts at 300 - 8 = 292 and the horizontal one at 200 - 8 = 192. With both bars, each stops
// short of the shared corner. A drawn frame insets the container by 1 on the sides that have no
// bar, as in the third case, where the bottom is 199.
TEST(ResizableScrollView, placesBarsAndContainerOnResize) {
  struct Case {
    int32_t style;
    CRect h, v, container;
  } cases[] = {
      {CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame,
       CRect(0, 192, 292, 200), CRect(292, 0, 300, 192), CRect(0, 0, 292, 192)},
      {CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar, CRect(0, 192, 292, 200),
       CRect(292, 0, 300, 192), CRect(1, 1, 292, 192)},
      {CScrollView::kVerticalScrollbar, CRect(), CRect(292, 0, 300, 200), CRect(1, 1, 292, 199)},
      {CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, CRect(), CRect(292, 0, 300, 200),
       CRect(0, 0, 292, 200)},
  };
  for (const Case& c : cases) {
    CFrame frame(CRect(0, 0, 400, 400), nullptr, nullptr);
    auto* view = new CResizableScrollView(CRect(0, 0, 100, 100), CRect(0, 0, 100, 1000), &frame, c.style, 8);
    frame.addView(view);
    view->setViewSize(CRect(0, 0, 300, 200));
    SCOPED_TRACE(c.style);
    // The last two cases have no horizontal bar, and their empty rectangle is only a placeholder.
    if (view->getHorizontalScrollbar()) {
      EXPECT_EQ(view->getHorizontalScrollbar()->getViewSize(), c.h);
    }
    EXPECT_EQ(view->getVerticalScrollbar()->getViewSize(), c.v);
    // The clickable area has to follow the bar, or clicks would still land where it was before the
    // resize.
    EXPECT_EQ(view->getVerticalScrollbar()->getMouseableArea(), c.v);
    EXPECT_EQ(view->getScrollContainer()->getViewSize(), c.container);
  }
}

TEST(ResizableScrollView, linkedViewsScrollTogetherWithoutEcho) {
  CFrame frame(CRect(0, 0, 400, 400), nullptr, nullptr);
  const int32_t style = CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame;
  auto* a = new CResizableScrollView(CRect(0, 0, 100, 100), CRect(0, 0, 92, 300), &frame, style, 8);
  auto* b = new CResizableScrollView(CRect(100, 0, 200, 100), CRect(0, 0, 92, 300), &frame, style, 8);
  frame.addView(a);
  frame.addView(b);
  // Each view names the other as partner, so a scroll that is passed on could come straight back
  // to its sender.
  a->setPartners(b, nullptr, false);
  b->setPartners(a, nullptr, false);
  // Content 300 high in a view of 100 leaves a range of 200, so the value 0.5 means an offset of
  // 100. The value is set first and the view is then told of it by hand, in place of a drag.
  a->getVerticalScrollbar()->setValue(0.5f);
  a->valueChanged(a->getVerticalScrollbar());
  EXPECT_EQ(a->getScrollOffset().y, 100);
  EXPECT_EQ(b->getScrollOffset().y, 100);
  EXPECT_FLOAT_EQ(b->getVerticalScrollbar()->getValue(), 0.5f);
  // The in-change state must have ended once the call returns.
  EXPECT_FALSE(a->isInScrollChange());
}

TEST(Label, reallocatesOnlyWhenTheTextLeavesTheBufferWindow) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* label = new Label(CRect(0, 0, 100, 20), std::string(50, 'x').c_str());
  frame.addView(label);
  EXPECT_EQ(label->getAllocatedLength(), 50u);
  label->setText(std::string(30, 'y').c_str());
  EXPECT_EQ(label->getAllocatedLength(), 50u);  // 50 - 32 <= 30 <= 50: reused
  label->setText(std::string(18, 'w').c_str());
  EXPECT_EQ(label->getAllocatedLength(), 50u);  // 50 - 32 = 18: still reused
  label->setText(std::string(50, 'v').c_str());  // exactly the buffer: its terminator still fits
  EXPECT_EQ(label->getText(), std::string(50, 'v'));
  EXPECT_EQ(label->getAllocatedLength(), 50u);
  label->setText(std::string(51, 'u').c_str());  // one more than the buffer holds
  EXPECT_EQ(label->getText(), std::string(51, 'u'));
  EXPECT_EQ(label->getAllocatedLength(), 51u);
  // The buffer now holds 51, so the window reaches down to 51 - 32 = 19. A text of 10 falls below
  // it and gets a new, smaller buffer.
  label->setText(std::string(10, 'z').c_str());
  EXPECT_EQ(label->getAllocatedLength(), 10u);
  // Null counts as empty text.
  label->setText(nullptr);
  EXPECT_EQ(label->getText(), "");
}

TEST(Label, textFromAnotherThreadWaitsForTheUserInterfaceThread) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* label = new Label(CRect(0, 0, 100, 20), "old");
  frame.addView(label);
  // Drawing once first clears the area left invalid by adding the label, so the emptiness check
  // below speaks only of the text change.
  frame.redraw(true);
  std::thread host([&] { label->setText("new"); });
  // Joining before any check means the label is not read while the other thread writes to it.
  host.join();
  EXPECT_TRUE(label->isDirty());
  EXPECT_TRUE(frame.getInvalidArea().isEmpty());  // nothing invalidated off-thread
  frame.idle();                                   // takes the text over and redraws
  EXPECT_FALSE(label->isDirty());
  EXPECT_EQ(label->getText(), "new");
}

// Splitting does not depend on the height: all three lines are kept although two count as visible.
// A newline at the end adds an empty last line.
TEST(Label, multiLineDrawsOnlyLinesThatFit) {
  CMultiLineLabel label(CRect(0, 0, 100, 50), "one\ntwo\nthree");
  EXPECT_EQ(label.getLines().size(), 3u);
  EXPECT_EQ(label.visibleLineCount(), 2);
  CMultiLineLabel trailing(CRect(0, 0, 100, 50), "a\n");
  EXPECT_EQ(trailing.getLines(), (std::vector<std::string>{"a", ""}));
}

// A fitted label is the text width plus 10. The first label is 15 wider than that and is left
// alone; the second is 30 wider and shrinks. The third must end with its left edge at 0.
TEST(BrimTextLabel, fitsItsWidthToTheTextWithinATolerance) {
  CFrame frame(CRect(0, 0, 400, 100), nullptr, nullptr);
  const char* text = "Some tooltip";
  const CCoord w = textWidth(text);
  auto* keeps = new BrimTextLabel(100, CRect(100, 0, 100 + w + 25, 16), text, nullptr, 0, false);
  auto* shrinks = new BrimTextLabel(100, CRect(100, 20, 100 + w + 40, 36), text, nullptr, 0, false);
  auto* clamped = new BrimTextLabel(5, CRect(0, 40, 400, 56), text, nullptr, 0, true);
  frame.addView(keeps);
  frame.addView(shrinks);
  frame.addView(clamped);
  for (BrimTextLabel* l : {keeps, shrinks, clamped}) l->fitToText();
  EXPECT_EQ(keeps->getWidth(), w + 25);
  EXPECT_EQ(shrinks->getWidth(), w + 10);
  EXPECT_EQ(clamped->getViewSize().left, 0);
  // This label is on no frame, so fitting must leave it marked as not fitted.
  BrimTextLabel orphan(0, CRect(0, 0, 10, 10), text, nullptr, 0, false);
  orphan.fitToText();
  EXPECT_FALSE(orphan.isFitted());
}

// The tip normally starts 20 below the pointer: 100 gives 120. At 290 it would start at 310, past
// the frame's bottom of 300, so it ends at the pointer instead, and with a height of 16 its top is
// 274. For a pointer above the frame the expected top is the vertical middle, (300 - 16) / 2 =
// 142. Spaces around the text are trimmed.
TEST(Tooltip, sitsBelowThePointerOrAboveItNearTheBottom) {
  CFrame frame(CRect(0, 0, 400, 300), nullptr, nullptr);
  // The labels are not added to the frame here, so the test owns and deletes them.
  std::unique_ptr<BrimTextLabel> low(createTooltipLabel(frame, "  tip  ", CPoint(50, 290)));
  EXPECT_EQ(low->getViewSize().top, 274);
  EXPECT_EQ(low->getViewSize().bottom, 290);
  EXPECT_STREQ(low->getText(), "tip");
  std::unique_ptr<BrimTextLabel> high(createTooltipLabel(frame, "tip", CPoint(50, 100)));
  EXPECT_EQ(high->getViewSize().top, 120);
  std::unique_ptr<BrimTextLabel> above(createTooltipLabel(frame, "tip", CPoint(50, -30)));
  EXPECT_EQ(above->getViewSize().top, 142);
}

namespace {
// A 10 x 30 three-image strip whose pixel alpha equals its column times 16 (0..144).
CBitmap* alphaStrip() {
  auto* b = new CBitmap(10, 30);
  for (CCoord y = 0; y < 30; ++y)
    for (CCoord x = 0; x < 10; ++x) {
      const uint8_t a = static_cast<uint8_t>(x * 16), p[4] = {0, 0, a, a};
      b->setStoredPixel(x, y, p);
    }
  // The caller receives the bitmap's first reference and has to drop it with forget().
  return b;
}
}  // namespace

TEST(HoverKickButton, alphaHitAtTheThresholdAndHoverWinsOverPressed) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  CBitmap* strip = alphaStrip();
  RecordingListener listener;
  auto* button = new CHoverKickButton(CRect(20, 20, 30, 30), &listener, 1, strip);
  // The button holds its own reference by now, so the test gives up the one it created.
  strip->forget();
  frame.addView(button);
  button->setAlphaThreshold(128);
  // The button starts at x = 20, so x = 28 reads column 8 with alpha 8 * 16 = 128. Equal to the
  // threshold still hits; column 7 with 112 misses.
  EXPECT_TRUE(button->hitTest(CPoint(28, 25)));   // alpha 128
  EXPECT_FALSE(button->hitTest(CPoint(27, 25)));  // alpha 112
  button->setAlphaThreshold(0);
  // With a threshold of 0 even the fully transparent column 0 is hit.
  EXPECT_TRUE(button->hitTest(CPoint(20, 25)));
  CPoint at(25, 25);
  frame.onMouseMoved(at, 0);
  EXPECT_TRUE(button->isHovered());
  frame.onMouseDown(at, kLButton);
  EXPECT_EQ(button->getValue(), 1.0f);
  EXPECT_EQ(button->sourceY(), 10);  // hover image, not the pressed one at 20
  frame.onMouseUp(at, 0);
  // The press and the release each notify once.
  EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
}

// The strip is 40 high, which makes four images of 10. Hovering moves the source down by 10, and
// being on as well puts it at 30.
TEST(HoverOnOffButton, picksTheQuarterOfItsPicture) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* strip = new CBitmap(10, 40);
  auto* button = new CHoverOnOffButton(CRect(0, 0, 10, 10), nullptr, 1, strip);
  strip->forget();
  frame.addView(button);
  EXPECT_EQ(button->sourceY(), 0);
  CPoint at(5, 5);
  frame.onMouseMoved(at, 0);
  EXPECT_EQ(button->sourceY(), 10);
  frame.onMouseDown(at, kLButton);
  EXPECT_EQ(button->getValue(), 1.0f);
  EXPECT_EQ(button->sourceY(), 30);
}

TEST(DelKickButton, notifiesPressAndReleaseAndLeavingClearsSilently) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  RecordingListener listener;
  auto* button = new CDelKickButton(CRect(0, 0, 10, 10), &listener, 1, nullptr);
  frame.addView(button);
  CPoint at(5, 5), away(50, 50);
  frame.onMouseDown(at, kLButton);
  frame.onMouseUp(at, 0);
  EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
  // This second press is the third notification. Moving within the button while it is held adds
  // none.
  frame.onMouseDown(at, kLButton);
  frame.onMouseMoved(at, kLButton);
  // A right press is turned down even while the left button holds the value at 1.
  EXPECT_EQ(frame.onMouseDown(at, kRButton), kMouseEventNotHandled);
  button->onMouseExited(away, 0);
  EXPECT_EQ(button->getValue(), 0.0f);
  // Still three: leaving put the value back to 0 without telling the listener.
  EXPECT_EQ(listener.values.size(), 3u);
}

TEST(PassWordTextEdit, showsOneBulletPerCharacterUpTo85) {
  EXPECT_EQ(CPassWordTextEdit::bulletText("abcd"), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  // The accented letters take two bytes each, so five bytes are three characters, and each bullet
  // takes three bytes: 3 * 3 = 9. Counting bytes would give 15.
  EXPECT_EQ(CPassWordTextEdit::bulletText("\xC3\xA9t\xC3\xA9").size(), 9u);  // three characters
  EXPECT_EQ(CPassWordTextEdit::bulletText(std::string(100, 'x')).size(), 85u * 3u);
}

TEST(ButtonsWithText, captionIsCutAt255AndShownOnlyOutsideAndUnpressed) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  // The caption of 300 characters is longer than the limit on purpose.
  auto* button = new CHoverKickButtonWithText(CRect(0, 0, 40, 20), nullptr, 1, std::string(300, 'c').c_str(), nullptr);
  frame.addView(button);
  EXPECT_EQ(button->getCaption().size(), 255u);
  EXPECT_TRUE(button->captionShown());
  CPoint at(5, 5);
  frame.onMouseMoved(at, 0);
  EXPECT_FALSE(button->captionShown());  // pointer inside
  // This setting overrides the hover rule while the pointer is still inside.
  button->setCaptionAlways(true);
  EXPECT_TRUE(button->captionShown());
  button->setCaption(nullptr);
  EXPECT_TRUE(button->getCaption().empty());
}

TEST(OtherButtons, drawFromTheirPicturesByState) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* off = new CBitmap(10, 20);
  auto* on = new CBitmap(10, 20);
  const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
  for (CCoord y = 0; y < 20; ++y)
    for (CCoord x = 0; x < 10; ++x) {
      // The off picture is red in its upper image and green in its lower one, so the colour read
      // back shows which image was drawn.
      off->setStoredPixel(x, y, y < 10 ? red : green);
      on->setStoredPixel(x, y, green);
    }
  auto* fourWay = new CFourWayButton(CRect(0, 0, 10, 10), nullptr, 1, off, on);
  auto* onlyOn = new CNoBackgroundButton(CRect(20, 0, 30, 10), nullptr, 2, off);
  off->forget();
  on->forget();
  frame.addView(fourWay);
  frame.addView(onlyOn);
  // On black, a button that draws nothing reads back as zero in both red and green.
  frame.setBackgroundColor(kBlackCColor);
  uint8_t p[4];
  frame.redraw(true);
  frame.getBackBuffer().getStoredPixel(5, 5, p);
  EXPECT_EQ(p[2], 255);  // off image, not hovered: red
  frame.getBackBuffer().getStoredPixel(25, 5, p);
  EXPECT_EQ(p[2] + p[1], 0);  // nothing drawn while off
  CPoint at(5, 5);
  // Only the pointer moves here. The button is not pressed, so its value stays off and the change
  // of colour comes from hovering.
  frame.onMouseMoved(at, 0);
  frame.redraw(true);
  frame.getBackBuffer().getStoredPixel(5, 5, p);
  EXPECT_EQ(p[1], 255);  // hover image of the off picture: green
}
