/*
 * Scrolls content by moving the child views of an inner container. The scroll view owns that
 * container and up to two bars; views added to it go into the container, while the bars stay in
 * place. Bars hold a value from 0 to 1, the container an offset in pixels: valueChanged turns the
 * first into the second, updateScrollbars does the reverse. Code that changes the offset or the
 * content size must therefore set the container first and refresh the bars after it.
 */
#include "platform/vstgui/scroll_view.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

// ---- scroll bar

CScrollbar::CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, int32_t direction,
                       const CRect& scrollSize)
    : CControl(size, listener, tag), direction_(direction), scrollSize_(scrollSize), visibleSize_(size) {
  setTransparency(false);
}

CCoord CScrollbar::trackLength() const {
  return (direction_ == kVertical ? size.height() : size.width()) - 2 * insetAlong_;
}

// The thumb takes the share of the track that is visible of the content: a track of 200 showing
// 100 of 400 gives 50, if the minimum length is not larger. Content that fits gives the whole
// track, so the travel is 0, which the other methods take as nothing to scroll.
CCoord CScrollbar::scrollerLength() const {
  const CCoord track = trackLength();
  const CCoord content = direction_ == kVertical ? scrollSize_.height() : scrollSize_.width();
  const CCoord visible = direction_ == kVertical ? visibleSize_.height() : visibleSize_.width();
  if (content <= 0 || visible >= content) return track;
  // The product is formed in 64 bits because track times visible could overflow a narrower type.
  const CCoord length = static_cast<CCoord>(static_cast<int64_t>(track) * visible / content);
  // The track limit is applied last, so on a very short bar it wins over the minimum length.
  return std::min(track, std::max(minScrollerLength_, length));
}

CRect CScrollbar::getScrollerRect() const {
  const CCoord length = scrollerLength();
  const CCoord travel = trackLength() - length;
  // The 0.5 rounds to the nearest pixel: with a travel of 150, value 0.25 gives 37.5 and the thumb
  // starts 38 past the inset.
  const CCoord pos = insetAlong_ + static_cast<CCoord>(std::clamp(value_, 0.0f, 1.0f) * static_cast<float>(travel) + 0.5f);
  if (direction_ == kVertical)
    return CRect(size.left + insetAcross_, size.top + pos, size.right - insetAcross_, size.top + pos + length);
  return CRect(size.left + pos, size.top + insetAcross_, size.left + pos + length, size.bottom - insetAcross_);
}

void CScrollbar::setScrollSize(const CRect& rect) {
  scrollSize_ = rect;
  setDirty();
}

void CScrollbar::setVisibleSize(const CRect& rect) {
  visibleSize_ = rect;
  setDirty();
}

void CScrollbar::setViewSize(const CRect& rect, bool inval) { CControl::setViewSize(rect, inval); }

void CScrollbar::draw(CDrawContext* context) {
  const CRect thumb = getScrollerRect();
  // Content that fits shows the bare track: a thumb would offer a scroll there is not.
  const bool canScroll = trackLength() - scrollerLength() > 0;
  if (drawer_) {
    drawer_->drawScrollbarBackground(context, size, direction_, this);
    if (canScroll) drawer_->drawScrollbarScroller(context, thumb, direction_, this);
  } else {
    context->setFillColor(backgroundColor_);
    context->setFrameColor(frameColor_);
    context->drawRect(size, CDrawContext::kDrawFilledAndStroked);
    context->setFillColor(scrollerColor_);
    if (canScroll) context->fillRect(thumb);
  }
  setDirty(false);
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  const CRect thumb = getScrollerRect();
  const CCoord travel = trackLength() - scrollerLength();
  // Without travel there is nothing to drag, and the divisions by travel below would divide by
  // zero.
  if (travel <= 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  if (!thumb.pointInside(where)) {
    // A click on the track centres the thumb there.
    const CCoord at = direction_ == kVertical ? where.y - size.top : where.x - size.left;
    // With a thumb of 50 and a travel of 150, a click 100 past the inset gives (100 - 25) / 150 =
    // 0.5. Clicks near the ends are clamped.
    value_ = std::clamp(static_cast<float>(at - insetAlong_ - scrollerLength() / 2) / static_cast<float>(travel), 0.0f, 1.0f);
    notifyValueChanged();
    invalid();
  }
  dragging_ = true;
  dragStart_ = direction_ == kVertical ? where.y : where.x;
  // Taken after a possible jump, so the drag goes on from where the thumb now is.
  dragValue_ = value_;
  beginEdit();
  return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!dragging_) return kMouseEventNotHandled;
  const CCoord travel = trackLength() - scrollerLength();
  if (travel <= 0) return kMouseEventHandled;
  const CCoord now = direction_ == kVertical ? where.y : where.x;
  // Measured from the press and not from the last move, so a pointer that overshoots the end and
  // returns meets the thumb at the same spot. With a travel of 150, a move of 30 adds 0.2.
  const float next = std::clamp(dragValue_ + static_cast<float>(now - dragStart_) / static_cast<float>(travel), 0.0f, 1.0f);
  if (next != value_) {
    value_ = next;
    notifyValueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const CButtonState&) {
  if (dragging_) endEdit();
  dragging_ = false;
  return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, const float& distance, const CButtonState&) {
  const CCoord content = direction_ == kVertical ? scrollSize_.height() : scrollSize_.width();
  const CCoord visible = direction_ == kVertical ? visibleSize_.height() : visibleSize_.width();
  // Returning false leaves the wheel event unhandled when the content fits.
  if (content <= visible) return false;
  // A positive distance moves towards the start. updateScrollbars sets wheelInc_ so that a
  // distance of 1 equals step_ pixels.
  value_ = std::clamp(value_ - distance * wheelInc_, 0.0f, 1.0f);
  notifyValueChanged();
  invalid();
  return true;
}

bool CScrollbar::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CScrollbar") == 0 || CControl::isTypeOf(type));
}

// ---- scroll container

CScrollContainer::CScrollContainer(const CRect& size, const CRect& containerSize, CFrame* frame)
    : CViewContainer(size, frame), containerSize_(containerSize) {
  setTransparency(true);
}

void CScrollContainer::setScrollOffset(const CPoint& offset, bool inval) {
  // Old minus new, because content moves against the scroll: going from 0 to 30 shifts the
  // children by -30. Their rectangles thus hold scrolled positions, and only the difference may be
  // applied.
  const CCoord dx = offset_.x - offset.x;
  const CCoord dy = offset_.y - offset.y;
  offset_ = offset;
  if (dx == 0 && dy == 0) return;
  for (CView* child : children_) {
    CRect r = child->getViewSize();
    r.offset(dx, dy);
    // No redraw per child; the container is invalidated once after the loop.
    child->setViewSize(r, false);
    CRect m = child->getMouseableArea();
    m.offset(dx, dy);
    // The mouse area is stored apart from the view size, so it has to move too or clicks would hit
    // the old place.
    child->setMouseableArea(m);
  }
  if (inval) invalid();
}

// ---- scroll view

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                         CCoord scrollbarWidth, CBitmap* background)
    : CViewContainer(size, frame, background), containerSize_(containerSize), style_(style) {
  const CRect local(0, 0, size.width(), size.height());
  sc_ = new CScrollContainer(local, containerSize, frame);
  // The base version is named because this class's own addView would put the view into the
  // container. The container is added before the bars.
  CViewContainer::addView(sc_, nullptr);
  if (style & kHorizontalScrollbar) {
    hsb_ = new CScrollbar(local, this, kHSBTag, CScrollbar::kHorizontal, containerSize);
    CViewContainer::addView(hsb_, nullptr);
  }
  if (style & kVerticalScrollbar) {
    vsb_ = new CScrollbar(local, this, kVSBTag, CScrollbar::kVertical, containerSize);
    CViewContainer::addView(vsb_, nullptr);
  }
  placeSubviews(scrollbarWidth, false);
  // Needs the final container rectangle, so it follows placeSubviews.
  updateScrollbars();
}

// Bars take the bottom and right edges and the container gets the rest. For a view of 200 by 100
// with both bars 16 wide and a frame, the horizontal bar is (0, 84, 184, 100), the vertical one
// (184, 0, 200, 84) and the container (1, 1, 184, 84); the corner between the bars stays free.
void CScrollView::placeSubviews(CCoord scrollbarWidth, bool inval) {
  const CCoord w = size.width(), h = size.height();
  CRect containerRect(0, 0, w, h);
  if (!(style_ & kDontDrawFrame)) containerRect.inset(1, 1);
  if (hsb_) {
    CRect r(0, h - scrollbarWidth, w, h);
    if (vsb_) r.right = w - scrollbarWidth;
    hsb_->setViewSize(r, inval);
    hsb_->setMouseableArea(r);
    containerRect.bottom = r.top;
  }
  if (vsb_) {
    CRect r(w - scrollbarWidth, 0, w, h);
    if (hsb_) r.bottom = h - scrollbarWidth;
    vsb_->setViewSize(r, inval);
    vsb_->setMouseableArea(r);
    containerRect.right = r.left;
  }
  sc_->setViewSize(containerRect, inval);
  sc_->setMouseableArea(containerRect);
}

void CScrollView::updateScrollbars() {
  const CRect visible = sc_->getViewSize();
  const CPoint offset = sc_->getScrollOffset();
  if (hsb_) {
    hsb_->setScrollSize(containerSize_);
    hsb_->setVisibleSize(visible);
    const CCoord range = containerSize_.width() - visible.width();
    // Content 500 wide in a visible 300 has a range of 200, so offset 50 gives 0.25. Without a
    // range the value is 0, which avoids a division by zero.
    hsb_->setValue(range > 0 ? static_cast<float>(offset.x) / static_cast<float>(range) : 0.0f);
    hsb_->setWheelInc(range > 0 ? static_cast<float>(step_) / static_cast<float>(range) : 0.1f);
  }
  if (vsb_) {
    vsb_->setScrollSize(containerSize_);
    vsb_->setVisibleSize(visible);
    const CCoord range = containerSize_.height() - visible.height();
    vsb_->setValue(range > 0 ? static_cast<float>(offset.y) / static_cast<float>(range) : 0.0f);
    vsb_->setWheelInc(range > 0 ? static_cast<float>(step_) / static_cast<float>(range) : 0.1f);
  }
}

bool CScrollView::addView(CView* view) { return sc_->addView(view); }
bool CScrollView::addView(CView* view, CView* before) { return sc_->addView(view, before); }
bool CScrollView::removeView(CView* view, bool forget) {
  // The container and the bars are refused, since sc_, hsb_ and vsb_ go on pointing to them.
  return view == sc_ || view == hsb_ || view == vsb_ ? false : sc_->removeView(view, forget);
}
bool CScrollView::removeAll(bool forget) { return sc_->removeAll(forget); }

void CScrollView::setContainerSize(const CRect& rect, bool keepVisibleArea) {
  containerSize_ = rect;
  sc_->setContainerSize(rect);
  const CRect visible = sc_->getViewSize();
  CPoint offset = keepVisibleArea ? sc_->getScrollOffset() : CPoint();
  // The lower limit is applied last: content smaller than the visible part makes the difference
  // negative, and the offset must then be 0. An offset of 200 becomes 100 when the content shrinks
  // to 400 with 300 visible.
  offset.x = std::max<CCoord>(0, std::min(offset.x, rect.width() - visible.width()));
  offset.y = std::max<CCoord>(0, std::min(offset.y, rect.height() - visible.height()));
  sc_->setScrollOffset(offset);
  updateScrollbars();
  invalid();
}

void CScrollView::scrollTo(const CPoint& offset) {
  const CRect visible = sc_->getViewSize();
  CPoint p(std::max<CCoord>(0, std::min(offset.x, containerSize_.width() - visible.width())),
           std::max<CCoord>(0, std::min(offset.y, containerSize_.height() - visible.height())));
  sc_->setScrollOffset(p);
  updateScrollbars();
}

// Takes a rectangle in content coordinates and scrolls no further than needed: with 100 visible
// from offset 0, a rectangle from 120 to 150 gives offset 50. scrollTo then limits the result to
// the content.
void CScrollView::makeRectVisible(const CRect& rect) {
  const CRect visible = sc_->getViewSize();
  CPoint offset = sc_->getScrollOffset();
  if (rect.top < offset.y) offset.y = rect.top;
  else if (rect.bottom > offset.y + visible.height()) offset.y = rect.bottom - visible.height();
  if (rect.left < offset.x) offset.x = rect.left;
  else if (rect.right > offset.x + visible.width()) offset.x = rect.right - visible.width();
  scrollTo(offset);
}

// Called by the bars, whose tag selects the axis; the other axis keeps its offset. The bars are
// not refreshed here, because the moved one already holds its value and a trip through whole
// pixels would alter it.
void CScrollView::valueChanged(CControl* control) {
  if (!control) return;
  const CRect visible = sc_->getViewSize();
  CPoint offset = sc_->getScrollOffset();
  const float v = std::clamp(control->getValue(), 0.0f, 1.0f);
  if (control->getTag() == kHSBTag)
    offset.x = static_cast<CCoord>(v * static_cast<float>(std::max<CCoord>(0, containerSize_.width() - visible.width())) + 0.5f);
  else if (control->getTag() == kVSBTag)
    offset.y = static_cast<CCoord>(v * static_cast<float>(std::max<CCoord>(0, containerSize_.height() - visible.height())) + 0.5f);
  sc_->setScrollOffset(offset);
}

void CScrollView::setViewSize(const CRect& rect, bool inval) {
  CViewContainer::setViewSize(rect, inval);
  // Passing the same content size again limits the offset to the container's present view and
  // recomputes the bars' ranges.
  setContainerSize(containerSize_, true);
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons) {
  // Views inside come first, so a nested one can take the wheel. Only then does the bar of that
  // axis scroll; without such a bar the event stays unhandled.
  if (CViewContainer::onWheel(where, axis, distance, buttons)) return true;
  CScrollbar* bar = axis == kMouseWheelAxisY ? vsb_ : hsb_;
  const CPoint local(where.x - size.left, where.y - size.top);
  return bar && bar->onWheel(local, distance, buttons);
}

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  CViewContainer::drawBackgroundRect(context, rect);
  if (!(style_ & kDontDrawFrame)) {
    // A black line would vanish on a black background, so grey is used there.
    context->setFrameColor(getBackgroundColor() == kBlackCColor ? CColor{90, 90, 90, 255} : kBlackCColor);
    context->drawRect(CRect(0, 0, size.width(), size.height()));
  }
}

bool CScrollView::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CScrollView") == 0 || CViewContainer::isTypeOf(type));
}

}  // namespace VSTGUI
