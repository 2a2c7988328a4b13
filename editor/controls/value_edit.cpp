/*
 * Runs a number field whose value can come from typed text, a drag, the wheel, a control-click or
 * a linked control. Each route sets value_ and ends in commitValue(), which clamps it, refreshes
 * the text, tells the outer listener and asks for a redraw. The field is its own text listener, so
 * valueChanged() tells the linked control apart by tag 0; the field's own tag must not be 0 while
 * a control is linked.
 */
#include "editor/controls/value_edit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/controls/label.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

CValEdit::CValEdit(const CRect& size, CControlListener* listener, int32_t tag, float minimum, float maximum,
                   float defaultValue)
    : CTextEdit(size, this, tag), fieldListener_(listener) {
  setMin(minimum);
  setMax(maximum);
  setDefaultValue(defaultValue);
  value_ = defaultValue;
}

void CValEdit::setLinkedControl(CControl* control) {
  linkedControl_ = control;
  if (!control) return;
  control->setListener(this);
  control->setTag(0);
  control->setWheelInc(wheelInc_);
  control->setValue(value_);
  control->setDefaultValue(default_);
}

void CValEdit::snapToGrid() {
  // The grid is one fine wheel step: an increment of 1 and a factor of 0.1 turn 2.47 into 2.5. A
  // zero step would divide by zero, hence the early return.
  const float step = fineFactor_ * wheelInc_;
  if (step <= 0.0f) return;
  value_ = static_cast<float>(static_cast<int64_t>(value_ / step + 0.5f)) * step;
}

void CValEdit::commitValue() {
  bounceValue();
  if (isDirty() && !isEditing()) setText(valueToText().c_str());
  if (fieldListener_) fieldListener_->valueChanged(this);
  invalid();
}

void CValEdit::textToValue() {
  const char* text = getText();
  if (textToValueOne_) {
    value_ = textToValueOne_(text);
  } else if (textToValueOut_) {
    // The callback gets value_ by reference, so if it writes nothing the old value stays.
    textToValueOut_(text, value_);
  } else {
    // Text that does not start with a number reads as 0, which is then clamped into the range.
    value_ = static_cast<float>(std::strtod(text, nullptr));
  }
  bounceValue();
}

std::string CValEdit::valueToText() {
  // The callbacks are not told the buffer size; they must stay within 255 characters plus the
  // terminator. They get the raw value, and only the fallback applies the display transform.
  char text[256] = {0};
  if (valueToTextData_) valueToTextData_(value_, text, userData_);
  else if (valueToTextPlain_) valueToTextPlain_(value_, text);
  else std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(displayed()));
  return text;
}

std::string CdBEdit::valueToText() {
  if (getValue() != 0.0f || (offAllowed_ && !offSuppressed_)) {
    char text[64];
    std::snprintf(text, sizeof text, showDecibelUnit_ ? "%.1fdB" : "%.1f", static_cast<double>(displayed()));
    return text;
  }
  return "off";
}

void CValEdit::refreshLinked(CControl* control) {
  const CFrame* frame = getFrame();
  if (control->isDirty() && frame && frame->isUIThread()) control->invalid();
}

void CValEdit::updateLinked() {
  if (linkedControl_) {
    linkedControl_->setValue(value_);
    refreshLinked(linkedControl_);
  }
  if (linkedButton_) {
    const bool atDefault = std::fabs(value_ - default_) <= 1e-6f;
    // Removes rounding residue, so a value within 1e-6 of the default becomes exactly the default
    // and the button reads 0.
    if (atDefault) value_ = default_;
    linkedButton_->setValue(atDefault ? 0.0f : 1.0f);
    refreshLinked(linkedButton_);
  }
}

void CValEdit::valueChanged(CControl* control) {
  if (!control) return;
  if (control->getTag() != 0 || !linkedControl_) {
    textToValue();
    setDirty(true);
  } else if (control->getValue() != value_) {
    const float change = std::fabs(control->getValue() - value_);
    value_ = control->getValue();
    // Change in wheel increments. With an increment of 1 and a fine factor of 0.1, changes of 1
    // and of 0.1 both give e = 1 and snap to the grid; a change of 0.37 is kept as it is.
    const float c = wheelInc_ != 0.0f ? change / wheelInc_ : 0.0f;
    const float e = c < 1.1f * fineFactor_ ? c / fineFactor_ : c;
    if (e > 0.999f && e < 1.001f) snapToGrid();
  }
  commitValue();
}

void CValEdit::bounceValue() {
  // A NaN ends at max_, because fmin and fmax return their other operand.
  value_ = std::fmax(min_, std::fmin(max_, value_));
  CControl::bounceValue();
  previousValue_ = lastValue_;
  lastValue_ = value_;
}

bool CValEdit::checkDefaultValue(CButtonState buttons) {
  if (buttons != (kLButton | kControl)) return false;
  value_ = default_;
  setDirty(true);
  commitValue();
  return true;
}

CMouseEventResult CValEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
  lastPoint_ = where;
  dragging_ = false;
  // Tested first, so control-click resets the field even when only double clicks are let through.
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  if (doubleClickOnly_ && !(buttons & kDoubleClick)) return kMouseEventNotHandled;
  if (dragEnabled_ && buttons == kLButton) {
    dragging_ = true;
    return kMouseEventHandled;
  }
  return CTextEdit::onMouseDown(where, buttons);
}

CMouseEventResult CValEdit::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (dragging_) {
    float d = distance(lastPoint_, where) / pixelsPerUnit_;
    if (buttons & kShift) d *= 0.1f;
    if (d != 0.0f) {
      // Travel is counted from the previous move, so pressing Shift halfway changes the rate
      // without a jump. At 100 pixels per unit, 25 pixels up add 0.25, or 0.025 with Shift.
      lastPoint_ = where;
      value_ += d;
      setDirty(true);
      commitValue();
    }
  }
  return kMouseEventHandled;
}

CMouseEventResult CValEdit::onMouseUp(CPoint&, const CButtonState&) {
  dragging_ = false;
  return kMouseEventHandled;
}

bool CValEdit::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons) {
  if (axis == kMouseWheelAxisY || (buttons & kWheelExtra)) return onWheel(where, distance, buttons);
  return false;
}

bool CValEdit::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  if (!getMouseEnabled() || !wheelEnabled_) return false;
  if (distance == 0.0f) return true;
  value_ += (distance > 0.0f ? 1.0f : -1.0f) * wheelInc_ * ((buttons & kShift) ? fineFactor_ : 1.0f);
  snapToGrid();
  setDirty(true);
  commitValue();
  return true;
}

void CValEdit::draw(CDrawContext* context) {
  // Rewriting the text during an edit would wipe out what is being typed.
  if (!isEditing() && !textHeld_) setText(valueToText().c_str());
  CTextEdit::draw(context);
}

void CValEdit::setDefaultStyle() {
  setBackColor(CColor{255, 255, 255, 255});
  setFontColor(CColor{0, 0, 0, 255});
  setFont(editorFont(10));
  setTxtFace(kBoldFace);
  setHoriAlign(kCenterText);
}

}  // namespace VSTGUI
