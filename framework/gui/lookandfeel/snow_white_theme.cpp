/*
 * Paints JUCE widgets in a light theme with bevelled faces and small drop shadows. The constructor
 * fills the look-and-feel's colour table and loads three embedded typefaces, from which the fonts
 * for buttons, menus, titles and alerts are made. The drawing methods share a few helpers: one
 * makes the face gradient, one draws a rounded button face, one draws a sunken field box, and one
 * draws a glyph with its shadow. Disabled widgets are drawn with the same steps at an opacity of
 * 0.4. JUCE calls these overrides while painting, and getShared() offers one instance for the
 * whole program.
 */
#include "framework/gui/lookandfeel/snow_white_theme.h"

#include "framework/gui/lookandfeel/theme_fonts.h"

namespace rk {

const juce::Colour snowWhiteTextColour{0xff413b33};
const juce::Colour snowWhiteBackgroundColour{0xfff1f0ed};
const juce::Colour snowWhiteShadeColour{0xffdedddb};
const juce::Colour snowWhiteAccentColour{0xffc1272d};

namespace {

const juce::Colour kGripGrey{0xffc9c8c6};
const juce::Colour kTickShadow{0xff73171b};

float alphaFor(const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.4f; }

// Fills a shape twice: a white copy 1.5 pixels lower as its shadow, then the glyph.
void fillEmbossed(juce::Graphics& g, const juce::Path& shape, const juce::AffineTransform& t, float alpha) {
  g.setColour(juce::Colours::white);
  // The offset is added after the scaling in t, so the shadow lies 1.5 output pixels lower
  // whatever size the glyph was defined in.
  g.fillPath(shape, t.translated(0.0f, 1.5f));
  g.setColour(snowWhiteTextColour.withMultipliedAlpha(alpha));
  g.fillPath(shape, t);
}

// A title bar button that shows one of two glyphs depending on its toggle state. Both paths can
// use any coordinates, since they are scaled to the button when painted.
class WindowButton : public juce::Button {
 public:
  WindowButton(const juce::String& name, const juce::Path& normal, const juce::Path& toggled)
      : juce::Button(name), normalShape(normal), toggledShape(toggled) {}

  void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override {
    // Leaves a rim of one pixel for the dark outline, which is drawn on the rectangle grown by one
    // pixel again.
    const auto r = getLocalBounds().reduced(1).toFloat();
    const float a = alphaFor(*this);
    g.setGradientFill(createThemeFaceGradient(r.getY(), r.getHeight(), isButtonDown, a));
    g.fillRect(r);
    g.setColour(juce::Colours::black.withAlpha(0.1f * a));
    g.drawRect(r.expanded(1.0f), 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.2f * a));
    g.drawRect(r.reduced(1.0f), 1.0f);
    // Hovering covers the face and its inner highlight with white, but not the rim. A pressed
    // button skips this so that its inverted gradient stays visible, and the glyph is painted
    // later so that it stays on top.
    if (isMouseOver && !isButtonDown) {
      g.setColour(juce::Colours::white.withAlpha(a));
      g.fillRect(r);
    }
    const juce::Path& shape = getToggleState() ? toggledShape : normalShape;
    // The glyph keeps its proportions and a distance of 6 pixels from each edge: a 24 x 24 button
    // leaves 12 x 12 for it. A button must therefore be larger than 12 pixels in both directions.
    const auto t = shape.getTransformToScaleToFit(6.0f, 6.0f, static_cast<float>(getWidth() - 12),
                                                  static_cast<float>(getHeight() - 12), true);
    fillEmbossed(g, shape, t, a);
  }

 private:
  juce::Path normalShape, toggledShape;
};

}  // namespace

juce::Typeface::Ptr loadEmbeddedTypeface(const void* data, size_t numBytes) {
  // The stream reads the caller's bytes without copying them, which is enough because the typeface
  // takes in its data during construction. The bytes must be in JUCE's own serialised typeface
  // format and not a TrueType file.
  juce::MemoryInputStream stream(data, numBytes, false);
  return new juce::CustomTypeface(stream);
}

// Runs from light at the top to dark at the bottom. Inverting swaps the ends, which makes a face
// look pressed: for top 1 and height 20, light sits at 1 normally and at 21 when inverted.
juce::ColourGradient createThemeFaceGradient(float top, float height, bool inverted, float alpha) {
  const juce::Colour light = snowWhiteBackgroundColour.darker(0.02f).withAlpha(alpha);
  const juce::Colour dark = snowWhiteShadeColour.darker(0.06f).withAlpha(alpha);
  if (inverted) return juce::ColourGradient(light, 0.0f, top + height, dark, 0.0f, top, false);
  return juce::ColourGradient(light, 0.0f, top, dark, 0.0f, top + height, false);
}

// Takes the enabled flag and a rectangle instead of a component, so that drawComboBox can use it
// for just a part of the box.
void drawThemeButtonFace(juce::Graphics& g, juce::Rectangle<int> r, bool enabled, bool isButtonDown,
                         bool isMouseOver) {
  const auto f = r.reduced(1).toFloat();
  const float a = enabled ? 1.0f : 0.4f;
  g.setGradientFill(createThemeFaceGradient(f.getY(), f.getHeight(), isButtonDown, a));
  g.fillRoundedRectangle(f, 2.0f);
  g.setColour(juce::Colours::black.withAlpha(0.2f * a));
  // A stroke is centred on its path, so half a pixel outwards puts the dark line in the rim and
  // half a pixel inwards puts the light one just within the face. The radii 2.5 and 1.5 keep both
  // parallel to the face's corners of 2.
  g.drawRoundedRectangle(f.expanded(0.5f), 2.5f, 1.0f);
  g.setColour(juce::Colours::white.withAlpha(0.2f * a));
  g.drawRoundedRectangle(f.reduced(0.5f), 1.5f, 1.0f);
  if (isMouseOver && !isButtonDown) {
    g.setColour(juce::Colours::white.withAlpha(a));
    g.fillRoundedRectangle(f, 2.0f);
  }
}

void drawThemeFieldBox(juce::Graphics& g, juce::Rectangle<float> r, float a) {
  const auto i = r.reduced(1.0f);
  g.setColour(juce::Colours::white.withAlpha(a));
  g.fillRoundedRectangle(i, 2.0f);
  juce::ColourGradient shadow(juce::Colours::black.withAlpha(0.1f), 0.0f, i.getY(),
                              juce::Colours::white.withAlpha(0.1f), 0.0f, i.getBottom(), false);
  // Ends the dark part after 14.5 percent of the height, so it reads as a shadow under the upper
  // edge. In a box 20 high the inner height is 18, and the shadow fades out over about 2.6 pixels.
  shadow.addColour(0.145, juce::Colours::white.withAlpha(0.1f));
  g.setGradientFill(shadow);
  g.fillRoundedRectangle(i, 2.0f);
  g.setColour(juce::Colours::black.withAlpha(0.1f * a));
  g.drawRoundedRectangle(i.expanded(0.5f), 2.5f, 1.0f);
}

SnowWhiteTheme::SnowWhiteTheme() {
  setColour(juce::Label::textColourId, snowWhiteTextColour);
  // One step short of opaque: JUCE then still paints what lies behind the editor, which shows at
  // the rounded corners. The cast is needed to choose the integer overload of withAlpha over the
  // one that takes a float.
  setColour(juce::TextEditor::backgroundColourId, snowWhiteBackgroundColour.withAlpha(static_cast<juce::uint8>(254)));
  setColour(juce::TextEditor::textColourId, snowWhiteTextColour);
  setColour(juce::CaretComponent::caretColourId, snowWhiteTextColour);
  setColour(juce::TextEditor::highlightColourId, snowWhiteAccentColour);
  setColour(juce::TextEditor::highlightedTextColourId, snowWhiteBackgroundColour);
  setColour(juce::HyperlinkButton::textColourId, snowWhiteAccentColour);
  setColour(juce::ProgressBar::foregroundColourId, snowWhiteAccentColour);
  setColour(juce::ProgressBar::backgroundColourId, snowWhiteShadeColour);
  setColour(juce::PopupMenu::textColourId, snowWhiteTextColour);
  setColour(juce::PopupMenu::highlightedBackgroundColourId, snowWhiteAccentColour);
  setColour(juce::PopupMenu::highlightedTextColourId, snowWhiteBackgroundColour);
  setColour(juce::AlertWindow::textColourId, snowWhiteTextColour);
  setColour(juce::ComboBox::textColourId, snowWhiteTextColour);
  setColour(juce::ListBox::backgroundColourId, snowWhiteBackgroundColour);

  // The typefaces must be loaded before the fonts below, which are built from them.
  regularTypeface = loadEmbeddedTypeface(themeFontRegular().data, themeFontRegular().size);
  semiboldTypeface = loadEmbeddedTypeface(themeFontSemibold().data, themeFontSemibold().size);
  boldTypeface = loadEmbeddedTypeface(themeFontBold().data, themeFontBold().size);

  popupMenuFont = juce::Font(regularTypeface).withHeight(16.0f);
  titleFont = juce::Font(regularTypeface).withHeight(18.0f);
  buttonFont = juce::Font(semiboldTypeface).withHeight(16.0f);
  comboBoxFont = juce::Font(semiboldTypeface).withHeight(18.0f);
  alertFont = juce::Font(regularTypeface).withHeight(18.0f);

  // The tick is a closed outline in a unit square with y pointing down; drawTickBox scales it to
  // the size of the box.
  tickShape.startNewSubPath(0.2043f, 0.3771f);
  tickShape.lineTo(0.3829f, 0.5557f);
  tickShape.lineTo(0.7957f, 0.1429f);
  tickShape.lineTo(0.9286f, 0.2757f);
  tickShape.lineTo(0.3829f, 0.8214f);
  tickShape.lineTo(0.0714f, 0.5093f);
  tickShape.closeSubPath();
}

SnowWhiteTheme::~SnowWhiteTheme() = default;

// Built on the first call and kept until the program ends, so widgets can hold on to the
// reference. The language guarantees that simultaneous first calls build it only once.
SnowWhiteTheme& SnowWhiteTheme::getShared() {
  static SnowWhiteTheme theme;
  return theme;
}

void SnowWhiteTheme::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                         int buttonDirection, bool isScrollbarVertical, bool isMouseOverButton,
                                         bool isButtonDown) {
  const float a = alphaFor(bar);
  // A line of one pixel along the inner edge separates the bar from the content: on the left for a
  // vertical bar, on top for a horizontal one.
  g.setColour(snowWhiteShadeColour.withAlpha(a));
  if (isScrollbarVertical)
    g.fillRect(0, 0, 1, height);
  else
    g.fillRect(0, 0, width, 1);
  // The face starts one pixel further in on the side of the separating line, which leaves room for
  // its own outline next to that line.
  const juce::Rectangle<float> b = isScrollbarVertical
                                       ? juce::Rectangle<float>(3.0f, 2.0f, float(width - 5), float(height - 4))
                                       : juce::Rectangle<float>(2.0f, 3.0f, float(width - 4), float(height - 5));
  // The up button (direction 0) has its light end at the top, the others at the bottom, and
  // pressing swaps them. Up and released compares true with false, so nothing is inverted; down
  // and released compares false with false, which inverts.
  g.setGradientFill(createThemeFaceGradient(b.getY(), b.getHeight(), (buttonDirection == 0) == isButtonDown, a));
  g.fillRect(b);
  g.setColour(juce::Colours::black.withAlpha(0.1f * a));
  g.drawRect(b.expanded(1.0f), 1.0f);
  g.setColour(juce::Colours::white.withAlpha(0.2f * a));
  g.drawRect(b, 1.0f);
  if (isMouseOverButton && !isButtonDown) {
    g.setColour(juce::Colours::white.withAlpha(a));
    g.fillRect(b);
  }
  juce::Path arrow;
  arrow.addTriangle(-1.0f, 0.5f, 0.0f, -0.5f, 1.0f, 0.5f);
  // The triangle points up, and JUCE numbers the directions clockwise from there, so direction 1
  // is a quarter turn to the right. Rotating before the fit below lets the fit use the bounds of
  // the turned arrow.
  arrow.applyTransform(juce::AffineTransform::rotation(buttonDirection * juce::MathConstants<float>::halfPi));
  const auto t = arrow.getTransformToScaleToFit(6.0f, 6.0f, float(width - 12), float(height - 12), true);
  fillEmbossed(g, arrow, t, a);
}

void SnowWhiteTheme::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool) {
  const float a = alphaFor(bar);
  g.setColour(snowWhiteShadeColour.withAlpha(0.3f * a));
  g.fillRect(x, y, width, height);
  g.setColour(snowWhiteShadeColour.withAlpha(a));
  if (isScrollbarVertical)
    g.fillRect(x, y, 1, height);
  else
    g.fillRect(x, y, width, 1);

  // The thumb keeps clear of the separating line and of the outer edge. In a vertical bar 15 wide
  // it spans x + 2 to x + 14 and is 12 wide. The start position runs along the bar and is used as
  // it is given.
  const juce::Rectangle<int> t = isScrollbarVertical
                                     ? juce::Rectangle<int>(x + 2, thumbStartPosition, width - 3, thumbSize)
                                     : juce::Rectangle<int>(thumbStartPosition, y + 2, thumbSize, height - 3);
  g.setColour(juce::Colours::black.withAlpha(0.1f * a));
  g.drawRect(t, 1);
  const juce::Rectangle<int> inner(t.getX() + 1, t.getY() + 1, t.getWidth() - 2, t.getHeight() - 2);
  g.setColour(snowWhiteShadeColour.withAlpha(a));
  g.fillRect(inner);
  // A thin white veil that lightens the shade colour already filled in.
  g.setColour(juce::Colours::white.withAlpha(0.2f * a));
  g.fillRect(inner);

  // The light caps reach inwards from both ends of the thumb over a length equal to its shorter
  // side.
  const int s = std::min(t.getWidth(), t.getHeight());
  const juce::Colour capLight = snowWhiteBackgroundColour.withAlpha(a);
  const juce::Colour capClear = snowWhiteShadeColour.withAlpha(0.0f);
  if (isScrollbarVertical) {
    g.setGradientFill(juce::ColourGradient(capLight, 0.0f, float(t.getY()), capClear, 0.0f, float(t.getY() + s), false));
    g.fillRect(t.getX() + 1, t.getY() + 1, s - 2, s - 2);
    g.setGradientFill(
        juce::ColourGradient(capClear, 0.0f, float(t.getBottom() - s), capLight, 0.0f, float(t.getBottom()), false));
    // One pixel taller than the first cap, because it starts at bottom - s without skipping an
    // outline pixel; it still ends just above the lower outline.
    g.fillRect(t.getX() + 1, t.getBottom() - s, s - 2, s - 1);
  } else {
    g.setGradientFill(juce::ColourGradient(capLight, float(t.getX()), 0.0f, capClear, float(t.getX() + s), 0.0f, false));
    g.fillRect(t.getX() + 1, t.getY() + 1, s - 2, s - 2);
    g.setGradientFill(
        juce::ColourGradient(capClear, float(t.getRight() - s), 0.0f, capLight, float(t.getRight()), 0.0f, false));
    g.fillRect(t.getRight() - s, t.getY() + 1, s - 1, s - 2);
  }

  // Draws three grip lines near each end, at 7, 10 and 13 pixels from it, each with a white line
  // one pixel before it. A vertical thumb from 20 to 80 gets grey lines at 27, 30 and 33 and at
  // 73, 70 and 67.
  for (int k = 0; k < 3; ++k) {
    if (isScrollbarVertical) {
      const int p = t.getY() + 7 + 3 * k, q = t.getBottom() - 7 - 3 * k;
      g.setColour(juce::Colours::white.withAlpha(a));
      g.fillRect(t.getX() + 5, p - 1, t.getWidth() - 10, 1);
      g.fillRect(t.getX() + 5, q - 1, t.getWidth() - 10, 1);
      g.setColour(kGripGrey.withAlpha(a));
      g.fillRect(t.getX() + 5, p, t.getWidth() - 10, 1);
      g.fillRect(t.getX() + 5, q, t.getWidth() - 10, 1);
    } else {
      const int p = t.getX() + 7 + 3 * k, q = t.getRight() - 7 - 3 * k;
      g.setColour(juce::Colours::white.withAlpha(a));
      g.fillRect(p - 1, t.getY() + 5, 1, t.getHeight() - 10);
      g.fillRect(q - 1, t.getY() + 5, 1, t.getHeight() - 10);
      g.setColour(kGripGrey.withAlpha(a));
      g.fillRect(p, t.getY() + 5, 1, t.getHeight() - 10);
      g.fillRect(q, t.getY() + 5, 1, t.getHeight() - 10);
    }
  }
}

// One pixel less than the bar's thickness makes the painted face square: for a bar 16 wide the
// button is 15 high, and drawScrollbarButton takes 16 - 5 = 11 by 15 - 4 = 11.
int SnowWhiteTheme::getScrollbarButtonSize(juce::ScrollBar& bar) {
  return (bar.isVertical() ? bar.getWidth() : bar.getHeight()) - 1;
}

// Ignores the colour JUCE passes in, so a button's own background colour has no effect in this
// theme.
void SnowWhiteTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool isMouseOverButton, bool isButtonDown) {
  drawThemeButtonFace(g, button.getLocalBounds(), button.isEnabled(), isButtonDown, isMouseOverButton);
}

juce::Font SnowWhiteTheme::getTextButtonFont(juce::TextButton&, int) { return buttonFont; }

void SnowWhiteTheme::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool) {
  // The font has a fixed size whatever the button's height.
  g.setFont(getTextButtonFont(button, button.getHeight()));
  const float a = alphaFor(button);
  const int w = button.getWidth(), h = button.getHeight();
  g.setColour(juce::Colours::white.withAlpha(0.75f * a));
  // A white copy one pixel lower makes the text look engraved and must come first, so that the
  // dark text covers it. The height of h - 1 leaves room for that shift. One line and a minimum
  // scale of 1 mean that a long text is cut short and not squeezed.
  g.drawFittedText(button.getButtonText(), 0, 1, w, h - 1, juce::Justification::centred, 1, 1.0f);
  g.setColour(snowWhiteTextColour.withMultipliedAlpha(a));
  g.drawFittedText(button.getButtonText(), 0, 0, w, h - 1, juce::Justification::centred, 1, 1.0f);
}

void SnowWhiteTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                                      bool isButtonDown) {
  const float a = alphaFor(button);
  // The tick box is a square as high as the button, and the text starts 5 pixels after it: at 29
  // for a button 24 high.
  const auto s = static_cast<float>(button.getHeight());
  drawTickBox(g, button, 0.0f, (button.getHeight() - s) / 2.0f, s, s, button.getToggleState(), button.isEnabled(),
              isMouseOverButton, isButtonDown);
  g.setColour(snowWhiteTextColour.withMultipliedAlpha(a));
  g.setFont(juce::Font(regularTypeface).withHeight(17.0f));
  const int left = static_cast<int>(s) + 5;
  // Up to ten lines are allowed, and the scale of 0 selects JUCE's default limit for squeezing
  // text.
  g.drawFittedText(button.getButtonText(), left, 0, button.getWidth() - left, button.getHeight(),
                   juce::Justification::centredLeft, 10, 0.0f);
}

void SnowWhiteTheme::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool, bool) {
  const float a = isEnabled ? 1.0f : 0.4f;
  drawThemeFieldBox(g, {x, y, w, h}, a);
  if (!ticked) return;
  // Maps the unit square to the box less one pixel on each side. In a box of 20 at x = 0, the
  // tick's leftmost point 0.0714 lands at 0.0714 * 18 + 1, about 2.3.
  const auto t = juce::AffineTransform::scale(w - 2.0f, h - 2.0f).translated(x + 1.0f, y + 1.0f);
  g.setColour(kTickShadow.withAlpha(a));
  g.fillPath(tickShape, t.translated(0.0f, 1.0f));
  g.setColour(snowWhiteAccentColour.withAlpha(a));
  g.fillPath(tickShape, t);
}

void SnowWhiteTheme::fillTextEditorBackground(juce::Graphics& g, int, int, juce::TextEditor& editor) {
  // An editor with a fully transparent background gets no box at all. The theme's own value of 254
  // passes this test.
  if (editor.findColour(juce::TextEditor::backgroundColourId).getAlpha() == 0) return;
  const float a = alphaFor(editor);
  // Editors with several lines get a flat panel with an outline; the shadow of the field box is
  // kept for single lines.
  if (editor.isMultiLine()) {
    const auto r = editor.getLocalBounds().reduced(1).toFloat();
    g.setColour(snowWhiteBackgroundColour.withAlpha(a));
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.1f * a));
    g.drawRoundedRectangle(r.expanded(0.5f), 2.5f, 1.0f);
  } else {
    drawThemeFieldBox(g, editor.getLocalBounds().toFloat(), a);
  }
}

juce::AlertWindow* SnowWhiteTheme::createAlertWindow(const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                                     int numButtons, juce::Component* associatedComponent) {
  juce::AlertWindow* window = LookAndFeel_V2::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                                numButtons, associatedComponent);
  // The alert takes on the look of the component it belongs to, which may differ from this theme.
  // JUCE keeps only a pointer to it, so that look must outlive the window.
  if (window != nullptr && associatedComponent != nullptr)
    window->setLookAndFeel(&associatedComponent->getLookAndFeel());
  return window;
}

void SnowWhiteTheme::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout) {
  // Just the text and a frame are drawn here, so the icon type leaves no mark on the box. The
  // frame comes last and stays on top.
  g.fillAll(snowWhiteBackgroundColour);
  g.setColour(alert.findColour(juce::AlertWindow::textColourId));
  textLayout.draw(g, textArea.toFloat());
  g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
  g.drawRect(0, 0, alert.getWidth(), alert.getHeight(), 1);
}

void SnowWhiteTheme::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  g.setGradientFill(createThemeFaceGradient(0.0f, float(height), false, 1.0f));
  g.fillAll();
  g.setColour(juce::Colours::black.withAlpha(0.1f));
  g.drawRect(0, 0, width, height, 1);
  g.setColour(juce::Colours::white.withAlpha(0.2f));
  g.drawRect(1, 1, width - 2, height - 2, 1);
}

void SnowWhiteTheme::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour) {
  // A separator is a shaded line with a light one right below it: rows 5 and 6 in an item 10 high.
  if (isSeparator) {
    const int y = area.getHeight() / 2;
    g.setColour(snowWhiteShadeColour);
    g.fillRect(0, y, area.getWidth(), 1);
    g.setColour(juce::Colours::white.withAlpha(0.4f));
    g.fillRect(0, y + 1, area.getWidth(), 1);
    return;
  }
  // The V2 item with a dot instead of its tick mark.
  const bool dot = isTicked && icon == nullptr;
  LookAndFeel_V2::drawPopupMenuItem(g, area, false, isActive, isHighlighted, isTicked && !dot, hasSubMenu, text,
                                    shortcutKeyText, icon, textColour);
  if (!dot) return;
  // The dot follows the item's text: the highlight colour wins, then the colour given for this
  // item, then the theme's default. Inactive items are faded to 30 percent.
  juce::Colour colour = isHighlighted ? findColour(juce::PopupMenu::highlightedTextColourId)
                                      : (textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId));
  if (!isActive) colour = colour.withMultipliedAlpha(0.3f);
  auto r = area.reduced(1);
  // For an item 22 high, the reduced row is 20 high and the icon area 25 x 20, or 19 x 14 after
  // the margins. The dot gets half of the smaller side, 7 pixels, and sits in the centre of that
  // area.
  const auto iconArea = r.removeFromLeft((r.getHeight() * 5) / 4).reduced(3).toFloat();
  const float d = std::min(iconArea.getWidth(), iconArea.getHeight()) * 0.5f;
  g.setColour(colour);
  g.fillEllipse(juce::Rectangle<float>(d, d).withCentre(iconArea.getCentre()));
}

void SnowWhiteTheme::drawComboBox(juce::Graphics& g, int, int, bool isButtonDown, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box) {
  const float a = alphaFor(box);
  drawThemeFieldBox(g, box.getLocalBounds().toFloat(), a);
  // The button face is set in from the field's edge. A button area of 20 x 24 gives a face of 17 x
  // 20, which leaves 2 pixels free above, below and to the right.
  const juce::Rectangle<int> button(buttonX + 1, buttonY + 2, buttonW - 3, buttonH - 4);
  drawThemeButtonFace(g, button, box.isEnabled(), isButtonDown, false);
  // The arrow is 45 percent of the face's width and half as high as it is wide, so a face of 17
  // gives about 7.7 by 3.8. It points down and is centred on the face.
  const float f = (buttonW - 3) * 0.45f, h = f / 2.0f;
  const auto c = button.toFloat().getCentre();
  juce::Path arrow;
  arrow.addTriangle(c.x - h, c.y - h / 2.0f, c.x + h, c.y - h / 2.0f, c.x, c.y + h / 2.0f);
  g.setColour(box.findColour(juce::ComboBox::textColourId).withMultipliedAlpha(a));
  g.fillPath(arrow);
}

void SnowWhiteTheme::fillResizableWindowBackground(juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                                   juce::ResizableWindow&) {
  // Covers the whole window, borders included, with the theme's colour and not with the window's
  // own background setting.
  g.setColour(snowWhiteBackgroundColour);
  g.fillRect(0, 0, w, h);
}

void SnowWhiteTheme::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int,
                                                int, const juce::Image*, bool) {
  // The bar is drawn one row shorter than h to leave room for the dividing line, so a height of 1
  // would leave nothing for the gradient to span.
  if (w <= 0 || h - 1 <= 0) return;
  const juce::Rectangle<int> r(0, 0, w, h - 1);
  g.setGradientFill(createThemeFaceGradient(0.0f, float(h - 1), false, 1.0f));
  g.fillRect(r);
  g.setColour(juce::Colours::white.withAlpha(0.5f));
  g.drawRect(r.reduced(1), 1);
  g.setColour(juce::Colours::black.withAlpha(0.1f));
  g.drawHorizontalLine(h - 1, 1.0f, float(w - 1));
  g.setFont(titleFont);
  g.setColour(juce::Colours::white.withAlpha(0.75f));
  // The title is centred on the whole bar, without regard to the buttons or the icon. A light copy
  // one pixel lower lies beneath the dark text.
  g.drawText(window.getName(), r.translated(0, 1), juce::Justification::centred, false);
  g.setColour(snowWhiteTextColour);
  g.drawText(window.getName(), r, juce::Justification::centred, false);
}

// Makes a new button that the calling window takes over, or returns null for a type it doesn't
// know. The glyph coordinates are relative, since WindowButton scales them.
juce::Button* SnowWhiteTheme::createDocumentWindowButton(int buttonType) {
  constexpr float kThickness = 0.25f;
  juce::Path shape;
  if (buttonType == juce::DocumentWindow::closeButton) {
    shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, kThickness);
    shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, kThickness);
    return new WindowButton("close", shape, shape);
  }
  if (buttonType == juce::DocumentWindow::minimiseButton) {
    shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, kThickness);
    return new WindowButton("minimise", shape, shape);
  }
  if (buttonType == juce::DocumentWindow::maximiseButton) {
    shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, kThickness);
    shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, kThickness);
    // The glyph for a full-screen window: a rectangle in front of a second one, whose outline
    // stays open where the front one covers it. It uses units of up to 145 and a stroke of 30,
    // which keeps its lines in proportion to the other glyphs once scaled.
    juce::Path outline;
    outline.startNewSubPath(45.0f, 100.0f);
    outline.lineTo(0.0f, 100.0f);
    outline.lineTo(0.0f, 0.0f);
    outline.lineTo(100.0f, 0.0f);
    outline.lineTo(100.0f, 45.0f);
    outline.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
    juce::Path fullScreen;
    juce::PathStrokeType(30.0f).createStrokedPath(fullScreen, outline);
    return new WindowButton("maximise", shape, fullScreen);
  }
  return nullptr;
}

// Places square buttons from the outer end of the bar inwards, with close at the very end. For a
// bar 300 wide and 26 high at x = 0 the size is 20: on the right, close, maximise and minimise
// start at 277, 257 and 237.
void SnowWhiteTheme::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                   int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                   juce::Button* maximiseButton, juce::Button* closeButton,
                                                   bool onLeft) {
  const int s = titleBarH - 6;
  const int y = titleBarY + 3;
  int x = onLeft ? titleBarX + 3 : titleBarX + titleBarW - 3 - s;
  auto place = [&](juce::Button* b) {
    // A button the window doesn't have is skipped without moving x, so no gap is left.
    if (b == nullptr) return;
    b->setBounds(x, y, s, s);
    x += onLeft ? s : -s;
  };
  place(closeButton);
  // On the left the order after close is minimise, then maximise: 3, 23 and 43 in the same bar.
  // Only the local pointers are exchanged, so the window's own buttons keep their roles.
  if (onLeft) std::swap(minimiseButton, maximiseButton);
  place(maximiseButton);
  place(minimiseButton);
}

}  // namespace rk
