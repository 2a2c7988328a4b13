/*
 * Turns mouse drags into positions for the owner: the press stores where the bar was grabbed, and
 * moves and the release report the pointer less that offset. The bar never moves itself.
 */
#include "editor/divider.h"

#include "editor/editor_base.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

CDivider::CDivider(const CRect& size, EditorBase35* owner, int32_t tag, CBitmap* background)
    : CView(size), owner_(owner), tag_(tag) {
  setBackground(background);
}

void CDivider::setCursor(CCursorType cursor) {
  if (CFrame* frame = getFrame()) frame->setCursor(cursor);
}

void CDivider::report(const CPoint& where) {
  // Gives the wanted top left corner: a bar grabbed 3 pixels from its left edge reports x 117 for
  // a pointer at 120, so it does not jump.
  if (owner_) owner_->dividerMoved(this, tag_, CPoint(where.x - grabX_, where.y - grabY_));
}

CMouseEventResult CDivider::onMouseDown(CPoint& where, const CButtonState&) {
  setCursor(movesVertically_ ? kCursorVSize : kCursorHSize);
  grabX_ = where.x - size.left;
  grabY_ = where.y - size.top;
  return kMouseEventHandled;
}

CMouseEventResult CDivider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  setCursor(movesVertically_ ? kCursorVSize : kCursorHSize);
  if (buttons & kLButton) report(where);
  return kMouseEventHandled;
}

CMouseEventResult CDivider::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (buttons & kLButton) report(where);
  return onMouseExited(where, buttons);
}

CMouseEventResult CDivider::onMouseExited(CPoint&, const CButtonState&) {
  setCursor(kCursorDefault);
  return kMouseEventHandled;
}

}  // namespace VSTGUI
