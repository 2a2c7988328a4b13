/*
 * Implements a tree of views in which a container draws its children, routes input to them and
 * holds a counted reference on each. Points and rectangles arrive in the parent's coordinates, so
 * a container subtracts its own top left before passing them on. Redraw requests travel the other
 * way: invalidRect climbs to the frame and hands it a rectangle in frame coordinates, or just
 * leaves the dirty flag set for collectDirty to pick up later. A child that handles a press is
 * kept in mouseDownView_ and receives the moves and the release until that release or its removal.
 */
#include "platform/vstgui/view.h"

#include <algorithm>
#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

CView::CView(const CRect& rect) : size(rect), mouseableArea(rect) {}

// The parent link and the dirty flag are left at their defaults, so the copy starts outside any
// container and due for a redraw.
CView::CView(const CView& other)
    : CBaseObject(other),
      size(other.size),
      mouseableArea(other.mouseableArea),
      visible_(other.visible_),
      mouseEnabled_(other.mouseEnabled_),
      transparent_(other.transparent_),
      wantsFocus_(other.wantsFocus_),
      backOffset_(other.backOffset_),
      tooltipText_(other.tooltipText_),
      attributes_(other.attributes_) {
  // Goes through setCounted instead of the initializer list so that the copy takes its own count
  // on the bitmap, which the destructor gives back.
  setCounted(background_, other.background_);
}

CView::~CView() { setCounted(background_, static_cast<CBitmap*>(nullptr)); }

void CView::draw(CDrawContext* context) {
  if (background_) {
    if (transparent_)
      background_->drawTransparent(context, size, backOffset_);
    else
      background_->draw(context, size, backOffset_);
  }
  setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }

// The vertical axis falls through to the overload without an axis, so a view that overrides only
// that one still gets ordinary wheel turns; a horizontal turn is reported as not handled.
bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons) {
  return axis == kMouseWheelAxisY ? onWheel(where, distance, buttons) : false;
}
bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }
int32_t CView::onKeyDown(VstKeyCode&) { return -1; }
int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

// Tests the mouseable area, which setViewSize does not touch: moving a view leaves its mouse area
// where it was until setMouseableArea is called.
bool CView::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea.pointInside(where); }

bool CView::attached(CView* parent) {
  // The cast is unchecked, so the argument has to be a container or null.
  parent_ = static_cast<CViewContainer*>(parent);
  return true;
}

bool CView::removed(CView*) {
  parent_ = nullptr;
  return true;
}

bool CView::isTypeOf(const char* type) const { return type && std::strcmp(type, "CView") == 0; }

// Invalidates both the old and the new rectangle: a view moved from (0, 0, 10, 10) to (20, 0, 30,
// 10) needs the first erased and the second painted.
void CView::setViewSize(const CRect& rect, bool inval) {
  if (inval) invalid();
  size = rect;
  if (inval) invalid();
}

CFrame* CView::getFrame() const {
  const CView* view = this;
  while (view->parent_) view = view->parent_;
  // Null when the topmost ancestor is not a frame, which is the normal case for a view that is not
  // yet in a window.
  return dynamic_cast<CFrame*>(const_cast<CView*>(view));
}

CPoint& CView::localToFrame(CPoint& point) const {
  // The loop stops before the topmost container, so the frame's own origin is not added. For a
  // view in a container at (10, 20) directly inside the frame, (3, 4) becomes (13, 24).
  for (const CViewContainer* p = parent_; p && p->parent_; p = p->parent_) point.offset(p->size.left, p->size.top);
  return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
  for (const CViewContainer* p = parent_; p && p->parent_; p = p->parent_) point.offset(-p->size.left, -p->size.top);
  return point;
}

void CView::invalid() { invalidRect(size); }

void CView::invalidRect(const CRect& rect) {
  CFrame* frame = getFrame();
  // Without a frame, or on another thread, the request is only recorded in the atomic flag;
  // collectDirty turns it into a real invalidation later.
  if (!frame || !frame->isUIThread()) {
    setDirty(true);
    return;
  }
  // The frame's rectangle is already in frame coordinates and must not be shifted.
  if (frame == this) {
    frame->invalidFrameRect(rect);
    return;
  }
  setDirty(false);
  CPoint topLeft(rect.left, rect.top);
  localToFrame(topLeft);
  frame->invalidFrameRect(CRect(topLeft.x, topLeft.y, topLeft.x + rect.width(), topLeft.y + rect.height()));
}

void CView::setVisible(bool state) {
  if (visible_ == state) return;
  if (!state) invalid();
  visible_ = state;
  if (state) invalid();
}

void CView::setBackground(CBitmap* bitmap) {
  setCounted(background_, bitmap);
  // Leaves only a mark, so the new picture appears after the next collectDirty, not at once.
  setDirty(true);
}

void CView::setAttribute(uint32_t id, int32_t value) {
  for (auto& a : attributes_)
    if (a.first == id) {
      a.second = value;
      return;
    }
  attributes_.emplace_back(id, value);
}

// Leaves value untouched when the id is missing, so a caller may preset a default.
bool CView::getAttribute(uint32_t id, int32_t& value) const {
  for (const auto& a : attributes_)
    if (a.first == id) {
      value = a.second;
      return true;
    }
  return false;
}

// ---- containers

CViewContainer::CViewContainer(const CRect& rect, CFrame* frame, CBitmap* background) : CView(rect), frame_(frame) {
  if (background) setBackground(background);
}

CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) { return CViewContainer::addView(view, nullptr); }

// Takes over the caller's reference without adding one. A null or unknown `before` puts the view
// at the end, which is the front of the drawing order.
bool CViewContainer::addView(CView* view, CView* before) {
  if (!view) return false;
  auto at = before ? std::find(children_.begin(), children_.end(), before) : children_.end();
  children_.insert(at, view);
  // Has to precede invalid(), which finds the frame through the parent link set here.
  view->attached(this);
  view->invalid();
  return true;
}

bool CViewContainer::removeView(CView* view, bool forget) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return false;
  // Done while the parent link still exists; after removed() the view could no longer reach the
  // frame to have its area repainted.
  view->invalid();
  children_.erase(it);
  if (mouseDownView_ == view) mouseDownView_ = nullptr;
  if (CFrame* frame = getFrame()) frame->onViewRemoved(view);
  view->removed(this);
  // Comes last because it may delete the view. Without `forget` the container's count passes to
  // the caller.
  if (forget) view->forget();
  return true;
}

bool CViewContainer::removeAll(bool forget) {
  mouseDownView_ = nullptr;
  CFrame* frame = getFrame();
  // Takes each child off the list before the callbacks run and tests the list afresh every round,
  // so no iterator is held across them.
  while (!children_.empty()) {
    CView* view = children_.back();
    children_.pop_back();
    if (frame) frame->onViewRemoved(view);
    view->removed(this);
    if (forget) view->forget();
  }
  return true;
}

bool CViewContainer::isChild(const CView* view, bool deep) const {
  for (CView* child : children_) {
    if (child == view) return true;
    if (deep && child->isContainer() && static_cast<CViewContainer*>(child)->isChild(view, true)) return true;
  }
  return false;
}

CView* CViewContainer::getView(int32_t index) const {
  return index >= 0 && index < getNbViews() ? children_[static_cast<size_t>(index)] : nullptr;
}

// The index is the place after the move. With A, B, C, moving A to 2 erases it, leaving B, C, and
// inserts at the end: B, C, A, so A is now in front.
bool CViewContainer::changeViewZOrder(CView* view, int32_t newIndex) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end() || newIndex < 0 || newIndex >= getNbViews()) return false;
  children_.erase(it);
  children_.insert(children_.begin() + newIndex, view);
  view->invalid();
  return true;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
  CPoint local(where.x - size.left, where.y - size.top);
  // Walks backwards because the last child is drawn on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getViewSize().pointInside(local)) continue;
    if (deep && child->isContainer()) {
      // When nothing inside a child container is hit, the container itself is the answer.
      if (CView* inner = static_cast<CViewContainer*>(child)->getViewAt(local, true)) return inner;
    }
    return child;
  }
  return nullptr;
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  if (CBitmap* bitmap = getBackground()) {
    // Starts at zero because drawRect has already moved the context's offset to this container's
    // origin.
    CRect whole(0, 0, size.width(), size.height());
    bitmap->draw(context, whole, getBackOffset());
  } else if (!getTransparency()) {
    context->setFillColor(backgroundColor_);
    context->fillRect(rect);
  }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  const CPoint savedOffset = context->getOffset();
  const CRect savedClip = context->getClipRect();
  CRect area = size;
  // For a container at (10, 20, 110, 120) and an update of (0, 0, 50, 50), the area is (10, 20,
  // 50, 50) and the local rectangle below (0, 0, 40, 30).
  area.bound(updateRect).bound(savedClip);
  if (area.isEmpty()) return;
  context->setClipRect(area);
  context->setOffset(CPoint(savedOffset.x + size.left, savedOffset.y + size.top));
  CRect local = area;
  local.offset(-size.left, -size.top);
  drawBackgroundRect(context, local);
  for (CView* child : children_) {
    if (!child->isVisible() || !child->checkUpdate(local)) continue;
    CRect childClip = child->getViewSize();
    childClip.bound(local);
    if (childClip.isEmpty()) continue;
    context->setClipRect(childClip);
    child->drawRect(context, local);
  }
  // The offset goes back first, since the saved clip was read under it.
  context->setOffset(savedOffset);
  context->setClipRect(savedClip);
  setDirty(false);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  CPoint local(where.x - size.left, where.y - size.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
    // Each child gets its own copy, so a handler that changes the point does not affect the next
    // one tried.
    CPoint p = local;
    // The handler may take the child out of its container; this extra count keeps the object alive
    // until the result has been dealt with.
    child->remember();
    const CMouseEventResult result = child->onMouseDown(p, buttons);
    if (result != kMouseEventNotHandled) {
      // A count of one means only the temporary reference is left, so the child must not be
      // remembered for later moves.
      if (result == kMouseEventHandled && child->getNbReference() > 1) mouseDownView_ = child;
      child->forget();
      return result;
    }
    child->forget();
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView_) return kMouseEventNotHandled;
  CView* view = mouseDownView_;
  // Cleared before the call, so the handler finds no press in progress and may remove the view.
  mouseDownView_ = nullptr;
  CPoint local(where.x - size.left, where.y - size.top);
  view->remember();
  const CMouseEventResult result = view->onMouseUp(local, buttons);
  view->forget();
  return result;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView_) return kMouseEventNotHandled;
  CPoint local(where.x - size.left, where.y - size.top);
  return mouseDownView_->onMouseMoved(local, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  const CPoint local(where.x - size.left, where.y - size.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    // A child that declines the wheel lets the search go on to those behind it.
    if (child->isVisible() && child->getMouseEnabled() && child->getMouseableArea().pointInside(local) &&
        child->onWheel(local, axis, distance, buttons))
      return true;
  }
  return false;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
  const CPoint local(where.x - size.left, where.y - size.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    // Unlike the wheel, the frontmost visible child under the point decides alone; a refusal is
    // not offered to views behind it.
    if (child->isVisible() && child->getViewSize().pointInside(local)) return child->onDrop(drag, local);
  }
  return false;
}

bool CViewContainer::hitTest(const CPoint& where, const CButtonState&) { return size.pointInside(where); }

bool CViewContainer::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CViewContainer") == 0 || CView::isTypeOf(type));
}

bool CViewContainer::attached(CView* parent) { return CView::attached(parent); }
bool CViewContainer::removed(CView* parent) { return CView::removed(parent); }

bool CViewContainer::collectDirty() {
  bool any = false;
  for (CView* child : children_) {
    // A hidden child keeps its flag, so the change is still pending when it is shown.
    if (!child->isVisible()) continue;
    if (child->isContainer() && static_cast<CViewContainer*>(child)->collectDirty()) any = true;
    if (child->isDirty()) {
      child->invalid();
      any = true;
    }
  }
  return any;
}

}  // namespace VSTGUI
