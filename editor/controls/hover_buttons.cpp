/*
 * Draws buttons whose states lie one above another in a bitmap, and overlays captions on some of
 * them. Mouse handlers change the value and the hover or press flags and ask for a redraw; draw
 * then turns these into a vertical offset in the bitmap, and drawFrom copies that slice. The
 * caption classes draw the button first and hand the text to ButtonCaption. Fonts and extra
 * bitmaps are taken through setCounted and given up by setting them to null in the destructor, so
 * a new counted member needs both halves.
 */
#include "editor/controls/hover_buttons.h"

#include <cmath>
#include <cstring>

#include "editor/controls/label.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
// The source point is the top left corner of the slice inside the bitmap, and the view's size
// decides how much is copied. The dirty flag is cleared even without a bitmap, so such a view does
// not stay marked for redraw.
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
    : Hoverable<AlphaHitControl<CKickButton>>(size, listener, tag, background, offset) {}

// With images 20 high and a zero offset, the result is 0 when idle, 20 when hovered and 40 when
// pressed but not hovered. bounceValue limits value_ to its range first and may change it, which
// is why this method isn't const. A value that is still NaN takes the pressed image.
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

CHoverOnOffButton::CHoverOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                     int32_t style)
    : Hoverable<COnOffButton>(size, listener, tag, background, style) {}

// With a bitmap 80 high, the four states start at 0, 20, 40 and 60. The comparison is strict: a
// value equal to the threshold counts as off.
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
  // Requested before the base class handles the press, so the redraw is due whatever the base
  // answers.
  invalid();
  return COnOffButton::onMouseDown(where, buttons);
}

bool CHoverOnOffButton::hitTest(const CPoint& where, const CButtonState& buttons) {
  CBitmap* bitmap = getBackground();
  if (alphaThreshold_ > 0 && size.pointInside(where) && bitmap) {
    // The alpha is read from the half that belongs to the value. With a bitmap 80 high, a point 5
    // below the top edge tests row 5 when the value is 0 and row 45 otherwise. Without a threshold
    // or bitmap, or outside the view, the base class decides.
    const CCoord shift = value_ != 0.0f ? bitmap->getHeight() / 2 : 0;
    return bitmap->getAlpha(where.x - size.left, where.y - size.top + shift) >= static_cast<uint8_t>(alphaThreshold_ & 0xFF);
  }
  return COnOffButton::hitTest(where, buttons);
}

CMouseEventResult CDelKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  // The value must be set before notifyValueChanged, because the listener reads the state from the
  // control. Other buttons than the left one leave it untouched.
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

// Drops the press without telling the listener; onMouseDown and onMouseUp are the handlers that
// notify.
CMouseEventResult CDelKickButton::onMouseExited(CPoint& where, const CButtonState& buttons) {
  value_ = 0.0f;
  if (hitTest(where, buttons)) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CDelOnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  // Any non-zero value turns to 0, so 0.3 becomes 0 and 0 becomes 1.
  value_ = value_ != 0.0f ? 0.0f : 1.0f;
  invalid();
  // The frame gets its idle turn before the listener is called, and value_ already holds the new
  // state for both.
  if (CFrame* frame = getFrame()) frame->doIdleStuff();
  notifyValueChanged();
  // The toggle is complete on the press, so no move or release needs to follow.
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- captions

bool ButtonCaption::set(const char* text) {
  // Null clears the caption, and this counts as a change just when there was text to clear.
  if (!text) {
    const bool changed = !text_.empty();
    text_.clear();
    return changed;
  }
  // The limit is in bytes and is applied before the comparison: of a 300 byte text the first 255
  // are kept, and a new text that differs only after them counts as unchanged.
  const std::string next(text, std::min<size_t>(std::strlen(text), 255));
  if (next == text_) return false;
  text_ = next;
  return true;
}

void ButtonCaption::draw(CDrawContext* context, const CRect& rect, CFontDesc* font, const CColor& color,
                         CHoriTxtAlign align, bool antialias) const {
  if (text_.empty()) return;
  // The draw mode is put back at the end because later drawing uses the same context. The font and
  // font colour are not restored.
  const CDrawMode saved = context->getDrawMode();
  context->setDrawMode(antialias ? kAntialias : kCopyMode);
  // With a null font the text is drawn in whatever font the context already has.
  if (font) context->setFont(font, font->getSize(), font->getStyle());
  context->setFontColor(color);
  context->drawString(text_.c_str(), rect, false, align);
  context->setDrawMode(saved);
}

namespace {
// The second rectangle carries four margins, not a position: (10, 10, 110, 30) with margins (4, 2,
// 4, 2) gives (14, 12, 106, 28).
CRect inset(const CRect& r, const CRect& by) { return CRect(r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom); }
}  // namespace

CHoverKickButtonWithText::CHoverKickButtonWithText(const CRect& size, CControlListener* listener, int32_t tag,
                                                   const char* caption, CBitmap* background, const CPoint& offset)
    : CHoverKickButton(size, listener, tag, background, offset) {
  caption_.set(caption);
  setCounted(font_, editorFont(12));
}

// Pairs with the setCounted in the constructor or in setCaptionFont.
CHoverKickButtonWithText::~CHoverKickButtonWithText() { setCounted(font_, static_cast<CFontDesc*>(nullptr)); }

void CHoverKickButtonWithText::draw(CDrawContext* context) {
  CHoverKickButton::draw(context);
  // The caption goes on top of the image, so the order of the two draws matters.
  if (captionShown()) caption_.draw(context, inset(size, insets_), font_, color_, align_, antialias_);
}

CMouseEventResult CHoverKickButtonWithText::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // Set before the base handler so that anything it triggers already sees the pressed state, which
  // hides the caption unless it is set to show always.
  pressed_ = true;
  const CMouseEventResult result = CHoverKickButton::onMouseDown(where, buttons);
  invalid();
  return result;
}

CMouseEventResult CHoverKickButtonWithText::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // Cleared first for the same reason; the caption returns only when the pointer is outside too.
  pressed_ = false;
  const CMouseEventResult result = CHoverKickButton::onMouseUp(where, buttons);
  invalid();
  return result;
}

CMouseEventResult CHoverKickButtonWithText::onMouseEntered(CPoint& where, const CButtonState& buttons) {
  // The base handler asks for the redraw, so the flag just has to change before it.
  pointerOutside_ = false;
  return CHoverKickButton::onMouseEntered(where, buttons);
}

CMouseEventResult CHoverKickButtonWithText::onMouseExited(CPoint& where, const CButtonState& buttons) {
  pointerOutside_ = true;
  return CHoverKickButton::onMouseExited(where, buttons);
}

void CHoverKickButtonWithText::setCaption(const char* text) {
  // An unchanged text causes no redraw.
  if (caption_.set(text)) setDirty();
}

void CHoverKickButtonWithText::setCaptionColor(const CColor& color) {
  if (color == color_) return;
  color_ = color;
  setDirty();
}

CHoverOnOffButtonWithText::CHoverOnOffButtonWithText(const CRect& size, CControlListener* listener, int32_t tag,
                                                     const char* caption, CBitmap* background, int32_t style)
    : CHoverOnOffButton(size, listener, tag, background, style) {
  // No font is chosen here, so font_ stays null until setCaptionFont is called.
  caption_.set(caption);
}

CHoverOnOffButtonWithText::~CHoverOnOffButtonWithText() { setCounted(font_, static_cast<CFontDesc*>(nullptr)); }

void CHoverOnOffButtonWithText::draw(CDrawContext* context) {
  CHoverOnOffButton::draw(context);
  caption_.draw(context, inset(size, insets_), font_, color_, align_, false);
}

void CHoverOnOffButtonWithText::setCaption(const char* text) {
  if (caption_.set(text)) setDirty();
}

COnOffButtonWithText::COnOffButtonWithText(const CRect& size, CControlListener* listener, int32_t tag,
                                           const char* caption, CBitmap* background, int32_t style)
    : COnOffButton(size, listener, tag, background, style) {
  caption_.set(caption);
  setCounted(font_, editorFont(12));
}

COnOffButtonWithText::~COnOffButtonWithText() { setCounted(font_, static_cast<CFontDesc*>(nullptr)); }

void COnOffButtonWithText::draw(CDrawContext* context) {
  COnOffButton::draw(context);
  // Only the sides are inset: a button 100 wide with insets 10 and 5 leaves 85 for the text, at
  // full height.
  caption_.draw(context, CRect(size.left + left_, size.top, size.right - right_, size.bottom), font_, color_, align_, true);
}

void COnOffButtonWithText::setCaption(const char* text) {
  if (caption_.set(text)) setDirty();
}

void COnOffButtonWithText::setCaptionColor(const CColor& color) {
  if (color == color_) return;
  color_ = color;
  setDirty();
}

// ---- the other buttons

void CDelHoverKickButton::draw(CDrawContext* context) {
  // The same choice among three images as in CHoverKickButton::sourceY, repeated because this
  // class descends from CDelKickButton instead.
  bounceValue();
  CCoord y = offset_.y;
  if (hovered_)
    y += heightOfOneImage_;
  else if (value_ != 0.0f || std::isnan(value_))
    y += 2 * heightOfOneImage_;
  drawFrom(*this, context, CPoint(offset_.x, y));
}

// Replaces both inherited handlers, since Hoverable would clear just the hover flag and
// CDelKickButton just the value. The listener is not notified.
CMouseEventResult CDelHoverKickButton::onMouseExited(CPoint&, const CButtonState&) {
  hovered_ = false;
  value_ = 0.0f;
  invalid();
  return kMouseEventHandled;
}

void CDelHoverOnOffButton::draw(CDrawContext* context) {
  const CBitmap* bitmap = getBackground();
  // The bitmap holds two images, normal and hovered, and the value plays no part: a height of 40
  // gives offset 0 or 20.
  drawFrom(*this, context, CPoint(0, hovered_ && bitmap ? bitmap->getHeight() / 2 : 0));
}

void CNoBackgroundButton::draw(CDrawContext* context) {
  // When off, nothing is painted and what lies behind stays visible; the dirty flag is still
  // cleared.
  if (value_ > 0.5f)
    if (CBitmap* bitmap = getBackground()) bitmap->draw(context, size, CPoint(0, 0));
  setDirty(false);
}

CFourWayButton::CFourWayButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* offBitmap,
                               CBitmap* onBitmap, int32_t style)
    : Hoverable<COnOffButton>(size, listener, tag, nullptr, style) {
  setCounted(off_, offBitmap);
  setCounted(on_, onBitmap);
}

CFourWayButton::~CFourWayButton() {
  setCounted(off_, static_cast<CBitmap*>(nullptr));
  setCounted(on_, static_cast<CBitmap*>(nullptr));
}

void CFourWayButton::draw(CDrawContext* context) {
  // If the picture for the current state is null, nothing is drawn, and the other picture is not
  // used instead.
  if (CBitmap* bitmap = value_ != 0.0f ? on_ : off_) {
    const CPoint source(0, hovered_ ? bitmap->getHeight() / 2 : 0);
    if (getTransparency())
      bitmap->drawTransparent(context, size, source);
    else
      bitmap->draw(context, size, source);
  }
  setDirty(false);
}

CMidiLearnButton::CMidiLearnButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                   CBitmap* learnBitmap, int32_t style)
    : COnOffButton(size, listener, tag, background, style) {
  setCounted(learn_, learnBitmap);
}

CMidiLearnButton::~CMidiLearnButton() { setCounted(learn_, static_cast<CBitmap*>(nullptr)); }

void CMidiLearnButton::draw(CDrawContext* context) {
  COnOffButton::draw(context);
  if (learning_ && learn_)
    learn_->draw(context, CRect(size.left, size.top, size.left + learn_->getWidth(), size.top + learn_->getHeight()));
  setDirty(false);
}

}  // namespace VSTGUI
