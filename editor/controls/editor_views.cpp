/*
 * Implements the smaller views of the editor: a frame around a scroll view, a draggable divider,
 * picture-strip indicators, a mouse layer over a text display, a count button and a search field.
 * The pictures with several states are strips of frames stacked vertically, and the state picks
 * the vertical offset to draw from. The divider and the count button report through their
 * listener, with value_ telling a running press or kick (1) from its end (0). The setters for
 * level, activity and count redraw only when something visible or stored has changed.
 */
#include "editor/controls/editor_views.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/controls/text_display.h"
#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
void setFrameCursor(CView* view, CCursorType cursor) {
  if (CFrame* frame = view->getFrame()) frame->setCursor(cursor);
}
}  // namespace

// ---- browser holder

BrowserHolder::BrowserHolder(CResizableScrollView* browser, const CRect& rect, CFrame* frame, CBitmap* background,
                             CBitmap* topBitmap, CBitmap* bottomBitmap)
    : CViewContainer(rect, frame, background), browser_(browser) {
  setCounted(topBitmap_, topBitmap);
  setCounted(bottomBitmap_, bottomBitmap);
  if (browser_) {
    placeBrowser();
    addView(browser_);
  }
}

BrowserHolder::~BrowserHolder() {
  setCounted(topBitmap_, static_cast<CBitmap*>(nullptr));
  setCounted(bottomBitmap_, static_cast<CBitmap*>(nullptr));
}

// The rectangle is in the holder's own coordinates and leaves a border of 2 pixels for the edge
// lines: a holder of 200 by 100 gives the browser (2, 2, 198, 98).
void BrowserHolder::placeBrowser() {
  if (!browser_) return;
  const CRect inner(2, 2, size.width() - 2, size.height() - 2);
  browser_->setViewSize(inner, false);
  browser_->setMouseableArea(inner);
}

// The browser is drawn first and the two bitmaps over it, so they can cover its upper and lower
// ends. The edge lines fill only the height between them; a missing bitmap counts as height 0 and
// the lines then reach that edge. These coordinates are the parent's, unlike those in
// placeBrowser.
void BrowserHolder::drawRect(CDrawContext* context, const CRect& update) {
  CViewContainer::drawRect(context, update);
  const CCoord topH = topBitmap_ ? topBitmap_->getHeight() : 0;
  const CCoord bottomH = bottomBitmap_ ? bottomBitmap_->getHeight() : 0;
  if (topBitmap_) topBitmap_->drawTransparent(context, CRect(size.left, size.top, size.right, size.top + topH));
  if (bottomBitmap_)
    bottomBitmap_->drawTransparent(context, CRect(size.left, size.bottom - bottomH, size.right, size.bottom));
  context->setDrawMode(kCopyMode);
  context->setLineStyle(kLineSolid);
  context->setLineWidth(1);
  const CCoord y0 = size.top + topH, y1 = size.bottom - bottomH;
  const struct {
    CCoord x;
    CColor colour;
  } lines[] = {{size.left, {85, 85, 85, 255}},
               {size.right - 1, {85, 85, 85, 255}},
               {size.left + 1, {6, 6, 6, 255}},
               {size.right - 2, {6, 6, 6, 255}}};
  for (const auto& l : lines) {
    context->setFrameColor(l.colour);
    context->drawLine(CPoint(l.x, y0), CPoint(l.x, y1));
  }
}

void BrowserHolder::setHolderSize(const CRect& rect) {
  // Kept because the parent must repaint the area the holder leaves as well as the one it now
  // covers.
  const CRect old = size;
  setViewSize(rect, false);
  setMouseableArea(rect);
  placeBrowser();
  if (isVisible() && getParentView()) getParentView()->invalidRect(CRect(old).unite(rect));
  setDirty(false);
}

// ---- vertical divider

VerticalDivider::VerticalDivider(const CRect& rect, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(rect, listener, tag, background), position_(rect.top) {
  setTransparency(true);
}

void VerticalDivider::setCursor(CCursorType cursor) { setFrameCursor(this, cursor); }

void VerticalDivider::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) {
    const CCoord w = bitmap->getWidth();
    const CCoord left = size.left + (size.width() - w) / 2;
    bitmap->drawTransparent(context, CRect(left, size.top, left + w, size.bottom));
  }
  setDirty(false);
}

// value_ stays 1 while the divider is held, and grabOffset_ keeps the grabbed point under the
// mouse. With the top at 300, a press at 304 stores 4, and a move to 350 then reports 346. The
// offset is taken from the mouseable area, so whoever moves the divider has to move that area
// along with the view.
CMouseEventResult VerticalDivider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  value_ = 1.0f;
  grabOffset_ = where.y - mouseableArea.top;
  return onMouseMoved(where, buttons);
}

// Without a press this only sets the cursor. During one it records the wanted position and tells
// the listener; the divider does not move itself.
CMouseEventResult VerticalDivider::onMouseMoved(CPoint& where, const CButtonState&) {
  setCursor(kCursorVSize);
  if (value_ == 0.0f) return kMouseEventHandled;
  position_ = where.y - grabOffset_;
  if (listener_) listener_->valueChanged(this);
  return kMouseEventHandled;
}

CMouseEventResult VerticalDivider::onMouseUp(CPoint& where, const CButtonState&) {
  if (value_ != 0.0f) position_ = where.y - grabOffset_;
  // Cleared before the listener is called, so that the listener can tell this final position from
  // those sent during the drag.
  value_ = 0.0f;
  if (listener_) listener_->valueChanged(this);
  setCursor(kCursorDefault);
  return kMouseEventHandled;
}

CMouseEventResult VerticalDivider::onMouseEntered(CPoint&, const CButtonState&) {
  setCursor(kCursorVSize);
  return kMouseEventHandled;
}

CMouseEventResult VerticalDivider::onMouseExited(CPoint&, const CButtonState&) {
  setCursor(kCursorDefault);
  return kMouseEventHandled;
}

bool VerticalDivider::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "VerticalDivider") == 0 || CControl::isTypeOf(type));
}

// ---- level indicator

LevelIndicator::LevelIndicator(const CRect& rect, CBitmap* bitmap, float minimum, float maximum, int32_t frameCount,
                               int32_t frameStep)
    : CView(rect), minimum_(minimum), maximum_(maximum), frameCount_(frameCount), frameStep_(frameStep) {
  setBackground(bitmap);
  // The indicator only displays: with the mouse off and an empty mouseable area it takes no
  // presses.
  setMouseEnabled(false);
  setMouseableArea(CRect());
}

void LevelIndicator::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground()) bitmap->drawTransparent(context, size, CPoint(0, frameOffset_));
  setDirty(false);
}

// Maps the range onto frames 0 to frameCount_ - 1, rounding to the nearest. With a range of 0 to
// 1, 11 frames and a step of 20, a value of 0.52 gives 5.2 + 0.5, cut to frame 5, offset 100.
void LevelIndicator::setValue(float value) {
  value_ = value;
  const float span = maximum_ - minimum_;
  double frame = 0.0;
  // A bad range or a level that is not a number shows the lowest frame.
  if (span != 0.0f && std::isfinite(value))
    frame = std::trunc(static_cast<double>(value - minimum_) / span * (frameCount_ - 1) + 0.5);
  const int32_t last = std::max(0, frameCount_ - 1);
  // Limited while still a double, because converting a number outside the int32_t range is
  // undefined. In the example above a value of 1.2 gives 12 and is held at frame 10.
  const int32_t f = frame < 0 ? 0 : frame > last ? last : static_cast<int32_t>(frame);
  const int32_t offset = f * frameStep_;
  if (offset != frameOffset_) {
    frameOffset_ = offset;
    invalid();
  }
}

// ---- effect image

EffectImageView::EffectImageView(const CRect& rect, CBitmap* bitmap) : CView(rect) { setBackground(bitmap); }

// The bitmap holds two pictures of equal height, inactive above active: one 80 high is drawn from
// 0 or from 40.
void EffectImageView::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground())
    bitmap->drawTransparent(context, size, CPoint(0, active_ ? bitmap->getHeight() / 2 : 0));
  setDirty(false);
}

void EffectImageView::setActive(bool state) {
  if (state == active_) return;
  active_ = state;
  invalid();
}

// ---- tooltip layer

CTextDisplayTooltipView::CTextDisplayTooltipView(CTextDisplay* display)
    : CView(display ? display->getViewSize() : CRect()), display_(display) {
  setTransparency(true);
}

// Paints nothing; drawing is the moment at which the mouse area is fitted to the display. It stops
// at the left edge of a visible scroll bar, so that the bar keeps its own mouse events. The bar's
// position is relative to the display, hence the sum: a display at 100 with its bar at 180 ends
// the area at 280.
void CTextDisplayTooltipView::draw(CDrawContext*) {
  if (display_) {
    CRect area = mouseableArea;
    CScrollbar* bar = display_->getVerticalScrollbar();
    area.right = bar && bar->isVisible() ? display_->getViewSize().left + bar->getViewSize().left
                                         : display_->getViewSize().right;
    setMouseableArea(area);
  }
  setDirty(false);
}

bool CTextDisplayTooltipView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                      const CButtonState& buttons) {
  // The layer lies over the display and would otherwise keep wheel turns from scrolling it.
  return display_ && display_->onWheel(where, axis, distance, buttons);
}

bool CTextDisplayTooltipView::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  // Called through CView to pick the overload without an axis.
  return display_ && static_cast<CView*>(display_)->onWheel(where, distance, buttons);
}

bool CTextDisplayTooltipView::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CTextDisplayTooltipView") == 0 || CView::isTypeOf(type));
}

// ---- count badge

CHoverKickButtonWithCount::CHoverKickButtonWithCount(const CRect& rect, CControlListener* listener, int32_t tag,
                                                     CBitmap* background, CFontDesc* font, const CColor& fontColor,
                                                     const CRect& textRect)
    : CControl(rect, listener, tag, background),
      heightOfOneImage(rect.height()),
      font_(font),
      fontColor_(fontColor),
      textRect_(textRect) {
  // The count starts at 0, and a button without a count is hidden until setCount shows it.
  setVisible(false);
}

void CHoverKickButtonWithCount::draw(CDrawContext* context) {
  if (count_ != 0) {
    // Hover and press each add one frame: for a button 18 high, 0 is the resting picture, 18
    // either state alone and 36 both together. The number is written only over the resting
    // picture.
    const CPoint offset(0, (hover_ ? heightOfOneImage : 0) + (pressed_ ? heightOfOneImage : 0));
    if (CBitmap* bitmap = getBackground()) {
      if (getTransparency()) bitmap->drawTransparent(context, size, offset);
      else bitmap->draw(context, size, offset);
    }
    if (!hover_ && !pressed_) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(static_cast<uint32_t>(count_)));
      if (font_) context->setFont(font_);
      context->setFontColor(fontColor_);
      context->drawString(text,
                          CRect(size.left + textRect_.left, size.top + textRect_.top, size.left + textRect_.right,
                                size.top + textRect_.bottom),
                          false, kCenterText);
    }
  }
  setDirty(false);
}

CMouseEventResult CHoverKickButtonWithCount::onMouseDown(CPoint&, const CButtonState& buttons) {
  hover_ = true;
  if (buttons & kLButton) {
    pressed_ = true;
    beginEdit();
    invalid();
    return kMouseEventHandled;
  }
  // A press without the left button while one is held cancels it: the edit ends, and the later
  // release finds pressed_ false and sends no kick.
  if (pressed_) {
    pressed_ = false;
    invalid();
    endEdit();
  }
  return kMouseEventNotHandled;
}

// Hover is followed during a press too, so dragging off the button and releasing there sends
// nothing.
CMouseEventResult CHoverKickButtonWithCount::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  const bool over = hitTest(where, buttons);
  if (over != hover_) {
    hover_ = over;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CHoverKickButtonWithCount::onMouseUp(CPoint&, const CButtonState&) {
  if (pressed_ && hover_) {
    // A kick is two calls in a row, first with 1 and then with 0, so value_ is back at rest
    // afterwards. A listener should act on the 1 alone, or it will act twice for one click.
    value_ = 1.0f;
    if (listener_) listener_->valueChanged(this);
    value_ = 0.0f;
    if (listener_) listener_->valueChanged(this);
  }
  pressed_ = false;
  invalid();
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CHoverKickButtonWithCount::onMouseEntered(CPoint&, const CButtonState&) {
  hover_ = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CHoverKickButtonWithCount::onMouseExited(CPoint&, const CButtonState&) {
  hover_ = false;
  invalid();
  return kMouseEventHandled;
}

bool CHoverKickButtonWithCount::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CHoverKickButtonWithCount") == 0 || CControl::isTypeOf(type));
}

// Going from 0 to 3 shows the button, 3 to 5 only redraws it, and 5 to 0 hides it. The first test
// for 0 must come before the assignment, since it asks about the old count.
void CHoverKickButtonWithCount::setCount(uint64_t count) {
  if (count == count_) return;
  if (count_ == 0) setVisible(true);
  count_ = count;
  invalid();
  if (count_ == 0) {
    setVisible(false);
    // A hidden button may get no exit event, and a hover left set would bring it back lit and
    // without its number.
    hover_ = false;
  }
}

// ---- search field

CVelmorSearchTextEdit::CVelmorSearchTextEdit(ISearchPlaceholder* editor, const CRect& rect, CControlListener* listener,
                                             int32_t tag, const char* text, CBitmap* background, int32_t style)
    : CTextEdit(rect, listener, tag, text, background, style), editor_(editor) {}

// The base ends the edit first, so the placeholder is decided on the field as the edit left it.
void CVelmorSearchTextEdit::looseFocus() {
  CTextEdit::looseFocus();
  if (editor_) editor_->updateSearchPlaceholder();
}

void CVelmorSearchTextEdit::takeFocus() {
  // A second call during an edit must not touch the placeholder or start the edit again. Otherwise
  // the placeholder goes first, before the base opens the field for typing.
  if (isEditing()) return;
  if (editor_) editor_->hideSearchPlaceholder();
  CTextEdit::takeFocus();
}

}  // namespace VSTGUI
