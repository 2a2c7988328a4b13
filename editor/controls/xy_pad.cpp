/*
 * Turns mouse, wheel and arrow-key input into two values from 0 to 1 and draws a handle at their
 * place. A drag opens its edits on the press, changes values on each move and closes them on the
 * release. Wheel, key and reset changes instead go through changeWithGesture, which opens and
 * closes one edit for one axis. A repaint is due while the values differ from those stored at the
 * last draw.
 */
#include "editor/controls/xy_pad.h"

#include "platform/vstgui/frame.h"

namespace VSTGUI {

CXYPad::CXYPad(const CRect& size, CXYPadListener* listener, int32_t tagX, int32_t tagY, CBitmap* handle,
               const CRect& inset, CBitmap* background)
    : CView(size), listener_(listener), tagX_(tagX), tagY_(tagY), inset_(inset) {
  setCounted(handle_, handle);
  setBackground(background);
  setMouseEnabled(true);
}

CXYPad::~CXYPad() { setCounted(handle_, static_cast<CBitmap*>(nullptr)); }

CRect CXYPad::travel() const {
  return CRect(size.left + inset_.left, size.top + inset_.top, size.right + inset_.right, size.bottom + inset_.bottom);
}

// Odd sizes put the spare pixel right of and above the centre: a 21 by 21 handle spans cx - 10 to
// cx + 11 and cy - 11 to cy + 10.
CRect CXYPad::handleRect() const {
  if (!handle_) return CRect();
  const CRect t = travel();
  const CCoord w = handle_->getWidth(), h = handle_->getHeight();
  const CCoord cx = t.left + static_cast<CCoord>(static_cast<float>(t.width()) * x_);
  const CCoord cy = t.bottom - static_cast<CCoord>(static_cast<float>(t.height()) * y_);
  return CRect(cx - w / 2, cy + h / 2 - h, cx - w / 2 + w, cy + h / 2);
}

void CXYPad::draw(CDrawContext* context) {
  if (CBitmap* bg = getBackground()) bg->draw(context, size);
  if (handle_) handle_->draw(context, handleRect());
  setDirty(false);
}

bool CXYPad::isDirty() const { return x_ != lastX_ || y_ != lastY_ || CView::isDirty(); }

// Marking dirty gives lastX_ a value x_ does not have, so isDirty stays true until draw clears the
// state by storing both current values.
void CXYPad::setDirty(bool state) {
  CView::setDirty(state);
  if (state) {
    lastX_ = x_ == -1.0f ? 0.0f : -1.0f;
  } else {
    lastX_ = x_;
    lastY_ = y_;
  }
}

void CXYPad::beginEdit() {
  if (listener_) listener_->xyPadBeginEdit(this);
  if (CFrame* frame = getFrame()) {
    if (!xFixed_) frame->beginEdit(tagX_);
    if (!yFixed_) frame->beginEdit(tagY_);
  }
}

// Closes the edits in the reverse order of beginEdit. The fixed flags must not change in between,
// or the begin and end calls would not pair.
void CXYPad::endEdit() {
  if (CFrame* frame = getFrame()) {
    if (!yFixed_) frame->endEdit(tagY_);
    if (!xFixed_) frame->endEdit(tagX_);
  }
  if (listener_) listener_->xyPadEndEdit(this);
}

void CXYPad::changeWithGesture(bool horizontal, float value) {
  const int32_t tag = horizontal ? tagX_ : tagY_;
  CFrame* frame = getFrame();
  if (frame) frame->beginEdit(tag);
  (horizontal ? x_ : y_) = clamp01(value);
  if (listener_) listener_->xyPadChanged(this, tag);
  if (frame) frame->endEdit(tag);
  invalid();
}

// Accepts control and left button alone, double click or not. It returns true even if both values
// already stand at their defaults.
bool CXYPad::checkDefaultValue(CButtonState buttons) {
  if ((buttons & ~kDoubleClick) != (kLButton | kControl)) return false;
  if (!xFixed_ && x_ != defaultX_) changeWithGesture(true, defaultX_);
  if (!yFixed_ && y_ != defaultY_) changeWithGesture(false, defaultY_);
  return true;
}

CMouseEventResult CXYPad::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (CFrame* frame = getFrame()) frame->setFocusView(this);
  // The reset must come before beginEdit: it asks for no release event, so no endEdit would
  // follow.
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CXYPad::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventHandled;
  const CRect t = travel();
  if (!xFixed_) {
    // With a travel area 200 wide starting at 10, a pointer at 60 gives 0.25; beyond the edges the
    // value stays at 0 or 1.
    x_ = clamp01(static_cast<float>(where.x - t.left) / static_cast<float>(t.width()));
    if (listener_) listener_->xyPadChanged(this, tagX_);
  }
  if (!yFixed_) {
    y_ = clamp01(static_cast<float>(t.bottom - where.y) / static_cast<float>(t.height()));
    if (listener_) listener_->xyPadChanged(this, tagY_);
  }
  if (isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseUp(CPoint&, const CButtonState&) {
  endEdit();
  return kMouseEventHandled;
}

bool CXYPad::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons) {
  if (!getMouseEnabled()) return false;
  if (CFrame* frame = getFrame()) frame->setFocusView(this);
  const bool shift = (buttons & kShift) != 0;
  if (axis == kMouseWheelAxisY && !shift) {
    const float next = clamp01(y_ + step_ * distance);
    if (!yFixed_ && next != y_) changeWithGesture(false, next);
  } else if (axis == kMouseWheelAxisX || axis == kMouseWheelAxisY) {
    // Shift sends the vertical wheel here too, and the sign is reversed: x 0.5, step 0.1 and
    // distance 1 give 0.4.
    const float next = clamp01(x_ - step_ * distance);
    if (!xFixed_ && next != x_) changeWithGesture(true, next);
  }
  return true;
}

int32_t CXYPad::onKeyDown(VstKeyCode& key) {
  const bool horizontal = key.virt == VKEY_LEFT || key.virt == VKEY_RIGHT;
  if (!horizontal && key.virt != VKEY_UP && key.virt != VKEY_DOWN) return -1;
  // A fixed axis still consumes its arrow keys; -1 is returned only for other keys.
  if (horizontal ? xFixed_ : yFixed_) return 1;
  float change = (key.virt == VKEY_RIGHT || key.virt == VKEY_UP) ? step_ : -step_;
  if (key.modifier & kKeyShift) change *= 0.1f;
  const float old = horizontal ? x_ : y_;
  const float next = clamp01(old + change);
  if (next != old) changeWithGesture(horizontal, next);
  return 1;
}

}  // namespace VSTGUI
