/*
 * Draws and steers three picture-based controls: a slider whose two handles bound a range, a
 * slider with a bar growing out from its centre, and a knob whose picture strip repeats over its
 * travel. The range slider keeps its low end in value_ and its high end in highValue_, and
 * dragging holds them at least minGap_ apart. In both the range slider and the knob, a press
 * records the starting state and then runs the move handler once, except for a reset or a fine
 * press on the slider. Later moves depend on that recorded state.
 */
#include "editor/controls/value_sliders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/controls/stretchable.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {

constexpr float kTwoPi = 6.28318530718f;

float clampTo(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

void drawMaybeTransparent(CBitmap* bitmap, CDrawContext* context, const CRect& rect, bool transparent) {
  if (!bitmap) return;
  if (transparent) bitmap->drawTransparent(context, rect);
  else bitmap->draw(context, rect);
}

}  // namespace

// ---- range slider

DoubleSlider::DoubleSlider(const CRect& size, CControlListener* listener, int32_t tag, CCoord travelStart,
                           CCoord travelEnd, CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style,
                           CBitmap* secondHandle, CBitmap* rangeBitmap)
    : CSlider(size, listener, tag, background, handle, style & (kHorizontal | kVertical)),
      travelStart_(travelStart),
      travelEnd_(travelEnd),
      offset_(offset),
      style_(style) {
  setCounted(handle_, handle);
  setCounted(secondHandle_, secondHandle);
  setCounted(rangeBitmap_, rangeBitmap);
  if (handle_) {
    handleWidth_ = handle_->getWidth();
    handleHeight_ = handle_->getHeight();
  }
  if (secondHandle_) {
    secondHandleWidth_ = secondHandle_->getWidth();
    secondHandleHeight_ = secondHandle_->getHeight();
  }
  const CCoord first = horizontal() ? handleWidth_ : handleHeight_;
  const CCoord second = horizontal() ? secondHandleWidth_ : secondHandleHeight_;
  // The travel is what remains after the handle's own length, and at least 1 because it is used as
  // a divisor.
  range_ = std::max<CCoord>(1, travelEnd_ - travelStart_ - first);
  secondRange_ = std::max<CCoord>(1, travelEnd_ - travelStart_ - second);
  // Half of each handle as a share of the travel, so the handles can meet but not overlap. With a
  // travel from 0 to 120 and two handles 20 long, range_ is 100 and the gap is 20 / 100 = 0.2 of
  // the value span.
  minGap_ = (static_cast<float>(first) / 2.0f + static_cast<float>(second) / 2.0f) / static_cast<float>(range_);
}

DoubleSlider::~DoubleSlider() {
  setCounted(handle_, static_cast<CBitmap*>(nullptr));
  setCounted(secondHandle_, static_cast<CBitmap*>(nullptr));
  setCounted(rangeBitmap_, static_cast<CBitmap*>(nullptr));
}

// Turns a value into a handle rectangle by scaling its share of the span to the travel. With
// travelStart_ 10 and a travel of 100, a share of 0.25 puts the handle at 35, or at 85 when
// inverse. An empty span counts as share 0.
CRect DoubleSlider::handleRectAt(float value, CCoord travel, CCoord w, CCoord h) const {
  const float span = max_ - min_;
  float v = span != 0.0f ? (value - min_) / span : 0.0f;
  if (inverse()) v = 1.0f - v;
  const CCoord pos = std::max(travelStart_, travelStart_ + static_cast<CCoord>(v * static_cast<float>(travel)));
  if (horizontal()) return CRect(size.left + pos, size.top, size.left + pos + w, size.top + h);
  return CRect(size.left, size.top + pos, size.left + w, size.top + pos + h);
}

CRect DoubleSlider::firstHandleRect() const { return handleRectAt(value_, range_, handleWidth_, handleHeight_); }

CRect DoubleSlider::secondHandleRect() const {
  return handleRectAt(highValue_, secondRange_, secondHandleWidth_, secondHandleHeight_);
}

void DoubleSlider::draw(CDrawContext* context) {
  if (CBitmap* bg = getBackground()) bg->draw(context, size, offset_);
  const bool transparent = getTransparency();
  const CRect a = firstHandleRect(), b = secondHandleRect();
  if (rangeBitmap_) {
    CRect between = horizontal() ? CRect(a.right, size.top, b.left, size.bottom) : CRect(size.left, a.bottom, size.right, b.top);
    // Inverse sliders have the high handle on the left or at the top, so the facing edges swap
    // roles.
    if (inverse()) between = horizontal() ? CRect(b.right, size.top, a.left, size.bottom) : CRect(size.left, b.bottom, size.right, a.top);
    if (!between.isEmpty()) drawMaybeTransparent(rangeBitmap_, context, between, transparent);
  }
  drawMaybeTransparent(handle_, context, a, transparent);
  drawMaybeTransparent(secondHandle_, context, b, transparent);
  setDirty(false);
}

float DoubleSlider::pointerValue(const CPoint& where, const CButtonState& buttons) const {
  float v;
  const CCoord origin = horizontal() ? size.left : size.top;
  // Fine mode needs both Shift now and a press that began with Shift. Pressing Shift in the middle
  // of a normal drag keeps absolute positioning, and letting go of it in a fine drag returns to
  // absolute positioning.
  if ((buttons & kShift) && fine_) {
    const float moved = static_cast<float>(along(where) - fineStart_) / static_cast<float>(range_) / zoom_;
    v = fineValue_ + (inverse() ? -moved : moved);
  } else {
    // Taking off half a handle puts its centre under the pointer: with a handle 20 long and a
    // travel of 100, a pointer 60 pixels past the travel start gives 0.5.
    const CCoord half = (grabbedHigh_ ? (horizontal() ? secondHandleWidth_ : secondHandleHeight_)
                                      : (horizontal() ? handleWidth_ : handleHeight_)) / 2;
    v = static_cast<float>(along(where) - origin - travelStart_ - half) / static_cast<float>(range_);
    if (inverse()) v = 1.0f - v;
  }
  return clampTo(min_ + v * (max_ - min_), min_, max_);
}

CMouseEventResult DoubleSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (!freeClick_ && !firstHandleRect().pointInside(where)) return kMouseEventNotHandled;
  beginEdit();
  // A reset needs no drag, so the edit opened just above is closed here; otherwise onMouseUp()
  // closes it.
  if (checkDefaultValue(buttons)) {
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  dragging_ = true;
  const float span = max_ - min_;
  // A fine press moves nothing yet and keeps the handle chosen by the last normal press, because
  // grabbedHigh_ is left alone.
  if (buttons & kShift) {
    fine_ = true;
    fineStart_ = along(where);
    fineValue_ = span != 0.0f ? ((grabbedHigh_ ? highValue_ : value_) - min_) / span : 0.0f;
    return kMouseEventHandled;
  }
  fine_ = false;
  // Cleared before measuring so that the pointer value does not depend on the handle used last.
  grabbedHigh_ = false;
  const float v = pointerValue(where, buttons);
  // The nearer handle is taken, and a tie goes to the low one. With handles at 0.2 and 0.8, a
  // press at 0.6 is 0.4 from the first and 0.2 from the second, so the high one moves.
  grabbedHigh_ = std::fabs(v - value_) > std::fabs(v - highValue_);
  return onMouseMoved(where, buttons);
}

CMouseEventResult DoubleSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_ || !(buttons & kLButton)) return kMouseEventHandled;
  const float v = pointerValue(where, buttons);
  // The gap is stored as a share, so it is scaled to value units here. The dragged handle stops at
  // the gap and never pushes the other: with the low end at 0.4 and a gap of 0.2, pulling the high
  // end to 0.5 leaves it at 0.6.
  const float gap = minGap_ * (max_ - min_);
  bool changed;
  if (grabbedHigh_) {
    const float next = std::max(v, value_ + gap);
    changed = next != highValue_;
    highValue_ = next;
  } else {
    const float next = std::min(v, highValue_ - gap);
    changed = next != value_;
    value_ = next;
  }
  if (changed) notifyValueChanged();
  if (changed || isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult DoubleSlider::onMouseUp(CPoint&, const CButtonState&) {
  // Without a drag no edit is open, so endEdit() must not be called.
  if (!dragging_) return kMouseEventNotHandled;
  dragging_ = false;
  endEdit();
  return kMouseEventHandled;
}

bool DoubleSlider::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  float step = (distance > 0.0f ? 1.0f : distance < 0.0f ? -1.0f : 0.0f) * wheelInc_;
  if (buttons & kShift) step *= 0.1f;
  // The step is shortened before it is applied to both ends, which keeps the width of the range.
  // With ends at 0.2 and 0.95, a maximum of 1 and a step of 0.1, both move by only 0.05.
  if (step > 0.0f) step = std::min(step, max_ - highValue_);
  if (step < 0.0f) step = std::max(step, min_ - value_);
  if (step == 0.0f && !isDirty()) return true;
  beginEdit();
  value_ += step;
  highValue_ += step;
  notifyValueChanged();
  endEdit();
  invalid();
  return true;
}

// ---- velocity slider

VelocitySlider::VelocitySlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                               CBitmap* handle, CBitmap* lowBar, CBitmap* highBar)
    : CHorizontalSlider(size, listener, tag, background, handle) {
  setCounted(lowBar_, lowBar);
  setCounted(highBar_, highBar);
}

VelocitySlider::~VelocitySlider() {
  setCounted(lowBar_, static_cast<CBitmap*>(nullptr));
  setCounted(highBar_, static_cast<CBitmap*>(nullptr));
}

CRect VelocitySlider::barRect() const {
  if (value_ == 0.5f) return CRect();
  const CCoord w = size.width();
  const CCoord length = static_cast<CCoord>(std::fabs(0.5f - value_) * static_cast<float>(w - 22));
  const bool low = value_ < 0.5f;
  const CBitmap* bar = low ? lowBar_ : highBar_;
  const CCoord left = size.left + (w - 18) / 2 + (low ? 4 - length : 5);
  return CRect(left, size.top + 2, left + length + 10, size.top + 2 + (bar ? bar->getHeight() : 0));
}

void VelocitySlider::draw(CDrawContext* context) {
  CHorizontalSlider::draw(context);
  if (value_ == 0.5f) return;
  drawNineSliceTiled(value_ < 0.5f ? lowBar_ : highBar_, context, barRect(), Insets{5, 0, 5, 0});
}

// ---- repeating knob

RepeatingAnimKnob::RepeatingAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                     const CPoint& offset, CBitmap* handle)
    : CAnimKnob(size, listener, tag, background, offset) {
  setCounted(handle_, handle);
}

RepeatingAnimKnob::RepeatingAnimKnob(const RepeatingAnimKnob& other)
    : CAnimKnob(other),
      repeatCount_(other.repeatCount_),
      repeatScale_(other.repeatScale_),
      maxLimit_(other.maxLimit_),
      minLimit_(other.minLimit_),
      snapStep_(other.snapStep_),
      linearRange_(other.linearRange_),
      keepStartPoint_(other.keepStartPoint_),
      pixels_(other.pixels_),
      inverseStrip_(other.inverseStrip_) {
  // Goes through setCounted() like the other constructor, to pair with the call in the destructor.
  // The state of a drag in progress is not copied, apart from pixels_.
  setCounted(handle_, other.handle_);
}

RepeatingAnimKnob::~RepeatingAnimKnob() { setCounted(handle_, static_cast<CBitmap*>(nullptr)); }

bool RepeatingAnimKnob::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "RepeatingAnimKnob") == 0) || CAnimKnob::isTypeOf(type);
}

void RepeatingAnimKnob::setRepeatCount(double n) {
  // The old sweep must be read before rangeAngle_ is overwritten, as the linear drag length is
  // scaled from it. A sweep of three quarters of a turn and n = 3 give 200 / 0.75 * 3 = 800
  // pixels.
  const double turns = -static_cast<double>(rangeAngle_) / kTwoPi;
  repeatCount_ = n;
  rangeAngle_ = static_cast<float>(-kTwoPi * n);
  if (turns != 0.0) linearRange_ = static_cast<float>(200.0 / turns * n);
}

// Finds the position inside the current repeat and scales it to the strip. With 4 repeats and 10
// frames, a position of 0.3125 lies 0.0625 into a period of 0.25, a quarter of the way, which
// gives frame 2. With a whole number of repeats, the end of the range shows frame 0 again.
int32_t RepeatingAnimKnob::frameFor(float value) const {
  const int32_t frames = std::max(1, getNumSubPixmaps());
  const double repeats = repeatCount_ * repeatScale_;
  if (repeats <= 0.0) return 0;
  const double period = 1.0 / repeats;
  double pos = std::fmod(static_cast<double>(value - min_) / std::max(1e-9f, max_ - min_), period) / period;
  // fmod keeps the sign, so a value below min_ has to be wrapped back into the period.
  if (pos < 0.0) pos += 1.0;
  int32_t frame = static_cast<int32_t>(pos * frames);
  if (frame >= frames) frame = 0;
  return frame;
}

void RepeatingAnimKnob::draw(CDrawContext* context) {
  if (CBitmap* strip = getBackground()) {
    const int32_t frames = std::max(1, getNumSubPixmaps());
    int32_t frame = frameFor(value_);
    if (inverseStrip_) frame = frames - 1 - frame;
    const CPoint source(getBackOffset().x, getBackOffset().y + frame * (strip->getHeight() / frames));
    if (getTransparency()) strip->drawTransparent(context, size, source);
    else strip->draw(context, size, source);
  }
  if (handle_) handle_->drawTransparent(context, size);
  setDirty(false);
}

// Clamps to the knob's own limits, which are separate from the min_ and max_ that set the scale.
void RepeatingAnimKnob::bounceValue() { value_ = clampTo(value_, minLimit_, maxLimit_); }

bool RepeatingAnimKnob::linearFor(const CButtonState& buttons) const {
  if (!(buttons & kLButton)) return false;
  const CFrame* frame = getFrame();
  const bool frameLinear = frame ? frame->getKnobMode() == kLinearMode : mode_ == kLinearMode;
  // Alt flips whatever mode is in force: the frame's knob mode if the knob sits in a frame, else
  // its own.
  return ((buttons & kAlt) != 0) != frameLinear;
}

CMouseEventResult RepeatingAnimKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  pressed_ = true;
  controlClick_ = buttons == (kLButton | kControl);
  beginEdit();
  if (checkDefaultValue(buttons)) {
    endEdit();
    pressed_ = false;
    controlClick_ = false;
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  dragging_ = true;
  dragStart_ = where;
  dragLast_ = where;
  dragValue_ = value_;
  pixels_ = linearRange_ < 0.0f ? 200.0f : linearRange_;
  linear_ = linearFor(buttons);
  // Must be set before the move call below, which compares the Shift state with it.
  rebaseButtons_ = buttons;
  if (linear_) {
    if (buttons & kShift) pixels_ *= 10.0f;
  } else {
    startPointValue_ = valueFromPoint(where);
  }
  // In linear and relative modes this first move covers no distance; in absolute circular mode it
  // takes the knob to the pointer.
  onMouseMoved(where, buttons);
  controlClick_ = false;
  return kMouseEventHandled;
}

CMouseEventResult RepeatingAnimKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_ || !(buttons & kLButton)) return kMouseEventHandled;
  const float old = value_;
  const float range = max_ - min_;
  if (linear_) {
    if ((buttons & kShift) != (rebaseButtons_ & kShift)) {
      // Fine dragging on or off: continue from here at the new rate.
      dragStart_ = where;
      dragValue_ = value_;
      pixels_ = (linearRange_ < 0.0f ? 200.0f : linearRange_) * ((buttons & kShift) ? 10.0f : 1.0f);
      rebaseButtons_ = buttons;
    }
    // Right and up raise the value. With a range of 1 and 200 pixels, 50 pixels add 0.25; with
    // Shift the 2000 pixels make it 0.025.
    value_ = dragValue_ + static_cast<float>((where.x - dragStart_.x) - (where.y - dragStart_.y)) * range / pixels_;
  } else {
    const float pointValue = valueFromPoint(where);
    // With a full turn or more, one angle can stand for several values, so only the change since
    // the press counts.
    if (mode_ == kRelativCircularMode || std::fabs(rangeAngle_) >= kTwoPi) {
      value_ = dragValue_ + (pointValue - startPointValue_);
    } else if (std::fabs(pointValue - value_) > range / 2.0f) {
      // A jump of over half the range means the pointer crossed the gap between the two ends, so
      // the knob stays at the end it was near: from 0.9 to a pointer at 0.1 it goes to max_.
      value_ = pointValue < value_ ? max_ : min_;
    } else {
      value_ = pointValue;
    }
  }
  bounceValue();
  dragLast_ = where;
  if (value_ != old) notifyValueChanged();
  if (isDirty()) invalid();
  return kMouseEventHandled;
}

void RepeatingAnimKnob::snap() {
  // Steps are counted from zero, not from min_: a step of 0.25 turns 0.6 into 0.5. A step of zero
  // or less turns snapping off.
  if (snapStep_ > 0.0f) value_ = std::round(value_ / snapStep_) * snapStep_;
  invalid();
}

CMouseEventResult RepeatingAnimKnob::onMouseUp(CPoint& where, const CButtonState& buttons) {
  const CMouseEventResult result = CKnob::onMouseUp(where, buttons);
  // Snapping waits for the release, so the knob follows the pointer smoothly during the drag.
  snap();
  pressed_ = false;
  return result;
}

bool RepeatingAnimKnob::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  const bool result = CKnob::onWheel(where, distance, buttons);
  bounceValue();
  snap();
  return result;
}

}  // namespace VSTGUI
