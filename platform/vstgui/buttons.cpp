/*
 * Two mouse-driven controls that show their state by choosing which part of one background bitmap
 * to draw. The kick button spreads its edit gesture over press and release, while the toggle opens
 * and closes it within the press. Drawing ends with setDirty(false), which records the drawn value
 * so that isDirty() can tell later whether a repaint is due.
 */
#include "platform/vstgui/buttons.h"

#include <cstring>

namespace VSTGUI {

namespace {
void drawBackgroundAt(CView& view, CDrawContext* context, const CPoint& source) {
  CBitmap* bitmap = view.getBackground();
  if (!bitmap) return;
  if (view.getTransparency())
    bitmap->drawTransparent(context, view.getViewSize(), source);
  else
    bitmap->draw(context, view.getViewSize(), source);
}
}  // namespace

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         const CPoint& offset)
    : CControl(size, listener, tag, background), offset_(offset), heightOfOneImage_(size.height()) {}

void CKickButton::draw(CDrawContext* context) {
  CPoint where(offset_.x, offset_.y);
  // Clamped first, so a value above max_ still matches the test below. With offset (0, 0) and a
  // view 20 high, the pressed image starts at row 20.
  bounceValue();
  if (value_ == max_) where.y += heightOfOneImage_;
  drawBackgroundAt(*this, context, where);
  setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (buttons & kLButton) {
    value_ = size.pointInside(where) ? max_ : min_;
    if (isDirty()) invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const CButtonState&) {
  // A release inside sends max_ and then min_, both before endEdit(). With the default range of 0
  // to 1, dragging out first leaves 0 here, so only min_ is sent.
  if (value_ != 0.0f) notifyValueChanged();
  value_ = min_;
  notifyValueChanged();
  if (isDirty()) invalid();
  endEdit();
  return kMouseEventHandled;
}

bool CKickButton::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CKickButton") == 0 || CControl::isTypeOf(type));
}

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                           int32_t style)
    : CControl(size, listener, tag, background), style_(style) {}

void COnOffButton::draw(CDrawContext* context) {
  const CBitmap* bitmap = getBackground();
  // A bitmap 40 high gives 20 for a non-zero value and 0 otherwise.
  const CCoord off = (value_ != 0.0f && bitmap) ? bitmap->getHeight() / 2 : 0;
  drawBackgroundAt(*this, context, CPoint(0, off));
  setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  beginEdit();
  value_ = value_ == max_ ? min_ : max_;
  invalid();
  notifyValueChanged();
  endEdit();
  // The gesture is already closed, so no release is needed.
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COnOffButton::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "COnOffButton") == 0 || CControl::isTypeOf(type));
}

}  // namespace VSTGUI
