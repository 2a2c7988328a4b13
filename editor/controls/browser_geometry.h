#pragma once
// Column geometry shared by the preset list and the filter columns: which header column
// (and which resize grip) lies under a point, where a dragged column would land, and the
// header strip drawn with a dragged column floating over a gap.

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/vstgui/draw_context.h"

namespace VSTGUI::browser_geometry {

using ColumnWidth = std::function<CCoord(int32_t)>;

constexpr uint8_t kDragAlpha = 190;
constexpr CCoord kDragThreshold = 9;

// Columns are walked from the header's left edge, each followed by lw. Right of all
// columns the column is `count` (the filler); both -1 outside the header.
inline void hitTestColumns(const CRect& header, const CPoint& where, int32_t count, CCoord lw,
                           const ColumnWidth& width, int32_t& column, int32_t& resizeColumn) {
  column = resizeColumn = -1;
  if (!header.pointInside(where)) return;
  CCoord left = header.left;
  for (int32_t i = 0; i < count; ++i) {
    const CCoord right = left + width(i) + lw;
    if (where.x < right) {
      column = i;
      if (right - where.x < 4) resizeColumn = i;
      else if (where.x - left < 2 && i > 0) resizeColumn = i - 1;
      return;
    }
    left = right;
  }
  column = count;
  if (count > 0 && where.x - left < 2) resizeColumn = count - 1;
}

// The place among the other columns for a dragged column whose left edge moved by dx:
// before the first column whose midpoint the edge has not passed.
inline int32_t dropIndex(int32_t count, int32_t dragged, CCoord dx, CCoord lw, const ColumnWidth& width) {
  CCoord left = lw;
  if (dragged < count) {
    left = dx;
    for (int32_t i = 0; i < dragged; ++i) left += width(i) + lw;
  }
  int32_t n = 0;
  CCoord c = 0;
  for (int32_t j = 0; j < count; ++j) {
    if (j == dragged) continue;
    const CCoord s = width(j) + lw;
    if (left < c + s && left <= c + s / 2) break;
    ++n;
    c += s;
  }
  return n;
}

// One header cell per column plus the filler; during a drag (d >= 0) a gap is left at
// the drop place and column d is drawn translucent at its home position + dragOffset.
inline void drawHeaderStrip(CDrawContext* context, const CRect& header, CCoord clipRight, CCoord headerH,
                            int32_t count, int32_t d, int32_t drop, CCoord dragOffset, CCoord colLine,
                            const ColumnWidth& width, const std::function<void(CDrawContext*, const CRect&, int32_t)>& draw) {
  if (d >= count) d = -1;
  CCoord dw = 0;
  int32_t g = -1;
  if (d >= 0) {
    dw = width(d);
    g = drop + (d < drop ? 1 : 0);
  }
  CCoord x = header.left, home = header.left;
  for (int32_t i = 0; x < clipRight || i <= d; ++i) {
    if (i == g) x += dw + colLine;
    if (i == d) {
      home = d < g ? x : x - dw - colLine;
      continue;
    }
    const bool real = i < count;
    const CCoord w = real ? width(i) : std::max<CCoord>(0, header.right - x);
    draw(context, CRect(x, header.top, x + w, header.top + headerH), i);
    x += w + colLine;
    if (!real) break;
  }
  if (d >= 0 && dw + colLine > 0 && headerH > 0) {
    COffscreenContext off(dw + colLine, headerH);
    draw(&off, CRect(0, 0, dw, headerH), d);
    const CCoord left = home + dragOffset;
    off.copyFrom(context, CRect(left, header.top, left + dw + colLine, header.top + headerH), CPoint(), kDragAlpha);
  }
}

}  // namespace VSTGUI::browser_geometry

#include "platform/vstgui/scroll_view.h"

namespace VSTGUI::browser_geometry {

// Scrolls a scroll view along one axis by a number of pixels (positive: towards the
// top or left) through its scroll bar, so that whatever follows the bar follows; the
// button bit kWheelReverse turns the direction round. A view whose content fits stays.
inline void scrollByPixels(CScrollView& view, bool horizontal, CCoord pixels, CButtonState buttons) {
  CScrollbar* bar = horizontal ? view.getHorizontalScrollbar() : view.getVerticalScrollbar();
  if (!bar) return;
  if (buttons & kWheelReverse) pixels = -pixels;
  const CRect visible = view.getScrollContainer()->getViewSize();
  const CRect content = view.getContainerSize();
  const CCoord range = horizontal ? content.width() - visible.width() : content.height() - visible.height();
  if (range <= 0) return;
  const CPoint offset = view.getScrollOffset();
  const CCoord target = std::clamp<CCoord>((horizontal ? offset.x : offset.y) - pixels, 0, range);
  bar->setValue(static_cast<float>(target) / static_cast<float>(range));
  view.valueChanged(bar);
}

// Two row heights per wheel step, rounded half away from zero.
// Where a vertical scroll offset must move so that a row fits a view of height h, given
// the row's rectangle in view coordinates and the current offset; false when it fits.
inline bool rowScrollTarget(const CRect& row, CCoord h, CCoord offset, CCoord& target) {
  if (row.top < 0) {
    target = offset + row.top;
  } else {
    if (row.bottom <= h) return false;
    target = offset + row.bottom - h;
  }
  return target != offset;
}

inline CCoord wheelPixels(CCoord rowHeight, float distance) {
  return static_cast<CCoord>(std::lround(static_cast<double>(rowHeight) * (static_cast<double>(distance) * 2.0)));
}

}  // namespace VSTGUI::browser_geometry
