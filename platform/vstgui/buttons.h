#pragma once
// The momentary kick button (images stacked vertically, one per view height) and the
// on/off toggle (off image on top, on image in the lower half).

#include "platform/vstgui/control.h"

namespace VSTGUI {

class CKickButton : public CControl {
 public:
  CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  CCoord getHeightOfOneImage() const { return heightOfOneImage_; }
  const CPoint& getOffset() const { return offset_; }

 protected:
  CPoint offset_;
  CCoord heightOfOneImage_;
};

class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  int32_t getStyle() const { return style_; }

 protected:
  int32_t style_;
};

}  // namespace VSTGUI
