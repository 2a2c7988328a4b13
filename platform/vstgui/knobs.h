#pragma once
// Knobs and sliders. Knob modes follow the host's setting (asked through the frame):
// 0 circular, 1 relative circular, 2 linear (vertical and horizontal drags).

#include "platform/vstgui/control.h"

namespace VSTGUI {

enum { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class CKnob : public CControl {
 public:
  CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  bool isTypeOf(const char* type) const override;

  // Pixels of a linear drag over the whole range (shift: ten times finer).
  void setZoomFactor(float pixels) { zoom_ = pixels; }
  void setStartAngle(float radians) { startAngle_ = radians; }
  void setRangeAngle(float radians) { rangeAngle_ = radians; }
  // The value a point on the knob stands for in the circular modes.
  float valueFromPoint(const CPoint& where) const;

 protected:
  float zoom_ = 200.0f;
  float startAngle_ = 3.926990817f;  // 225 degrees, counter-clockwise from 3 o'clock
  float rangeAngle_ = 4.71238898f;   // 270 degrees
  int32_t mode_ = kLinearMode;
  CPoint firstPoint_;
  float startValue_ = 0.0f;
  float startPointValue_ = 0.0f;
  bool dragging_ = false;
};

// A knob drawn from a film strip of frames stacked vertically, one per view height.
class CAnimKnob : public CKnob {
 public:
  CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
            const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  void setInverseBitmap(bool state) { inverse_ = state; }
  int32_t getNumSubPixmaps() const;
  // The frame drawn for the current value.
  int32_t currentFrame() const;
  bool isTypeOf(const char* type) const override;

 private:
  CPoint offset_;
  CCoord heightOfOneImage_;
  bool inverse_ = false;
};

// A slider whose handle moves along the view (horizontal or vertical).
class CSlider : public CControl {
 public:
  // kLeft and kBottom (the minimum at that end) are how the views already draw.
  enum Style { kHorizontal = 1 << 0, kVertical = 1 << 1, kLeft = 1 << 3, kBottom = 1 << 6 };
  CSlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          int32_t style);
  ~CSlider() override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  CRect handleRect() const;
  // Where the handle's travel starts inside the view (and its cross position), and the
  // length of the travel including the handle (0: the whole view).
  void setOffsetHandle(const CPoint& offset) { handleOffset_ = offset; }
  void setHandleRange(CCoord range) { handleRange_ = range; }

 private:
  float valueAt(const CPoint& where) const;
  CCoord travel(CCoord viewLength, CCoord handleLength) const;
  CPoint handleOffset_;
  CCoord handleRange_ = 0;
  CBitmap* handle_ = nullptr;
  int32_t style_;
  bool dragging_ = false;
};

class CHorizontalSlider : public CSlider {
 public:
  CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle)
      : CSlider(size, listener, tag, background, handle, kHorizontal) {}
};

class CVerticalSlider : public CSlider {
 public:
  CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle)
      : CSlider(size, listener, tag, background, handle, kVertical) {}
};

}  // namespace VSTGUI
