/*
 * Shows columns side by side that scroll vertically on their own and horizontally together, with
 * sizes, drawing and clicks supplied by one listener. recalculateLayout is the centre: it matches
 * the column containers to the listener's count and places them, and attaching, moving or dragging
 * a column leads back to it. The header turns mouse events into resizing, highlighting and
 * dragging. The drag state lives in the browser, where both the header and the column painting
 * read it, so the two stay aligned. A column's index is its key towards the listener, so it has to
 * be renumbered whenever the order changes.
 */
#include "editor/controls/filter_column_browser.h"

#include <algorithm>

#include "editor/controls/browser_geometry.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace geo = browser_geometry;

// ---- browser

ColumnBrowser::ColumnBrowser(const CRect& size, CFrame* frame, IColumnBrowser* listener, int32_t style,
                             CCoord scrollbarWidth, CBitmap* background)
    : ColumnTableView(size, frame, dynamic_cast<CBaseObject*>(listener), style, scrollbarWidth, background),
      listener_(listener) {}

ColumnBrowser::~ColumnBrowser() = default;

// Gives 0 when the style has no column lines, and then leaves color untouched, so callers use the
// colour only if the width is above 0. A negative width from the listener counts as 0.
CCoord ColumnBrowser::lineWidth(CColor* color) {
  if (!(style_ & kDrawColumnLines)) return 0;
  int32_t lw = 0;
  CColor c;
  listener_->getLineWidthAndColor(lw, c, this);
  if (color) *color = c;
  return std::max<int32_t>(0, lw);
}

// Returns null for an index out of range, including the -1 that stands for no dragged column;
// callers rely on this instead of checking first.
ColumnBrowserViewContainer* ColumnBrowser::getColumnContainer(int32_t column) const {
  return column >= 0 && column < getColumnCount() ? columns_[static_cast<size_t>(column)] : nullptr;
}

bool ColumnBrowser::attached(CView* parent) {
  const bool result = CResizableScrollView::attached(parent);
  // Done after the base class has attached the view, since new columns take their frame from the
  // browser.
  recalculateLayout();
  return result;
}

void ColumnBrowser::setScrollbarStyle(IScrollbarDrawer* drawer, CCoord insetAlong, CCoord insetAcross,
                                      CCoord minThumbLength) {
  // The values are kept as well as applied, because recalculateLayout styles the columns it
  // creates later from them.
  scrollbarDrawer_ = drawer;
  insetAlong_ = insetAlong;
  insetAcross_ = insetAcross;
  minThumbLength_ = minThumbLength;
  for (ColumnBrowserViewContainer* c : columns_) applyScrollbarStyle(c);
}

void ColumnBrowser::applyScrollbarStyle(ColumnBrowserViewContainer* container) {
  if (CScrollbar* bar = container->getVerticalScrollbar()) {
    bar->setDrawer(scrollbarDrawer_);
    bar->setScrollerInsets(insetAlong_, insetAcross_);
    bar->setMinimumScrollerLength(minThumbLength_);
    bar->invalid();
  }
}

// Safe to repeat: existing columns are kept and placed again, and surplus or lacking ones are
// adjusted at the end of the list. The order of steps matters, since the header takes its space
// from sc_ before the column height is read from it.
void ColumnBrowser::recalculateLayout() {
  const CCoord headerH = listener_->getHeaderHeight(this);
  const int32_t count = std::max<int32_t>(0, listener_->getNumColumns(this));
  const CCoord lw = lineWidth();
  const CCoord w = size.width();
  CCoord sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += listener_->getColumnWidth(i, this) + lw;
  // Three columns of 100 with lines of 1 need 303 pixels; a view 400 wide still gets a content
  // width of 400, so the header fills it.
  const CCoord contentW = std::max(sum, w);

  updateAutoHorizontalBar(contentW);

  if (style_ & kDrawHeader) {
    CRect r = sc_->getViewSize();
    // The test keeps repeated layouts from pushing the area down again: with a header of 20, top
    // goes from 0 to 20, and the next call finds 20 < 20 false.
    if (r.top < headerH) {
      r.top += headerH;
      sc_->setViewSize(r, true);
      sc_->setMouseableArea(r);
    }
    placeHeader(CRect(0, 0, contentW, headerH), headerH, [this](const CRect& r) {
      return header_ = new ColumnBrowserHeader(r, listener_, this, browserStyle_);
    });
  }

  // The columns span the visible height below the header, so that the end of a long
  // column can be scrolled into view.
  const CCoord columnH = sc_->getViewSize().height();
  // The content is as high as the visible area, so vertical scrolling is left to the columns.
  setContainerSize(CRect(0, 0, contentW, columnH), true);

  while (getColumnCount() < count) {
    auto* c = new ColumnBrowserViewContainer(CRect(), listener_, this, getScrollbarWidth(), getColumnCount());
    applyScrollbarStyle(c);
    columns_.push_back(c);
    addView(c);
  }
  while (getColumnCount() > count) {
    ColumnBrowserViewContainer* c = columns_.back();
    // Taken out of the list before removeView, so that columns_ does not keep a pointer to a view
    // that may be deleted.
    columns_.pop_back();
    removeView(c, true);
  }

  const int32_t d = draggedColumn_ >= 0 && draggedColumn_ < count ? draggedColumn_ : -1;
  CCoord dw = 0;
  int32_t g = -1;
  if (d >= 0) {
    dw = listener_->getColumnWidth(d, this);
    // dropIndex_ is the position after the move, while g counts with the dragged column still in
    // place. Dragging column 0 to position 1 gives g = 2, so the gap opens before column 2;
    // dragging 3 to 1 gives g = 1. A g equal to count needs no gap, as the free space lies at the
    // end.
    g = dropIndex_ + (d < dropIndex_ ? 1 : 0);
  }
  auto place = [columnH](ColumnBrowserViewContainer* c, CCoord left, CCoord width) {
    const CRect r(left, 0, left + width, columnH);
    c->setViewSize(r, false);
    c->setMouseableArea(r);
    c->updateContentSize();
  };
  // Columns are placed in scrolled coordinates: at a scroll offset of 50, column 0 starts at -50.
  CCoord x = -getScrollOffset().x, home = x;
  for (int32_t j = 0; j < count; ++j) {
    if (j == g) x += dw + lw;
    if (j == d) {
      // home is where the dragged column would stand without the drag. If the gap was already
      // added to x, it is taken off again. With widths of 100, lines of 1 and column 0 dragged to
      // position 1, home is 0, column 1 moves to 0 and column 2 stays at 202.
      home = d < g ? x : x - dw - lw;
      continue;
    }
    const CCoord cw = listener_->getColumnWidth(j, this);
    place(columns_[static_cast<size_t>(j)], x, cw);
    x += cw + lw;
  }
  if (d >= 0) {
    place(columns_[static_cast<size_t>(d)], home + dragOffset_, dw);
  }
  if (getParentView()) invalid();
}

void ColumnBrowser::valueChanged(CControl* control) {
  if (!control) return;
  // Taken before the base class scrolls, so that headerFollows can compare the old and new
  // offsets.
  const CPoint before = getScrollOffset();
  CScrollView::valueChanged(control);
  headerFollows(control, before);
}

bool ColumnBrowser::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                            const CButtonState& buttons) {
  // Horizontal wheel movement is handled here in units of the row height, and only with a
  // horizontal bar; the rest goes to the base class.
  if (axis == kMouseWheelAxisX && hsb_ && (style_ & kHorizontalScrollbar)) {
    geo::scrollByPixels(*this, true, geo::wheelPixels(listener_->getRowHeight(this), distance), buttons);
    return true;
  }
  return CResizableScrollView::onWheel(where, axis, distance, buttons);
}

// The row is ignored and the whole column is redrawn; an unknown column does nothing.
void ColumnBrowser::invalidate(int32_t, int32_t column) {
  if (ColumnBrowserViewContainer* c = getColumnContainer(column)) c->invalid();
}

CRect ColumnBrowser::getCellBounds(int32_t row, int32_t column) {
  ColumnBrowserViewContainer* c = getColumnContainer(column);
  if (!c) return CRect();
  // The row rectangle already contains the column's vertical scroll, and the container's left edge
  // the horizontal one. Row 3 at height 16, scrolled by 10 under a header of 20, has its top at 48
  // - 10 + 20 = 58. The row is not checked against the row count.
  CRect r = c->getView()->getRowRect(row);
  r.offset(c->getViewSize().left, listener_->getHeaderHeight(this));
  return r;
}

// The listener must have changed its own order before this call, because the layout asks it for
// widths by the new indices. to is the final position: moving 0 to 2 turns A B C D into B C A D.
void ColumnBrowser::moveColumn(int32_t from, int32_t to) {
  const int32_t n = getColumnCount();
  if (from < 0 || from >= n || to < 0 || to >= n) return;
  ColumnBrowserViewContainer* c = columns_[static_cast<size_t>(from)];
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, c);
  for (int32_t i = 0; i < n; ++i) columns_[static_cast<size_t>(i)]->setColumn(i);
  // The drag ends before the layout, which would otherwise treat the column now at that index as
  // still dragged.
  draggedColumn_ = -1;
  dragOffset_ = 0;
  recalculateLayout();
}

void ColumnBrowser::columnExtent(int32_t column, CCoord& left, CCoord& right) {
  const CCoord lw = lineWidth();
  const int32_t count = listener_->getNumColumns(this);
  // An index equal to the count is allowed and gives an empty extent at the right end.
  column = std::clamp<int32_t>(column, 0, std::max(0, count));
  left = 0;
  for (int32_t i = 0; i < column; ++i) left += listener_->getColumnWidth(i, this) + lw;
  // The first column's left edge brings in the scroll offset: with widths of 100, lines of 1 and a
  // scroll of 50, column 1 spans 51 to 151.
  if (!columns_.empty()) left += columns_.front()->getViewSize().left;
  right = left + (column < count ? listener_->getColumnWidth(column, this) : 0);
}

void ColumnBrowser::makeColumnVisible(int32_t column) {
  if (column < 0 || column >= listener_->getNumColumns(this) || !hsb_) return;
  CCoord left = 0, right = 0;
  columnExtent(column, left, right);
  right += lineWidth();
  const CCoord w = size.width();
  const CCoord x0 = getScrollOffset().x;
  CCoord target;
  if (left < 0) {
    target = x0 + left;
  } else {
    // A column already at the left edge stays there even if it is wider than the view. Otherwise
    // the right edge is aligned: in a view 250 wide at offset 0, a column ending at 303 with its
    // line gives a target of 53.
    if (right <= w || left == 0) return;
    target = x0 + right - w;
  }
  if (target == x0) return;
  geo::scrollByPixels(*this, true, x0 - target, 0);
}

void ColumnBrowser::makeRowVisible(int32_t row, int32_t column) {
  if (ColumnBrowserViewContainer* c = getColumnContainer(column)) c->makeRowVisible(row);
}

void ColumnBrowser::setDraggedColumn(int32_t column) {
  if (column != draggedColumn_) {
    draggedColumn_ = column;
    // A new drag starts with the column's own position as its drop position, so the gap is where
    // it already stands. Ending a drag lays the columns out at once to close the gap.
    if (column >= 0) dropIndex_ = column;
    if (column < 0) recalculateLayout();
  }
  dragOffset_ = 0;
}

// Needs setDraggedColumn first, since the drop position is worked out from the dragged column and
// its offset. An unchanged offset costs no new layout.
void ColumnBrowser::setDragOffset(CCoord dx) {
  if (dx == dragOffset_) return;
  dragOffset_ = dx;
  invalid();
  dropIndex_ = geo::dropIndex(listener_->getNumColumns(this), draggedColumn_, dx, lineWidth(),
                              [this](int32_t i) { return listener_->getColumnWidth(i, this); });
  recalculateLayout();
}

void ColumnBrowser::setHighlightedColumn(int32_t column) {
  if (column == highlightedHeaderColumn_) return;
  if (header_) {
    // One strip is redrawn that covers the old and the new column with whatever lies between: from
    // 0..100 to 202..302 it runs from 0 to 302 plus the line. If the highlight is being removed,
    // just the old column is redrawn.
    CCoord l0 = 0, r0 = 0, l1 = 0, r1 = 0;
    bool any = false;
    if (highlightedHeaderColumn_ >= 0) {
      columnExtent(highlightedHeaderColumn_, l0, r0);
      any = true;
    }
    if (column >= 0) {
      columnExtent(column, l1, r1);
      if (any) {
        l1 = std::min(l0, l1);
        r1 = std::max(r0, r1);
      }
      any = true;
    } else {
      l1 = l0;
      r1 = r0;
    }
    if (any) {
      const CRect hc = headerContainer_->getViewSize();
      const CCoord sx = sc_->getViewSize().left;
      invalidRect(CRect(size.left + sx + l1, size.top + hc.top, size.left + sx + r1 + lineWidth(),
                        size.top + hc.top + header_->getHeight()));
    }
  }
  // Set last, because the strip above depends on the previous column.
  highlightedHeaderColumn_ = column;
}

// Paints in three layers: the lines, the columns at rest, and the dragged column blended on top.
void ColumnBrowser::drawRect(CDrawContext* context, const CRect& update) {
  CRect clip = update;
  clip.bound(size);
  if (clip.isEmpty()) return;
  const CRect sc = sc_->getViewSize();
  CColor color;
  const CCoord lw = lineWidth(&color);
  const int32_t d = draggedColumn_;
  if (lw > 0) {
    const CCoord headerH = (style_ & kDrawHeader) ? listener_->getHeaderHeight(this) : 0;
    if (size.top + headerH < clip.bottom) {
      context->setDrawMode(kCopyMode);
      context->setLineStyle(kLineSolid);
      context->setLineWidth(lw);
      context->setFrameColor(color);
      for (int32_t j = 0; j < getColumnCount(); ++j) {
        // The dragged column's line is left out here and drawn with its image below, so that it
        // travels along.
        if (j == d) continue;
        const CCoord x = size.left + sc.left + columns_[static_cast<size_t>(j)]->getViewSize().right;
        if (x < clip.left || x >= clip.right) continue;
        context->drawLine(CPoint(x + lw / 2, std::max(size.top + headerH, clip.top)), CPoint(x + lw / 2, clip.bottom));
      }
    }
  }
  ColumnBrowserViewContainer* dragged = getColumnContainer(d);
  if (!dragged) {
    CResizableScrollView::drawRect(context, update);
    return;
  }
  // Hidden during the normal pass, or the column would also appear there at full strength beneath
  // its translucent image.
  dragged->setVisible(false);
  CResizableScrollView::drawRect(context, update);
  dragged->setVisible(true);
  const CRect home = dragged->getViewSize();
  CRect onScreen = home;
  onScreen.offset(size.left + sc.left, size.top + sc.top);
  // Stops before an offscreen context without area is created, or when the dragged column lies
  // outside the update.
  if (!onScreen.rectOverlap(clip) || home.width() + lw <= 0 || home.height() <= 0) return;
  // Wider than the column by one line width, to hold the line at its right edge.
  COffscreenContext off(home.width() + lw, home.height());
  const CRect atOrigin(0, 0, home.width(), home.height());
  // The column is moved to the origin for a moment so that it draws into the offscreen image. Its
  // place must be restored afterwards, as hit testing and the next layout step work from it.
  dragged->setViewSize(atOrigin, false);
  dragged->drawRect(&off, atOrigin);
  dragged->setViewSize(home, false);
  dragged->setMouseableArea(home);
  if (lw > 0) {
    off.setDrawMode(kCopyMode);
    off.setLineWidth(lw);
    off.setFrameColor(color);
    off.drawLine(CPoint(home.width() + lw / 2, 0), CPoint(home.width() + lw / 2, home.height()));
  }
  const CRect savedClip = context->getClipRect();
  CRect target = onScreen;
  target.right += lw;
  CRect bounded = clip;
  // Limited to both the update and the clip already in force, then set back for whatever is drawn
  // next.
  context->setClipRect(bounded.bound(savedClip));
  off.copyFrom(context, target, CPoint(), geo::kDragAlpha);
  context->setClipRect(savedClip);
}

// ---- one column

ColumnBrowserViewContainer::ColumnBrowserViewContainer(const CRect& rect, IColumnBrowser* listener,
                                                       ColumnBrowser* browser, CCoord scrollbarWidth, int32_t column)
    : CResizableScrollView(rect, rect, browser->getFrame(), kVerticalScrollbar | kDontDrawFrame, scrollbarWidth),
      listener_(listener),
      browser_(browser),
      column_(column) {
  setTransparency(true);
  view_ = new ColumnBrowserView(rect, listener, browser, column);
  addView(view_);
}

bool ColumnBrowserViewContainer::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                                         const CButtonState& buttons) {
  // Horizontal movement is reported as unhandled. Vertical movement counts as handled even when
  // the column is already at its end.
  if (axis != kMouseWheelAxisY || !vsb_) return false;
  geo::scrollByPixels(*this, false, geo::wheelPixels(listener_->getRowHeight(browser_), distance), buttons);
  return true;
}

void ColumnBrowserViewContainer::updateContentSize() {
  const int32_t rows = std::max<int32_t>(0, listener_->getNumRows(column_, browser_));
  const CCoord w = size.width();
  // The content is at least as high as the column, so a short list still receives clicks and
  // drawing below its last row: 5 rows of 16 in a height of 200 give 200, not 80.
  const CCoord contentH = std::max<CCoord>(rows * std::max<CCoord>(1, listener_->getRowHeight(browser_)), size.height());
  setContainerSize(CRect(0, 0, w, contentH), true);
  // Read after the container size is set, which can change the offset. 100 rows of 16 scrolled by
  // 40 place the list from -40 to 1560.
  const CCoord scrollY = getScrollOffset().y;
  const CRect r(0, -scrollY, w, contentH - scrollY);
  view_->setViewSize(r, true);
  view_->setMouseableArea(r);
}

void ColumnBrowserViewContainer::makeRowVisible(int32_t row) {
  if (row < 0) return;
  const CRect r = view_->getRowRect(row);
  const CCoord h = size.height();
  const CCoord y0 = getScrollOffset().y;
  CCoord target;
  // Nothing happens if the row needs no scrolling, there is no bar, or the content fits. The
  // distance passed on is the old offset minus the new one.
  if (!geo::rowScrollTarget(r, h, y0, target) || !vsb_ || containerSize_.height() <= h) return;
  geo::scrollByPixels(*this, false, y0 - target, 0);
}

// The container and its list hold the index separately, so both must change together; the list
// passes its copy to the listener.
void ColumnBrowserViewContainer::setColumn(int32_t column) {
  column_ = column;
  view_->setColumn(column);
}

// ---- column list

ColumnBrowserView::ColumnBrowserView(const CRect& rect, IColumnBrowser* listener, ColumnBrowser* browser,
                                     int32_t column)
    : CView(rect), listener_(listener), browser_(browser), column_(column) {
  setTransparency(true);
}

// At least 1, because rowAt and drawRect divide by it.
CCoord ColumnBrowserView::rowHeight() { return std::max<CCoord>(1, listener_->getRowHeight(browser_)); }

int32_t ColumnBrowserView::rowAt(const CPoint& where) {
  const CCoord dy = where.y - size.top;
  // Points above the list need the explicit -1, as a small negative distance would be cut to row
  // 0. The result can exceed the last row: at height 16, a point 150 down gives row 9 even in a
  // list of 5.
  return dy >= 0 ? dy / rowHeight() : -1;
}

CRect ColumnBrowserView::getRowRect(int32_t row) {
  const CCoord h = rowHeight();
  return CRect(size.left, size.top + row * h, size.right, size.top + row * h + h);
}

// Adds the column's left edge to x, so 10 in a column starting at 101 becomes 111, and the
// browser's top to y.
CPoint ColumnBrowserView::toListener(const CPoint& where) const {
  CCoord left = 0;
  if (ColumnBrowserViewContainer* c = browser_->getColumnContainer(column_)) left = c->getViewSize().left;
  return CPoint(where.x + left, where.y + browser_->getViewSize().top);
}

CMouseEventResult ColumnBrowserView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  return listener_->onCellMouseDown(toListener(where), buttons, rowAt(where), column_, browser_);
}

CMouseEventResult ColumnBrowserView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  return listener_->onCellMouseMoved(toListener(where), buttons, rowAt(where), column_, browser_);
}

CMouseEventResult ColumnBrowserView::onMouseUp(CPoint& where, const CButtonState& buttons) {
  return listener_->onCellMouseUp(toListener(where), buttons, rowAt(where), column_, browser_);
}

CMouseEventResult ColumnBrowserView::onMouseExited(CPoint& where, const CButtonState& buttons) {
  // Row and column -1 tell the listener that the mouse is over no cell.
  listener_->onCellMouseMoved(toListener(where), buttons, -1, -1, browser_);
  return kMouseEventHandled;
}

void ColumnBrowserView::drawRect(CDrawContext* context, const CRect& update) {
  CRect clip = update;
  clip.bound(size);
  setDirty(false);
  if (clip.isEmpty()) return;
  const CCoord h = rowHeight();
  const int32_t first = std::max<CCoord>(0, clip.top - size.top) / h;
  // The bottom edge is exclusive, hence the -1: at height 16, a clip from 20 to 48 covers rows 1
  // and 2, and row 3 would be added without it. Rows past the end of a short list reach drawCell
  // as well.
  const int32_t last = (clip.bottom - size.top - 1) / h;
  for (int32_t row = first; row <= last; ++row) {
    const CCoord y = size.top + row * h;
    listener_->drawCell(context, CRect(size.left, y, size.right, y + h), row, column_, browser_);
  }
}

// ---- header

void ColumnBrowserHeader::relayout() { browser_->recalculateLayout(); }

CCoord ColumnBrowserHeader::lineWidth() {
  return (style_ & ColumnBrowser::kDrawColumnLines) ? browser_->lineWidth() : 0;
}

void ColumnBrowserHeader::hitTestColumns(const CPoint& where, int32_t& column, int32_t& resizeColumn) {
  geo::hitTestColumns(size, where, listener_->getNumColumns(browser_), lineWidth(),
                      [this](int32_t i) { return listener_->getColumnWidth(i, browser_); }, column, resizeColumn);
}

// A resize grip has priority over the column beneath it, and the listener gets the press before
// the header uses it itself. An unhandled plain left press keeps pressedColumn_ set, which is what
// later allows a click or a drag.
CMouseEventResult ColumnBrowserHeader::onMouseDown(CPoint& where, const CButtonState& buttons) {
  downPoint_ = where;
  browser_->setHighlightedColumn(-1);
  if (browser_->getDraggedColumn() >= 0) browser_->setDraggedColumn(-1);
  hitTestColumns(where, pressedColumn_, resizeColumn_);
  CMouseEventResult resized = kMouseEventHandled;
  if (beginResize(where, buttons, resized)) return resized;
  if (pressedColumn_ < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  CMouseEventResult r = listener_->onHeaderMouseDown(where, buttons, pressedColumn_, browser_);
  if (r == kMouseEventNotHandled) {
    if ((buttons & (kLButton | kRButton | kApple)) == kLButton) {
      browser_->setHighlightedColumn(pressedColumn_);
      return kMouseEventHandled;
    }
    r = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // The press is forgotten, so later moves are not taken for a drag of this column.
  pressedColumn_ = -1;
  return r;
}

CMouseEventResult ColumnBrowserHeader::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  // Without a press or a resize under way, the listener sees the move first and can keep the
  // cursor feedback from running.
  if (pressedColumn_ < 0 && resizeColumn_ < 0) {
    int32_t column = -1, grip = -1;
    hitTestColumns(where, column, grip);
    if (listener_->onHeaderMouseMoved(where, buttons, column, browser_) != kMouseEventNotHandled)
      return kMouseEventHandled;
  }
  if (!(buttons & kLButton)) {
    cursorFeedback(where);
    return kMouseEventHandled;
  }
  return resizeOrDrag(where);
}

CMouseEventResult ColumnBrowserHeader::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // A finished resize must not also count as a click or a drop.
  if (endResize()) return kMouseEventHandled;
  int32_t column = -1, grip = -1;
  if (pressedColumn_ < 0) {
    hitTestColumns(where, column, grip);
    return listener_->onHeaderMouseUp(where, buttons, column, browser_);
  }
  browser_->setHighlightedColumn(-1);
  if (browser_->getDraggedColumn() < 0) {
    hitTestColumns(where, column, grip);
    // A click counts only if the button is released over the column where it was pressed.
    if (column == pressedColumn_) {
      pressedColumn_ = -1;
      return listener_->onHeaderMouseUp(where, buttons, column, browser_);
    }
  } else {
    // Brings the drop position up to date with the release point before it is read.
    browser_->setDragOffset(where.x - downPoint_.x);
    const int32_t to = browser_->getDropIndex();
    // The listener is asked first and may refuse; the browser follows after it agrees, so both
    // keep the same order.
    if (to != pressedColumn_ && listener_->moveColumn(pressedColumn_, to, browser_))
      browser_->moveColumn(pressedColumn_, to);
    // After a refusal or a drop in place, this puts the column back by a new layout.
    browser_->setDraggedColumn(-1);
  }
  pressedColumn_ = -1;
  return kMouseEventHandled;
}

CMouseEventResult ColumnBrowserHeader::onMouseExited(CPoint& where, const CButtonState& buttons) {
  // The cursor is kept while the left button is down, since a resize or drag may go on outside the
  // header.
  if (!(buttons & kLButton)) setCursor(kCursorDefault);
  listener_->onHeaderMouseMoved(where, buttons, -1, browser_);
  return kMouseEventHandled;
}

void ColumnBrowserHeader::drawRect(CDrawContext* context, const CRect& update) {
  setDirty(false);
  geo::drawHeaderStrip(
      context, size, std::min(update.right, size.right), listener_->getHeaderHeight(browser_),
      listener_->getNumColumns(browser_), browser_->getDraggedColumn(), browser_->getDropIndex(),
      browser_->getDragOffset(), lineWidth(), [this](int32_t i) { return listener_->getColumnWidth(i, browser_); },
      [this](CDrawContext* c, const CRect& r, int32_t i) { listener_->drawHeader(c, r, i, browser_); });
}

}  // namespace VSTGUI
