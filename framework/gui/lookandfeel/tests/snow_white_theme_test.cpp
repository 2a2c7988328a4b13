/*
 * Calls the theme's drawing methods directly on off-screen images and checks chosen pixels, so no
 * window has to be shown. Each test gets a fresh JUCE runtime and theme from the fixture. The
 * images start either fully transparent, where alpha reveals what was painted, or opaque white,
 * where blended values can be worked out. Other checks cover loaded fonts, colour ids, reported
 * sizes and the placing of title-bar buttons. Exact comparisons are used for solid pixels and
 * tolerances for gradients and antialiased shapes.
 */
#include <gtest/gtest.h>

#include "framework/gui/lookandfeel/snow_white_theme.h"

namespace {

using rk::SnowWhiteTheme;

class SnowWhiteThemeTest : public ::testing::Test {
 protected:
  // Has to stay above the theme: it is then constructed first and destroyed last, so JUCE is
  // running for the theme's whole life.
  juce::ScopedJuceInitialiser_GUI gui;
  SnowWhiteTheme theme;

  // The final true clears the pixels to transparent, without which the alpha checks would read
  // undefined memory.
  static juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }
  // Looks at alpha alone, so a drawing call in a fully transparent colour counts as no drawing.
  static bool untouched(const juce::Image& image) {
    for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, y).getAlpha() != 0) return false;
    return true;
  }
};

TEST_F(SnowWhiteThemeTest, embeddedTypefacesLoadAsOneFamily) {
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and a failed load
  // has to end the test here.
  ASSERT_NE(theme.regularTypeface, nullptr);
  EXPECT_EQ(theme.regularTypeface->getName(), "Velmor Dialog Regular");
  EXPECT_EQ(theme.semiboldTypeface->getName(), "Velmor Dialog Semibold");
  EXPECT_EQ(theme.boldTypeface->getName(), "Velmor Dialog Bold");
  // JUCE typeface ascent is a proportion of the font height, so 0.8 at height 18 puts the baseline
  // 14.4 pixels down. Equal values keep the three weights on one baseline.
  for (const auto* face : {theme.regularTypeface.get(), theme.semiboldTypeface.get(), theme.boldTypeface.get()})
    EXPECT_FLOAT_EQ(face->getAscent(), 0.8f) << face->getName();
  EXPECT_FLOAT_EQ(theme.titleFont.getHeight(), 18.0f);
  EXPECT_FLOAT_EQ(theme.buttonFont.getHeight(), 16.0f);
  EXPECT_FLOAT_EQ(theme.comboBoxFont.getHeight(), 18.0f);
  // Glyphs are there: a word has width, and the bold cut is wider than the regular one.
  const float regular = theme.titleFont.getStringWidthFloat("Velmor");
  EXPECT_GT(regular, 40.0f);
  // Set to the title font's height of 18, so the widths differ by typeface and not by size.
  EXPECT_GT(juce::Font(theme.boldTypeface).withHeight(18.0f).getStringWidthFloat("Velmor"), regular);
  // The palette background with alpha 0xfe instead of 0xff, so a comparison with
  // snowWhiteBackgroundColour itself would fail.
  EXPECT_EQ(theme.findColour(juce::TextEditor::backgroundColourId).getARGB(), 0xfef1f0edu);
  EXPECT_EQ(theme.findColour(juce::PopupMenu::highlightedBackgroundColourId), rk::snowWhiteAccentColour);
  EXPECT_EQ(&SnowWhiteTheme::getShared(), &SnowWhiteTheme::getShared());
}

TEST_F(SnowWhiteThemeTest, paletteHoldsTheThemesColours) {
  // Other tests compare pixels with these constants and would follow a changed palette; the
  // literals here catch such a change.
  EXPECT_EQ(rk::snowWhiteTextColour.getARGB(), 0xff413b33u);
  EXPECT_EQ(rk::snowWhiteBackgroundColour.getARGB(), 0xfff1f0edu);
  EXPECT_EQ(rk::snowWhiteShadeColour.getARGB(), 0xffdedddbu);
  EXPECT_EQ(rk::snowWhiteAccentColour.getARGB(), 0xffc1272du);
}

TEST_F(SnowWhiteThemeTest, buttonFaceIsAGradientAndWhiteWhenHovered) {
  juce::TextButton button("OK");
  button.setBounds(0, 0, 60, 30);
  button.setLookAndFeel(&theme);
  juce::Image image = blank(60, 30);
  {
    // The inner block destroys the Graphics before pixels are read, so a renderer that buffers its
    // work has finished.
    juce::Graphics g(image);
    // The colour argument is transparent here, yet the face comes out in palette shades, so it
    // does not pick the face colour.
    theme.drawButtonBackground(g, button, {}, false, false);
  }
  // Light at the top, dark at the bottom (the background darkened vs the shade darkened).
  const auto top = image.getPixelAt(30, 3), bottom = image.getPixelAt(30, 26);
  EXPECT_GT(top.getBrightness(), bottom.getBrightness());
  // darker(0.02) divides 241 by 1.02, about 236, and the bottom's darker(0.06) takes 222 to about
  // 209. Row 3 of 30 lies a tenth of the way down that 27-level range, roughly 3 levels off, which
  // the tolerance of 6 allows.
  EXPECT_NEAR(top.getRed(), rk::snowWhiteBackgroundColour.darker(0.02f).getRed(), 6);
  EXPECT_NEAR(bottom.getRed(), rk::snowWhiteShadeColour.darker(0.06f).getRed(), 6);
  {
    juce::Graphics g(image);
    theme.drawButtonBackground(g, button, {}, true, false);
  }
  // The hovered face went over the earlier gradient in the same image, so exact white also shows
  // that it is opaque.
  EXPECT_EQ(image.getPixelAt(30, 15).getARGB(), 0xffffffffu);
  EXPECT_EQ(theme.getTextButtonFont(button, 99).getHeight(), 16.0f);
  button.setLookAndFeel(nullptr);
}

TEST_F(SnowWhiteThemeTest, tickBoxAndToggleFollowEnablement) {
  juce::ToggleButton toggle("Option");
  toggle.setBounds(0, 0, 120, 20);
  toggle.setToggleState(true, juce::dontSendNotification);
  // Painted over white: the darkest green in the box is the tick's shadow (where it shows
  // alone) or the accent over the shadow; the darkest red beside it is the text. At alpha
  // 0.4 each layer moves 60 % of the way to what lies below it.
  auto darkest = [](const juce::Image& image, int x0, int x1, auto channel) {
    // Starts at the white backdrop's value, so a range with nothing painted returns 255.
    int best = 255;
    for (int y = 0; y < 20; ++y)
      for (int x = x0; x < x1; ++x) best = std::min(best, int(channel(image.getPixelAt(x, y))));
    return best;
  };
  auto green = [](juce::Colour c) { return c.getGreen(); };
  auto red = [](juce::Colour c) { return c.getRed(); };
  // Every call paints a new white image, which keeps the enabled drawing from showing through the
  // disabled one.
  auto paint = [&] {
    juce::Image image(juce::Image::ARGB, 120, 20, true);
    image.clear(image.getBounds(), juce::Colours::white);
    juce::Graphics g(image);
    theme.drawToggleButton(g, toggle, false, false);
    return image;
  };
  const juce::Image on = paint();
  EXPECT_NEAR(darkest(on, 0, 20, green), 0x17, 6);
  // Text strokes are thin and antialiased and may not reach the full colour, hence a wider
  // tolerance than for the tick.
  EXPECT_NEAR(darkest(on, 25, 120, red), rk::snowWhiteTextColour.getRed(), 12);
  toggle.setEnabled(false);
  const juce::Image off = paint();
  // Shadow over white gives 0.4 * 23 + 0.6 * 255 = 162, and the accent over that gives 0.4 * 39 +
  // 0.6 * 162 = 113. When disabled the darkest green is thus the accent over the shadow, while
  // enabled it is the bare shadow at 23.
  EXPECT_NEAR(darkest(off, 0, 20, green), 0.4 * 0x27 + 0.6 * (0.4 * 0x17 + 0.6 * 255), 6);
  EXPECT_NEAR(darkest(off, 25, 120, red), 0.4 * rk::snowWhiteTextColour.getRed() + 0.6 * 255, 12);
}

TEST_F(SnowWhiteThemeTest, transparentEditorsAndDegenerateTitleBarsDrawNothing) {
  juce::TextEditor editor;
  editor.setBounds(0, 0, 40, 20);
  editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
  juce::Image image = blank(40, 20);
  {
    juce::Graphics g(image);
    theme.fillTextEditorBackground(g, 40, 20, editor);
  }
  EXPECT_TRUE(untouched(image));
  // Same editor and image with only the colour changed, which shows that the transparent colour
  // caused the empty result above.
  editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
  {
    juce::Graphics g(image);
    theme.fillTextEditorBackground(g, 40, 20, editor);
  }
  EXPECT_EQ(image.getPixelAt(20, 15).getAlpha(), 255);

  juce::DocumentWindow window("Title", juce::Colours::grey, 0, false);
  // A bar without width and a bar of one row. The image stays 100 by 30 in both cases, so paint
  // outside the given size would be noticed too.
  for (auto [w, h] : {std::pair{0, 30}, std::pair{100, 1}}) {
    juce::Image bar = blank(100, 30);
    juce::Graphics g(bar);
    theme.drawDocumentWindowTitleBar(window, g, w, h, 0, 0, nullptr, false);
    EXPECT_TRUE(untouched(bar)) << w << "x" << h;
  }
  juce::Image bar = blank(200, 30);
  {
    juce::Graphics g(bar);
    // The title space is passed as 0 wide, yet ink is expected around x = 100, the middle of the
    // whole bar.
    theme.drawDocumentWindowTitleBar(window, g, 200, 30, 0, 0, nullptr, false);
  }
  // The centred title in the text colour, the bottom row left for the dark line.
  bool titleInk = false;
  for (int x = 80; x < 120 && !titleInk; ++x)
    for (int y = 5; y < 25; ++y)
      if (bar.getPixelAt(x, y).getBrightness() < 0.5f) titleInk = true;
  EXPECT_TRUE(titleInk);
  // 0.1 * 255 rounds to 26. Any face painted beneath the line would raise this alpha.
  EXPECT_EQ(bar.getPixelAt(100, 29).getAlpha(), 26);  // black at alpha 0.1
}

TEST_F(SnowWhiteThemeTest, windowButtons) {
  // JUCE's button flags are 1, 2 and 4, so 8 is the first bit beyond them and 0 names no button.
  EXPECT_EQ(theme.createDocumentWindowButton(8), nullptr);
  EXPECT_EQ(theme.createDocumentWindowButton(0), nullptr);
  // The factory hands over ownership, so each button goes straight into a unique_ptr.
  std::unique_ptr<juce::Button> close(theme.createDocumentWindowButton(juce::DocumentWindow::closeButton));
  std::unique_ptr<juce::Button> mini(theme.createDocumentWindowButton(juce::DocumentWindow::minimiseButton));
  std::unique_ptr<juce::Button> maxi(theme.createDocumentWindowButton(juce::DocumentWindow::maximiseButton));
  EXPECT_EQ(close->getName(), "close");
  EXPECT_EQ(mini->getName(), "minimise");
  EXPECT_EQ(maxi->getName(), "maximise");

  juce::DocumentWindow window("Title", juce::Colours::grey, 0, false);
  theme.positionDocumentWindowButtons(window, 10, 0, 300, 26, nullptr, nullptr, close.get(), false);
  // The size is 26 - 2 * 3 = 20 and x is 287, which includes the bar's own offset of 10.
  EXPECT_EQ(close->getBounds(), juce::Rectangle<int>(10 + 300 - 3 - 20, 3, 20, 20));
  theme.positionDocumentWindowButtons(window, 10, 0, 300, 26, mini.get(), maxi.get(), close.get(), false);
  EXPECT_EQ(maxi->getX(), close->getX() - 20);
  EXPECT_EQ(mini->getX(), close->getX() - 40);
  theme.positionDocumentWindowButtons(window, 10, 0, 300, 26, mini.get(), maxi.get(), close.get(), true);
  EXPECT_EQ(close->getX(), 13);
  EXPECT_EQ(mini->getX(), 33);  // swapped on the left: minimise comes second
  EXPECT_EQ(maxi->getX(), 53);

  close->setBounds(0, 0, 24, 24);
  juce::Image image = close->createComponentSnapshot(close->getLocalBounds());
  // The diagonals meet at (12, 12), while (12, 4) lies in the gap between the upper arms, where
  // only the face shows.
  EXPECT_LT(image.getPixelAt(12, 12).getBrightness(), 0.5f);  // the cross's centre
  EXPECT_GT(image.getPixelAt(12, 4).getBrightness(), 0.7f);   // face above it
}

TEST_F(SnowWhiteThemeTest, popupSeparatorIsTwoLines) {
  juce::Image image = blank(50, 10);
  {
    juce::Graphics g(image);
    theme.drawPopupMenuItem(g, {0, 0, 50, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
  }
  // Both edge columns are sampled as well as the middle, so a line that stops short of the item's
  // sides fails.
  for (int x : {0, 25, 49}) {
    EXPECT_EQ(image.getPixelAt(x, 5).getARGB(), rk::snowWhiteShadeColour.getARGB());
    // 102 is 0.4 * 255. The empty rows 4 and 7 then confirm that the separator is exactly two
    // pixels thick.
    EXPECT_EQ(image.getPixelAt(x, 6).getAlpha(), 102);
    EXPECT_EQ(image.getPixelAt(x, 4).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(x, 7).getAlpha(), 0);
  }
  // A ticked item without an icon shows a dot in the icon area.
  juce::Image item = blank(120, 24);
  {
    juce::Graphics g(item);
    theme.drawPopupMenuItem(g, {0, 0, 120, 24}, false, true, false, true, false, "Item", {}, nullptr, nullptr);
  }
  // 22 is the item height less one pixel above and below. In integer arithmetic 22 * 5 / 4 is 27
  // and half of that is 13, so the dot is sampled at x = 14.
  const auto centre = item.getPixelAt(1 + (22 * 5 / 4) / 2, 12);
  EXPECT_EQ(centre.getARGB(), rk::snowWhiteTextColour.getARGB());
}

TEST_F(SnowWhiteThemeTest, scrollbarMetrics) {
  juce::ScrollBar vertical(true), horizontal(false);
  vertical.setBounds(0, 0, 22, 200);
  horizontal.setBounds(0, 0, 200, 18);
  EXPECT_EQ(theme.getScrollbarButtonSize(vertical), 21);
  EXPECT_EQ(theme.getScrollbarButtonSize(horizontal), 17);
  EXPECT_EQ(theme.getDefaultScrollbarWidth(), 22);
  EXPECT_EQ(theme.getMinimumScrollbarThumbSize(vertical), 22);
  juce::Image image = blank(22, 200);
  {
    juce::Graphics g(image);
    // The thumb covers rows 50 to 109, so row 10 below samples bare track.
    theme.drawScrollbar(g, vertical, 0, 0, 22, 200, true, 50, 60, false, false);
  }
  // Track edge in the shade colour, grip lines near both thumb ends in grey.
  EXPECT_EQ(image.getPixelAt(0, 10).getARGB(), rk::snowWhiteShadeColour.getARGB());
  EXPECT_EQ(image.getPixelAt(10, 50 + 7).getARGB(), 0xffc9c8c6u);
  EXPECT_EQ(image.getPixelAt(10, 110 - 7).getARGB(), 0xffc9c8c6u);
  // The row just above the first grip line is pure white, so the line is crisp and does not bleed
  // into the thumb's face.
  EXPECT_EQ(image.getPixelAt(10, 50 + 6).getARGB(), 0xffffffffu);
}

}  // namespace
