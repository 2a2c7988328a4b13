/*
 * Draws a control as a line of text over a background. The display turns its value into text on
 * each draw, the label keeps a fixed string, and both hand the result to drawText, which paints
 * background, shadow and text in that order.
 */
#include "platform/vstgui/param_display.h"

#include <cstdio>
#include <cstring>

namespace VSTGUI {

CFontDesc* CParamDisplay::defaultFont() {
  return sharedFont("Arial", 12);
}

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {
  setFont(defaultFont());
}

CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      fontColor_(other.fontColor_),
      backColor_(other.backColor_),
      frameColor_(other.frameColor_),
      shadowColor_(other.shadowColor_),
      shadowOffset_(other.shadowOffset_),
      horiAlign_(other.horiAlign_),
      txtFace_(other.txtFace_),
      antialias_(other.antialias_),
      style_(other.style_),
      convert_(other.convert_) {
  // font_ starts out null and takes a count of its own here, matching the one the destructor gives
  // back; copying the pointer in the list above would leave the two unbalanced.
  setCounted(font_, other.font_);
}

CParamDisplay::~CParamDisplay() { setCounted(font_, static_cast<CFontDesc*>(nullptr)); }

void CParamDisplay::draw(CDrawContext* context) {
  char text[256] = {0};
  // The converter is told no length: it must fit its text and the final zero into 256 bytes. If it
  // writes nothing, the zeroed buffer draws no text.
  if (convert_)
    convert_(value_, text);
  else
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(value_));
  if (!(style_ & kNoDrawStyle)) drawText(context, text);
  setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text) {
  // A bitmap replaces the back colour and frame. Without one, a transparent view paints no
  // background at all.
  if (CBitmap* bitmap = getBackground()) {
    if (getTransparency())
      bitmap->drawTransparent(context, size, getBackOffset());
    else
      bitmap->draw(context, size, getBackOffset());
  } else if (!getTransparency()) {
    context->setFillColor(backColor_);
    context->fillRect(size);
    if (!(style_ & (k3DIn | k3DOut | kNoFrame))) {
      context->setFrameColor(frameColor_);
      context->drawRect(size);
    }
  }
  if ((style_ & kNoTextStyle) || !text || !*text) return;
  context->setFont(font_, 0, txtFace_);
  CRect textRect = size;
  // Drawn first so that the text lies over its shadow.
  if (style_ & kShadowText) {
    CRect shadow = textRect;
    shadow.offset(shadowOffset_.x, shadowOffset_.y);
    context->setFontColor(shadowColor_);
    context->drawString(text, shadow, false, horiAlign_);
  }
  context->setFontColor(fontColor_);
  context->drawString(text, textRect, false, horiAlign_);
}

bool CParamDisplay::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CParamDisplay") == 0 || CControl::isTypeOf(type));
}

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style), text_(text ? text : "") {}

void CTextLabel::setText(const char* text) {
  const std::string next = text ? text : "";
  // An unchanged text asks for no redraw, so callers may set it repeatedly.
  if (next == text_) return;
  text_ = next;
  setDirty();
}

void CTextLabel::draw(CDrawContext* context) {
  drawText(context, text_.c_str());
  setDirty(false);
}

bool CTextLabel::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CTextLabel") == 0 || CParamDisplay::isTypeOf(type));
}

}  // namespace VSTGUI
