#pragma once
// Text views: the parameter display (a value shown as text with font, colours, shadow
// and alignment) and the text label (a fixed text).

#include <functional>
#include <string>

#include "platform/vstgui/control.h"

namespace VSTGUI {

class CParamDisplay : public CControl {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
  CParamDisplay(const CParamDisplay& other);
  ~CParamDisplay() override;
  CParamDisplay* newCopy() const override { return new CParamDisplay(*this); }

  void draw(CDrawContext* context) override;
  // Draws the background (bitmap, or the back colour and frame) and the text.
  virtual void drawText(CDrawContext* context, const char* text);

  void setFont(CFontDesc* font) { setCounted(font_, font); setDirty(); }
  CFontDesc* getFont() const { return font_; }
  void setFontColor(const CColor& c) { fontColor_ = c; setDirty(); }
  CColor getFontColor() const { return fontColor_; }
  void setBackColor(const CColor& c) { backColor_ = c; setDirty(); }
  CColor getBackColor() const { return backColor_; }
  void setFrameColor(const CColor& c) { frameColor_ = c; setDirty(); }
  CColor getFrameColor() const { return frameColor_; }
  void setShadowColor(const CColor& c) { shadowColor_ = c; setDirty(); }
  CColor getShadowColor() const { return shadowColor_; }
  void setShadowOffset(const CPoint& p) { shadowOffset_ = p; }
  CPoint getShadowOffset() const { return shadowOffset_; }
  void setHoriAlign(CHoriTxtAlign a) { horiAlign_ = a; setDirty(); }
  CHoriTxtAlign getHoriAlign() const { return horiAlign_; }
  void setTxtFace(int32_t face) { txtFace_ = face; setDirty(); }
  int32_t getTxtFace() const { return txtFace_; }
  void setAntialias(bool state) { antialias_ = state; }
  bool getAntialias() const { return antialias_; }
  virtual void setStyle(int32_t style) { style_ = style; setDirty(); }
  int32_t getStyle() const { return style_; }
  // Turns the value into its text; none gives "%2.2f".
  void setStringConvert(std::function<void(float, char*)> convert) { convert_ = std::move(convert); }

  bool isTypeOf(const char* type) const override;

  // The process-wide default font of parameter displays (Arial 12).
  static CFontDesc* defaultFont();

 protected:
  CFontDesc* font_ = nullptr;
  CColor fontColor_ = kWhiteCColor;
  CColor backColor_ = kBlackCColor;
  CColor frameColor_ = kBlackCColor;
  CColor shadowColor_ = kRedCColor;
  CPoint shadowOffset_{1, 1};
  CHoriTxtAlign horiAlign_ = kCenterText;
  int32_t txtFace_ = kNormalFace;
  bool antialias_ = false;
  int32_t style_;
  std::function<void(float, char*)> convert_;
};

class CTextLabel : public CParamDisplay {
 public:
  CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, int32_t style = 0);
  virtual void setText(const char* text);
  const char* getText() const { return text_.c_str(); }
  void draw(CDrawContext* context) override;
  bool isTypeOf(const char* type) const override;

 protected:
  std::string text_;
};

}  // namespace VSTGUI
