#pragma once
// Buttons that show a hover image while the pointer is over them and can take clicks
// only where their picture is opaque enough, and buttons that report press and release
// at once. Images are stacked vertically in one bitmap.

#include <string>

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

// Shows the hover image while the pointer is over the button.
template <class Base>
class Hoverable : public Base {
 public:
  using Base::Base;
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override {
    hovered_ = true;
    this->invalid();
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override {
    hovered_ = false;
    this->invalid();
    return kMouseEventHandled;
  }
  bool isHovered() const { return hovered_; }

 protected:
  bool hovered_ = false;
};

class CHoverKickButton : public Hoverable<AlphaHitControl<CKickButton>> {
 public:
  CHoverKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                   const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  // The image row drawn now: hover wins over pressed.
  CCoord sourceY();
};

class CHoverOnOffButton : public Hoverable<COnOffButton> {
 public:
  CHoverOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
  void setAlphaThreshold(int32_t threshold) { alphaThreshold_ = threshold; }
  void setOnThreshold(float threshold) { onThreshold_ = threshold; }
  // 0, 1/4, 1/2 or 3/4 of the bitmap height: off, off hovered, on, on hovered.
  CCoord sourceY() const;

 private:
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

// A caption drawn over a button's image (at most 255 characters).
class ButtonCaption {
 public:
  // Answers whether the caption changed.
  bool set(const char* text);
  const std::string& text() const { return text_; }
  void draw(CDrawContext* context, const CRect& rect, CFontDesc* font, const CColor& color, CHoriTxtAlign align,
            bool antialias) const;

 private:
  std::string text_;
};

class CHoverKickButtonWithText : public CHoverKickButton {
 public:
  CHoverKickButtonWithText(const CRect& size, CControlListener* listener, int32_t tag, const char* caption,
                           CBitmap* background, const CPoint& offset = CPoint());
  ~CHoverKickButtonWithText() override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  void setCaption(const char* text);
  const std::string& getCaption() const { return caption_.text(); }
  void setCaptionFont(CFontDesc* font) { setCounted(font_, font); setDirty(); }
  void setCaptionColor(const CColor& color);
  void setCaptionAlign(CHoriTxtAlign align) { align_ = align; setDirty(); }
  void setCaptionInsets(const CRect& insets) { insets_ = insets; setDirty(); }
  void setCaptionAlways(bool state) { always_ = state; setDirty(); }
  bool captionShown() const { return always_ || (pointerOutside_ && !pressed_); }

 private:
  ButtonCaption caption_;
  CFontDesc* font_ = nullptr;
  CColor color_ = kBlackCColor;
  CHoriTxtAlign align_ = kCenterText;
  CRect insets_;
  bool antialias_ = false;
  bool always_ = false;
  bool pointerOutside_ = true;
  bool pressed_ = false;
};

class CHoverOnOffButtonWithText : public CHoverOnOffButton {
 public:
  CHoverOnOffButtonWithText(const CRect& size, CControlListener* listener, int32_t tag, const char* caption,
                            CBitmap* background, int32_t style = 0);
  ~CHoverOnOffButtonWithText() override;
  void draw(CDrawContext* context) override;
  void setCaption(const char* text);
  const std::string& getCaption() const { return caption_.text(); }
  void setCaptionFont(CFontDesc* font) { setCounted(font_, font); setDirty(); }

 private:
  ButtonCaption caption_;
  CFontDesc* font_ = nullptr;
  CColor color_ = kBlackCColor;
  CHoriTxtAlign align_ = kCenterText;
  CRect insets_;
};

class COnOffButtonWithText : public COnOffButton {
 public:
  COnOffButtonWithText(const CRect& size, CControlListener* listener, int32_t tag, const char* caption,
                       CBitmap* background, int32_t style = 0);
  ~COnOffButtonWithText() override;
  void draw(CDrawContext* context) override;
  void setCaption(const char* text);
  const std::string& getCaption() const { return caption_.text(); }
  void setCaptionFont(CFontDesc* font) { setCounted(font_, font); setDirty(); }
  void setCaptionColor(const CColor& color);
  void setCaptionAlign(CHoriTxtAlign align) { align_ = align; setDirty(); }
  void setCaptionInsets(CCoord left, CCoord right) { left_ = left; right_ = right; setDirty(); }

 private:
  ButtonCaption caption_;
  CFontDesc* font_ = nullptr;
  CColor color_ = kBlackCColor;
  CHoriTxtAlign align_ = kCenterText;
  CCoord left_ = 0, right_ = 0;
};

class CDelHoverKickButton : public Hoverable<CDelKickButton> {
 public:
  using Hoverable<CDelKickButton>::Hoverable;
  void draw(CDrawContext* context) override;
  // Leaving also lets go of the button.
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
};

class CDelHoverOnOffButton : public Hoverable<CDelOnOffButton> {
 public:
  using Hoverable<CDelOnOffButton>::Hoverable;
  void draw(CDrawContext* context) override;
};

// Draws its picture only while on.
class CNoBackgroundButton : public COnOffButton {
 public:
  using COnOffButton::COnOffButton;
  void draw(CDrawContext* context) override;
};

// An on/off button from two pictures (off, on), each with its hover image below.
class CFourWayButton : public Hoverable<COnOffButton> {
 public:
  CFourWayButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* offBitmap, CBitmap* onBitmap,
                 int32_t style = 0);
  ~CFourWayButton() override;
  void draw(CDrawContext* context) override;

 private:
  CBitmap* off_ = nullptr;
  CBitmap* on_ = nullptr;
};

// An on/off button with a learn overlay drawn while learning.
class CMidiLearnButton : public COnOffButton {
 public:
  CMidiLearnButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                   CBitmap* learnBitmap, int32_t style = 0);
  ~CMidiLearnButton() override;
  void draw(CDrawContext* context) override;
  void setLearning(bool state) { learning_ = state; setDirty(); }
  bool isLearning() const { return learning_; }

 private:
  CBitmap* learn_ = nullptr;
  bool learning_ = false;
};

}  // namespace VSTGUI
