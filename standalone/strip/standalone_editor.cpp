/*
 * Runs the life of an editor window: open makes the frame and then the views, close takes them
 * down again, and control changes in between go to the derived editor. It also manages a modal
 * page, whose handler can filter those changes, and a floating label that a timer hides. Changes
 * and idle calls that arrive while isOpen is false are dropped, which covers both building and
 * teardown.
 */
#include "standalone/strip/standalone_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace VSTGUI;

FloaterLabel::FloaterLabel(const CRect& size, const char* text, CFontDesc* font)
    : BrimTextLabel((size.left + size.right) / 2, size, text, nullptr, 0, true) {
  if (font) setFont(font);
}

int32_t FloaterTimerHandler::notify(const char* message) {
  if (!message || std::strcmp(message, kMsgTimerFired) != 0) return 0;
  if (editor_) editor_->hideFloater();
  return 1;
}

StandaloneEditor::StandaloneEditor(int32_t width, int32_t height) : rect(0, 0, width, height) {
  // The edges of rect_ are 16 bits wide, so a width or height above 32767 does not fit.
  rect_.right = static_cast<int16_t>(width);
  rect_.bottom = static_cast<int16_t>(height);
}

StandaloneEditor::~StandaloneEditor() {
  // The timer's callback uses the handler through a bare pointer, so the timer goes before the
  // handler is released.
  if (floaterTimer) floaterTimer->stop();
  floaterTimer.reset();
  setCounted(floaterTimerHandler, static_cast<FloaterTimerHandler*>(nullptr));
  setCounted(floaterFont, static_cast<CFontDesc*>(nullptr));
  // The derived editor closes itself (its views are its to release); what is left goes.
  if (frame) {
    frame->removeAll(true);
    delete frame;
    setFrame(nullptr);
  }
}

// The modal handler is owned here and deleted; the view is only forgotten, so its release must be
// settled by the caller.
void StandaloneEditor::clearModalFields() {
  modalPageId = 0;
  modalView = nullptr;
  delete modalHandler;
  modalHandler = nullptr;
}

void StandaloneEditor::createFrame() {
  auto* made = new CFrame(rect, parentWindow_, this);
  if (tickSource_) made->setTickSource(tickSource_);
  setFrame(made);
  made->open();
}

bool StandaloneEditor::open(void* parentWindow) {
  if (isOpen) return true;
  if (!PluginGUIEditor::open(parentWindow)) return false;
  clearModalFields();
  createFrame();
  buildView();
  // The frame drew itself when it opened, before the views and its background existed.
  if (frame) frame->invalid();
  // Set last, so that controls changing their values during buildView do not reach onValueChanged.
  isOpen = true;
  return true;
}

void StandaloneEditor::idle() {
  if (!isOpen) return;
  idleView();
  PluginGUIEditor::idle();
}

void StandaloneEditor::close() {
  if (!isOpen) return;
  releaseView();
  isOpen = false;
  // The label has to leave its container before removeAll, while both pointers are still valid.
  hideFloater();
  if (frame) frame->removeAll(true);
  clearModalFields();
  delete frame;
  setFrame(nullptr);
  floaterFrame = nullptr;
  PluginGUIEditor::close();
}

void StandaloneEditor::valueChanged(CControl* control) {
  if (!isOpen) return;
  if (StandaloneModalPageHandler* handler = modalHandler) {
    const int32_t flags = handler->filterValueChanged(control);
    // Bit 2 asks for the page to close and bit 1 lets the change go on; with 0 it stops here. The
    // handler is compared again because the filter itself may have closed or replaced the page.
    if ((flags & 2) && handler == modalHandler) closeModalPage();
    if (!(flags & 1)) return;
  }
  onValueChanged(control);
}

void StandaloneEditor::showModalPage(int32_t id, CView* view, StandaloneModalPageHandler* handler) {
  if (!frame || !view) {
    // The handler belongs to this editor from the call on, even when no page can be shown.
    delete handler;
    return;
  }
  closeModalPage();
  modalPageId = id;
  modalView = view;
  modalHandler = handler;
  frame->setModalView(view);
}

void StandaloneEditor::closeModalPage() {
  if (frame && frame->getModalView() == modalView && modalView) {
    CView* page = modalView;
    // Out of sight first, so that a redraw before the removal shows nothing of it.
    page->invalid();
    CRect r = page->getViewSize();
    // Mirrors the page to the left of x = 0: edges 100 and 300 shift by -400 to -300 and -100.
    const CCoord shift = -(r.left + r.right);
    r.offset(shift, 0);
    page->setViewSize(r, false);
    CRect m = page->getMouseableArea();
    page->setMouseableArea(m.offset(shift, 0));
    // The frame takes its modal view out without releasing it: that is ours to do.
    frame->setModalView(nullptr);
    page->forget();
  } else if (frame) {
    frame->setModalView(nullptr);
  }
  if (frame) frame->invalid();
  clearModalFields();
}

CRect StandaloneEditor::viewRectInFrame(CView* view, CView* stop) const {
  if (!view) return CRect();
  if (!stop) stop = frame;
  CRect r = view->getViewSize();
  // Adds each container's origin up to, but not including, stop or the outermost view. A view at
  // 10 inside containers at 50 and 20 lands at 80, or at 60 when stop is the container at 20.
  for (CViewContainer* p = view->getParentView(); p && p != stop && p->getParentView(); p = p->getParentView())
    r.offset(p->getViewSize().left, p->getViewSize().top);
  return r;
}

void StandaloneEditor::showFloaterValue(CView* view, int32_t value, CViewContainer* target) {
  // The longest value, -2147483648, needs 12 characters with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  showFloaterText(view, text, target);
}

void StandaloneEditor::showFloaterText(CView* view, const char* text, CViewContainer* target) {
  const CRect r = viewRectInFrame(view, target);
  showFloaterAt(CPoint((r.left + r.right) / 2, std::max<CCoord>(kFloaterMinTop, r.top - kFloaterRise)), text, target);
}

void StandaloneEditor::showFloaterAt(const CPoint& point, const char* text, CViewContainer* target) {
  if (!frame) return;
  // At an unchanged point the label is kept and only its text changes, which avoids rebuilding it
  // on each step of a moving control.
  if (floater && point != floaterPoint)
    hideFloater();
  else if (floaterTimer)
    floaterTimer->stop();
  if (floater) {
    floater->setTextAndFit(text);
  } else {
    floaterPoint = point;
    floaterFrame = target ? target : frame;
    // The wide rectangle only centres the label on point.x; fitToText then sizes it to the text.
    floater = new FloaterLabel(CRect(point.x - 1024, point.y - 8, point.x + 1024, point.y + 8), text, floaterFont);
    // A colour with zero alpha counts as unset and leaves the label's own.
    if (floaterColours[0].alpha) {
      floater->setFontColor(floaterColours[0]);
      floater->setFrameColor(floaterColours[0]);
    }
    if (floaterColours[1].alpha) floater->setBackColor(floaterColours[1]);
    floaterFrame->addView(floater);
    floater->fitToText();
  }
  if (!floaterTimerHandler) {
    floaterTimerHandler = new FloaterTimerHandler(this);
    FloaterTimerHandler* handler = floaterTimerHandler;
    floaterTimer = std::make_unique<CVSTGUITimer>([handler](CVSTGUITimer*) { handler->notify(kMsgTimerFired); },
                                                  kFloaterMs);
  }
  // Each call restarts the wait, so the label stays until kFloaterMs after the last one.
  floaterTimer->start();
  floater->invalid();
}

void StandaloneEditor::hideFloater() {
  if (!floater) return;
  floater->invalid();
  // Removal with true also releases the label, so the pointer is cleared right after.
  if (floaterFrame && floaterFrame->isChild(floater)) floaterFrame->removeView(floater, true);
  floater = nullptr;
  floaterFrame = nullptr;
  if (floaterTimer) floaterTimer->stop();
}
