#pragma once
// A pad that edits two values at once: a handle over a travel area, its horizontal
// place one value and its vertical place the other (0 to 1, bottom to top), each with
// its own tag. Every change is bracketed by the frame's edit gesture so that hosts
// record automation.

#include <cstdint>

#include "platform/vstgui/view.h"

namespace VSTGUI {

class CXYPad;

class CXYPadListener {
 public:
  virtual ~CXYPadListener() = default;
  virtual void xyPadChanged(CXYPad* pad, int32_t tag) = 0;
  virtual void xyPadBeginEdit(CXYPad* pad) = 0;
  virtual void xyPadEndEdit(CXYPad* pad) = 0;
};

class CXYPad : public CView {
 public:
  // The shift bit of a host key entry's modifiers.
  static constexpr unsigned char kKeyShift = 1;

  // The travel area runs from (left + inset.left, top + inset.top) to (right + inset.right,
  // bottom + inset.bottom) of the view.
  CXYPad(const CRect& size, CXYPadListener* listener, int32_t tagX, int32_t tagY, CBitmap* handle, const CRect& inset,
         CBitmap* background = nullptr);
  ~CXYPad() override;

  void draw(CDrawContext* context) override;
  bool isDirty() const override;
  void setDirty(bool state = true) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;

  virtual void setTagX(int32_t tag) { tagX_ = tag; }
  virtual int32_t getTagX() const { return tagX_; }
  virtual void setTagY(int32_t tag) { tagY_ = tag; }
  virtual int32_t getTagY() const { return tagY_; }
  virtual void beginEdit();
  virtual void endEdit();
  virtual CXYPadListener* getListener() const { return listener_; }
  virtual void setListener(CXYPadListener* listener) { listener_ = listener; }
  virtual bool checkDefaultValue(CButtonState buttons);

  float getX() const { return x_; }
  float getY() const { return y_; }
  void setX(float v) { x_ = clamp01(v); }
  void setY(float v) { y_ = clamp01(v); }
  void setDefaults(float x, float y) {
    defaultX_ = x;
    defaultY_ = y;
  }
  void setFixed(bool xFixed, bool yFixed) {
    xFixed_ = xFixed;
    yFixed_ = yFixed;
  }
  void setStep(float step) { step_ = step; }
  // The handle's rectangle for the current values.
  CRect handleRect() const;

 private:
  static float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
  CRect travel() const;
  // One value changed inside its own gesture.
  void changeWithGesture(bool horizontal, float value);

  CXYPadListener* listener_;
  int32_t tagX_, tagY_;
  float lastX_ = 1.0f, lastY_ = 1.0f;
  float defaultX_ = 0.5f, defaultY_ = 0.5f;
  float x_ = 0.0f, y_ = 0.0f;
  bool xFixed_ = false, yFixed_ = false;
  CBitmap* handle_ = nullptr;
  CRect inset_;
  float step_ = 0.1f;
};

}  // namespace VSTGUI
