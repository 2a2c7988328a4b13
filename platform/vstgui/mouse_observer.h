#pragma once
// Watches the pointer over a whole frame: the frame tells every registered observer
// when the pointer enters or leaves a view, moves, or is pressed, before the views see
// the event.

#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CView;
class CFrame;

class IMouseObserver {
 public:
  virtual ~IMouseObserver() = default;
  virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
  virtual void onMouseExited(CView* view, CFrame* frame) = 0;
  // `where` in frame coordinates.
  virtual void onMouseMoved(CFrame* frame, const CPoint& where) = 0;
  virtual void onMouseDown(CFrame* frame, const CPoint& where) = 0;
};

}  // namespace VSTGUI
