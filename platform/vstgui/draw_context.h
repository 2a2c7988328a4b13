#pragma once
// Drawing into a picture: colours, lines, rectangles, text and clipping. Coordinates are
// those of the view being drawn; the context adds the offset of the containers above it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vstgui/base_object.h"
#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CBitmap;

// A font by family name, size in pixels and face bits. "Arial" and the two narrow display
// faces are served by the fonts the module embeds (see registerFontData).
class CFontDesc : public CBaseObject {
 public:
  CFontDesc(const char* name, int32_t size, int32_t style = kNormalFace) : name_(name ? name : ""), size_(size), style_(style) {}
  const std::string& getName() const { return name_; }
  int32_t getSize() const { return size_; }
  int32_t getStyle() const { return style_; }
  void setSize(int32_t size) { size_ = size; }
  void setStyle(int32_t style) { style_ = style; }
  // A free number the font carries for its users (the shared bold font keeps 0.7).
  float getExtra() const { return extra_; }
  void setExtra(float value) { extra_ = value; }

 private:
  std::string name_;
  int32_t size_;
  int32_t style_;
  float extra_ = 0.0f;
};

// One font of that name, size and style shared by every user for the life of the
// library; the library lets go of it when it unloads (a host may load and unload the
// plug-in many times).
CFontDesc* sharedFont(const char* name, int32_t size, int32_t style = kNormalFace);

// Registers font file bytes (TrueType or OpenType) under a family name, once per name.
bool registerFontData(const char* family, const void* bytes, size_t size);
// The family that stands in for a requested one ("Arial" and the narrow faces map to
// the embedded free fonts); unknown names are kept.
std::string resolveFontFamily(const std::string& requested);

class CDrawContext {
 public:
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  void setFrameColor(const CColor& color) { frameColor_ = color; }
  CColor getFrameColor() const { return frameColor_; }
  void setFillColor(const CColor& color) { fillColor_ = color; }
  CColor getFillColor() const { return fillColor_; }
  void setFontColor(const CColor& color) { fontColor_ = color; }
  CColor getFontColor() const { return fontColor_; }
  void setLineWidth(CCoord width) { lineWidth_ = width; }
  CCoord getLineWidth() const { return lineWidth_; }
  void setLineStyle(CLineStyle style) { lineStyle_ = style; }
  CLineStyle getLineStyle() const { return lineStyle_; }
  void setDrawMode(CDrawMode mode) { drawMode_ = mode; }
  CDrawMode getDrawMode() const { return drawMode_; }
  void setGlobalAlpha(float alpha) { globalAlpha_ = alpha; }
  float getGlobalAlpha() const { return globalAlpha_; }

  void moveTo(const CPoint& point) { penAt_ = point; }
  void lineTo(const CPoint& point);
  void drawLine(const CPoint& from, const CPoint& to);
  enum CDrawStyle { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void fillRect(const CRect& rect) { drawRect(rect, kDrawFilled); }
  void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);

  // size 0 keeps the font's size, face -1 its face.
  void setFont(CFontDesc* font, int32_t size = 0, int32_t face = -1);
  CFontDesc* getFont() const { return font_; }
  int32_t getFontSize() const { return fontSize_; }
  int32_t getFontFace() const { return fontFace_; }
  CCoord getStringWidth(const char* text);
  // One line, centred vertically in the rect. With the end-ellipsis mode a text wider
  // than the rect ends in "..." instead of being cut.
  void drawString(const char* text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
  void setEndEllipsis(bool on) { endEllipsis_ = on; }
  bool getEndEllipsis() const { return endEllipsis_; }

  void setClipRect(const CRect& rect);
  CRect getClipRect() const;
  void resetClipRect();
  void setOffset(const CPoint& offset) { offset_ = offset; }
  CPoint getOffset() const { return offset_; }

  struct Impl;
  Impl& impl() { return *impl_; }

 protected:
  explicit CDrawContext(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
  CColor frameColor_ = kBlackCColor;
  CColor fillColor_ = kWhiteCColor;
  CColor fontColor_ = kBlackCColor;
  CCoord lineWidth_ = 1;
  CLineStyle lineStyle_ = kLineSolid;
  CDrawMode drawMode_ = kCopyMode;
  float globalAlpha_ = 1.0f;
  CPoint penAt_;
  CFontDesc* font_ = nullptr;
  int32_t fontSize_ = 12;
  int32_t fontFace_ = kNormalFace;
  bool endEllipsis_ = false;
  CPoint offset_;
  CRect clip_;
};

// A context that draws into a picture of its own (transparent to begin with).
class COffscreenContext : public CDrawContext {
 public:
  COffscreenContext(CCoord width, CCoord height);
  ~COffscreenContext() override;
  CCoord getWidth() const { return width_; }
  CCoord getHeight() const { return height_; }
  // The picture drawn so far, as a new bitmap (count 1, the caller's).
  CBitmap* makeBitmap() const;
  // Copies the picture into another context at `dest`, scaled by alpha / 255.
  void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint(), uint8_t alpha = 255);
  // Stored pixel of the picture (premultiplied blue, green, red, alpha).
  void getStoredPixel(CCoord x, CCoord y, uint8_t bgra[4]) const;
  bool savePng(const std::string& path) const;
  // The picture's rows as 32-bit words 0xAARRGGBB (premultiplied), for a window to show.
  const uint32_t* pixelWords(int32_t& stride) const;

 private:
  CCoord width_;
  CCoord height_;
};

}  // namespace VSTGUI
