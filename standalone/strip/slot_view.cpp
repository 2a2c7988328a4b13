/*
 * Turns mouse events on a slot's three invisible areas into background looks, clicks and drags,
 * and hands the clicks and drags to the owner by slot index. A press records pressedArea and
 * mouseDownPoint, moves are measured from that point, and the release either drops the slot or, on
 * the name, shows its effect. The index is read from the switch's tag and not stored separately,
 * so the placeholder name, the owner calls and the switch's reports agree on it.
 */
#include "standalone/strip/slot_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/controls/label.h"
#include "standalone/strip/standalone_editor.h"

using namespace VSTGUI;

namespace {
constexpr CColor kNameColour{66, 40, 6, 255};
constexpr CColor kBypassedNameColour{33, 22, 0, 255};
constexpr int32_t kOnOffAlphaThreshold = 200;
}  // namespace

void ViewSizeAnimationWithListener::animationStart(CView* view, const char* name) {
  ViewSizeAnimation::animationStart(view, name);
  if (listener_) listener_->onAnimationStart(view, name);
}

void ViewSizeAnimationWithListener::animationTick(CView* view, const char* name, float pos) {
  // The base step runs first, so the listener finds the view already at the size for this tick.
  ViewSizeAnimation::animationTick(view, name, pos);
  if (listener_) listener_->onAnimationTick(view, name, pos);
}

void ViewSizeAnimationWithListener::animationFinished(CView* view, const char* name, bool wasCanceled) {
  ViewSizeAnimation::animationFinished(view, name, wasCanceled);
  if (listener_) listener_->onAnimationEnd(view, name, wasCanceled);
}

// ---- mouse areas

CMouseEventResult VelmorSlotView::VelmorSlotViewHelperView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  return slot_->areaDown(this, where, buttons);
}
CMouseEventResult VelmorSlotView::VelmorSlotViewHelperView::onMouseUp(CPoint& where, const CButtonState& buttons) {
  return slot_->areaUp(this, where, buttons);
}
CMouseEventResult VelmorSlotView::VelmorSlotViewHelperView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  return slot_->areaMoved(this, where, buttons);
}
CMouseEventResult VelmorSlotView::VelmorSlotViewHelperView::onMouseEntered(CPoint&, const CButtonState&) {
  slot_->areaEntered(this);
  return kMouseEventHandled;
}
CMouseEventResult VelmorSlotView::VelmorSlotViewHelperView::onMouseExited(CPoint&, const CButtonState&) {
  slot_->areaExited(this);
  return kMouseEventHandled;
}

// ---- slot view

VelmorSlotView::VelmorSlotView(VelmorSlotViewListener* owner, CControlListener* switchListener, const CRect& size,
                               int32_t index)
    : CViewContainer(size), editor(owner) {
  setTransparency(true);
  // Later children lie on top, so this area gets only the presses that the name, the grip and the
  // switch leave over.
  wholeArea = new VelmorSlotViewHelperView(CRect(0, 0, 247, 43), this);
  addView(wholeArea);
  label = new CTextLabel(CRect(26, 16, 209, 28), "");
  label->setFont(editorFont(11));
  label->setFontColor(kNameColour);
  label->setHoriAlign(kCenterText);
  label->setTransparency(true);
  label->setMouseEnabled(false);
  addView(label);
  nameArea = new VelmorSlotViewHelperView(CRect(24, 6, 211, 37), this);
  addView(nameArea);
  gripArea = new VelmorSlotViewHelperView(CRect(0, 0, 21, 43), this);
  addView(gripArea);
  CBitmap* onOff = editor->getSlotOnOffBitmap();
  // The switch takes a quarter of the bitmap's height: 160 pixels give 40.
  const CCoord w = onOff ? onOff->getWidth() : 38, h = onOff ? onOff->getHeight() / 4 : 40;
  onOffButton = new CHoverOnOffButton(CRect(211, 1, 211 + w, 1 + h), switchListener, kOnOffTag + index, onOff);
  onOffButton->setAlphaThreshold(kOnOffAlphaThreshold);
  onOffButton->setValue(1.0f);
  addView(onOffButton);
}

VelmorSlotView::~VelmorSlotView() {
  // The timer's callback holds a bare pointer to this display, so it must not fire once
  // destruction has begun.
  if (holdTimer) holdTimer->stop();
  holdTimer.reset();
}

int32_t VelmorSlotView::getIndex() const { return onOffButton->getTag() - kOnOffTag; }

bool VelmorSlotView::isOn() const { return onOffButton->getValue() >= 0.5f; }

// The picture depends on the switch's current value, so a change of the switch has to come before
// the look is chosen.
void VelmorSlotView::setLook(Look look) { setBackground(editor->displayBitmap(isOn(), look)); }

void VelmorSlotView::reset() {
  setName(nullptr);
  onOffButton->setValue(1.0f);
  setBackground(editor->displayBitmap(true, kNormal));
  setVisible(true);
  invalid();
}

// A null or empty name gives an italic placeholder counted from one, so index 2 reads "Effect 3".
// The named flag keeps the two cases apart for copyFrom and setIndex.
void VelmorSlotView::setName(const char* name) {
  if (name && *name) {
    label->setText(name);
    label->setFont(editorFont(11));
    label->setTxtFace(kNormalFace);
    nameArea->setTooltip(name);
    named = true;
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "Effect %d", getIndex() + 1);
    label->setText(text);
    label->setFont(sharedFont("Arial", 11, kItalicFace));
    label->setTxtFace(kItalicFace);
    nameArea->setTooltip(nullptr);
    named = false;
  }
  label->invalid();
}

void VelmorSlotView::setBypassed(bool bypassed) {
  onOffButton->setValue(bypassed ? 0.0f : 1.0f);
  setBackground(editor->displayBitmap(!bypassed, kNormal));
  label->setFontColor(bypassed ? kBypassedNameColour : kNameColour);
  invalid();
}

void VelmorSlotView::copyFrom(VelmorSlotView* other) {
  // An unnamed source is passed on as null, so the placeholder shows this display's own number and
  // not the source's.
  setName(other->named ? other->label->getText() : nullptr);
  // setName leaves the colour alone, so the bypass colour has to be copied separately.
  label->setFontColor(other->label->getFontColor());
  onOffButton->setValue(other->onOffButton->getValue());
  setBackground(other->getBackground());
  invalid();
  setVisible(other->isVisible());
  invalid();
}

void VelmorSlotView::setIndex(int32_t index) {
  // The tag changes first, because setName builds the placeholder from getIndex().
  onOffButton->setTag(kOnOffTag + index);
  if (!named) setName(nullptr);
}

void VelmorSlotView::hide() {
  invalid();
  setVisible(false);
}

int32_t VelmorSlotView::notify(const char* message) {
  if (!message || std::strcmp(message, kMsgTimerFired) != 0) return 0;
  // The timer repeats until it is stopped, and one hold should start one drag.
  if (holdTimer) holdTimer->stop();
  // A release sets pressedArea to null, so a timer that fires after it starts nothing.
  if (!dragging && pressedArea == nameArea) {
    startDrag();
    // startDrag has just moved mouseDownPoint by 2, so taking 2 off restores the press point and
    // the reported offset is (-2, -2).
    CPoint pressed(mouseDownPoint.x - 2, mouseDownPoint.y - 2);
    editor->dragSlot(getIndex(), CPoint(pressed.x - mouseDownPoint.x, pressed.y - mouseDownPoint.y));
  }
  return 1;
}

void VelmorSlotView::startDrag() {
  dragging = true;
  setLook(kDrag);
  invalid();
  // Moving the origin makes later offsets 2 pixels smaller on both axes. Code that measured an
  // offset before this call has to correct it.
  mouseDownPoint.offset(2, 2);
}

CPoint VelmorSlotView::offsetOf(VelmorSlotViewHelperView* area, const CPoint& where) const {
  CPoint p = where;
  area->localToFrame(p);
  return CPoint(p.x - mouseDownPoint.x, p.y - mouseDownPoint.y);
}

CMouseEventResult VelmorSlotView::areaDown(VelmorSlotViewHelperView* area, CPoint& where, const CButtonState& buttons) {
  // Masking out kDoubleClick lets the second press of a quick pair count as an ordinary one;
  // another button or a held modifier key fails the comparison.
  if ((buttons & ~kDoubleClick) != kLButton) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  pressedArea = area;
  mouseDownPoint = where;
  area->localToFrame(mouseDownPoint);
  if (area == nameArea) {
    setLook(kClicked);
    invalid();
    if (!holdTimer) {
      holdTimer = std::make_unique<CVSTGUITimer>([this](CVSTGUITimer*) { notify(kMsgTimerFired); }, kHoldMs);
    }
    holdTimer->start();
  } else {
    startDrag();
    // Reports the drag at once, with offset (-2, -2), without waiting for the first real move.
    areaMoved(area, where, buttons);
  }
  return kMouseEventHandled;
}

CMouseEventResult VelmorSlotView::areaMoved(VelmorSlotViewHelperView* area, CPoint& where, const CButtonState&) {
  // With no press pending pressedArea is null, so plain hovering ends here.
  if (area != pressedArea) return kMouseEventHandled;
  CPoint offset = offsetOf(area, where);
  if (!dragging && (std::abs(offset.x) > kDragStart || std::abs(offset.y) > kDragStart)) {
    startDrag();
    // The offset was measured before the origin moved. A press at x 100 dragged to 106 gives 6,
    // which passes the limit of 5; less 2 it is 4, the same as measuring from the new origin at
    // 102.
    offset.offset(-2, -2);
  }
  if (dragging) editor->dragSlot(getIndex(), offset);
  return kMouseEventHandled;
}

CMouseEventResult VelmorSlotView::areaUp(VelmorSlotViewHelperView* area, CPoint& where, const CButtonState&) {
  if (dragging) {
    const CPoint offset = offsetOf(area, where);
    // Cleared before the call, so isDragging() is already false while the owner handles the drop.
    dragging = false;
    editor->dropSlot(getIndex(), offset);
  } else if (area == nameArea && area->getViewSize().pointInside(where)) {
    editor->showSlotEffect(getIndex());
  }
  setLook(kNormal);
  invalid();
  pressedArea = nullptr;
  return kMouseEventHandled;
}

void VelmorSlotView::areaEntered(VelmorSlotViewHelperView* area) {
  setLook(area == nameArea ? kHoverDisplay : area == gripArea ? kHover : kNormal);
  invalid();
}

void VelmorSlotView::areaExited(VelmorSlotViewHelperView*) {
  setLook(kNormal);
  invalid();
}
