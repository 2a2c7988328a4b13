#pragma once
// Pictures with per-pixel alpha. Pixels are premultiplied and stored blue, green, red,
// alpha, rows top to bottom. A bitmap made from a resource description looks the picture
// up with openPictureStream (skin folder first, then the module's embedded table).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vstgui/base_object.h"
#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CDrawContext;

// A picture named either by number or by name.
struct CResourceDescription {
  enum Type { kIntegerType, kStringType };
  Type type = kIntegerType;
  int32_t id = 0;
  std::string name;
  CResourceDescription() = default;
  CResourceDescription(int32_t number) : type(kIntegerType), id(number) {}
  CResourceDescription(const char* text) : type(kStringType), name(text ? text : "") {}
};

// One picture (or font) the module carries; the skin library registers its table.
struct CResourceEntry {
  const char* name;
  int32_t id;  // 0 when the entry is found by name only
  const unsigned char* data;
  size_t size;
};
void registerResourceTable(const CResourceEntry* entries, size_t count);
const CResourceEntry* findResource(const CResourceDescription& desc);

// Bytes of a picture: a skin-folder file or an embedded resource.
struct PictureStream {
  std::string bytes;
  std::string sourcePath;  // empty for a resource
};
// Finds the picture: with a skin folder, "<folder>/<name>" (or "/bmp%05d.png"), then the
// same under "<folder>/Graphics", then the embedded table. False when none exists.
bool openPictureStream(PictureStream& stream, const CResourceDescription& desc, const char* skinFolder);

class CBitmap : public CBaseObject {
 public:
  // The largest side and pixel count a decoded picture may have; bigger ones decode to
  // nothing. Film strips are tall and narrow, so a side may be long while the pixel
  // count stays that of an 8192 x 8192 square.
  static constexpr uint32_t kMaxSide = 16384;
  static constexpr uint64_t kMaxPixels = uint64_t{8192} * 8192;

  CBitmap();
  CBitmap(CCoord width, CCoord height);  // transparent black
  explicit CBitmap(const CResourceDescription& desc, const char* skinFolder = nullptr);
  ~CBitmap() override;

  CCoord getWidth() const;
  CCoord getHeight() const;
  bool isLoaded() const { return getWidth() > 0 && getHeight() > 0; }

  // Decodes a PNG file's bytes, replacing the picture. Palette, grey and 16-bit
  // pictures become 8-bit BGRA; a transparency chunk becomes alpha. On any failure the
  // bitmap is empty (0 by 0). The reader hands out at most `count` bytes per call and
  // answers how many it gave.
  using PngReader = std::function<size_t(void* buffer, size_t count)>;
  bool loadPng(const PngReader& reader);
  bool loadPng(const void* bytes, size_t size);

  // Plain drawing and the transparent drawing both blend by the pixels' alpha;
  // alpha blending also scales by `alpha` (0 to 255).
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha);

  // The stored (premultiplied) bytes of a pixel: blue, green, red, alpha. Pixels outside
  // the picture are all zero.
  void getStoredPixel(CCoord x, CCoord y, uint8_t bgra[4]) const;
  uint8_t getAlpha(CCoord x, CCoord y) const;
  void setStoredPixel(CCoord x, CCoord y, const uint8_t bgra[4]);

  void setNoAlpha(bool state) { noAlpha_ = state; }
  bool getNoAlpha() const { return noAlpha_; }
  void setTransparentColor(const CColor& color) { transparentColor_ = color; }
  CColor getTransparentColor() const { return transparentColor_; }

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 protected:
  void clear();

 private:
  std::unique_ptr<Impl> impl_;
  bool noAlpha_ = true;
  CColor transparentColor_ = kTransparentCColor;
};

// A picture cut into nine parts by fixed margins: corners drawn once, edges and the
// middle tiled to fill any rectangle.
class CNinePartTiledBitmap : public CBitmap {
 public:
  struct PartOffsets {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
  };
  CNinePartTiledBitmap(const CResourceDescription& desc, const PartOffsets& offsets);
  void draw(CDrawContext* context, const CRect& rect);
  const PartOffsets& getPartOffsets() const { return offsets_; }

 private:
  PartOffsets offsets_;
};

}  // namespace VSTGUI
