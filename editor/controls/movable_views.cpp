/*
 * Moves views under the mouse and measures point distances. A press stores the pointer position
 * and sets a drag flag, a move turns the pointer's travel into a step for the view, and a release
 * clears the flag. The control and the on/off button share helpers that hold the view inside its
 * parent. The container bounds the pointer instead or, when gliding, records a target that its
 * timer approaches.
 */
#include "editor/controls/movable_views.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VSTGUI {

double pointDistance(const CPoint& a, const CPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

double distanceToCentre(const CPoint& p, const CRect& r) {
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  return std::sqrt((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy));
}

// An axis on which the point lies within the rectangle's span adds nothing. For a rectangle from
// (10, 10) to (20, 20), the point (23, 24) has gaps 3 and 4 and the answer is 5.
double distanceToRect(const CPoint& p, const CRect& r) {
  const double dx = p.x < r.left ? r.left - p.x : p.x > r.right ? p.x - r.right : 0;
  const double dy = p.y < r.top ? r.top - p.y : p.y > r.bottom ? p.y - r.bottom : 0;
  return std::sqrt(dx * dx + dy * dy);
}

namespace {

// The mouse area takes the same step rather than a copy of the view's rectangle, so an area that
// differs from the view keeps its relative place.
void shift(CView& view, CCoord dx, CCoord dy) {
  CRect r = view.getViewSize();
  CRect m = view.getMouseableArea();
  view.setViewSize(r.offset(dx, dy));
  view.setMouseableArea(m.offset(dx, dy));
}

}  // namespace

CPoint moveInsideParent(CView& view, CCoord dx, CCoord dy) {
  const CRect& r = view.getViewSize();
  if (const CViewContainer* parent = view.getParentView()) {
    // Children sit in their parent's own coordinates, so its area starts at (0, 0).
    const CCoord w = parent->getWidth(), h = parent->getHeight();
    // A view from 30 to 80 in a parent 100 wide may move by -30 to 20, so a dx of 40 becomes 20.
    dx = std::clamp(dx, -r.left, w - r.right);
    dy = std::clamp(dy, -r.top, h - r.bottom);
  }
  view.invalid();
  shift(view, dx, dy);
  view.invalid();
  return CPoint(dx, dy);
}

// ---- movable control and button

namespace {

// A base class that handled the press itself keeps it, and no drag starts. The flag is not cleared
// here, so callers reset it first.
CMouseEventResult dragPress(bool& dragging, CPoint& last, CMouseEventResult base, const CPoint& where) {
  if (base != kMouseEventHandled) {
    dragging = true;
    last = where;
  }
  return kMouseEventHandled;
}

void dragMove(CView& view, CPoint& last, const CPoint& where) {
  const CPoint step = moveInsideParent(view, where.x - last.x, where.y - last.y);
  // Advances by the step taken, not by the pointer's travel. If the pointer goes 40 and the view
  // 20, the view rests at the border on the way back until the pointer has returned those 20.
  last.offset(step.x, step.y);
}

}  // namespace

CMovableControl::CMovableControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

void CMovableControl::draw(CDrawContext* context) {
  if (CBitmap* bg = getBackground()) bg->draw(context, size);
  setDirty(false);
}

CMouseEventResult CMovableControl::onMouseDown(CPoint& where, const CButtonState& buttons) {
  dragging_ = false;
  return dragPress(dragging_, lastPoint_, CControl::onMouseDown(where, buttons), where);
}

CMouseEventResult CMovableControl::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return CControl::onMouseMoved(where, buttons);
  dragMove(*this, lastPoint_, where);
  return kMouseEventHandled;
}

CMouseEventResult CMovableControl::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return CControl::onMouseUp(where, buttons);
  dragging_ = false;
  return kMouseEventHandled;
}

bool CMovableControl::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CMovableControl") == 0) || CControl::isTypeOf(type);
}

CMouseEventResult CMovableOnOffButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  dragging_ = false;
  return dragPress(dragging_, lastPoint_, COnOffButton::onMouseDown(where, buttons), where);
}

CMouseEventResult CMovableOnOffButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return COnOffButton::onMouseMoved(where, buttons);
  dragMove(*this, lastPoint_, where);
  return kMouseEventHandled;
}

CMouseEventResult CMovableOnOffButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return COnOffButton::onMouseUp(where, buttons);
  dragging_ = false;
  return kMouseEventHandled;
}

// ---- movable container

CMovableViewContainer::CMovableViewContainer(const CRect& size, CFrame* frame, CBitmap* background, int32_t axisMode)
    : CViewContainer(size, frame, background),
      axisMode_(axisMode),
      timer_([this](CVSTGUITimer*) { notifyTimer(); }, kGlideMs) {}

// Takes the step as given, without the parent limits of moveInsideParent.
void CMovableViewContainer::moveBy(CCoord dx, CCoord dy) {
  invalid();
  shift(*this, dx, dy);
  invalid();
}

CMouseEventResult CMovableViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  dragging_ = false;
  // The base class gets the press first, so a press taken there does not drag the container.
  const CMouseEventResult own = CViewContainer::onMouseDown(where, buttons);
  if (own != kMouseEventNotHandled) return own;
  dragging_ = true;
  lastPoint_ = where;
  if (glide_) {
    grabOffset_ = CPoint(where.x - size.left, where.y - size.top);
    timer_.start();
  }
  return kMouseEventHandled;
}

CMouseEventResult CMovableViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!dragging_) return CViewContainer::onMouseMoved(where, buttons);
  if (glide_) {
    invalid();
    target_.x = axisMode_ == 2 ? size.left : where.x - grabOffset_.x;
    target_.y = axisMode_ == 1 ? size.top : where.y - grabOffset_.y;
    return kMouseEventHandled;
  }
  CPoint p = where;
  CCoord dx = 0, dy = 0;
  const CViewContainer* parent = getParentView();
  const CCoord pw = parent ? parent->getWidth() : 0, ph = parent ? parent->getHeight() : 0;
  if (axisMode_ != 2) {
    // Bounds the pointer, not the rectangle: in a parent 200 wide, a pointer at 250 counts as 195.
    // The inner max keeps the limits in order when the parent is narrow or absent.
    p.x = std::clamp<CCoord>(p.x, 5, std::max<CCoord>(5, pw - 5));
    dx = p.x - lastPoint_.x;
  }
  if (axisMode_ != 1) {
    p.y = std::clamp<CCoord>(p.y, 5, std::max<CCoord>(5, ph - 5));
    dy = p.y - lastPoint_.y;
  }
  moveBy(dx, dy);
  lastPoint_ = p;
  return kMouseEventHandled;
}

CMouseEventResult CMovableViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  timer_.stop();
  if (!dragging_) return CViewContainer::onMouseUp(where, buttons);
  dragging_ = false;
  // Without this the next glide would set off towards the old target before its first move.
  target_ = CPoint(kNoTarget, kNoTarget);
  return kMouseEventHandled;
}

void CMovableViewContainer::notifyTimer() {
  if (!dragging_ || !glide_ || target_.x == kNoTarget) return;
  // At most 100 per tick and axis: a target 250 away takes steps of 100, 100 and 50.
  const CCoord sx = axisMode_ == 2 ? 0 : std::clamp<CCoord>(target_.x - size.left, -100, 100);
  const CCoord sy = axisMode_ == 1 ? 0 : std::clamp<CCoord>(target_.y - size.top, -100, 100);
  if (sx == 0 && sy == 0) return;
  moveBy(sx, sy);
}

// Shared by the instances of this class whatever their parent, and not an owner, so the destructor
// has to clear it.
CMovableAutoFrontViewContainer* CMovableAutoFrontViewContainer::front_ = nullptr;

CMovableAutoFrontViewContainer::~CMovableAutoFrontViewContainer() {
  if (front_ == this) front_ = nullptr;
}

CMouseEventResult CMovableAutoFrontViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (front_ != this) {
    if (CViewContainer* parent = getParentView()) {
      // The extra count keeps this object alive while it is out of the parent. Adding it again
      // puts it last among the children, and so in front.
      remember();
      parent->removeView(this, false);
      parent->addView(this);
      forget();
      front_ = this;
    }
  }
  return CMovableViewContainer::onMouseDown(where, buttons);
}

// ---- drag symbol and position view

DragSymbol::DragSymbol(const CRect& size, CBitmap* background) : CView(size) {
  setBackground(background);
  setMouseableArea(CRect());
}

CMouseEventResult DragSymbol::onMouseDown(CPoint& where, const CButtonState&) {
  pressed_ = true;
  lastPoint_ = where;
  return kMouseEventHandled;
}

CMouseEventResult DragSymbol::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isVisible()) {
    // A hidden symbol is about to appear, so it first becomes the last child, to lie over its
    // siblings.
    if (CViewContainer* parent = getParentView()) {
      remember();
      parent->removeView(this, false);
      parent->addView(this);
      forget();
    }
  }
  setVisible(true);
  invalid();
  CRect r = size;
  setViewSize(r.moveTo(where.x, where.y));
  invalid();
  lastPoint_ = where;
  return kMouseEventHandled;
}

CMouseEventResult DragSymbol::onMouseUp(CPoint& where, const CButtonState& buttons) {
  pressed_ = false;
  return CView::onMouseUp(where, buttons);
}

namespace {

// A loaded picture whose count goes once the slider has taken its own.
struct LoadedPicture {
  explicit LoadedPicture(const CResourceDescription& desc) : bitmap(new CBitmap(desc)) {}
  ~LoadedPicture() { bitmap->forget(); }
  CBitmap* bitmap;
};

}  // namespace

// The temporary lives until the delegated constructor has returned, so the bitmap still has its
// first count while the slider is built.
CPosView::CPosView(const CRect& size, const CResourceDescription& handle)
    : CPosView(size, LoadedPicture(handle).bitmap) {}

CPosView::CPosView(const CRect& size, CBitmap* handle) : CHorizontalSlider(size, nullptr, 0, nullptr, handle) {
  setMouseEnabled(false);
}

}  // namespace VSTGUI
