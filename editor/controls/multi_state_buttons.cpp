/*
 * Runs the press, drag and release of latching buttons and picks the stacked image that fits their
 * state. A press sets the pressed flag and announces an edit, moves record whether the pointer has
 * left, and a release inside the button updates the value and the latch. frameIndex turns the
 * flags into an image number for drawing. The triple and quad buttons resume a press when the
 * pointer returns, while the hexa button drops it.
 */
#include "editor/controls/multi_state_buttons.h"

#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {

constexpr uint8_t kOpaqueAlpha = 40;

// A button without a bitmap counts as opaque, so it stays clickable. The lookup starts at the
// bitmap's top, where image 0 lies, whichever image is being shown.
bool opaqueAt(const CView& view, const CPoint& where) {
  const CBitmap* bitmap = view.getBackground();
  const CRect& r = view.getViewSize();
  return !bitmap || bitmap->getAlpha(where.x - r.left, where.y - r.top) >= kOpaqueAlpha;
}

// The press the three buttons share: left button without the command key; the edit
// gesture is announced at once, with the redraw before or after it by edit mode.
bool press(CControl& c, LatchState& s, const CButtonState& buttons, int32_t editMode) {
  if (!(buttons & kLButton) || (buttons & kApple)) return false;
  s.outside = false;
  s.pressed = true;
  // Without a listener there is no edit gesture, but the redraw still happens. Edit modes other
  // than 0 and 1 announce nothing either.
  const bool announce = c.getListener() != nullptr;
  if (announce && editMode == 1) {
    c.beginEdit();
    c.endEdit();
  }
  c.invalid();
  if (announce && editMode == 0) {
    c.beginEdit();
    c.endEdit();
  }
  return true;
}

// The drag of the triple and quad buttons: off the button the value drops, back on it
// returns.
void dragKeepingPress(CControl& c, LatchState& s, const CPoint& where) {
  const bool inside = c.getViewSize().pointInside(where);
  // The outside flag makes each crossing of the border act once, however many moves follow on the
  // same side.
  if (!inside && s.pressed && !s.outside) {
    c.setValue(0.0f);
    c.invalid();
    s.outside = true;
  } else if (inside && s.outside && s.pressed) {
    c.setValue(1.0f);
    c.invalid();
    s.outside = false;
  }
}

// The release of the quad and hexa buttons that did not leave the button.
void latchRelease(CControl& c, LatchState& s, bool toggleMode) {
  const bool savedLatched = s.latched;
  // In toggle mode the value flips before the listener hears of it, so a button at 1 reports 0.
  // Otherwise a value of 0 becomes 1 and any other value stays, so a further click leaves the
  // button on.
  if (c.getValue() == 0.0f || toggleMode) c.setValue(c.getValue() == 0.0f ? 1.0f : 0.0f);
  c.notifyValueChanged();
  if (toggleMode) {
    if (savedLatched) {
      s.latched = false;
      c.setValue(0.0f);
    } else {
      c.setValue(1.0f);
      s.latched = true;
    }
  } else {
    s.latched = true;
  }
  c.invalid();
}

// The qualified call goes straight to CControl; a virtual call would come back to the button's own
// isTypeOf and never end.
bool typeIs(const char* type, const char* name, const CControl& c) {
  return (type && std::strcmp(type, name) == 0) || c.CControl::isTypeOf(type);
}

}  // namespace

CCoord stackedFrameTop(const CBitmap* bitmap, int32_t k, int32_t n) {
  // Multiplying before dividing keeps the rounding small: with a height of 101 and three images,
  // image 2 starts at 67, where dividing first would give 66.
  return bitmap && n > 0 ? (k * bitmap->getHeight()) / n : 0;
}

void drawStackedFrame(CView& view, CDrawContext* context, int32_t k, int32_t n) {
  CBitmap* bitmap = view.getBackground();
  if (bitmap) {
    const CPoint offset(0, stackedFrameTop(bitmap, k, n));
    if (view.getTransparency()) bitmap->drawTransparent(context, view.getViewSize(), offset);
    else bitmap->draw(context, view.getViewSize(), offset);
  }
  view.setDirty(false);
}

// ---- three images

COnOffButtonTriple::COnOffButtonTriple(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                       int32_t editMode)
    : AlphaHitControl<CControl>(size, listener, tag, background), editMode_(editMode) {
  setAlphaThreshold(kOpaqueAlpha);
}

int32_t COnOffButtonTriple::frameIndex() const {
  // Outside is tested before pressed, so dragging off shows the image that letting go there would
  // leave.
  if (s_.outside) return s_.latched ? 2 : 0;
  if (s_.pressed) return 1;
  return s_.latched ? 2 : 0;
}

void COnOffButtonTriple::draw(CDrawContext* context) { drawStackedFrame(*this, context, frameIndex(), 3); }

CMouseEventResult COnOffButtonTriple::onMouseDown(CPoint&, const CButtonState& buttons) {
  return press(*this, s_, buttons, editMode_) ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult COnOffButtonTriple::onMouseMoved(CPoint& where, const CButtonState&) {
  dragKeepingPress(*this, s_, where);
  return kMouseEventHandled;
}

CMouseEventResult COnOffButtonTriple::onMouseUp(CPoint&, const CButtonState&) {
  if (!s_.outside) {
    // The cast drops the fraction, so a value below 1 such as 0.7 counts as off and becomes 1.
    setValue(static_cast<int32_t>(getValue()) == 0 ? 1.0f : 0.0f);
    notifyValueChanged();
    s_.latched = !s_.latched;
    invalid();
  }
  s_.pressed = false;
  return kMouseEventHandled;
}

bool COnOffButtonTriple::isTypeOf(const char* type) const { return typeIs(type, "COnOffButtonTriple", *this); }

// ---- four images

CMouseEventResult LatchingButton::onMouseEntered(CPoint&, const CButtonState&) {
  s_.hovered = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult LatchingButton::onMouseExited(CPoint&, const CButtonState&) {
  s_.hovered = false;
  invalid();
  return kMouseEventHandled;
}

bool COnOffButtonQuad::hitTest(const CPoint& where, const CButtonState&) {
  // The bounds test comes first, so the alpha lookup is not asked about points outside the view.
  return size.pointInside(where) && opaqueAt(*this, where);
}

int32_t COnOffButtonQuad::frameIndex() const {
  if (s_.outside) return s_.latched ? 2 : 0;
  // Hovering hides the latch: a latched button under the pointer shows image 3, not 2.
  if (s_.hovered) return s_.pressed ? 1 : 3;
  if (s_.pressed) return 1;
  return s_.latched ? 2 : 0;
}

CMouseEventResult COnOffButtonQuad::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!press(*this, s_, buttons, editMode_)) return kMouseEventNotHandled;
  lastButtons_ = buttons;
  return kMouseEventHandled;
}

CMouseEventResult COnOffButtonQuad::onMouseMoved(CPoint& where, const CButtonState&) {
  dragKeepingPress(*this, s_, where);
  return kMouseEventHandled;
}

CMouseEventResult COnOffButtonQuad::onMouseUp(CPoint&, const CButtonState&) {
  if (!s_.outside) latchRelease(*this, s_, toggleMode_);
  s_.pressed = false;
  return kMouseEventHandled;
}

bool COnOffButtonQuad::isTypeOf(const char* type) const { return typeIs(type, "COnOffButtonQuad", *this); }

// ---- six images

bool COnOffButtonHexa::hitTest(const CPoint& where, const CButtonState&) {
  return size.pointInside(where) && (!getTransparency() || opaqueAt(*this, where));
}

// Images 0 to 2 are idle, hovered and pressed while off, and 3 to 5 are the same while on. A
// latched button that is hovered and pressed shows 5.
int32_t COnOffButtonHexa::frameIndex() const {
  if (!s_.latched) {
    if (s_.outside && !s_.hovered) return 0;
    if (s_.hovered && !s_.pressed) return 1;
    return s_.pressed ? 2 : 0;
  }
  if (s_.outside && !s_.hovered) return 3;
  if (s_.hovered) return s_.pressed ? 5 : 4;
  return 3;
}

CMouseEventResult COnOffButtonHexa::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kLButton) || (buttons & kApple)) return kMouseEventNotHandled;
  // Set before the redraw is requested, because a latched button shows its pressed image only
  // while hovered.
  s_.hovered = true;
  press(*this, s_, buttons, editMode_);
  return kMouseEventHandled;
}

CMouseEventResult COnOffButtonHexa::onMouseMoved(CPoint& where, const CButtonState&) {
  s_.hovered = true;
  if (!size.pointInside(where) && s_.pressed) {
    invalid();
    s_.outside = true;
    s_.hovered = false;
    s_.pressed = false;  // the press stays cancelled
  }
  return kMouseEventHandled;
}

CMouseEventResult COnOffButtonHexa::onMouseUp(CPoint&, const CButtonState&) {
  s_.hovered = false;
  if (s_.outside) {
    // A cancelled press leaves the value and the latch alone and just tells the listener that the
    // edit is over.
    if (listener_) listener_->controlEndEdit(this);
  } else {
    latchRelease(*this, s_, toggleMode_);
  }
  s_.pressed = false;
  return kMouseEventHandled;
}

bool COnOffButtonHexa::isTypeOf(const char* type) const { return typeIs(type, "COnOffButtonHexa", *this); }

}  // namespace VSTGUI
