#pragma once
// Latching buttons with separate images for off, pressed, on and (two of them) hovered
// states, stacked vertically in one bitmap. Dragging off a pressed button cancels the
// press; only opaque pixels take clicks.

#include <cstdint>

#include "editor/controls/hover_buttons.h"

namespace VSTGUI {

// Frame k of n stacked images starts at (k * height) / n.
CCoord stackedFrameTop(const CBitmap* bitmap, int32_t k, int32_t n);
// Draws frame k of n at the view's rect, transparent when the view is.
void drawStackedFrame(CView& view, CDrawContext* context, int32_t k, int32_t n);

// Fields and press handling the three buttons share.
struct LatchState {
  bool pressed = false, latched = false, outside = false, hovered = false;
};

class COnOffButtonTriple : public AlphaHitControl<CControl> {
 public:
  COnOffButtonTriple(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t editMode);
  COnOffButtonTriple* newCopy() const override { return new COnOffButtonTriple(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  virtual int32_t getEditMode() const { return editMode_; }
  virtual void setEditMode(int32_t mode) { editMode_ = mode; }
  int32_t frameIndex() const;
  const LatchState& state() const { return s_; }

 private:
  int32_t editMode_;
  LatchState s_;
};

// The hover-aware latching base of the four- and six-image buttons.
class LatchingButton : public CControl {
 public:
  LatchingButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t editMode,
                 bool toggleMode, int32_t images)
      : CControl(size, listener, tag, background), editMode_(editMode), toggleMode_(toggleMode), images_(images) {}
  void draw(CDrawContext* context) override { drawStackedFrame(*this, context, frameIndex(), images_); }
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  virtual int32_t getEditMode() const { return editMode_; }
  virtual void setEditMode(int32_t mode) { editMode_ = mode; }
  virtual int32_t frameIndex() const = 0;
  const LatchState& state() const { return s_; }

 protected:
  int32_t editMode_;
  bool toggleMode_;
  int32_t images_;
  LatchState s_;
};

class COnOffButtonQuad : public LatchingButton {
 public:
  COnOffButtonQuad(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t editMode,
                   bool toggleMode)
      : LatchingButton(size, listener, tag, background, editMode, toggleMode, 4) {}
  COnOffButtonQuad* newCopy() const override { return new COnOffButtonQuad(*this); }
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  int32_t frameIndex() const override;

 private:
  CButtonState lastButtons_ = 2;
};

class COnOffButtonHexa : public LatchingButton {
 public:
  COnOffButtonHexa(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t editMode,
                   bool toggleMode)
      : LatchingButton(size, listener, tag, background, editMode, toggleMode, 6) {}
  COnOffButtonHexa* newCopy() const override { return new COnOffButtonHexa(*this); }
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  int32_t frameIndex() const override;
};

}  // namespace VSTGUI
