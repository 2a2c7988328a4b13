/*
 * Lays out a scroll view's bars and content area from its own size, then mirrors bar movements
 * into linked views. setViewSize does the geometry; valueChanged applies a movement here, hands it
 * to updatePartner and tells the observer before and after. The inScrollChange_ flag stops views
 * linked to each other from passing the same change back and forth.
 */
#include "editor/controls/resizable_scroll_view.h"

namespace VSTGUI {

CResizableScrollView::CResizableScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                                           CCoord scrollbarWidth, CBitmap* background)
    : CScrollView(size, containerSize, frame, style, scrollbarWidth, background), scrollbarWidth_(scrollbarWidth) {}

void CResizableScrollView::setViewSize(const CRect& rect, bool inval) {
  const CCoord w = rect.width(), h = rect.height();
  CRect containerRect(0, 0, w, h);
  CScrollView::setViewSize(rect, true);
  // With both bars 16 wide, unraised, in a framed 200 by 100 view, the horizontal bar gets (0, 84,
  // 184, 100), the vertical one (184, 0, 200, 84) and the content (1, 1, 184, 84).
  if (!(style_ & kDontDrawFrame)) containerRect = CRect(1, 1, w - 1, h - 1);
  if (style_ & kHorizontalScrollbar && hsb_) {
    CRect r(0, h - scrollbarWidth_, w, h);
    if (style_ & kVerticalScrollbar) r.right = w - scrollbarWidth_;
    hsb_->setViewSize(r, inval);
    hsb_->setMouseableArea(r);
    containerRect.bottom = r.top;
  }
  if (style_ & kVerticalScrollbar && vsb_) {
    CRect r(w - scrollbarWidth_, 0, w, h);
    if (style_ & kHorizontalScrollbar) r.bottom = h - scrollbarWidth_;
    if (raiseVerticalScrollbar_) r.top = -2;
    vsb_->setViewSize(r, inval);
    vsb_->setMouseableArea(r);
    containerRect.right = r.left;
  }
  sc_->setViewSize(containerRect, inval);
  sc_->setMouseableArea(containerRect);
  // The content size is unchanged, but setting it again refits the bars to the new visible area.
  setContainerSize(containerSize_, true);
}

void CResizableScrollView::updatePartner(CResizableScrollView* partner, CControl* control) {
  if (!partner || partner->inScrollChange_) return;
  CScrollbar* bar = control->getTag() == kHSBTag ? partner->hsb_ : control->getTag() == kVSBTag ? partner->vsb_ : nullptr;
  if (bar) {
    // The partner's bar is set here because the call below passes the source's control, not the
    // partner's own.
    bar->setValue(control->getValue());
    bar->invalid();
  }
  partner->valueChanged(control);
}

void CResizableScrollView::valueChanged(CControl* control) {
  if (inScrollChange_) return;
  if (scrollObserver_) scrollObserver_->scrollWillChange(control);
  inScrollChange_ = true;
  CScrollView::valueChanged(control);
  if (splitPartners_) {
    if (control->getTag() == kHSBTag) updatePartner(partnerA_, control);
    else if (control->getTag() == kVSBTag) updatePartner(partnerB_, control);
  } else if (control->getTag() == kHSBTag || control->getTag() == kVSBTag) {
    updatePartner(partnerA_, control);
  }
  if (scrollObserver_) scrollObserver_->scrollDidChange(control);
  inScrollChange_ = false;
}

}  // namespace VSTGUI
