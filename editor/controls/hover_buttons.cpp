#include "editor/controls/hover_buttons.h"

#include <cmath>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
void drawFrom(CView& view, CDrawContext* context, const CPoint& source) {
  if (CBitmap* bitmap = view.getBackground()) {
    if (view.getTransparency())
      bitmap->drawTransparent(context, view.getViewSize(), source);
    else
      bitmap->draw(context, view.getViewSize(), source);
  }
  view.setDirty(false);
}
}  // namespace

CHoverKickButton::CHoverKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                   const CPoint& offset)
    : AlphaHitControl<CKickButton>(size, listener, tag, background, offset) {}

CCoord CHoverKickButton::sourceY() {
  bounceValue();
  CCoord y = offset_.y;
  if (hovered_)
    y += heightOfOneImage_;
  else if (value_ != 0.0f || std::isnan(value_))
    y += 2 * heightOfOneImage_;
  return y;
}

void CHoverKickButton::draw(CDrawContext* context) { drawFrom(*this, context, CPoint(offset_.x, sourceY())); }

CMouseEventResult CHoverKickButton::onMouseEntered(CPoint&, const CButtonState&) {
  hovered_ = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CHoverKickButton::onMouseExited(CPoint&, const CButtonState&) {
  hovered_ = false;
  invalid();
  return kMouseEventHandled;
}

CHoverOnOffButton::CHoverOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                     int32_t style)
    : COnOffButton(size, listener, tag, background, style) {}

CCoord CHoverOnOffButton::sourceY() const {
  const CBitmap* bitmap = getBackground();
  if (!bitmap) return 0;
  const CCoord h = bitmap->getHeight();
  const bool on = value_ > onThreshold_;
  if (on) return hovered_ ? h * 3 / 4 : h / 2;
  return hovered_ ? h / 4 : 0;
}

void CHoverOnOffButton::draw(CDrawContext* context) {
  if (!getBackground()) {
    setDirty(false);
    return;
  }
  drawFrom(*this, context, CPoint(0, sourceY()));
}

CMouseEventResult CHoverOnOffButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  invalid();
  return COnOffButton::onMouseDown(where, buttons);
}

CMouseEventResult CHoverOnOffButton::onMouseEntered(CPoint&, const CButtonState&) {
  hovered_ = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CHoverOnOffButton::onMouseExited(CPoint&, const CButtonState&) {
  hovered_ = false;
  invalid();
  return kMouseEventHandled;
}

bool CHoverOnOffButton::hitTest(const CPoint& where, const CButtonState& buttons) {
  CBitmap* bitmap = getBackground();
  if (alphaThreshold_ > 0 && size.pointInside(where) && bitmap) {
    const CCoord shift = value_ != 0.0f ? bitmap->getHeight() / 2 : 0;
    return bitmap->getAlpha(where.x - size.left, where.y - size.top + shift) >= static_cast<uint8_t>(alphaThreshold_ & 0xFF);
  }
  return COnOffButton::hitTest(where, buttons);
}

CMouseEventResult CDelKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  value_ = 1.0f;
  if (hitTest(where, buttons)) invalid();
  notifyValueChanged();
  return kMouseEventHandled;
}

CMouseEventResult CDelKickButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
  value_ = 0.0f;
  if (hitTest(where, buttons)) invalid();
  notifyValueChanged();
  return kMouseEventHandled;
}

CMouseEventResult CDelKickButton::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }

CMouseEventResult CDelKickButton::onMouseExited(CPoint& where, const CButtonState& buttons) {
  value_ = 0.0f;
  if (hitTest(where, buttons)) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CDelOnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  value_ = value_ != 0.0f ? 0.0f : 1.0f;
  invalid();
  if (CFrame* frame = getFrame()) frame->doIdleStuff();
  notifyValueChanged();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
