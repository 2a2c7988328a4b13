/*
 * Declares the look-and-feel object that JUCE widgets call back to measure and paint themselves,
 * with a palette and free drawing helpers that need no theme instance. JUCE asks the getters for
 * fonts and sizes, lays a widget out from the answers and then calls the matching draw method, so
 * the two sides have to agree. The inline font getters hand out copies of the fonts kept as public
 * members. A component holds only a weak reference to its look-and-feel, so an instance must
 * outlive its use or be detached with setLookAndFeel(nullptr).
 */
#pragma once
// The framework's light look for its own dialogs, alert boxes and tool windows: flat
// light-grey faces with soft gradients, 1-pixel outlines at low alpha and dark text with
// a white shadow. Everything not drawn here is LookAndFeel_V2's.

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// Defined in another source file, so a global elsewhere that reads one of these during static
// initialisation may run before the colour is set.
extern const juce::Colour snowWhiteTextColour;
extern const juce::Colour snowWhiteBackgroundColour;
extern const juce::Colour snowWhiteShadeColour;
extern const juce::Colour snowWhiteAccentColour;

// Reads a typeface serialised by CustomTypeface::writeToStream, without copying the bytes.
juce::Typeface::Ptr loadEmbeddedTypeface(const void* data, size_t numBytes);

juce::ColourGradient createThemeFaceGradient(float top, float height, bool inverted, float alpha);
void drawThemeButtonFace(juce::Graphics& g, juce::Rectangle<int> r, bool enabled, bool isButtonDown,
                         bool isMouseOver);
void drawThemeFieldBox(juce::Graphics& g, juce::Rectangle<float> r, float alpha);

class SnowWhiteTheme : public juce::LookAndFeel_V2 {
 public:
  SnowWhiteTheme();
  ~SnowWhiteTheme() override;

  // The one instance the dialogs share, made on first use on the message thread.
  static SnowWhiteTheme& getShared();

  void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                           bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
  void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                     bool isMouseDown) override;
  // Keeps the grip lines apart: they sit 7 pixels in from each thumb end, so on the shortest thumb
  // they fall at 7 and 15.
  int getMinimumScrollbarThumbSize(juce::ScrollBar&) override { return 22; }
  int getDefaultScrollbarWidth() override { return 22; }
  // One less than the bar's thickness, measured across its direction: 21 for a vertical bar 22
  // wide, 17 for a horizontal bar 18 high.
  int getScrollbarButtonSize(juce::ScrollBar&) override;

  void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;
  // The font does not grow with the button: a height of 99 still gives 16.
  juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
  void drawButtonText(juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
  void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
  void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                   bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

  // A fully transparent background colour paints nothing, so whatever lies behind the editor stays
  // visible.
  void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
  // Empty on purpose of suppression: without this override V2 would paint its own outline on the
  // editor.
  void drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) override {}

  // The caller owns the returned window and has to delete it.
  juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                       const juce::String& button1, const juce::String& button2,
                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                       int numButtons, juce::Component* associatedComponent) override;
  void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                    juce::TextLayout&) override;
  juce::Font getAlertWindowMessageFont() override { return alertFont; }
  juce::Font getAlertWindowFont() override { return alertFont; }

  void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
  void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                         bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                         const juce::String& shortcutKeyText, const juce::Drawable* icon,
                         const juce::Colour* textColour) override;
  // V2's item sizing is not overridden and measures text with this font, so items drawn in a wider
  // font would no longer fit.
  juce::Font getPopupMenuFont() override { return popupMenuFont; }

  void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                    int buttonW, int buttonH, juce::ComboBox&) override;
  juce::Font getComboBoxFont(juce::ComboBox&) override { return comboBoxFont; }

  void fillResizableWindowBackground(juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                     juce::ResizableWindow&) override;
  void drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                 juce::ResizableWindow&) override {}

  // Paints nothing for a bar 0 wide or 1 high. Otherwise the face stops above the bottom row,
  // which holds only a line of black at alpha 0.1.
  void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                  int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
  // Gives null for a value that is not one of the three button flags, such as 0 or 8. The caller
  // owns the button.
  juce::Button* createDocumentWindowButton(int buttonType) override;
  // Buttons are squares inset 3 pixels from the bar, so a bar 26 high gives 20, and they touch
  // without gaps. Counted from the edge the order is close, maximise, minimise on the right, but
  // close, minimise, maximise on the left. A null minimise or maximise button is skipped.
  void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                     int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                     juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

  // Members initialise in declaration order, so keeping the typefaces ahead of the fonts lets an
  // initialiser build a font from a loaded face.
  juce::Typeface::Ptr regularTypeface;
  juce::Typeface::Ptr semiboldTypeface;
  juce::Typeface::Ptr boldTypeface;
  juce::Font popupMenuFont;
  juce::Font titleFont;
  juce::Font buttonFont;
  juce::Font comboBoxFont;
  juce::Font alertFont;
  juce::Path tickShape;
};

}  // namespace rk
