/*
 * Shows a scrolling table whose counts, sizes, drawing and reactions come from a listener. The
 * browser keeps the layout, selection, cell editor and column drag state; the list area and the
 * header turn pointer positions into rows and columns, pass them to the listener and read the drag
 * state back when they draw. recalculateLayout has to run after counts or sizes change, because it
 * sets the content size and the view rectangles. Programmed scrolling goes through a bar's value
 * and valueChanged, so that content, header and observer follow.
 */
#include "editor/controls/preset_list_browser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/controls/browser_geometry.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
constexpr uint32_t kRowAttribute = 0x726f7720;     // 'row '
constexpr uint32_t kColumnAttribute = 0x636f6c20;  // 'col '
using browser_geometry::kDragAlpha;
constexpr size_t kMaxEditText = 255;

// The cell editor tells its browser when it loses the focus (our toolkit has no message
// chain for the focus loss).
class BrowserCellEdit : public CTextEdit {
 public:
  // The editor gets no control listener; its text reaches the browser through looseFocus alone.
  // The browser pointer is not an owner.
  BrowserCellEdit(const CRect& size, const char* text, VelmorDataBrowser* browser)
      : CTextEdit(size, nullptr, -1, text, nullptr, 0x4000), browser_(browser) {}
  void looseFocus() override {
    // The base class finishes first, because the browser then reads the text and removes this
    // view. The browser's own count keeps the object alive through that call.
    CTextEdit::looseFocus();
    if (browser_) browser_->textEditLostFocus(this);
  }

 private:
  VelmorDataBrowser* browser_;
};

void drawLine(CDrawContext* context, CCoord width, const CColor& color, const CPoint& from, const CPoint& to) {
  context->setDrawMode(kCopyMode);
  context->setLineStyle(kLineSolid);
  context->setLineWidth(width);
  context->setFrameColor(color);
  context->drawLine(from, to);
}
}  // namespace

CMouseEventResult IVelmorDataBrowser::onCellMouseDown(const CPoint&, const CButtonState&, int32_t row, int32_t,
                                                      VelmorDataBrowser* browser) {
  // Presses below the last row come in with a row number past the end, so the range is checked
  // here and the selection stays as it was.
  if (browser && row >= 0 && row < getNumRows(browser)) browser->setSelectedRow(row, false);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- browser

VelmorDataBrowser::VelmorDataBrowser(const CRect& size, CFrame* frame, IVelmorDataBrowser* listener, int32_t style,
                                     CCoord scrollbarWidth, CBitmap* background)
    : ColumnTableView(size, frame, dynamic_cast<CBaseObject*>(listener), style, scrollbarWidth, background),
      listener_(listener) {
  // Starts with an empty rectangle; recalculateLayout gives it its real one.
  dataView_ = new VelmorDataBrowserView(CRect(), listener, this, style);
  addView(dataView_);
}

VelmorDataBrowser::~VelmorDataBrowser() {
  // Returns the browser's own count on the last editor, which is kept after the edit has ended.
  if (textEdit_) textEdit_->forget();
}

CCoord VelmorDataBrowser::lineWidth(CColor* color) {
  int32_t lw = 0;
  CColor c;
  listener_->getLineWidthAndColor(lw, c, this);
  if (color) *color = c;
  return std::max<int32_t>(0, lw);
}

CCoord VelmorDataBrowser::rowStep() {
  const CCoord lw = (style_ & kDrawRowLines) ? lineWidth() : 0;
  // At least 1, because the step is used as a divisor when a position is turned into a row. With a
  // height of 20 and a line of 1 the step is 21, and row 3 starts at 63.
  return std::max<CCoord>(1, listener_->getRowHeight(this) + lw);
}

// The caller passes the line width in, so a loop over the columns asks the listener for it once.
CCoord VelmorDataBrowser::columnStep(int32_t column, CCoord lw) {
  return listener_->getColumnWidth(column, this) + ((style_ & kDrawColumnLines) ? lw : 0);
}

bool VelmorDataBrowser::attached(CView* parent) {
  const bool result = CResizableScrollView::attached(parent);
  recalculateLayout(true);
  return result;
}

void VelmorDataBrowser::recalculateLayout(bool rememberSelection) {
  const CCoord lw = lineWidth();
  const CCoord rowH = listener_->getRowHeight(this);
  const CCoord headerH = (style_ & kDrawHeader) ? listener_->getHeaderHeight(this) : 0;
  const int32_t rows = std::max<int32_t>(0, listener_->getNumRows(this));
  const int32_t columns = std::max<int32_t>(0, listener_->getNumColumns(this));
  const CCoord step = std::max<CCoord>(1, rowH + ((style_ & kDrawRowLines) ? lw : 0));
  const CCoord w = size.width(), h = size.height();

  CCoord sum = 0;
  for (int32_t i = 0; i < columns; ++i) sum += columnStep(i, lw);
  // Columns narrower than the view leave a rest on the right, which is handled as a filler column
  // with the index just past the last one.
  const CCoord contentW = std::max(sum, w);

  // Has to come before the scroll container's height is read below, since a horizontal bar takes
  // part of that height.
  updateAutoHorizontalBar(contentW);

  if (style_ & kDrawHeader) {
    for (CView* child : children_) {
      if (child == headerContainer_) continue;
      CRect r = child->getViewSize();
      // Pushes children out of the header's band once. With a header of 20, a child at 0 moves to
      // 20, and the next layout finds it no longer above 20 and leaves it.
      if (r.top < headerH) {
        r.top += headerH;
        child->setViewSize(r, true);
        child->setMouseableArea(r);
      }
    }
  }

  // Content coordinates start at the scroll container's top left (our scroll container
  // already lies below the header).
  // At least as tall as the rows' visible area (below the header), not the whole view:
  // a list that fits then has nothing to scroll.
  const CCoord shownH = sc_ ? sc_->getViewSize().height() : h;
  const CRect containerRect(0, 0, contentW, std::max<CCoord>(static_cast<CCoord>(rows) * step, shownH));

  if (style_ & kDrawHeader) {
    CRect headerRect(0, 0, contentW, headerH);
    if ((style_ & kVerticalScrollbar) && vsb_) headerRect.right += vsb_->getWidth();
    placeHeader(headerRect, headerH, [this](const CRect& r) {
      return header_ = new VelmorDataBrowserHeader(r, listener_, this, browserStyle_);
    });
  }

  setContainerSize(containerRect, true);
  // Read after the content size is set, since a new size can change the scroll position. The list
  // area then lies shifted by it: scrolled down by 40, its top is at -40.
  const CPoint offset = getScrollOffset();
  CRect dataRect = containerRect;
  dataRect.offset(-offset.x, -offset.y);
  dataView_->setViewSize(dataRect, true);
  dataView_->setMouseableArea(dataRect);
  if (getParentView()) invalid();
  // A selection past the new end is cleared without a call to selectionChanged.
  if (!(rememberSelection && selectedRow_ < rows)) selectedRow_ = -1;
}

void VelmorDataBrowser::valueChanged(CControl* control) {
  if (!control) return;
  // The positions before and after are compared, so the header and the observer are not bothered
  // when a bar's change moved nothing.
  const CPoint before = getScrollOffset();
  CScrollView::valueChanged(control);
  const CPoint after = getScrollOffset();
  if (after == before) return;
  headerFollows(control, before);
  if (control->getTag() == kHSBTag) {
    if (scrollObserver_) scrollObserver_->afterScroll(hsb_, true);
  } else if (control->getTag() == kVSBTag) {
    if (scrollObserver_) scrollObserver_->afterScroll(vsb_, false);
  }
}

bool VelmorDataBrowser::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                const CButtonState& buttons) {
  return onPixelWheel(where, axis, browser_geometry::wheelPixels(listener_->getRowHeight(this), distance), buttons);
}

bool VelmorDataBrowser::onPixelWheel(const CPoint&, const CMouseWheelAxis& axis, CCoord pixels,
                                     const CButtonState& buttons) {
  // Dropping the focus ends the edit through the editor's looseFocus, which hands over its text
  // and removes it before its cell scrolls away.
  if (editing_ && getFrame()) getFrame()->setFocusView(nullptr);
  browser_geometry::scrollByPixels(*this, axis == kMouseWheelAxisX, pixels, buttons);
  return true;
}

void VelmorDataBrowser::scrollBarTo(CScrollbar* bar, CCoord target, CCoord range) {
  // A range of 0 means there is nothing to scroll, and it would be the divisor below.
  if (!bar || range <= 0) return;
  target = std::clamp<CCoord>(target, 0, range);
  // A bar holds the scrolled fraction: target 150 of a range of 600 becomes 0.25. Content and
  // header move in the valueChanged call that follows.
  bar->setValue(static_cast<float>(target) / static_cast<float>(range));
  valueChanged(bar);
}

void VelmorDataBrowser::invalidate(int32_t row, int32_t) { invalidateRow(row); }
void VelmorDataBrowser::invalidateRow(int32_t row) { dataView_->invalidateRow(row); }

// Rows show in the scroll container, below the header and above a horizontal bar: its
// height, not the whole view's, says whether a row is cut.
bool VelmorDataBrowser::isRowVisible(int32_t row) const {
  const CRect r = dataView_->getRowRect(row);
  // The row's rectangle already includes the scroll position, and a row that is partly in view
  // counts as visible.
  return r.bottom > 0 && r.top < sc_->getViewSize().height();
}

void VelmorDataBrowser::makeRowVisible(int32_t row) {
  if (row < 0) return;
  const CRect r = dataView_->getRowRect(row);
  const CCoord h = sc_->getViewSize().height();
  const CCoord y0 = getScrollOffset().y;
  CCoord target;
  if (!browser_geometry::rowScrollTarget(r, h, y0, target) || !vsb_ || containerSize_.height() <= h) return;
  scrollBarTo(vsb_, target, containerSize_.height() - sc_->getViewSize().height());
}

void VelmorDataBrowser::makeColumnVisible(int32_t column) {
  const int32_t columns = listener_->getNumColumns(this);
  if (column < 0 || column >= columns) return;
  // Row 0 stands in for any row, as only the horizontal edges are used.
  CRect r = getCellBounds(0, column);
  if (style_ & kDrawColumnLines) r.right += lineWidth();
  const CCoord w = size.width();
  const CCoord x0 = getScrollOffset().x;
  CCoord target;
  if (r.left < 0) {
    // A left edge at -30 with the list scrolled by 100 gives target 70, which brings that edge to
    // 0.
    target = x0 + r.left;
  } else {
    // A column that starts at the left edge but is wider than the view stays put, since scrolling
    // on would hide its start.
    if (r.right <= w || r.left == 0) return;
    target = x0 + r.right - w;
  }
  if (target == x0 || !hsb_ || containerSize_.width() <= w) return;
  scrollBarTo(hsb_, target, containerSize_.width() - sc_->getViewSize().width());
}

// The rectangle includes the scroll position and is as tall as a whole row step, row line
// included. Columns past the end are treated as the filler column.
CRect VelmorDataBrowser::getCellBounds(int32_t row, int32_t column) {
  const int32_t columns = listener_->getNumColumns(this);
  const CCoord lw = (style_ & (kDrawRowLines | kDrawColumnLines)) ? lineWidth() : 0;
  column = std::clamp<int32_t>(column, 0, std::max<int32_t>(0, columns));
  CCoord left = 0;
  for (int32_t i = 0; i < column; ++i) left += columnStep(i, lw);
  const CCoord step = rowStep();
  const CRect view = dataView_->getViewSize();
  // The filler column reaches to the list's right edge.
  const CCoord right = column < columns ? left + listener_->getColumnWidth(column, this) : std::max(left, view.width());
  CRect r(left, row * step, right, row * step + step);
  r.offset(view.left, view.top);
  return r;
}

void VelmorDataBrowser::setSelectedRow(int32_t row, bool makeVisible) {
  const int32_t rows = std::max<int32_t>(0, listener_->getNumRows(this));
  // With 5 rows, 9 becomes 4; in an empty list any row from 0 up becomes -1, which means no
  // selection.
  if (row >= rows) row = rows - 1;
  if (row < -1) row = -1;
  if (row != selectedRow_) {
    selectedRow_ = row;
    // Called after the new row is stored, so the listener can ask for it, and skipped when the row
    // is unchanged.
    listener_->selectionChanged(this);
  }
  if (makeVisible && row != -1) makeRowVisible(row);
  dataView_->invalid();
}

void VelmorDataBrowser::focusList() {
  if (CFrame* frame = getFrame()) frame->setFocusView(dataView_);
}

void VelmorDataBrowser::beginTextEdit(int32_t row, int32_t column, const char* text) {
  if (row < 0 || row >= listener_->getNumRows(this) || column < 0 || column >= listener_->getNumColumns(this)) return;
  if (textEdit_) {
    // Must happen while textEdit_ still points to the old editor, because textEditLostFocus
    // ignores any other one and the old text would be lost.
    if (editing_ && getFrame()) getFrame()->setFocusView(nullptr);
    textEdit_->forget();
    textEdit_ = nullptr;
  }
  CRect bounds = getCellBounds(row, column);
  const CPoint offset = getScrollOffset();
  // The scroll position is added back to get content coordinates: a cell top at -10 with a scroll
  // of 40 lies at 30. The bounds are then taken anew, as the scrolling has moved the cell.
  makeRectVisible(CRect(bounds).offset(offset.x, offset.y));
  bounds = getCellBounds(row, column);
  textEdit_ = new BrowserCellEdit(bounds, text, this);
  // The cell travels with the editor, so textEditLostFocus knows where the text belongs whatever
  // has been selected since.
  textEdit_->setAttribute(kRowAttribute, row);
  textEdit_->setAttribute(kColumnAttribute, column);
  listener_->setupCellTextEdit(row, column, textEdit_, this);
  editing_ = true;
  textEdit_->remember();  // the container's count; ours is the one the edit was made with
  addView(textEdit_);
  if (CFrame* frame = getFrame()) frame->setFocusView(textEdit_);
}

void VelmorDataBrowser::textEditLostFocus(CTextEdit* edit) {
  if (!editing_ || edit != textEdit_) return;
  int32_t row = -1, column = -1;
  edit->getAttribute(kRowAttribute, row);
  edit->getAttribute(kColumnAttribute, column);
  // Copied while the editor is still in place, and cut to the limit before the listener sees it.
  std::string text = edit->getText();
  if (text.size() > kMaxEditText) text.resize(kMaxEditText);
  // Cleared before the focus is dropped, since that can call this method again; the second call
  // then returns at the top.
  editing_ = false;
  CFrame* frame = getFrame();
  if (frame && frame->getFocusView() == edit) frame->setFocusView(nullptr);
  // Gives back the container's count. The browser's own count stays until the next edit or the
  // destructor, so the editor outlives its removal.
  removeView(edit, true);
  listener_->cellTextChanged(row, column, text.c_str(), this);
}

void VelmorDataBrowser::setDraggedColumn(int32_t column) {
  if (draggedColumn_ >= 0) invalid();
  draggedColumn_ = column;
  // A drop index left by an earlier drag is replaced when a column is taken. Ending a drag with -1
  // leaves the index as it was.
  dragOffset_ = 0;
  // Until a drop index is taken the column would land on its own place.
  if (column >= 0) dropIndex_ = column;
}

void VelmorDataBrowser::setDragOffset(CCoord dx) {
  if (dx == dragOffset_) return;
  dragOffset_ = dx;
  invalid();
  const int32_t n = browser_geometry::dropIndex(listener_->getNumColumns(this), draggedColumn_, dx,
                                                (style_ & kDrawColumnLines) ? lineWidth() : 0,
                                                [this](int32_t i) { return listener_->getColumnWidth(i, this); });
  // A place below the listener's minimum is ignored and the last accepted one stays. With a
  // minimum of 1, dragging to the far left cannot select place 0.
  if (n >= listener_->getMinDropIndex(this)) dropIndex_ = n;
}

void VelmorDataBrowser::setHighlightedColumn(int32_t column) {
  if (column == highlightedColumn_) return;
  if (header_) {
    const CCoord extra = (style_ & kDrawColumnLines) ? lineWidth() : 0;
    CRect strip;
    // Covers the column losing the highlight and the one gaining it in one strip, so the header is
    // redrawn once and just there.
    for (int32_t c : {highlightedColumn_, column}) {
      if (c < 0) continue;
      CRect r = getCellBounds(0, c);
      r.right += extra;
      r.top = 0;
      // A height of 1 keeps the rectangle from counting as empty until the header's real top and
      // bottom are filled in below.
      r.bottom = 1;
      if (strip.isEmpty()) strip = r;
      else strip.unite(r);
    }
    if (!strip.isEmpty()) {
      // From list coordinates to the browser's, over the header's height.
      const CRect hc = headerContainer_->getViewSize();
      const CRect hv = header_->getViewSize();
      const CRect sc = sc_->getViewSize();
      strip.offset(sc.left, 0);
      strip.top = hc.top + hv.top;
      strip.bottom = hc.top + hv.bottom;
      invalidRect(CRect(strip).offset(size.left, size.top));
    }
  }
  highlightedColumn_ = column;
}

// ---- list area

VelmorDataBrowserView::VelmorDataBrowserView(const CRect& size, IVelmorDataBrowser* listener,
                                             VelmorDataBrowser* browser, int32_t style)
    : CView(size), listener_(listener), browser_(browser), style_(style) {
  setTransparency(true);
  // Needed for the arrow keys, which reach onKeyDown while this view has the focus.
  setWantsFocus(true);
}

CPoint VelmorDataBrowserView::toListener(const CPoint& where) const {
  const CRect& b = browser_->getViewSize();
  return CPoint(where.x + b.left, where.y + b.top);
}

bool VelmorDataBrowserView::getCell(const CPoint& where, int32_t& row, int32_t& column) {
  const CCoord step = browser_->rowStep();
  const CCoord dy = where.y - size.top;
  // Rounds down above the list as well: with a step of 20, a dy of -1 gives row -1, where plain
  // division would give 0. Rows past the end are not cut off here, so callers must check them.
  row = dy >= 0 ? dy / step : -1 - (-dy - 1) / step;
  const CCoord x = where.x - size.left;
  const int32_t columns = listener_->getNumColumns(browser_);
  const CCoord lw = (style_ & VelmorDataBrowser::kDrawColumnLines) ? browser_->lineWidth() : 0;
  CCoord acc = 0;
  for (int32_t i = 0; i < columns; ++i) {
    acc += browser_->columnStep(i, lw);
    if (x < acc) {
      column = i;
      return x >= 0;
    }
  }
  if (x >= 0 && x < size.width()) {
    // The free space right of the last column answers true with the filler's index, so a listener
    // must expect a column equal to its own count.
    column = columns;
    return true;
  }
  row = column = -1;
  return false;
}

CRect VelmorDataBrowserView::getRowRect(int32_t row) {
  const CCoord step = browser_->rowStep();
  return CRect(size.left, size.top + row * step, size.right, size.top + (row + 1) * step);
}

void VelmorDataBrowserView::invalidateRow(int32_t row) {
  if (row < 0) return;
  invalidRect(getRowRect(row));
}

CMouseEventResult VelmorDataBrowserView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // Comes before the cell test, so a press on no cell still gives the list the keyboard.
  browser_->focusList();
  int32_t row = -1, column = -1;
  if (!getCell(where, row, column)) return kMouseEventHandled;
  return listener_->onCellMouseDown(toListener(where), buttons, row, column, browser_);
}

CMouseEventResult VelmorDataBrowserView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  int32_t row = -1, column = -1;
  getCell(where, row, column);
  return listener_->onCellMouseMoved(toListener(where), buttons, row, column, browser_);
}

CMouseEventResult VelmorDataBrowserView::onMouseUp(CPoint& where, const CButtonState& buttons) {
  int32_t row = -1, column = -1;
  getCell(where, row, column);
  return listener_->onCellMouseUp(toListener(where), buttons, row, column, browser_);
}

CMouseEventResult VelmorDataBrowserView::onMouseExited(CPoint& where, const CButtonState& buttons) {
  // Leaving is reported as a move to cell (-1, -1), which tells the listener that no cell is under
  // the pointer.
  listener_->onCellMouseMoved(toListener(where), buttons, -1, -1, browser_);
  return kMouseEventHandled;
}

int32_t VelmorDataBrowserView::onKeyDown(VstKeyCode& keyCode) {
  // The listener sees a key first, and its answer of 1 ends the handling.
  if (listener_->onKeyDown(keyCode, browser_) == 1) return 1;
  if (keyCode.virt != VKEY_UP && keyCode.virt != VKEY_DOWN) return -1;
  const int32_t s = browser_->getSelectedRow();
  const int32_t rows = listener_->getNumRows(browser_);
  if (keyCode.virt == VKEY_UP) {
    if (s > 0) browser_->setSelectedRow(s - 1, true);
  } else if (s < rows - 1) {
    browser_->setSelectedRow(s + 1, true);
  }
  return 1;
}

void VelmorDataBrowserView::drawRect(CDrawContext* context, const CRect& update) {
  const bool lines = style_ & (VelmorDataBrowser::kDrawRowLines | VelmorDataBrowser::kDrawColumnLines);
  CColor color;
  const CCoord lw = lines ? browser_->lineWidth(&color) : 0;
  const CCoord colLine = (style_ & VelmorDataBrowser::kDrawColumnLines) ? lw : 0;
  const CCoord rowLine = (style_ & VelmorDataBrowser::kDrawRowLines) ? lw : 0;
  const CCoord step = std::max<CCoord>(1, listener_->getRowHeight(browser_) + rowLine);
  CRect clip = update;
  clip.bound(size);
  setDirty(false);
  if (clip.isEmpty()) return;
  const int32_t first = (clip.top - size.top) / step;
  // The -1 leaves out a row that starts exactly at the clip's bottom: with a step of 20, a clip
  // from 40 to 80 draws rows 2 and 3. The row count is no limit here, so drawCell is also asked
  // for rows below the last one.
  const int32_t last = (clip.bottom - size.top - 1) / step;
  const int32_t columns = listener_->getNumColumns(browser_);
  const int32_t d = browser_->getDraggedColumn();
  const bool dragging = d >= 0 && d < columns;

  auto drawColumnCells = [&](CDrawContext* ctx, CCoord x, CCoord w, int32_t column, CCoord top) {
    for (int32_t row = first; row <= last; ++row) {
      const CCoord y = top + (row - first) * step;
      listener_->drawCell(ctx, CRect(x, y, x + w, y + step - rowLine), row, column, browser_);
    }
  };
  auto drawRowLines = [&](CCoord from, CCoord to) {
    if (rowLine <= 0 || from >= to) return;
    // Starts one step early because the loop adds a step first. With a step of 21 and a line of 1,
    // row 0 gets its line at 20, its last pixel row.
    CCoord y = size.top + first * step + rowLine / 2 - 1;
    for (int32_t row = first; row <= last; ++row) {
      y += step;
      drawLine(context, rowLine, color, CPoint(from, y), CPoint(to, y));
    }
  };
  const CCoord firstTop = size.top + first * step;

  if (!dragging) {
    CCoord x = size.left;
    // Runs one index past the columns for the filler, which takes the rest of the width and ends
    // the loop.
    for (int32_t i = 0; x < clip.right; ++i) {
      const bool real = i < columns;
      const CCoord w = real ? listener_->getColumnWidth(i, browser_) : size.right - x;
      if (x + w > clip.left) drawColumnCells(context, x, w, i, firstTop);
      x += w;
      if (!real) break;
      if (colLine > 0) {
        drawLine(context, colLine, color, CPoint(x + colLine / 2, clip.top), CPoint(x + colLine / 2, clip.bottom));
        x += colLine;
      }
    }
    drawRowLines(clip.left, clip.right);
    return;
  }

  const CCoord dw = listener_->getColumnWidth(d, browser_);
  const CCoord gap = dw + colLine;
  // The drop index counts places with the dragged column taken out, while the loop counts it in.
  // Moving column 1 to place 2 opens the gap before column 3; moving column 2 to place 0 opens it
  // before column 0.
  const int32_t g = browser_->getDropIndex() + (d < browser_->getDropIndex() ? 1 : 0);
  CCoord x = size.left, gapLeft = size.left, home = size.left;
  // Goes on to the dragged column even beyond the clip, because its home position is needed below.
  for (int32_t i = 0; x < clip.right || i <= d; ++i) {
    if (i == g) {
      gapLeft = x;
      x += gap;
    }
    if (i == d) {
      // The column's place before the drag. If the gap has already been passed, x is too far right
      // by its width: with columns of 50, column 2 dragged to place 0 finds x at 150, and its home
      // is 100.
      home = d < g ? x : x - gap;
      continue;
    }
    const bool real = i < columns;
    const CCoord w = real ? listener_->getColumnWidth(i, browser_) : std::max<CCoord>(0, size.right - x);
    if (x + w > clip.left && x < clip.right) drawColumnCells(context, x, w, i, firstTop);
    x += w;
    if (!real) break;
    if (colLine > 0) {
      drawLine(context, colLine, color, CPoint(x + colLine / 2, clip.top), CPoint(x + colLine / 2, clip.bottom));
      x += colLine;
    }
  }
  if (clip.left < gapLeft) drawRowLines(clip.left, gapLeft);
  if (gapLeft + gap < clip.right) drawRowLines(gapLeft + gap, clip.right);

  const CCoord height = (last - first + 1) * step;
  if (gap <= 0 || height <= 0) return;
  // The dragged column is painted in a picture of its own, with coordinates from 0, so that cells
  // and lines blend over the list as one.
  COffscreenContext off(gap, height);
  for (int32_t row = first; row <= last; ++row) {
    const CCoord y = (row - first) * step;
    listener_->drawCell(&off, CRect(0, y, dw, y + step - rowLine), row, d, browser_);
  }
  if (colLine > 0) drawLine(&off, colLine, color, CPoint(dw + colLine / 2, 0), CPoint(dw + colLine / 2, height));
  if (rowLine > 0) {
    CCoord y = rowLine / 2 - 1;
    for (int32_t row = first; row <= last; ++row) {
      y += step;
      drawLine(&off, rowLine, color, CPoint(0, y), CPoint(gap, y));
    }
  }
  // Measured from the home position, not from the gap, so the picture follows the pointer smoothly
  // while the gap jumps from place to place.
  const CCoord left = home + browser_->getDragOffset();
  off.copyFrom(context, CRect(left, firstTop, left + gap, firstTop + height), CPoint(), kDragAlpha);
}

// ---- header

void VelmorDataBrowserHeader::relayout() { browser_->recalculateLayout(true); }

void VelmorDataBrowserHeader::hitTestColumns(const CPoint& where, int32_t& column, int32_t& resizeColumn) {
  const bool lines = style_ & (VelmorDataBrowser::kDrawRowLines | VelmorDataBrowser::kDrawColumnLines);
  const CCoord lw = lines && (style_ & VelmorDataBrowser::kDrawColumnLines) ? browser_->lineWidth() : 0;
  browser_geometry::hitTestColumns(size, where, listener_->getNumColumns(browser_), lw,
                                   [this](int32_t i) { return listener_->getColumnWidth(i, browser_); }, column,
                                   resizeColumn);
}

int32_t VelmorDataBrowserHeader::gripAt(const CPoint& where) {
  if (!size.pointInside(where)) return -1;
  const int32_t columns = listener_->getNumColumns(browser_);
  const CCoord lw = (style_ & VelmorDataBrowser::kDrawColumnLines) ? browser_->lineWidth() : 0;
  CCoord right = size.left;
  for (int32_t i = 0; i < columns; ++i) {
    right += listener_->getColumnWidth(i, browser_) + lw;
    // With the edge at 100, positions 96 to 99 are the grip; the pixels right of the edge belong
    // to the next column.
    if (where.x < right) return right - where.x < 5 ? i : -1;
  }
  return -1;
}

CMouseEventResult VelmorDataBrowserHeader::onMouseDown(CPoint& where, const CButtonState& buttons) {
  browser_->focusList();
  downPoint_ = where;
  browser_->setHighlightedColumn(-1);
  // Clears a drag left over from a press whose release never arrived.
  if (browser_->getDraggedColumn() >= 0) browser_->setDraggedColumn(-1);
  hitTestColumns(where, pressedColumn_, resizeColumn_);
  // Asked before a resize begins, so a listener that handles the double click keeps the divider
  // from being dragged.
  if (resizeColumn_ >= 0 && (buttons & kDoubleClick)) {
    const CMouseEventResult r = listener_->onDividerDoubleClick(resizeColumn_);
    if (r != kMouseEventNotHandled) {
      resizeColumn_ = -1;
      pressedColumn_ = -1;
      return r;
    }
  }
  CMouseEventResult resized = kMouseEventHandled;
  if (beginResize(where, buttons, resized)) return resized;
  if (pressedColumn_ < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  CMouseEventResult r = listener_->onHeaderMouseDown(where, buttons, pressedColumn_, browser_);
  if (r == kMouseEventNotHandled) {
    // The listener passed, so the header tracks the press itself, but just for the left button
    // without the right one or the command key. Clearing pressedColumn_ in the other case makes
    // the release ignore it.
    if ((buttons & (kLButton | kRButton | kApple)) == kLButton) {
      r = kMouseEventHandled;
    } else {
      pressedColumn_ = -1;
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
  } else if (r == kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
    pressedColumn_ = -1;
    return r;
  }
  browser_->setHighlightedColumn(pressedColumn_);
  return r;
}

CMouseEventResult VelmorDataBrowserHeader::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) {
    cursorFeedback(where);
    return kMouseEventHandled;
  }
  return resizeOrDrag(where);
}

CMouseEventResult VelmorDataBrowserHeader::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // The end of a resize comes first, so it is not taken for a click on the column.
  if (endResize()) return kMouseEventHandled;
  if (pressedColumn_ < 0) return kMouseEventHandled;
  browser_->setHighlightedColumn(-1);
  CMouseEventResult result = kMouseEventHandled;
  if (browser_->getDraggedColumn() < 0) {
    int32_t column = -1, grip = -1;
    hitTestColumns(where, column, grip);
    // A click counts when it is released over the column where it began.
    if (column == pressedColumn_) {
      pressedColumn_ = -1;
      return listener_->onHeaderMouseUp(where, buttons, column, browser_);
    }
  } else {
    // Brings the drop index up to the release point before it is read; the moves may have stopped
    // short of it.
    browser_->setDragOffset(where.x - downPoint_.x);
    const int32_t to = browser_->getDropIndex();
    // The drag ends before the listener reorders its columns, so a redraw it causes shows them in
    // their new order without a gap.
    browser_->setDraggedColumn(-1);
    if (to != pressedColumn_) listener_->columnMoved(pressedColumn_, to, browser_);
  }
  pressedColumn_ = -1;
  return result;
}

CMouseEventResult VelmorDataBrowserHeader::onMouseExited(CPoint&, const CButtonState& buttons) {
  // With the left button held the cursor stays, since a resize may be going on beyond the header.
  if (!(buttons & kLButton)) setCursor(kCursorDefault);
  return kMouseEventHandled;
}

void VelmorDataBrowserHeader::drawRect(CDrawContext* context, const CRect& update) {
  setDirty(false);
  const CCoord headerH = listener_->getHeaderHeight(browser_);
  const bool lines = style_ & (VelmorDataBrowser::kDrawRowLines | VelmorDataBrowser::kDrawColumnLines);
  const CCoord lw = lines ? browser_->lineWidth() : 0;
  const CCoord colLine = (style_ & VelmorDataBrowser::kDrawColumnLines) ? lw : 0;
  const CCoord clipRight = std::min(update.right, size.right);
  // Takes the same drag column, drop index and offset as the list area, so that headers and cells
  // shift together.
  browser_geometry::drawHeaderStrip(
      context, size, clipRight, headerH, listener_->getNumColumns(browser_), browser_->getDraggedColumn(),
      browser_->getDropIndex(), browser_->getDragOffset(), colLine,
      [this](int32_t i) { return listener_->getColumnWidth(i, browser_); },
      [this](CDrawContext* c, const CRect& r, int32_t i) { listener_->drawHeader(c, r, i, browser_); });
}

}  // namespace VSTGUI
