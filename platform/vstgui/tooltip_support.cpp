/*
 * Shows a view's tooltip once the pointer has rested on it for the delay, and takes it down on
 * movement, a press or exit. Entering a view with a tooltip starts the timer, each real move
 * restarts it, and its firing adds a label to the frame. At most one label is up at a time.
 */
#include "platform/vstgui/tooltip_support.h"

#include <algorithm>

#include "platform/vstgui/frame.h"
#include "platform/vstgui/param_display.h"

namespace VSTGUI {

CView* makePlainTooltipLabel(CFrame& frame, const char* text, const CPoint& where) {
  COffscreenContext measure(1, 1);
  measure.setFont(CParamDisplay::defaultFont());
  const CCoord w = measure.getStringWidth(text) + 10, h = 16;
  // The inner max keeps the upper bound from dropping below 0, which std::clamp requires; a label
  // wider than the frame starts at 0.
  CCoord x = std::clamp<CCoord>(where.x, 0, std::max<CCoord>(0, frame.getWidth() - w));
  CCoord y = where.y + 20;
  // No room below, so it goes above: at y = 85 in a frame 100 high, 105 + 16 overflows and y
  // becomes 65.
  if (y + h > frame.getHeight()) y = std::max<CCoord>(0, where.y - h - 4);
  auto* label = new CTextLabel(CRect(x, y, x + w, y + h), text);
  label->setBackColor(frame.getTooltipBackColor());
  label->setFontColor(frame.getTooltipTextColor());
  label->setFrameColor(frame.getTooltipTextColor());
  label->setMouseEnabled(false);
  label->setMouseableArea(CRect());
  return label;
}

CTooltipSupport::CTooltipSupport(CFrame* frame, uint32_t delayMs)
    : frame_(frame),
      delay_(delayMs),
      timer_(std::make_unique<CVSTGUITimer>([this](CVSTGUITimer*) { fire(); }, delayMs)),
      maker_(&makePlainTooltipLabel) {}

CTooltipSupport::~CTooltipSupport() {
  timer_->stop();
  hide();
}

void CTooltipSupport::hide() {
  if (!label_) return;
  CView* label = label_;
  // Forgotten before removal, so a nested hide does nothing.
  label_ = nullptr;
  if (frame_ && frame_->isChild(label)) frame_->removeView(label, true);
}

void CTooltipSupport::onMouseEntered(CView* view) {
  hide();
  watched_ = view;
  const char* text = view ? view->getTooltipText() : nullptr;
  if (text && *text)
    timer_->start();
  else
    timer_->stop();
}

void CTooltipSupport::onMouseExited(CView* view) {
  // A late exit from an earlier view must not cancel the current one's tooltip.
  if (view != watched_) return;
  watched_ = nullptr;
  timer_->stop();
  hide();
}

void CTooltipSupport::onMouseMoved(const CPoint& where) {
  // A repeated report of the same point is no movement and must not hide the label.
  if (where == lastPoint_) return;
  lastPoint_ = where;
  if (label_) {
    // A move away takes the label down; resting again shows it anew.
    hide();
    if (watched_) timer_->start();
  } else if (timer_->isRunning()) {
    timer_->start();  // the rest starts again
  }
}

void CTooltipSupport::onMouseDown(const CPoint&) {
  timer_->stop();
  hide();
}

void CTooltipSupport::fire() {
  // Stopped first, so each rest fires once.
  timer_->stop();
  if (!frame_ || !watched_ || label_) return;
  // The view may have left the frame since the pointer entered it.
  if (!frame_->isChild(watched_, true)) {
    watched_ = nullptr;
    return;
  }
  const char* text = watched_->getTooltipText();
  if (!text || !*text || !maker_) return;
  if (CView* label = maker_(*frame_, text, lastPoint_)) {
    frame_->addView(label);
    label_ = label;
    shownText_ = text;
  }
}

}  // namespace VSTGUI
