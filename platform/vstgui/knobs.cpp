/*
 * Turns pointer, wheel and key input into the value of a knob or slider, and draws that value as
 * one picture of a strip or as a handle on its track. A drag runs from press to release: the press
 * opens an edit, moves set the value within min_ and max_ and notify the listener when isDirty
 * reports a change, and the release closes the edit. Moves and releases without a started drag are
 * declined. A wheel step makes a complete edit of its own.
 */
#include "platform/vstgui/knobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
constexpr float kTwoPi = 6.283185307f;
}

CKnob::CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

// Measures how far clockwise the point lies from startAngle_ and maps that share of rangeAngle_,
// which must not be 0, to the value range. With start 3.93 and range 4.71, a point straight above
// the centre has angle 1.57 and lies 2.36 along, which is half way.
float CKnob::valueFromPoint(const CPoint& where) const {
  const float cx = static_cast<float>(size.left + size.right) * 0.5f;
  const float cy = static_cast<float>(size.top + size.bottom) * 0.5f;
  // Screen y grows downwards, so it is subtracted from the centre to make angles run
  // counter-clockwise.
  float angle = std::atan2(cy - static_cast<float>(where.y), static_cast<float>(where.x) - cx);  // counter-clockwise
  // Distance clockwise from the start angle.
  float along = startAngle_ - angle;
  while (along < 0.0f) along += kTwoPi;
  while (along >= kTwoPi) along -= kTwoPi;
  // Points in the gap outside the range snap to the nearer end. With range 4.71 the gap is 1.57
  // wide: 5.0 lies 0.29 into it and gives the maximum, 6.0 lies 1.29 into it and gives the
  // minimum.
  if (along > rangeAngle_) along = along - rangeAngle_ < (kTwoPi - rangeAngle_) * 0.5f ? rangeAngle_ : 0.0f;
  return min_ + (max_ - min_) * along / rangeAngle_;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  // Tested before the edit is opened, so a reset to the default starts no drag that would need a
  // release.
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  CFrame* frame = getFrame();
  // Read once per press, so the mode cannot change during a drag.
  mode_ = frame ? frame->getKnobMode() : kLinearMode;
  firstPoint_ = where;
  startValue_ = value_;
  startPointValue_ = valueFromPoint(where);
  dragging_ = true;
  beginEdit();
  // In circular mode the value jumps to the pressed point at once; the other modes wait for a
  // move.
  if (mode_ == kCircularMode) return onMouseMoved(where, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return kMouseEventNotHandled;
  const float range = max_ - min_;
  float next = value_;
  if (mode_ == kLinearMode) {
    const float pixels = (buttons & kShift) ? zoom_ * 10.0f : zoom_;
    // Right and up both raise the value. With zoom_ 100 and range 1, moving 20 right and 10 up
    // gives 30 pixels and adds 0.3, or 0.03 with shift. The distance is taken from the press and
    // not from the last move, so rounding does not add up.
    const float delta = static_cast<float>((where.x - firstPoint_.x) - (where.y - firstPoint_.y));
    next = startValue_ + delta * range / pixels;
  } else if (mode_ == kRelativCircularMode) {
    // Adds only the change since the press, so grabbing the knob away from its current angle does
    // not make it jump.
    next = startValue_ + (valueFromPoint(where) - startPointValue_);
  } else {
    next = valueFromPoint(where);
  }
  value_ = std::clamp(next, min_, max_);
  if (isDirty()) {
    notifyValueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) {
  if (!dragging_) return kMouseEventNotHandled;
  dragging_ = false;
  endEdit();
  return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  const float step = (buttons & kShift) ? wheelInc_ * 0.1f : wheelInc_;
  const float next = std::clamp(value_ + distance * step * (max_ - min_), min_, max_);
  // At the end of the range the wheel is still taken, but no empty edit is sent.
  if (next == value_) return true;
  beginEdit();
  value_ = next;
  notifyValueChanged();
  endEdit();
  invalid();
  return true;
}

int32_t CKnob::onKeyDown(VstKeyCode& keyCode) {
  // An arrow key counts as one wheel step; the point is not used.
  if (keyCode.virt == VKEY_UP || keyCode.virt == VKEY_RIGHT) return onWheel(CPoint(), 1.0f, 0) ? 1 : -1;
  if (keyCode.virt == VKEY_DOWN || keyCode.virt == VKEY_LEFT) return onWheel(CPoint(), -1.0f, 0) ? 1 : -1;
  return -1;
}

bool CKnob::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CKnob") == 0 || CControl::isTypeOf(type));
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                     const CPoint& offset)
    : CKnob(size, listener, tag, background), offset_(offset), heightOfOneImage_(size.height()) {}

// The pictures are stacked from top to bottom: a bitmap 640 high with pictures of 64 holds 10. A
// partial one at the end is not counted, and the result is at least 1, so currentFrame never goes
// below 0.
int32_t CAnimKnob::getNumSubPixmaps() const {
  const CBitmap* bitmap = getBackground();
  return bitmap && heightOfOneImage_ > 0 ? std::max<int32_t>(1, bitmap->getHeight() / heightOfOneImage_) : 1;
}

int32_t CAnimKnob::currentFrame() const {
  const float range = max_ - min_;
  float t = range != 0.0f ? (value_ - min_) / range : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  if (inverse_) t = 1.0f - t;
  // Adding 0.5 rounds to the nearest picture: with 10 pictures, t = 0.5 gives 4.5 + 0.5, so
  // picture 5.
  return static_cast<int32_t>(t * static_cast<float>(getNumSubPixmaps() - 1) + 0.5f);
}

void CAnimKnob::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) {
    const CPoint source(offset_.x, offset_.y + currentFrame() * heightOfOneImage_);
    if (getTransparency())
      bitmap->drawTransparent(context, size, source);
    else
      bitmap->draw(context, size, source);
  }
  setDirty(false);
}

// Asks each base class in turn, so this knob also answers to "CKnob".
bool CAnimKnob::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CAnimKnob") == 0 || CKnob::isTypeOf(type));
}

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
                 int32_t style)
    : CControl(size, listener, tag, background), style_(style) {
  setCounted(handle_, handle);
}

CSlider::~CSlider() { setCounted(handle_, static_cast<CBitmap*>(nullptr)); }

// Gives the pixels the handle can move: a track of 100 with a handle of 20 leaves 80. The minimum
// of 1 keeps valueAt from dividing by zero.
CCoord CSlider::travel(CCoord viewLength, CCoord handleLength) const {
  return std::max<CCoord>(1, (handleRange_ > 0 ? handleRange_ : viewLength) - handleLength);
}

// Places the handle for the current value. valueAt is its inverse and must use the same sizes,
// offsets and 8 pixel default, or the handle would drift from the pointer.
CRect CSlider::handleRect() const {
  const CCoord hw = handle_ ? handle_->getWidth() : 8, hh = handle_ ? handle_->getHeight() : 8;
  const float t = std::clamp(max_ != min_ ? (value_ - min_) / (max_ - min_) : 0.0f, 0.0f, 1.0f);
  if (style_ & kVertical) {
    const CCoord bottom = handleRange_ > 0 ? size.top + handleOffset_.y + handleRange_ : size.bottom;
    // Vertical sliders have the maximum at the top. With bottom 100, handle 20, travel 80 and t =
    // 0.25, y is 100 - 20 - 20 = 60.
    const CCoord y = bottom - hh - static_cast<CCoord>(t * static_cast<float>(travel(size.height(), hh)) + 0.5f);
    const CCoord x = size.left + handleOffset_.x;
    return CRect(x, y, x + hw, y + hh);
  }
  const CCoord x = size.left + handleOffset_.x + static_cast<CCoord>(t * static_cast<float>(travel(size.width(), hw)) + 0.5f);
  const CCoord y = size.top + handleOffset_.y;
  return CRect(x, y, x + hw, y + hh);
}

// Takes the pointer as the middle of the handle, hence the half size. For the vertical case above,
// y = 70 gives (100 - 10 - 70) / 80 = 0.25. Points beyond the track clamp to the ends.
float CSlider::valueAt(const CPoint& where) const {
  const CCoord hw = handle_ ? handle_->getWidth() : 8, hh = handle_ ? handle_->getHeight() : 8;
  float t;
  if (style_ & kVertical) {
    const CCoord bottom = handleRange_ > 0 ? size.top + handleOffset_.y + handleRange_ : size.bottom;
    t = static_cast<float>(bottom - hh / 2 - where.y) / static_cast<float>(travel(size.height(), hh));
  } else {
    t = static_cast<float>(where.x - size.left - handleOffset_.x - hw / 2) / static_cast<float>(travel(size.width(), hw));
  }
  return min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f);
}

void CSlider::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) bitmap->draw(context, size, getBackOffset());
  const CRect h = handleRect();
  if (handle_) {
    handle_->draw(context, h);
  } else {
    context->setFillColor(kWhiteCColor);
    context->fillRect(h);
  }
  setDirty(false);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  dragging_ = true;
  beginEdit();
  // Handled as a first move, so the handle jumps to the pressed point at once.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!dragging_) return kMouseEventNotHandled;
  value_ = valueAt(where);
  if (isDirty()) {
    notifyValueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) {
  if (!dragging_) return kMouseEventNotHandled;
  dragging_ = false;
  endEdit();
  return kMouseEventHandled;
}

// Each step sends an edit and a notification, even when clamping leaves the value as it was.
bool CSlider::onWheel(const CPoint&, const float& distance, const CButtonState&) {
  beginEdit();
  value_ = std::clamp(value_ + distance * wheelInc_ * (max_ - min_), min_, max_);
  notifyValueChanged();
  endEdit();
  invalid();
  return true;
}

bool CSlider::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CSlider") == 0 || CControl::isTypeOf(type));
}

}  // namespace VSTGUI
