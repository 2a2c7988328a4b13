#pragma once
// The header strip's press, resize and drag handling that the preset list and the
// filter columns share; each header adds its own click rules around it.

#include <algorithm>

#include "editor/controls/browser_geometry.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

template <class Listener, class Browser>
class ColumnHeader : public CView {
 public:
  ColumnHeader(const CRect& size, Listener* listener, Browser* browser, int32_t style)
      : CView(size), listener_(listener), browser_(browser), style_(style) {
    setTransparency(true);
  }
  virtual void hitTestColumns(const CPoint& where, int32_t& column, int32_t& resizeColumn) = 0;
  int32_t getPressedColumn() const { return pressedColumn_; }
  int32_t getResizeColumn() const { return resizeColumn_; }

 protected:
  void setCursor(CCursorType cursor) {
    if (CFrame* frame = getFrame()) frame->setCursor(cursor);
  }
  // A column resizes only when its description is true with different limits.
  bool resizable(int32_t column, int32_t* minOut = nullptr, int32_t* maxOut = nullptr) {
    if (column < 0 || column >= listener_->getNumColumns(browser_)) return false;
    int32_t lo = 0, hi = 0;
    if (!listener_->getColumnDescription(column, lo, hi, browser_) || lo == hi) return false;
    if (minOut) *minOut = lo;
    if (maxOut) *maxOut = hi;
    return true;
  }
  // On a resizable grip: the resize begins (and answers as the first move would).
  bool beginResize(CPoint& where, const CButtonState& buttons, CMouseEventResult& result) {
    if (resizeColumn_ < 0 || !resizable(resizeColumn_)) {
      resizeColumn_ = -1;
      return false;
    }
    startWidth_ = listener_->getColumnWidth(resizeColumn_, browser_);
    setCursor(kCursorHSize);
    pressedColumn_ = -1;
    result = onMouseMoved(where, buttons);
    return true;
  }
  void cursorFeedback(const CPoint& where) {
    int32_t column = -1, grip = -1;
    hitTestColumns(where, column, grip);
    setCursor(resizable(grip) ? kCursorHSize : kCursorDefault);
  }
  // A move with the left button: resizes, or past the threshold drags the pressed column.
  CMouseEventResult resizeOrDrag(const CPoint& where) {
    const CCoord dx = where.x - downPoint_.x;
    if (dx == 0) return kMouseEventHandled;
    if (resizeColumn_ >= 0) {
      int32_t lo = 0, hi = 0;
      if (!resizable(resizeColumn_, &lo, &hi)) return kMouseEventNotHandled;
      int32_t w = std::min(std::max<int32_t>(startWidth_ + dx, lo), hi);
      if (w != listener_->getColumnWidth(resizeColumn_, browser_)) {
        listener_->setColumnWidth(resizeColumn_, w, browser_);
        relayout();
      }
      return kMouseEventHandled;
    }
    if (pressedColumn_ < 0 || !(style_ & 0x200)) return kMouseEventHandled;
    if (pressedColumn_ >= listener_->getNumColumns(browser_)) return kMouseEventHandled;  // the filler stays
    if (browser_->getDraggedColumn() < 0) {
      if (dx >= -browser_geometry::kDragThreshold && dx <= browser_geometry::kDragThreshold) return kMouseEventHandled;
      browser_->setDraggedColumn(pressedColumn_);
    }
    browser_->setDragOffset(dx);
    return kMouseEventHandled;
  }
  // On release after a resize: tells the listener and answers true.
  bool endResize() {
    setCursor(kCursorDefault);
    if (resizeColumn_ < 0) return false;
    listener_->columnResizeEnded(resizeColumn_, browser_);
    resizeColumn_ = -1;
    return true;
  }
  virtual void relayout() = 0;

  Listener* listener_;
  Browser* browser_;
  int32_t style_;
  CPoint downPoint_;
  int32_t pressedColumn_ = -1;
  int32_t resizeColumn_ = -1;
  CCoord startWidth_ = 0;
};

}  // namespace VSTGUI
