/*
 * Checks how text and images become tokens, how a layout places the tokens in lines, and how the
 * two components built around this behave. A test fills a TokenLayout, calls layout() with a width
 * and a justification, and then reads position, line and size back from the tokens, or draws into
 * an image and examines its pixels. The scrolling component and the auto-hide manager are driven
 * by calling their timer and mouse handlers directly, so few of these checks depend on real time.
 * The auto-hide test alone needs a display.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/layout_tokens.h"
#include "tests/support/x11_atoms.h"

namespace {

using rk::TokenLayout;

// gui comes first so that JUCE is running before the font is made and until after it is gone. The
// font is 20 pixels high, which is where the line heights of 20 and 40 below come from.
class LayoutTokensTest : public ::testing::Test {
 protected:
  juce::ScopedJuceInitialiser_GUI gui;
  juce::Font font{"DejaVu Sans", 20.0f, juce::Font::plain};
};

// Stands in for an inline picture: any token that is not text.
struct BoxToken : rk::LayoutToken {
  BoxToken(int w, int h) : LayoutToken(false) {
    width = w;
    height = h;
  }
  // Draws nothing, so a box affects a line through its size alone.
  void draw(juce::Graphics&, int, int) override {}
};

// Builds an event at p in c's own coordinates, with no modifier keys or buttons set, one click and
// no drag.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<int> p) {
  auto source = juce::Desktop::getInstance().getMainMouseSource();
  return juce::MouseEvent(source, p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                          p.toFloat(), juce::Time::getCurrentTime(), 1, false);
}

TEST_F(LayoutTokensTest, textBreaksIntoRunsAndLines) {
  TokenLayout layout;
  layout.setText("Hello  world\r\nnext", font, juce::Colours::black, false);
  ASSERT_EQ(layout.getNumTokens(), 5);
  // A run of spaces stays one token, and so does the pair \r\n, which is why the text gives five
  // tokens and not seven.
  const char* texts[] = {"Hello", "  ", "world", "\r\n", "next"};
  const bool spaces[] = {false, true, false, true, false};
  for (int i = 0; i < 5; ++i) {
    const auto* t = static_cast<const rk::TextLayoutToken*>(layout.getToken(i));
    EXPECT_EQ(t->text, texts[i]) << i;
    EXPECT_EQ(t->isWhitespace, spaces[i]) << i;
    EXPECT_EQ(t->height, 20) << i;
  }
  // The line break takes no room itself; breakAfter is what moves the next token to a new line.
  EXPECT_EQ(layout.getToken(3)->width, 0);
  EXPECT_TRUE(layout.getToken(3)->breakAfter);
  // Whether the text fits easily or the words are wider than the layout, the forced break must put
  // "next" at the left edge of the last line.
  for (int width : {10000, 300, 5}) {
    layout.layout(width, juce::Justification::left, false);
    EXPECT_GE(layout.getNumLines(), 2) << width;
    EXPECT_EQ(layout.getToken(4)->x, 0) << width;
    EXPECT_EQ(layout.getToken(4)->line, layout.getNumLines() - 1) << width;
  }
  layout.layout(10000, juce::Justification::left, false);
  EXPECT_EQ(layout.getNumLines(), 2);
  EXPECT_EQ(layout.getToken(4)->y, 20);
  EXPECT_EQ(layout.getHeight(), 40);
  // The layout width is the width that was asked for and not the width of the text.
  EXPECT_EQ(layout.getLayoutWidth(), 10000);

  // A newline that ends the text is not whitespace; one inside it is.
  layout.setText("a\n", font, juce::Colours::black, false);
  EXPECT_FALSE(layout.getToken(1)->isWhitespace);
}

TEST_F(LayoutTokensTest, wordsWrapOnlyBeforeWords) {
  TokenLayout layout;
  const int word = font.getStringWidth("word");
  layout.setText("word word   ", font, juce::Colours::black, false);
  layout.layout(word + 1, juce::Justification::left, false);
  // The second word goes to line 2; the trailing spaces hang on it without a third line.
  EXPECT_EQ(layout.getNumLines(), 2);
  EXPECT_EQ(layout.getToken(1)->line, 0);
  EXPECT_EQ(layout.getToken(3)->line, 1);
  // Trailing spaces don't count towards the width, although they belong to the line.
  EXPECT_EQ(layout.getWidth(), word);

  layout.setText("unbreakable", font, juce::Colours::black, false);
  // A single word wider than the layout is neither split nor moved; it stays on its line and runs
  // past the edge.
  layout.layout(10, juce::Justification::left, false);
  EXPECT_EQ(layout.getNumLines(), 1);
  EXPECT_GT(layout.getWidth(), 10);
}

TEST_F(LayoutTokensTest, justificationShiftsLines) {
  TokenLayout layout;
  layout.setText("ab", font, juce::Colours::black, false);
  const int w = layout.getToken(0)->width;
  // The break gives the image a line of its own, so the two lines have different widths and are
  // shifted independently.
  layout.addText("\n", font, juce::Colours::black, false);
  layout.addImage(rk::ScaledImage::createBlank(100, 30, 1));
  struct Case {
    int flags, textX, imageX;
  };
  // The text line is moved by a share of its slack, 300 - w: none for left, half for centred and
  // all for right. With no flags set it stays at 0.
  for (const Case& c : {Case{juce::Justification::left, 0, 0}, Case{juce::Justification::centred, (300 - w) / 2, 100},
                        Case{juce::Justification::right, 300 - w, 100}, Case{0, 0, 100}}) {
    layout.layout(300, juce::Justification(c.flags), false);
    EXPECT_EQ(layout.getToken(0)->x, c.textX) << c.flags;
    EXPECT_EQ(layout.getToken(2)->x, c.imageX) << c.flags;
    EXPECT_EQ(layout.getToken(2)->lineHeight, 30);
  }
}

TEST_F(LayoutTokensTest, imagesSitOnTheBottomOfTheirLine) {
  TokenLayout layout;
  rk::ScaledImage dot = rk::ScaledImage::createBlank(4, 4, 2);  // 8 x 8 pixels, 4 x 4 logical
  dot.clear({0, 0, 4, 4}, juce::Colours::red);
  layout.addImage(dot);
  layout.addText("Tall", font, juce::Colours::black, false);
  layout.layout(300, juce::Justification::left, false);
  EXPECT_EQ(layout.getToken(0)->width, 4);
  // The text sets the height of the shared line to 20, so the dot covers rows 16 to 19. Row 17
  // must then be red and row 15 still transparent; column 1 lies left of the text, which starts at
  // x = 4.
  EXPECT_EQ(layout.getToken(0)->lineHeight, 20);
  juce::Image image(juce::Image::ARGB, 40, 30, true);
  {
    juce::Graphics g(image);
    layout.draw(g, 0, 0);
  }
  EXPECT_EQ(image.getPixelAt(1, 17).getARGB(), juce::Colours::red.getARGB());
  EXPECT_EQ(image.getPixelAt(1, 15).getAlpha(), 0);
}

TEST_F(LayoutTokensTest, fitBalancesTheLastLine) {
  TokenLayout layout;
  layout.setText("one two three four five six seven eight nine ten eleven", font, juce::Colours::black, false);
  layout.layout(400, juce::Justification::left, false);
  const int lines = layout.getNumLines();
  // Lines are read at lines - 2 below, so at least two are needed.
  ASSERT_GE(lines, 2);
  const double plainRatio = double(layout.getLineWidth(lines - 1)) / layout.getLineWidth(lines - 2);
  // With fitting on, the layout may settle on a narrower width than asked, so that the last line
  // is filled better in relation to the one before it. The number of lines can change too, hence
  // the second count.
  layout.layout(400, juce::Justification::left, true);
  const int n = layout.getNumLines();
  const double fitRatio = double(layout.getLineWidth(n - 1)) / layout.getLineWidth(n - 2);
  EXPECT_GE(fitRatio, plainRatio);
  EXPECT_LE(layout.getLayoutWidth(), 400);
  EXPECT_GT(layout.getLayoutWidth(), 200);
}

TEST_F(LayoutTokensTest, textSitsOnTheBottomOfItsLineOrCentred) {
  juce::Image image(juce::Image::ARGB, 200, 60, true);
  for (bool centred : {false, true}) {
    image.clear(image.getBounds());
    juce::Graphics g(image);
    TokenLayout layout;
    layout.setText("I", font, juce::Colours::black, centred);
    layout.addToken(new BoxToken(10, 40));  // makes the line 40 high
    layout.layout(200, juce::Justification::left, false);
    layout.draw(g, 0, 0);
    // Finds the topmost row in which the letter is clearly visible. It stays at -1 when nothing
    // was drawn, and the lower bound then fails.
    int top = -1;
    for (int y = 0; y < 60 && top < 0; ++y)
      for (int x = 0; x < 20; ++x)
        if (image.getPixelAt(x, y).getAlpha() > 128) {
          top = y;
          break;
        }
    // Bottom: the 20-pixel text box starts at 20; centred at 10.
    const int boxTop = centred ? 10 : 20;
    // The glyph begins somewhat below the top of its text box, so up to 7 rows of space are
    // allowed. The box tops follow from 40 - 20 = 20 and (40 - 20) / 2 = 10.
    EXPECT_GE(top, boxTop) << centred;
    EXPECT_LT(top, boxTop + 8) << centred;
  }
}

TEST_F(LayoutTokensTest, scrollComponentRollsAndWraps) {
  rk::LayoutScrollComponent roll("credits", juce::Justification::centred);
  roll.getLayout().setText("line one\nline two", font, juce::Colours::white, false);
  roll.setSize(100, 50);
  EXPECT_EQ(roll.getLayout().getLayoutWidth(), 100);
  // A full cycle moves the text by its own height plus the component's 50 pixels. With a layout 40
  // high that is 90 steps of one pixel: the offset reaches -89 and the next step returns it to 0.
  const int travel = roll.getLayout().getHeight() + 50;
  for (int i = 0; i < travel - 1; ++i) roll.timerCallback();
  EXPECT_EQ(roll.getScrollOffset(), -(travel - 1));
  roll.timerCallback();
  EXPECT_EQ(roll.getScrollOffset(), 0);

  // Intervals of zero or less are ignored, so the value stays at 50.
  roll.setScrollInterval(0);
  roll.setScrollInterval(-5);
  EXPECT_EQ(roll.getScrollInterval(), 50);
  roll.setAutoScroll(true);
  EXPECT_TRUE(roll.isScrolling());
  roll.setScrollInterval(20);
  EXPECT_EQ(roll.getScrollInterval(), 20);
  roll.setDragEnabled(true);
  // A press pauses the scrolling while dragging is enabled. The release resumes it, because
  // automatic scrolling is still switched on.
  roll.mouseDown(mouseAt(roll, {5, 5}));
  EXPECT_FALSE(roll.isScrolling());
  roll.mouseUp(mouseAt(roll, {5, 5}));
  EXPECT_TRUE(roll.isScrolling());
  roll.setAutoScroll(false);
  EXPECT_FALSE(roll.isScrolling());

  // The margin is taken off the width at once: 100 - 10 = 90.
  roll.setLeftMargin(10);
  EXPECT_EQ(roll.getLayout().getLayoutWidth(), 90);
}

TEST_F(LayoutTokensTest, fadeBandsOnlyWhenAsked) {
  rk::LayoutScrollComponent roll("credits", juce::Justification::left);
  roll.setSize(40, 100);
  roll.setBackgroundColour(juce::Colours::white);
  juce::Image plain = roll.createComponentSnapshot(roll.getLocalBounds());
  EXPECT_EQ(plain.getPixelAt(20, 0).getARGB(), 0xffffffffu);
  EXPECT_EQ(plain.getPixelAt(20, 99).getARGB(), 0xffffffffu);
  // The bands cover 20 rows at the top and at the bottom of the 100, so row 50 lies outside both
  // and must keep the plain background.
  roll.setFadeHeight(20);
  juce::Image faded = roll.createComponentSnapshot(roll.getLocalBounds());
  EXPECT_LT(faded.getPixelAt(20, 0).getBrightness(), 0.1f);
  EXPECT_LT(faded.getPixelAt(20, 99).getBrightness(), 0.1f);
  EXPECT_GT(faded.getPixelAt(20, 50).getBrightness(), 0.99f);
}

TEST_F(LayoutTokensTest, autoHideFollowsItsTriggers) {
  if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
  juce::Component area, a, b;
  // JUCE's contains() answers only for a component that is on the screen.
  area.setBounds(0, 0, 100, 100);
  area.addToDesktop(0);
  area.setVisible(true);
  rk::AutoHideManager manager(false, 0);
  manager.addComponent(&a);
  manager.addComponent(&b, 250);
  EXPECT_EQ(manager.getFadeOutTime(&b), 250);
  // Moving inside the small region shows the components, while leaving the whole area hides them.
  // The space between the two, such as (60, 60), changes nothing.
  manager.setMouseInsideTrigger(true, &area, juce::Rectangle<int>(10, 10, 20, 20));
  manager.setMouseOutsideTrigger(false, &area);

  manager.mouseMove(mouseAt(area, {50, 50}));  // outside the region: stays hidden
  EXPECT_FALSE(manager.isShown());
  manager.mouseMove(mouseAt(area, {15, 15}));
  EXPECT_TRUE(manager.isShown());
  EXPECT_TRUE(a.isVisible() && b.isVisible());
  manager.mouseMove(mouseAt(area, {60, 60}));  // still inside the area: hide trigger quiet
  EXPECT_TRUE(manager.isShown());
  // Replaces the 250 ms set for b as well, so both components are gone as soon as mouseExit
  // returns.
  manager.setAllFadeOutTimes(0);
  manager.mouseExit(mouseAt(area, {150, 60}));
  EXPECT_FALSE(manager.isShown());
  EXPECT_FALSE(a.isVisible());
  EXPECT_FALSE(b.isVisible());  // a fade-out time of 0 hides at once

  // An empty region matches nothing; presses anywhere toggle without an area.
  manager.setMouseDownTrigger(true, &area, juce::Rectangle<int>(0, 0, 0, 10));
  manager.mouseDown(mouseAt(area, {0, 0}));
  EXPECT_FALSE(manager.isShown());
  manager.setMouseDownTrigger(true);
  // A release does not count as a press, so the state stays hidden until the mouseDown that
  // follows.
  manager.mouseUp(mouseAt(area, {0, 0}));
  EXPECT_FALSE(manager.isShown());
  manager.mouseDown(mouseAt(area, {500, 500}));
  EXPECT_TRUE(manager.isShown());

  manager.setKeepHidden(true);
  EXPECT_FALSE(manager.isShown());
  // Keeping shown takes effect although keeping hidden was requested just before and not
  // withdrawn.
  manager.setKeepShown(true);
  EXPECT_TRUE(manager.isShown());
  EXPECT_TRUE(a.isVisible());
}

}  // namespace
