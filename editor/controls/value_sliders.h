#pragma once
// Value controls on the toolkit's slider and film-strip knob: a range slider with two
// handles, a slider showing its distance from the centre as a bar, and a knob whose
// strip may repeat over the range, with linear dragging, limits and snapping.

#include <cstdint>

#include "platform/vstgui/knobs.h"

namespace VSTGUI {

class DoubleSlider : public CSlider {
 public:
  // Style bits beside the direction: without either of these the values run from the
  // right or the bottom.
  static constexpr int32_t kFromLeft = 0x8, kFromTop = 0x20;
  DoubleSlider(const CRect& size, CControlListener* listener, int32_t tag, CCoord travelStart, CCoord travelEnd,
               CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style, CBitmap* secondHandle,
               CBitmap* rangeBitmap);
  ~DoubleSlider() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

  float getHighValue() const { return highValue_; }
  void setHighValue(float v) { highValue_ = v; }
  float getMinGap() const { return minGap_; }
  void setFreeClick(bool state) { freeClick_ = state; }
  void setZoomFactor(float zoom) { zoom_ = zoom; }
  bool isHighGrabbed() const { return grabbedHigh_; }
  // The two handles' rectangles for the current values.
  CRect firstHandleRect() const;
  CRect secondHandleRect() const;

 private:
  bool horizontal() const { return (style_ & kHorizontal) != 0; }
  bool inverse() const { return !(style_ & (kFromLeft | kFromTop)); }
  CCoord along(const CPoint& p) const { return horizontal() ? p.x : p.y; }
  CRect handleRectAt(float value, CCoord travel, CCoord w, CCoord h) const;
  float pointerValue(const CPoint& where, const CButtonState& buttons) const;

  CBitmap* handle_ = nullptr;
  CBitmap* secondHandle_ = nullptr;
  CBitmap* rangeBitmap_ = nullptr;
  CCoord travelStart_, travelEnd_;
  CPoint offset_;
  int32_t style_;
  CCoord handleWidth_ = 1, handleHeight_ = 1, secondHandleWidth_ = 1, secondHandleHeight_ = 1;
  CCoord range_ = 1, secondRange_ = 1;
  float highValue_ = 1.0f;
  bool grabbedHigh_ = false;
  float minGap_ = 0.0f;
  bool freeClick_ = true;
  float zoom_ = 10.0f;
  bool dragging_ = false, fine_ = false;
  CCoord fineStart_ = 0;
  float fineValue_ = 0.0f;
};

class VelocitySlider : public CHorizontalSlider {
 public:
  VelocitySlider(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
                 CBitmap* lowBar, CBitmap* highBar);
  ~VelocitySlider() override;
  void draw(CDrawContext* context) override;
  // The bar for the current value; empty at the centre.
  CRect barRect() const;

 private:
  CBitmap* lowBar_ = nullptr;
  CBitmap* highBar_ = nullptr;
};

class RepeatingAnimKnob : public CAnimKnob {
 public:
  RepeatingAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                    const CPoint& offset = CPoint(), CBitmap* handle = nullptr);
  RepeatingAnimKnob(const RepeatingAnimKnob& other);
  ~RepeatingAnimKnob() override;
  RepeatingAnimKnob* newCopy() const override { return new RepeatingAnimKnob(*this); }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  // Keeps the value within the knob's own limits.
  virtual void bounceValue();
  virtual void setLinearRange(float pixels) { linearRange_ = pixels; }
  virtual void setKeepStartPoint(int32_t keep) { keepStartPoint_ = keep; }
  void setRepeatCount(double n);
  void setRepeatScale(double scale) { repeatScale_ = scale; }
  void setLimits(float low, float high) {
    minLimit_ = low;
    maxLimit_ = high;
  }
  void setSnapStep(float step) { snapStep_ = step; }
  // The strip runs from its end (hides the base's setting, which this drawing replaces).
  void setInverseBitmap(bool state) { inverseStrip_ = state; }
  float getLinearRange() const { return linearRange_; }
  float getRangeAngle() const { return rangeAngle_; }
  bool isPressed() const { return pressed_; }
  // The strip frame shown for a value.
  int32_t frameFor(float value) const;

 private:
  void snap();
  bool linearFor(const CButtonState& buttons) const;
  CBitmap* handle_ = nullptr;
  double repeatCount_ = 1.0, repeatScale_ = 1.0;
  float maxLimit_ = 1.0f, minLimit_ = 0.0f, snapStep_ = 0.0f;
  bool pressed_ = false, controlClick_ = false;
  float linearRange_ = -1.0f;
  int32_t keepStartPoint_ = 1;
  CPoint dragStart_, dragLast_;
  float dragValue_ = 0.0f, pixels_ = 200.0f;
  bool linear_ = false;
  bool inverseStrip_ = false;
  CButtonState rebaseButtons_ = 0;
};

}  // namespace VSTGUI
