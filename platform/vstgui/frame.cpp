/*
 * Runs the root view of a window. Pointer, wheel and key events go to the modal view, the focus
 * view or the container's own dispatch, while changed areas gather in one invalid rectangle. An
 * idle pass pumps window events, fires due timers, advances the tooltip and redraws last, so
 * changes made by the earlier steps show in the same pass. Several raw view pointers (focus,
 * hover, press, modal, tooltip) are shared by these paths and must be cleared when their view
 * leaves the tree. Timers sit in one list for the whole process, so the idle of one frame also
 * fires timers made for another.
 */
#include "platform/vstgui/frame.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/vstgui/animator.h"
#include "platform/vstgui/mouse_observer.h"

namespace VSTGUI {

std::unique_ptr<CPlatformWindow> createX11Window(CFrame& frame, void* parent);

namespace {

// Atomic, so the factory can be swapped from another thread. A null factory leaves frames
// offscreen.
std::atomic<CPlatformWindowFactory> windowFactory{&createX11Window};

// A static local is built on first use, so timers that are themselves static can register whatever
// the order of initialisation.
std::vector<CVSTGUITimer*>& timers() {
  static std::vector<CVSTGUITimer*> list;  // user-interface thread only
  return list;
}

constexpr uint32_t kTooltipDelayMs = 1000;
constexpr uint32_t kTooltipShowMs = 5000;

uint32_t steadyMilliseconds() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Elapsed times are
  // taken by unsigned subtraction, which survives the wrap: 5 - 4294967291 gives 10.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void setPlatformWindowFactory(CPlatformWindowFactory factory) { windowFactory.store(factory); }

// ---- timers

CVSTGUITimer::CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t intervalMs)
    : callback_(std::move(callback)), interval_(intervalMs) {
  timers().push_back(this);
}

CVSTGUITimer::~CVSTGUITimer() {
  auto& list = timers();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Clearing armed_ makes the next fireDue only note the time, so the interval counts from that pass
// and not from this call. Starting a running timer begins its interval again.
void CVSTGUITimer::start() {
  running_ = true;
  armed_ = false;
}

void CVSTGUITimer::stop() { running_ = false; }

void CVSTGUITimer::fireDue(uint32_t nowMs) {
  // Iterates over a copy because a callback may create or destroy timers, which changes the list.
  const std::vector<CVSTGUITimer*> snapshot = timers();
  for (CVSTGUITimer* timer : snapshot) {
    auto& list = timers();
    // The pointer is looked up in the live list before it is used: a timer destroyed by an earlier
    // callback in this pass is still in the copy.
    if (std::find(list.begin(), list.end(), timer) == list.end() || !timer->running_) continue;
    if (!timer->armed_) {
      timer->armed_ = true;
      timer->lastFired_ = nowMs;
      continue;
    }
    // Missed periods are not made up. With interval 100 and a last firing at 1000, a pass at 1350
    // fires once, and the next is due at 1450.
    if (nowMs - timer->lastFired_ >= timer->interval_) {
      timer->lastFired_ = nowMs;
      if (timer->callback_) timer->callback_(timer);
    }
  }
}

// ---- frame

CFrame::CFrame(const CRect& rect, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, rect.width(), rect.height()), nullptr, nullptr),
      systemWindow_(systemWindow),
      editor_(editor),
      backBuffer_(std::make_unique<COffscreenContext>(rect.width(), rect.height())),
      ticks_(&steadyMilliseconds),
      uiThread_(std::this_thread::get_id()) {
  setFrame(this);
  // The whole frame starts out invalid, so the first redraw paints everything.
  invalidArea_ = size;
}

// The animator and the window go first, while the views still exist; removeAll then finds no
// window to tell about the text focus.
CFrame::~CFrame() {
  animator_.reset();
  window_.reset();
  tooltipView_ = nullptr;
  modalView_ = nullptr;
  removeAll(true);
  setCounted(tooltipTile_, static_cast<CBitmap*>(nullptr));
}

bool CFrame::open() {
  if (window_ || !systemWindow_) return window_ != nullptr;
  if (CPlatformWindowFactory factory = windowFactory.load()) window_ = factory(*this, systemWindow_);
  if (window_) {
    redraw(true);
  }
  return window_ != nullptr;
}

bool CFrame::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CFrame") == 0 || CViewContainer::isTypeOf(type));
}

uint32_t CFrame::getTicks() const { return ticks_ ? ticks_() : 0; }

// Clips to the frame; a rectangle wholly outside becomes empty and adds nothing. Two distant areas
// grow into the one rectangle that spans both.
void CFrame::invalidFrameRect(const CRect& rect) {
  CRect r = rect;
  r.bound(size);
  invalidArea_.unite(r);
}

// Only the width and height of rect count, as the frame's origin stays at 0, 0. The back buffer is
// replaced, so references from getBackBuffer end here, and a caller that passes false must see to
// a full redraw itself.
void CFrame::setViewSize(const CRect& rect, bool inval) {
  const CRect newSize(0, 0, rect.width(), rect.height());
  CView::setViewSize(newSize, false);
  mouseableArea = newSize;
  backBuffer_ = std::make_unique<COffscreenContext>(newSize.width(), newSize.height());
  if (window_) window_->resize(newSize.width(), newSize.height());
  if (inval) invalidArea_ = newSize;
}

// Walks down from the frame or the modal view, taking in each container the last child that is
// hit. A child that is hidden or has the mouse disabled is passed over with all its children.
// Gives null when only the frame itself is hit, but the modal view when none of its children is.
CView* CFrame::deepestViewAt(const CPoint& where) const {
  const CView* top = modalView_ ? modalView_ : this;
  CPoint p = where;
  if (modalView_) {
    if (!modalView_->isVisible() || !modalView_->getViewSize().pointInside(p)) return nullptr;
  }
  const CView* view = top;
  while (view->isContainer()) {
    const auto* container = static_cast<const CViewContainer*>(view);
    // Children are placed relative to their container: with a container at 100, 50, the point 130,
    // 70 becomes 30, 20 for its children. The frame's own point needs no shift.
    const CPoint local = view == this ? p : CPoint(p.x - view->getViewSize().left, p.y - view->getViewSize().top);
    const CView* hit = nullptr;
    for (int32_t i = container->getNbViews() - 1; i >= 0; --i) {
      CView* child = container->getView(i);
      if (child->isVisible() && child->getMouseEnabled() && child->hitTest(local, 0)) {
        hit = child;
        break;
      }
    }
    if (!hit) break;
    p = local;
    view = hit;
  }
  return view == this ? nullptr : const_cast<CView*>(view);
}

void CFrame::updateMouseOver(const CPoint& where, const CButtonState& buttons) {
  CView* target = deepestViewAt(where);
  if (target == mouseOverView_) return;
  if (CView* old = mouseOverView_) {
    // Cleared before the exit calls, so a nested update from one of them does not send the exit
    // twice.
    mouseOverView_ = nullptr;
    CPoint p = where;
    old->frameToLocal(p);
    old->onMouseExited(p, buttons);
    // Loops over a copy of the list, so observers may register or unregister from inside the call.
    for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_)) observer->onMouseExited(old, this);
  }
  mouseOverView_ = target;
  if (target) {
    for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_)) observer->onMouseEntered(target, this);
    CPoint p = where;
    target->frameToLocal(p);
    target->onMouseEntered(p, buttons);
  }
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
  hideTooltip();
  tooltipWaiting_ = false;
  for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_)) observer->onMouseDown(this, where);
  if (modalView_) {
    // A press outside the modal view stops here and does not reach the views behind it.
    if (!modalView_->isVisible() || !modalView_->hitTest(where, buttons)) return kMouseEventNotHandled;
    CPoint p = where;
    const CMouseEventResult result = modalView_->onMouseDown(p, buttons);
    // Only this result captures the pointer; a view that wants no move or release events returns
    // another one.
    if (result == kMouseEventHandled) mouseDownView_ = modalView_;
    return result;
  }
  return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
  const CMouseEventResult result = CViewContainer::onMouseUp(where, buttons);
  // Hover stands still while a view holds the press, so it is brought up to date on release.
  updateMouseOver(where, 0);
  return result;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  // Repeated events at the same point do not restart the tooltip's wait. A move with a button held
  // cancels it.
  if (where != tooltipPoint_) {
    hideTooltip();
    tooltipPoint_ = where;
    tooltipWaiting_ = tooltipsOn_ && (buttons & (kLButton | kMButton | kRButton)) == 0;
    tooltipSince_ = getTicks();
  }
  for (IMouseObserver* observer : std::vector<IMouseObserver*>(mouseObservers_)) observer->onMouseMoved(this, where);
  if (mouseDownView_) return CViewContainer::onMouseMoved(where, buttons);
  updateMouseOver(where, buttons);
  return kMouseEventHandled;
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons) {
  hideTooltip();
  if (modalView_) return modalView_->isVisible() && modalView_->onWheel(where, axis, distance, buttons);
  return CViewContainer::onWheel(where, axis, distance, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

int32_t CFrame::onKeyDown(VstKeyCode& keyCode) {
  // The modal view takes all keys, even those it does not handle; the focus view is not tried
  // after it.
  if (modalView_) return modalView_->onKeyDown(keyCode);
  return focusView_ ? focusView_->onKeyDown(keyCode) : -1;
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode) {
  if (modalView_) return modalView_->onKeyUp(keyCode);
  return focusView_ ? focusView_->onKeyUp(keyCode) : -1;
}

bool CFrame::setModalView(CView* view) {
  // One modal view at a time: a second is refused until the first is ended with a null view.
  if (view && modalView_) return false;
  if (modalView_) {
    CView* old = modalView_;
    modalView_ = nullptr;
    CViewContainer::removeView(old, false);
  }
  modalView_ = view;
  if (view) addView(view);
  return true;
}

void CFrame::setFocusView(CView* view) {
  if (view == focusView_) return;
  CView* old = focusView_;
  // Set before the old view is told, so that view already sees the new focus.
  focusView_ = view;
  if (old) old->looseFocus();
  // looseFocus may have moved the focus again; then this view no longer has it and must not be
  // told that it does.
  if (view && focusView_ == view) view->takeFocus();
  tellWindowOfTextFocus();
}

void CFrame::tellWindowOfTextFocus() {
  if (window_) window_->textEditing(focusView_ && focusView_->isTypeOf("CTextEdit"));
}

// Removing a container also removes its descendants, so each kept pointer is tested against the
// whole subtree. A pointer missed here would dangle.
void CFrame::onViewRemoved(CView* view) {
  auto within = [view](CView* v) {
    return v && (v == view || (view->isContainer() && static_cast<CViewContainer*>(view)->isChild(v, true)));
  };
  if (within(focusView_)) {
    focusView_ = nullptr;
    tellWindowOfTextFocus();
  }
  if (within(mouseOverView_)) mouseOverView_ = nullptr;
  if (within(mouseDownView_)) mouseDownView_ = nullptr;
  if (within(modalView_)) modalView_ = nullptr;
  if (within(tooltipView_)) tooltipView_ = nullptr;
}

bool CFrame::removeView(CView* view, bool forget) { return CViewContainer::removeView(view, forget); }

bool CFrame::removeAll(bool forget) {
  focusView_ = mouseOverView_ = modalView_ = tooltipView_ = nullptr;
  tellWindowOfTextFocus();
  return CViewContainer::removeAll(forget);
}

void CFrame::registerMouseObserver(IMouseObserver* observer) {
  // Duplicates are ignored, so an observer is called once per event.
  if (observer && std::find(mouseObservers_.begin(), mouseObservers_.end(), observer) == mouseObservers_.end())
    mouseObservers_.push_back(observer);
}

void CFrame::unregisterMouseObserver(IMouseObserver* observer) {
  mouseObservers_.erase(std::remove(mouseObservers_.begin(), mouseObservers_.end(), observer), mouseObservers_.end());
}

Animation::Animator* CFrame::getAnimator() {
  if (!animator_) animator_ = std::make_unique<Animation::Animator>(*this);
  return animator_.get();
}

void CFrame::setCursor(CCursorType cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  if (window_) window_->setCursor(cursor);
}

void CFrame::enableTooltips(bool state) {
  tooltipsOn_ = state;
  if (!state) {
    hideTooltip();
    tooltipWaiting_ = false;
  }
}

CView* CFrame::createTooltip(const char*, const CPoint&) { return nullptr; }

void CFrame::hideTooltip() {
  if (!tooltipView_) return;
  CView* view = tooltipView_;
  tooltipView_ = nullptr;
  removeView(view, true);
}

// Allows one try per rest, even when the view has no text. With rest beginning at 2000, the text
// is asked for at the first idle from 3001 on; a label shown at 3001 goes at the first idle from
// 8002 on.
void CFrame::tooltipIdle() {
  const uint32_t now = getTicks();
  if (tooltipView_ && now - tooltipShownAt_ > kTooltipShowMs) hideTooltip();
  if (!tooltipWaiting_ || now - tooltipSince_ <= kTooltipDelayMs) return;
  tooltipWaiting_ = false;
  if (!tooltipsOn_) return;
  CView* view = deepestViewAt(tooltipPoint_);
  const char* text = view ? view->getTooltipText() : nullptr;
  if (!text || !*text) return;
  if (CView* label = createTooltip(text, tooltipPoint_)) {
    addView(label);
    tooltipView_ = label;
    tooltipShownAt_ = now;
  }
}

void CFrame::doIdleStuff() {
  // Window events and timer callbacks may call idle again; the nested call returns at once.
  if (inIdle_) return;
  inIdle_ = true;
  if (window_) window_->pumpEvents(*this);
  CVSTGUITimer::fireDue(getTicks());
  tooltipIdle();
  redraw(false);
  inIdle_ = false;
}

void CFrame::idle() { doIdleStuff(); }

CRect CFrame::redraw(bool everything) {
  // Must run before the area is read, so that what it adds is drawn in this pass.
  collectDirty();
  if (everything) invalidArea_ = size;
  CRect area = invalidArea_;
  // Emptied before drawing, so an area invalidated by a view while it draws is kept for the next
  // pass.
  invalidArea_ = CRect();
  if (area.isEmpty()) return area;
  COffscreenContext& context = *backBuffer_;
  context.setOffset(CPoint());
  // Keeps the background fill and the views off pixels outside the area, which are not repainted
  // in this pass.
  context.setClipRect(area);
  context.setFillColor(getBackgroundColor());
  context.fillRect(area);
  CViewContainer::drawRect(&context, area);
  context.resetClipRect();
  if (window_) window_->present(context, area);
  return area;
}

}  // namespace VSTGUI
