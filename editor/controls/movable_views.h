#pragma once
// Views the user drags around inside their parent: a plain movable control, a movable
// on/off button, a container that follows the pointer directly or glides towards it on
// a timer, one that comes to the front when clicked; a drag symbol that jumps to the
// pointer, and a position view (a handle on a track). Also the point distances the
// library offers.

#include <cstdint>
#include <memory>

#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/knobs.h"

namespace VSTGUI {

double pointDistance(const CPoint& a, const CPoint& b);
double distanceToCentre(const CPoint& p, const CRect& r);
// 0 inside the rectangle, else to its nearest edge or corner.
double distanceToRect(const CPoint& p, const CRect& r);

// Moves a view and its mouse area by (dx, dy) limited so that it stays inside its
// parent's area; answers the step taken.
CPoint moveInsideParent(CView& view, CCoord dx, CCoord dy);

class CMovableControl : public CControl {
 public:
  CMovableControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
  CMovableControl* newCopy() const override { return new CMovableControl(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  bool isTypeOf(const char* type) const override;

 private:
  bool dragging_ = false;
  CPoint lastPoint_;
};

class CMovableOnOffButton : public COnOffButton {
 public:
  CMovableOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
      : COnOffButton(size, listener, tag, background) {}
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

 private:
  bool dragging_ = false;
  CPoint lastPoint_;
};

class CMovableViewContainer : public CViewContainer {
 public:
  static constexpr CCoord kNoTarget = -666;
  static constexpr uint32_t kGlideMs = 50;
  // axisMode 0 or 3: both axes, 1: horizontal only, 2: vertical only.
  CMovableViewContainer(const CRect& size, CFrame* frame, CBitmap* background, int32_t axisMode);
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  // One glide step (the timer's notification).
  void notifyTimer();
  void setGlide(bool state) { glide_ = state; }
  const CPoint& getTarget() const { return target_; }
  CVSTGUITimer& getTimer() { return timer_; }

 private:
  void moveBy(CCoord dx, CCoord dy);
  bool dragging_ = false;
  int32_t axisMode_;
  bool glide_ = false;
  CVSTGUITimer timer_;
  CPoint target_{kNoTarget, kNoTarget};
  CPoint grabOffset_;
  CPoint lastPoint_;
};

class CMovableAutoFrontViewContainer : public CMovableViewContainer {
 public:
  CMovableAutoFrontViewContainer(const CRect& size, CFrame* frame, CBitmap* background)
      : CMovableViewContainer(size, frame, background, 3) {}
  ~CMovableAutoFrontViewContainer() override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  static CMovableAutoFrontViewContainer* front() { return front_; }

 private:
  static CMovableAutoFrontViewContainer* front_;
};

class DragSymbol : public CView {
 public:
  DragSymbol(const CRect& size, CBitmap* background);
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

 private:
  bool pressed_ = false;
  CPoint lastPoint_;
};

// A mouse-less horizontal slider over its full width showing a handle.
class CPosView : public CHorizontalSlider {
 public:
  CPosView(const CRect& size, const CResourceDescription& handle);
  CPosView(const CRect& size, CBitmap* handle);
};

}  // namespace VSTGUI
