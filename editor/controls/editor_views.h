#pragma once
// Small views of the editor window: the frame around each browser, the draggable bar
// between the filter columns and the preset list, the level meters, the effect-group
// images, the tooltip layer over a text display, the filter-count badge and the search
// field.

#include <cstdint>

#include "editor/controls/resizable_scroll_view.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

class CTextDisplay;

class BrowserHolder : public CViewContainer {
 public:
  BrowserHolder(CResizableScrollView* browser, const CRect& rect, CFrame* frame, CBitmap* background,
                CBitmap* topBitmap, CBitmap* bottomBitmap);
  ~BrowserHolder() override;
  void drawRect(CDrawContext* context, const CRect& update) override;
  // Moves the holder and keeps its browser inset by 2 pixels.
  void setHolderSize(const CRect& rect);
  CResizableScrollView* getBrowser() const { return browser_; }

 private:
  void placeBrowser();
  CResizableScrollView* browser_;
  CBitmap* topBitmap_ = nullptr;
  CBitmap* bottomBitmap_ = nullptr;
};

// Its value is 1 while it is dragged; the listener reads the position it was dragged to.
class VerticalDivider : public CControl {
 public:
  VerticalDivider(const CRect& rect, CControlListener* listener, int32_t tag, CBitmap* background);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  // A copy with the same position and grab offset (a drag goes on in it).
  VerticalDivider* newCopy() const override { return new VerticalDivider(*this); }
  CCoord getPosition() const { return position_; }

 private:
  void setCursor(CCursorType cursor);
  CCoord grabOffset_ = 0;
  CCoord position_;
};

// A meter showing one frame of a vertical film strip.
class LevelIndicator : public CView {
 public:
  LevelIndicator(const CRect& rect, CBitmap* bitmap, float minimum, float maximum, int32_t frameCount,
                 int32_t frameStep);
  void draw(CDrawContext* context) override;
  void setValue(float value);
  float getValue() const { return value_; }
  int32_t getFrameOffset() const { return frameOffset_; }

 private:
  float value_ = -10000.0f;
  float minimum_, maximum_;
  int32_t frameOffset_ = 0;
  int32_t frameCount_, frameStep_;
};

// The upper half of the picture unlit, the lower half lit.
class EffectImageView : public CView {
 public:
  EffectImageView(const CRect& rect, CBitmap* bitmap);
  void draw(CDrawContext* context) override;
  void setActive(bool state);
  bool isActive() const { return active_; }
  // Sets the state without redrawing (the editor redraws the images together).
  void setActiveQuietly(bool state) { active_ = state; }

 private:
  bool active_ = false;
};

// A transparent layer over a text display that carries its tooltip and hands wheel
// events on; it keeps the display's scroll bar reachable.
class CTextDisplayTooltipView : public CView {
 public:
  explicit CTextDisplayTooltipView(CTextDisplay* display);
  CTextDisplayTooltipView* newCopy() const override { return new CTextDisplayTooltipView(*this); }
  void draw(CDrawContext* context) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  CTextDisplay* getDisplay() const { return display_; }

 private:
  CTextDisplay* display_;
};

// A badge button that shows a count; hidden while the count is 0. One click notifies
// twice, with value 1 and then 0.
class CHoverKickButtonWithCount : public CControl {
 public:
  CHoverKickButtonWithCount(const CRect& rect, CControlListener* listener, int32_t tag, CBitmap* background,
                            CFontDesc* font, const CColor& fontColor, const CRect& textRect);
  CHoverKickButtonWithCount* newCopy() const override { return new CHoverKickButtonWithCount(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  void setCount(uint64_t count);
  uint64_t getCount() const { return count_; }
  bool isHover() const { return hover_; }
  bool isPressed() const { return pressed_; }
  CCoord heightOfOneImage;

 private:
  CFontDesc* font_;
  CColor fontColor_;
  CRect textRect_;
  uint64_t count_ = 0;
  bool pressed_ = false;
  bool hover_ = false;
};

// What the search field tells the editor about its placeholder picture.
class ISearchPlaceholder {
 public:
  virtual ~ISearchPlaceholder() = default;
  virtual void updateSearchPlaceholder() = 0;
  virtual void hideSearchPlaceholder() = 0;
};

class CVelmorSearchTextEdit : public CTextEdit {
 public:
  CVelmorSearchTextEdit(ISearchPlaceholder* editor, const CRect& rect, CControlListener* listener, int32_t tag,
                        const char* text, CBitmap* background, int32_t style);
  void looseFocus() override;
  void takeFocus() override;

 private:
  ISearchPlaceholder* editor_;
};

}  // namespace VSTGUI
