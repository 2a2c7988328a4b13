/*
 * Keeps a control's value in range, reports edits to the listener and the frame, and finds out
 * whether the control needs repainting by comparing value_ with the value last drawn.
 */
#include "platform/vstgui/control.h"

#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
  if (background) setBackground(background);
}

void CControl::beginEdit() {
  if (listener_) listener_->controlBeginEdit(this);
  if (CFrame* frame = getFrame()) {
    frame->setFocusView(this);
    frame->beginEdit(tag_);
  }
}

// Mirrors beginEdit(): the frame's gesture closes before the listener hears of the end.
void CControl::endEdit() {
  if (CFrame* frame = getFrame()) frame->endEdit(tag_);
  if (listener_) listener_->controlEndEdit(this);
}

void CControl::notifyValueChanged() {
  if (listener_) listener_->valueChanged(this);
}

void CControl::bounceValue() {
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

bool CControl::checkDefaultValue(CButtonState buttons) {
  // Both bits must be set; other buttons or modifiers held as well do not matter.
  if ((buttons & (kControl | kLButton)) != (kControl | kLButton)) return false;
  beginEdit();
  value_ = default_;
  notifyValueChanged();
  endEdit();
  invalid();
  return true;
}

bool CControl::isDirty() const { return value_ != oldValue_ || CView::isDirty(); }

void CControl::setDirty(bool state) {
  CView::setDirty(state);
  // Clean stores the current value. Dirty stores a different one: 0.25 gives -1.25, so isDirty()
  // sees a change.
  oldValue_ = state ? -1.0f - value_ : value_;
}

bool CControl::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CControl") == 0 || CView::isTypeOf(type));
}

}  // namespace VSTGUI
