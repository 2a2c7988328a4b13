#pragma once
// Text labels: one line with insets, shadow and an inverted mode (Label), lines split at
// line feeds (CMultiLineLabel), texts and images that show the hand cursor, and the
// small label that fits its width to its text over a tiled background (BrimTextLabel),
// used for tooltips and the value floater.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vstgui/frame.h"
#include "platform/vstgui/param_display.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

// The editor's process-wide fonts: Arial at 9, 10, 11, 12, 14 and 18.
CFontDesc* editorFont(int32_t size, bool bold = false);

// The look of a label in one record; negative fields and colours with alpha 0 keep
// the label's own setting.
struct LabelStyle {
  CFontDesc* font = nullptr;
  int8_t fontCode = 0;  // 1 Arial 9, 2 Arial 10, 3 Arial 11, 4 Arial 12, 5 Arial 14, other positive Arial 18
  int8_t face = -1;
  int8_t align = -1;
  int8_t style = -1;
  int8_t transparency = -1;
  int8_t antialias = -1;
  CColor fontColor{0, 0, 0, 0};
  CColor backColor{0, 0, 0, 0};
  CColor shadowColor{0, 0, 0, 0};
};
void applyLabelStyle(const LabelStyle& style, CParamDisplay* label);

class Label : public CParamDisplay {
 public:
  Label(const CRect& size, const char* text, CHoriTxtAlign align = kLeftText, CBitmap* background = nullptr);
  // The same text (as last set), style and insets.
  Label(const Label& other);
  Label* newCopy() const override { return new Label(*this); }

  // Safe from any thread: the text is handed to the user-interface thread, which takes
  // it over at its next draw; only there is the view invalidated at once.
  virtual void setText(const char* text);
  // The text as the user-interface thread shows it.
  std::string getText();
  size_t getAllocatedLength();

  void draw(CDrawContext* context) override;
  void drawFilled(CDrawContext* context);
  void copyTextStyle(const CParamDisplay& other);
  void setLeftInset(CCoord v) { insetLeft_ = v; setDirty(); }
  void setTopInset(CCoord v) { insetTop_ = v; setDirty(); }
  void setRightInset(CCoord v) { insetRight_ = v; setDirty(); }
  void setBottomInset(CCoord v) { insetBottom_ = v; setDirty(); }
  CCoord getLeftInset() const { return insetLeft_; }
  void setInverted(bool v) { inverted_ = v; setDirty(); }
  void setFillInverted(bool v) { fillInverted_ = v; setDirty(); }
  bool isTypeOf(const char* type) const override;

 protected:
  // The text and its rect with the insets, for the drawing of derived labels.
  std::string takeText();
  CRect frameRect() const;
  CRect textRectFor(const CRect& frame) const;
  bool usesOwnDrawing() const;

  CCoord insetLeft_ = 0, insetTop_ = 0, insetRight_ = 0, insetBottom_ = 0;
  bool inverted_ = false;
  bool fillInverted_ = true;

 private:
  void storeText(const char* text);
  mutable std::mutex pendingLock_;
  bool hasPending_ = false;
  bool pendingNull_ = false;
  std::string pending_;
  // Shown text; only the user-interface thread touches it.
  std::vector<char> buffer_;
  bool hasText_ = false;
};

class CMultiLineLabel : public Label {
 public:
  CMultiLineLabel(const CRect& size, const char* text, CHoriTxtAlign align = kLeftText, CBitmap* background = nullptr);
  void setText(const char* text) override;
  void draw(CDrawContext* context) override;
  const std::vector<std::string>& getLines() const { return lines_; }
  void setLineHeight(CCoord h) { lineHeight_ = h; }
  // Lines that fit the label's height (the ones draw shows).
  int32_t visibleLineCount() const;

 private:
  std::vector<std::string> lines_;
  CCoord lineHeight_ = 20;
};

// A label that shows the hand cursor while the pointer is over it.
class CCursorText : public Label {
 public:
  using Label::Label;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
};

// An image that shows the hand cursor and reports a click on release.
class CCursorImage : public CControl {
 public:
  CCursorImage(const CRect& size, CBitmap* background, CControlListener* listener, int32_t tag);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
};

// A text field that shows one bullet per character (at most 85).
class CPassWordTextEdit : public CTextEdit {
 public:
  using CTextEdit::CTextEdit;
  std::string displayText(const std::string& text) const override { return bulletText(text); }
  static std::string bulletText(const std::string& text);
};

class BrimTextLabel : public CTextLabel {
 public:
  BrimTextLabel(CCoord anchorX, const CRect& size, const char* text, CBitmap* tileSource, int32_t style, bool centred);
  ~BrimTextLabel() override;
  void draw(CDrawContext* context) override;
  void fitToText();
  void setTextAndFit(const char* text);
  void setCentred(bool state) { centred_ = state; }
  bool isFitted() const { return fitted_; }

 private:
  CCoord anchorX_;
  bool fitted_ = false;
  bool centred_;
  CBitmap* tileSource_ = nullptr;
};

// Draws a text, switching to the smaller font (antialiased) when it does not fit.
void drawFittingText(CDrawContext* context, const char* text, const CRect& rect, CHoriTxtAlign align,
                     CFontDesc* font, CFontDesc* smallerFont, const CColor& color);

// The tooltip label for a text at the pointer position: 16 pixels high, below the
// pointer (above it near the frame's bottom), fitted to the text.
BrimTextLabel* createTooltipLabel(CFrame& frame, const char* text, const CPoint& where);

}  // namespace VSTGUI
