/*
 * Draws shapes, text and pictures into a JUCE image, and supplies the fonts that the text uses.
 * Callers pass view coordinates; each drawing call adds offset_, sets its own colour and scales it
 * by globalAlpha_. Fonts go through a table guarded by fontLock, filled by registerFontData() and
 * read by toJuceFont(). Changing the clip replaces the juce::Graphics object, so code must fetch
 * it from impl_ again afterwards. The offscreen context owns its image and can copy it to a
 * bitmap, another context or a PNG file.
 */
#include "platform/vstgui/draw_context.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/juce_internals.h"

namespace VSTGUI {

namespace {

// Holds the reference that each font got from new and gives it back when the library's statics are
// destroyed.
struct SharedFonts {
  std::mutex lock;
  std::map<std::tuple<std::string, int32_t, int32_t>, CFontDesc*> fonts;
  ~SharedFonts() {
    for (auto& entry : fonts) entry.second->forget();
  }
};

}  // namespace

CFontDesc* sharedFont(const char* name, int32_t size, int32_t style) {
  static SharedFonts shared;
  std::lock_guard<std::mutex> hold(shared.lock);
  // A missing key inserts a null slot, which the next line fills through the reference. The
  // returned pointer carries no extra reference for the caller.
  CFontDesc*& font = shared.fonts[{name ? name : "", size, style}];
  if (font == nullptr) font = new CFontDesc(name, size, style);
  return font;
}

namespace {

// Guards the table below; hold it for as long as an iterator or reference into the table is in
// use.
std::mutex fontLock;
std::map<std::string, juce::Typeface::Ptr>& registeredFonts() {
  static std::map<std::string, juce::Typeface::Ptr> fonts;
  return fonts;
}

juce::Justification justificationFor(CHoriTxtAlign align) {
  switch (align) {
    case kLeftText: return juce::Justification::centredLeft;
    case kRightText: return juce::Justification::centredRight;
    default: return juce::Justification::centred;
  }
}

}  // namespace

bool registerFontData(const char* family, const void* bytes, size_t size) {
  if (!family || !bytes || size == 0) return false;
  std::lock_guard<std::mutex> hold(fontLock);
  auto& fonts = registeredFonts();
  // The first bytes registered under a name win; later ones are ignored and still answer true. A
  // failed load stores nothing, so the name can be tried again.
  if (fonts.count(family)) return true;
  juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(bytes, size);
  if (!face) return false;
  fonts[family] = face;
  // A host unloads the plug-in library without any JUCE shutdown, so the font list
  // and the other JUCE singletons that drawing creates would outlive it: release them
  // when the library's statics go. Made here, after those singletons' registry exists,
  // so it is destroyed before it.
  static const struct JuceSingletonRelease {
    ~JuceSingletonRelease() { juce::DeletedAtShutdown::deleteAll(); }
  } release;
  (void)release;
  return true;
}

std::string resolveFontFamily(const std::string& requested) {
  if (requested == "Arial" || requested.empty()) return "Velmor Sans";
  if (requested == "Capacity Narrow" || requested == "Capacity Tight") return "Velmor Narrow";
  return requested;
}

// Looks for a registered face first: bold wins over italic, so bold italic searches for "<family>
// Bold" and then the plain family, with no slant added. The style bits reach JUCE together only in
// the system font fallback.
juce::Font toJuceFont(const CFontDesc* font, int32_t size, int32_t face) {
  const std::string family = resolveFontFamily(font ? font->getName() : std::string());
  const int style = ((face & kBoldFace) ? juce::Font::bold : 0) | ((face & kItalicFace) ? juce::Font::italic : 0) |
                    ((face & kUnderlineFace) ? juce::Font::underlined : 0);
  const float height = static_cast<float>(size > 0 ? size : 12);
  {
    std::lock_guard<std::mutex> hold(fontLock);
    auto& fonts = registeredFonts();
    const bool bold = (face & kBoldFace) != 0;
    auto it = fonts.find(bold ? family + " Bold" : family);
    if (!bold && (face & kItalicFace)) {
      const auto italic = fonts.find(family + " Italic");
      if (italic != fonts.end()) it = italic;
    }
    if (it == fonts.end()) it = fonts.find(family);
    if (it != fonts.end()) {
      juce::Font f(it->second);
      f.setHeight(height);
      // Underline is not a separate registered face, so it is set on the font itself.
      if (face & kUnderlineFace) f.setUnderline(true);
      return f;
    }
  }
  // Without the embedded fonts fall back to the system's free sans serif.
  const char* system = family == "Velmor Narrow" ? "DejaVu Sans Condensed" : family == "Velmor Sans" ? "DejaVu Sans" : family.c_str();
  return juce::Font(system, height, style);
}

// The parameter is empty once moved from, so the body must read the image through impl_.
CDrawContext::CDrawContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  clip_ = CRect(0, 0, impl_->image.getWidth(), impl_->image.getHeight());
}

CDrawContext::~CDrawContext() { setCounted(font_, static_cast<CFontDesc*>(nullptr)); }

// The pen stays in view coordinates; drawLine() adds the offset, so adding it here would apply it
// twice.
void CDrawContext::lineTo(const CPoint& point) {
  drawLine(penAt_, point);
  penAt_ = point;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
  juce::Graphics& g = *impl_->g;
  g.setColour(toJuce(frameColor_).withMultipliedAlpha(globalAlpha_));
  // Whole coordinates lie on pixel edges. A horizontal line of width 1 at y = 10 is centred on
  // 10.5 and fills row 10; without the half it would smear over rows 9 and 10.
  const float half = 0.5f;
  juce::Line<float> line(static_cast<float>(from.x + offset_.x) + half, static_cast<float>(from.y + offset_.y) + half,
                         static_cast<float>(to.x + offset_.x) + half, static_cast<float>(to.y + offset_.y) + half);
  if (lineStyle_ == kLineOnOffDash) {
    const float dashes[2] = {2.0f, 2.0f};
    g.drawDashedLine(line, dashes, 2, static_cast<float>(lineWidth_));
  } else {
    g.drawLine(line, static_cast<float>(lineWidth_));
  }
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
  juce::Graphics& g = *impl_->g;
  const juce::Rectangle<int> r(rect.left + offset_.x, rect.top + offset_.y, rect.width(), rect.height());
  // Filled-and-stroked passes both tests, and the fill goes first so that it cannot cover the
  // frame.
  if (style != kDrawStroked) {
    g.setColour(toJuce(fillColor_).withMultipliedAlpha(globalAlpha_));
    g.fillRect(r);
  }
  if (style != kDrawFilled) {
    g.setColour(toJuce(frameColor_).withMultipliedAlpha(globalAlpha_));
    g.drawRect(r, lineWidth_);
  }
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) {
  juce::Graphics& g = *impl_->g;
  const juce::Rectangle<float> r(static_cast<float>(rect.left + offset_.x), static_cast<float>(rect.top + offset_.y),
                                 static_cast<float>(rect.width()), static_cast<float>(rect.height()));
  if (style != kDrawStroked) {
    g.setColour(toJuce(fillColor_).withMultipliedAlpha(globalAlpha_));
    g.fillEllipse(r);
  }
  if (style != kDrawFilled) {
    g.setColour(toJuce(frameColor_).withMultipliedAlpha(globalAlpha_));
    // The stroke is centred on its path. For a rect from 0 to 10 the path runs from 0.5 to 9.5, so
    // a line of width 1 stays inside.
    g.drawEllipse(r.reduced(0.5f), static_cast<float>(lineWidth_));
  }
}

void CDrawContext::setFont(CFontDesc* font, int32_t size, int32_t face) {
  setCounted(font_, font);
  // Without a font and with no size given, 12 is used; the face likewise falls back to normal.
  fontSize_ = size > 0 ? size : (font ? font->getSize() : 12);
  fontFace_ = face >= 0 ? face : (font ? font->getStyle() : kNormalFace);
}

CCoord CDrawContext::getStringWidth(const char* text) {
  if (!text || !*text) return 0;
  const juce::Font f = toJuceFont(font_, fontSize_, fontFace_);
  // Rounded up so that a rect of this width holds the text: 41.2 gives 42.
  return static_cast<CCoord>(std::ceil(f.getStringWidthFloat(juce::String::fromUTF8(text))));
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
  if (!text) return;
  juce::Graphics& g = *impl_->g;
  const juce::Rectangle<int> r(rect.left + offset_.x, rect.top + offset_.y, rect.width(), rect.height());
  // The fill comes before the empty-text test, so an empty string still clears its background when
  // opaque; a null one draws nothing.
  if (opaque) {
    g.setColour(toJuce(fillColor_).withMultipliedAlpha(globalAlpha_));
    g.fillRect(r);
  }
  if (!*text) return;
  g.setColour(toJuce(fontColor_).withMultipliedAlpha(globalAlpha_));
  g.setFont(toJuceFont(font_, fontSize_, fontFace_));
  // Saved so that the clip to the text's rect ends with this call and does not narrow later
  // drawing.
  g.saveState();
  g.reduceClipRegion(r);
  g.drawText(juce::String::fromUTF8(text), r, justificationFor(align), endEllipsis_);
  g.restoreState();
}

void CDrawContext::setClipRect(const CRect& rect) {
  clip_ = rect;
  clip_.offset(offset_.x, offset_.y);
  clip_.bound(CRect(0, 0, impl_->image.getWidth(), impl_->image.getHeight()));
  // reduceClipRegion() can only shrink a clip, so a fresh Graphics is needed to let a new clip be
  // larger than the last. With offset (10, 20), a rect of (0, 0, 50, 50) clips to (10, 20, 60, 70)
  // in the image.
  impl_->g = std::make_unique<juce::Graphics>(impl_->image);
  impl_->g->reduceClipRegion(clip_.left, clip_.top, clip_.width(), clip_.height());
}

// Uses the current offset: after setOffset() the same clipped pixels are reported with different
// numbers.
CRect CDrawContext::getClipRect() const {
  CRect r = clip_;
  return r.offset(-offset_.x, -offset_.y);
}

void CDrawContext::resetClipRect() {
  clip_ = CRect(0, 0, impl_->image.getWidth(), impl_->image.getHeight());
  impl_->g = std::make_unique<juce::Graphics>(impl_->image);
}

// Sides are raised to at least 1 because JUCE images cannot be empty, and width_ and height_ keep
// the same raised values for the bounds checks. The software image type keeps the pixels in
// ordinary memory, which the pixel readers below rely on.
COffscreenContext::COffscreenContext(CCoord width, CCoord height)
    : CDrawContext(std::make_unique<Impl>(juce::Image(juce::Image::ARGB, std::max<CCoord>(1, width),
                                                      std::max<CCoord>(1, height), true, juce::SoftwareImageType()))),
      width_(std::max<CCoord>(1, width)),
      height_(std::max<CCoord>(1, height)) {}

COffscreenContext::~COffscreenContext() = default;

CBitmap* COffscreenContext::makeBitmap() const {
  auto* bitmap = new CBitmap();
  // A juce::Image is a shared handle, so without createCopy() later drawing here would also change
  // the bitmap.
  bitmap->impl().image = const_cast<COffscreenContext*>(this)->impl().image.createCopy();
  bitmap->setNoAlpha(false);
  return bitmap;
}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset, uint8_t alpha) {
  if (!dest || alpha == 0) return;
  juce::Graphics& g = *dest->impl().g;
  const CPoint o = dest->getOffset();
  g.saveState();
  g.reduceClipRegion(destRect.left + o.x, destRect.top + o.y, destRect.width(), destRect.height());
  g.setOpacity(static_cast<float>(alpha) / 255.0f);
  // The whole image is placed so that srcOffset lands on the corner of destRect, and the clip cuts
  // off the rest. With left 100, no context offset and srcOffset.x 30, the image starts at 70 and
  // its column 30 appears at 100.
  g.drawImageAt(const_cast<COffscreenContext*>(this)->impl().image, destRect.left + o.x - srcOffset.x,
                destRect.top + o.y - srcOffset.y);
  g.restoreState();
}

void COffscreenContext::getStoredPixel(CCoord x, CCoord y, uint8_t bgra[4]) const {
  std::memset(bgra, 0, 4);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const juce::Image::BitmapData data(const_cast<COffscreenContext*>(this)->impl().image, x, y, 1, 1,
                                     juce::Image::BitmapData::readOnly);
  std::memcpy(bgra, data.getPixelPointer(0, 0), 4);
}

bool COffscreenContext::savePng(const std::string& path) const {
  juce::File file(juce::String::fromUTF8(path.c_str()));
  // FileOutputStream appends to an existing file, so the old one must go first or the new PNG
  // would follow its bytes.
  file.deleteFile();
  juce::FileOutputStream out(file);
  if (!out.openedOk()) return false;
  juce::PNGImageFormat png;
  return png.writeImageToStream(const_cast<COffscreenContext*>(this)->impl().image, out);
}

const uint32_t* COffscreenContext::pixelWords(int32_t& stride) const {
  const juce::Image::BitmapData data(const_cast<COffscreenContext*>(this)->impl().image,
                                     juce::Image::BitmapData::readOnly);
  // The stride counts bytes, not words: divide by 4 before stepping the returned pointer by rows.
  // The pointer reaches into this context's image and must not be used after the context is gone.
  stride = data.lineStride;
  return reinterpret_cast<const uint32_t*>(data.data);
}

}  // namespace VSTGUI
