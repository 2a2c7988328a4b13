#pragma once
// Buttons that show a hover image while the pointer is over them and can take clicks
// only where their picture is opaque enough, and buttons that report press and release
// at once. Images are stacked vertically in one bitmap.

#include "platform/vstgui/buttons.h"

namespace VSTGUI {

// Hit only where the background pixel's alpha reaches the threshold (0: the mouse area).
template <class Base>
class AlphaHitControl : public Base {
 public:
  using Base::Base;
  void setAlphaThreshold(int32_t threshold) { alphaThreshold_ = threshold; }
  int32_t getAlphaThreshold() const { return alphaThreshold_; }
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override {
    return alphaHit(where, buttons, 0);
  }

 protected:
  bool alphaHit(const CPoint& where, const CButtonState& buttons, CCoord yShift) {
    CBitmap* bitmap = this->getBackground();
    if (alphaThreshold_ > 0 && this->getViewSize().pointInside(where) && bitmap) {
      const CRect& r = this->getViewSize();
      return bitmap->getAlpha(where.x - r.left, where.y - r.top + yShift) >= static_cast<uint8_t>(alphaThreshold_ & 0xFF);
    }
    return Base::hitTest(where, buttons);
  }
  int32_t alphaThreshold_ = 0;
};

class CHoverKickButton : public AlphaHitControl<CKickButton> {
 public:
  CHoverKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                   const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool isHovered() const { return hovered_; }
  // The image row drawn now: hover wins over pressed.
  CCoord sourceY();

 protected:
  bool hovered_ = false;
};

class CHoverOnOffButton : public COnOffButton {
 public:
  CHoverOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
  void setAlphaThreshold(int32_t threshold) { alphaThreshold_ = threshold; }
  void setOnThreshold(float threshold) { onThreshold_ = threshold; }
  bool isHovered() const { return hovered_; }
  // 0, 1/4, 1/2 or 3/4 of the bitmap height: off, off hovered, on, on hovered.
  CCoord sourceY() const;

 private:
  bool hovered_ = false;
  int32_t alphaThreshold_ = 0;
  float onThreshold_ = 0.0f;
};

// Reports the press (value 1) and the release (value 0) at once, without gestures.
class CDelKickButton : public CKickButton {
 public:
  using CKickButton::CKickButton;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
};

// Toggles on a left press without edit gestures.
class CDelOnOffButton : public COnOffButton {
 public:
  using COnOffButton::COnOffButton;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
};

}  // namespace VSTGUI
