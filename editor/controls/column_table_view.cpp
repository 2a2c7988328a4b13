/*
 * Keeps a header strip in step with a scrolling area it is not part of: the header hangs in its
 * own container, so horizontal scrolling has to be copied to it. A derived view calls
 * updateAutoHorizontalBar and placeHeader while laying out, and headerFollows after a scroll, with
 * the offset it read beforehand.
 */
#include "editor/controls/column_table_view.h"

namespace VSTGUI {

// The automatic style also asks the base for a horizontal bar, so that there is an hsb_ to show or
// hide later; browserStyle_ keeps the style as passed.
ColumnTableView::ColumnTableView(const CRect& size, CFrame* frame, CBaseObject* countedListener, int32_t style,
                                 CCoord scrollbarWidth, CBitmap* background)
    : CResizableScrollView(size, CRect(), frame,
                           (style & kAutoHorizontalScrollbar) ? style | kHorizontalScrollbar : style, scrollbarWidth,
                           background),
      browserStyle_(style),
      countedListener_(countedListener) {
  setTransparency(true);
  if (countedListener_) countedListener_->remember();
}

ColumnTableView::~ColumnTableView() {
  if (countedListener_) countedListener_->forget();
}

void ColumnTableView::updateAutoHorizontalBar(CCoord contentWidth) {
  if (!(browserStyle_ & kAutoHorizontalScrollbar) || !hsb_) return;
  const bool needed = size.width() < contentWidth;
  // style_ records whether the bar is shown now, so an unchanged answer leaves the scroll position
  // alone.
  if (needed == ((style_ & kHorizontalScrollbar) != 0)) return;
  style_ ^= kHorizontalScrollbar;
  hsb_->setVisible(needed);
  hsb_->setValue(0.0f);
  valueChanged(hsb_);
  setViewSize(size, false);
}

void ColumnTableView::placeHeader(CRect headerRect, CCoord headerHeight,
                                  const std::function<CView*(const CRect&)>& make) {
  const CCoord w = size.width();
  const CRect holderRect = (style_ & kDontDrawFrame) ? CRect(0, 0, w, headerHeight) : CRect(1, 1, w - 1, headerHeight);
  if (headerView_) {
    // The caller gives the unscrolled place: at a scroll offset of 30, a left edge of 0 becomes
    // -30.
    headerRect.offset(-getScrollOffset().x, 0);
    headerView_->setViewSize(headerRect, true);
    headerView_->setMouseableArea(headerRect);
    headerContainer_->setViewSize(holderRect, true);
    headerContainer_->setMouseableArea(holderRect);
    return;
  }
  headerContainer_ = new CViewContainer(holderRect, getFrame());
  headerContainer_->setTransparency(true);
  headerView_ = make(headerRect);
  headerContainer_->addView(headerView_);
  CViewContainer::addView(headerContainer_, nullptr);
}

void ColumnTableView::headerFollows(CControl* control, const CPoint& before) {
  const CPoint after = getScrollOffset();
  if (after == before || control->getTag() != kHSBTag || !headerView_) return;
  CRect r = headerView_->getViewSize();
  r.moveTo(-after.x, r.top);
  headerView_->setViewSize(r, true);
  headerView_->setMouseableArea(r);
  headerView_->invalid();
}

}  // namespace VSTGUI
