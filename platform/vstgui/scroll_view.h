#pragma once
// Scroll bars and the scroll view: a container whose content (the scroll container,
// sized by the container size) moves under a visible area, with optional horizontal
// (tag 0) and vertical (tag 1) scroll bars.

#include "platform/vstgui/control.h"

namespace VSTGUI {

class CScrollbar;

// Draws a scroll bar's track and thumb in place of the plain colours.
class IScrollbarDrawer {
 public:
  virtual ~IScrollbarDrawer() = default;
  virtual void drawScrollbarBackground(CDrawContext* context, const CRect& size, int32_t direction,
                                       CScrollbar* bar) = 0;
  virtual void drawScrollbarScroller(CDrawContext* context, const CRect& size, int32_t direction,
                                     CScrollbar* bar) = 0;
};

class CScrollbar : public CControl {
 public:
  enum ScrollbarDirection { kHorizontal = 0, kVertical = 1 };

  CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, int32_t direction, const CRect& scrollSize);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool isTypeOf(const char* type) const override;

  // The content's size and the part of it that is visible.
  void setScrollSize(const CRect& rect);
  const CRect& getScrollSize() const { return scrollSize_; }
  void setVisibleSize(const CRect& rect);
  int32_t getDirection() const { return direction_; }
  // The thumb's rectangle, in the bar's parent coordinates.
  CRect getScrollerRect() const;

  void setDrawer(IScrollbarDrawer* drawer) { drawer_ = drawer; }
  IScrollbarDrawer* getDrawer() const { return drawer_; }
  void setScrollerInsets(CCoord along, CCoord across) {
    insetAlong_ = along;
    insetAcross_ = across;
  }
  void setMinimumScrollerLength(CCoord length) { minScrollerLength_ = length; }
  void setFrameColor(const CColor& c) { frameColor_ = c; }
  void setScrollerColor(const CColor& c) { scrollerColor_ = c; }
  void setBackgroundColor(const CColor& c) { backgroundColor_ = c; }

 private:
  CCoord trackLength() const;
  CCoord scrollerLength() const;
  int32_t direction_;
  CRect scrollSize_;
  CRect visibleSize_;
  IScrollbarDrawer* drawer_ = nullptr;
  CCoord insetAlong_ = 0;
  CCoord insetAcross_ = 0;
  CCoord minScrollerLength_ = 12;
  CColor frameColor_{90, 90, 90, 255};
  CColor scrollerColor_{150, 150, 150, 255};
  CColor backgroundColor_{40, 40, 40, 255};
  bool dragging_ = false;
  CCoord dragStart_ = 0;
  float dragValue_ = 0.0f;
};

// The scroll view's content: children move by the scroll offset.
class CScrollContainer : public CViewContainer {
 public:
  CScrollContainer(const CRect& size, const CRect& containerSize, CFrame* frame);
  void setContainerSize(const CRect& rect) { containerSize_ = rect; }
  const CRect& getContainerSize() const { return containerSize_; }
  // Moves the content so that the point (x, y) of it shows at the top left.
  void setScrollOffset(const CPoint& offset, bool invalid = true);
  const CPoint& getScrollOffset() const { return offset_; }

 private:
  CRect containerSize_;
  CPoint offset_;
};

class CScrollView : public CViewContainer, public CControlListener {
 public:
  enum { kHorizontalScrollbar = 1 << 1, kVerticalScrollbar = 1 << 2, kDontDrawFrame = 1 << 3 };
  enum { kHSBTag = 0, kVSBTag = 1 };

  CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
              CCoord scrollbarWidth = 16, CBitmap* background = nullptr);

  // Views added to the scroll view go into its scroll container.
  bool addView(CView* view) override;
  bool addView(CView* view, CView* before) override;
  bool removeView(CView* view, bool forget = true) override;
  bool removeAll(bool forget = true) override;

  // The content size; with keepVisibleArea the current offset is kept (limited to the
  // new size), else the view scrolls to the top left.
  virtual void setContainerSize(const CRect& rect, bool keepVisibleArea = false);
  const CRect& getContainerSize() const { return containerSize_; }
  CPoint getScrollOffset() const { return sc_->getScrollOffset(); }
  void scrollTo(const CPoint& offset);
  // Scrolls the least distance that brings the rect (content coordinates) into view.
  void makeRectVisible(const CRect& rect);
  void setScrollStep(CCoord step) { step_ = step; }

  void valueChanged(CControl* control) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
  bool isTypeOf(const char* type) const override;

  CScrollbar* getHorizontalScrollbar() const { return hsb_; }
  CScrollbar* getVerticalScrollbar() const { return vsb_; }
  CScrollContainer* getScrollContainer() const { return sc_; }
  int32_t getStyle() const { return style_; }

 protected:
  // Places the scroll bars and the scroll container for the view's current size.
  void placeSubviews(CCoord scrollbarWidth, bool invalid);
  void updateScrollbars();
  CScrollContainer* sc_ = nullptr;
  CScrollbar* hsb_ = nullptr;
  CScrollbar* vsb_ = nullptr;
  CRect containerSize_;
  int32_t style_;
  CCoord step_ = 10;
};

}  // namespace VSTGUI
