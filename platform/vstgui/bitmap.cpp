/*
 * Finds PNG pictures in a skin folder or in registered built-in tables, decodes them with libpng
 * into juce images, and draws them. A resource description goes through openPictureStream, which
 * yields the picture's bytes, to loadPng, which brings them to four bytes per pixel in B, G, R, A
 * order with premultiplied colour. A bitmap that failed to load holds an invalid image, reports
 * size 0 and draws nothing. The table list is shared and guarded by tableLock; the bitmaps
 * themselves take no lock.
 */
#include "platform/vstgui/bitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/posix_file.h"
#include "platform/vstgui/juce_internals.h"

namespace VSTGUI {

namespace {

std::mutex tableLock;
// A static inside a function is built on first use, so tables can be registered from other files'
// static initialisers in whatever order.
std::vector<std::pair<const CResourceEntry*, size_t>>& tables() {
  static std::vector<std::pair<const CResourceEntry*, size_t>> list;
  return list;
}

// A skin folder may be one a user can write: only regular files of a picture's size are
// read from it (a FIFO there would hang the window).
constexpr size_t kMaxPictureFileBytes = 64u << 20;

struct PngSource {
  const CBitmap::PngReader* reader;
  bool failed = false;
};

void pngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng needs the exact count; png_error does not return but jumps back to the setjmp in
  // loadPng.
  if ((*source->reader)(data, length) != length) png_error(png, "short read");
}

void pngQuietWarning(png_structp, png_const_charp) {}
[[noreturn]] void pngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

// Keeps the pointer, not a copy, so the entries must outlive their use. The same address
// registered again is ignored, even with another count.
void registerResourceTable(const CResourceEntry* entries, size_t count) {
  std::lock_guard<std::mutex> hold(tableLock);
  for (const auto& t : tables())
    if (t.first == entries) return;
  tables().emplace_back(entries, count);
}

// The first match in registration order wins. Id 0 never matches, so an entry with id 0 can be
// found only by name.
const CResourceEntry* findResource(const CResourceDescription& desc) {
  std::lock_guard<std::mutex> hold(tableLock);
  for (const auto& [entries, count] : tables()) {
    for (size_t i = 0; i < count; ++i) {
      const CResourceEntry& e = entries[i];
      if (desc.type == CResourceDescription::kStringType ? desc.name == e.name : (e.id != 0 && e.id == desc.id))
        return &e;
    }
  }
  return nullptr;
}

bool openPictureStream(PictureStream& stream, const CResourceDescription& desc, const char* skinFolder) {
  // Skin files come before built-in pictures. Id 7 in folder /skin tries /skin/bmp00007.png, then
  // /skin/Graphics/bmp00007.png, then the tables.
  if (skinFolder && *skinFolder) {
    for (const char* middle : {"", "/Graphics"}) {
      char path[4096];
      if (desc.type == CResourceDescription::kStringType)
        std::snprintf(path, sizeof path, "%s%s/%s", skinFolder, middle, desc.name.c_str());
      else
        std::snprintf(path, sizeof path, "%s%s/bmp%05d.png", skinFolder, middle, static_cast<int>(desc.id));
      if (os::readWholeFile(path, stream.bytes, kMaxPictureFileBytes)) {
        stream.sourcePath = path;
        return true;
      }
    }
  }
  if (const CResourceEntry* entry = findResource(desc)) {
    stream.bytes.assign(reinterpret_cast<const char*>(entry->data), entry->size);
    stream.sourcePath.clear();
    return true;
  }
  return false;
}

CBitmap::CBitmap() : impl_(std::make_unique<Impl>()) {}

CBitmap::CBitmap(CCoord width, CCoord height) : CBitmap() {
  // Signs are checked before the casts, and the product is taken in 64 bits so it cannot overflow.
  // A refused size leaves the bitmap empty; an accepted one starts out transparent.
  if (width > 0 && height > 0 && static_cast<uint32_t>(width) <= kMaxSide && static_cast<uint32_t>(height) <= kMaxSide &&
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels)
    impl_->image = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
  noAlpha_ = false;
}

CBitmap::CBitmap(const CResourceDescription& desc, const char* skinFolder) : CBitmap() {
  PictureStream stream;
  if (openPictureStream(stream, desc, skinFolder)) loadPng(stream.bytes.data(), stream.bytes.size());
}

CBitmap::~CBitmap() = default;

CCoord CBitmap::getWidth() const { return impl_->image.isValid() ? impl_->image.getWidth() : 0; }
CCoord CBitmap::getHeight() const { return impl_->image.isValid() ? impl_->image.getHeight() : 0; }

void CBitmap::clear() { impl_->image = juce::Image(); }

bool CBitmap::loadPng(const void* bytes, size_t size) {
  size_t position = 0;
  PngReader reader = [&](void* buffer, size_t count) {
    const size_t give = std::min(count, size - position);
    std::memcpy(buffer, static_cast<const uint8_t*>(bytes) + position, give);
    position += give;
    return give;
  };
  return bytes ? loadPng(reader) : (clear(), false);
}

bool CBitmap::loadPng(const PngReader& reader) {
  // The old picture goes first, so a failed load leaves an empty bitmap rather than the previous
  // one.
  clear();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngQuietError, pngQuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{&reader};
  // Declared before setjmp so a longjmp leaves them in a defined state.
  juce::Image image;
  std::vector<png_bytep> rows;
  // volatile because it changes between setjmp and a possible longjmp, after which an ordinary
  // local would be indeterminate.
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    // Pictures come from pack archives: refuse absurd sizes before anything is allocated.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<uint64_t>(width) * height > kMaxPixels) png_error(png, "picture too large");
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // These steps bring palette, grey, 16-bit and alpha-less pictures to one layout of four 8-bit
    // channels. Missing alpha comes from tRNS when present, else from a 0xFF filler, which means
    // opaque.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_tRNS_to_alpha(png);
    else if (!(colorType & PNG_COLOR_MASK_ALPHA))
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bitDepth == 16) png_set_strip_16(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng writes straight into the image's lines, so a row longer than width * 4 bytes would
    // run past them.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4u) png_error(png, "unexpected row layout");
    image = juce::Image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), false,
                        juce::SoftwareImageType());
    {
      juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
      rows.resize(height);
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = data.getLinePointer(static_cast<int>(y));
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      // Premultiply with the integer rule the pictures were made for: (c * a) >> 8.
      for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* p = rows[y];
        for (png_uint_32 x = 0; x < width; ++x, p += 4) {
          // Colour 200 with alpha 128 gives 25600 >> 8 = 100. The shift divides by 256, not 255,
          // so even at alpha 255 a colour of 255 is stored as 254.
          const unsigned a = p[3];
          if (a == 0) {
            p[0] = p[1] = p[2] = 0;
          } else {
            p[0] = static_cast<uint8_t>((p[0] * a) >> 8);
            p[1] = static_cast<uint8_t>((p[1] * a) >> 8);
            p[2] = static_cast<uint8_t>((p[2] * a) >> 8);
          }
        }
      }
    }
    ok = true;
  }
  // Reached after success and after a jump from an error alike, so libpng's structures are freed
  // on both paths.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return false;
  impl_->image = image;
  noAlpha_ = false;
  return true;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  drawAlphaBlend(context, rect, offset, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  drawAlphaBlend(context, rect, offset, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha) {
  if (!context || !impl_->image.isValid() || rect.isEmpty() || alpha == 0) return;
  juce::Graphics& g = *context->impl().g;
  const CPoint o = context->getOffset();
  g.saveState();
  // The clip limits drawing to rect, and the image is shifted so that its pixel at offset lands on
  // rect's top left: rect.left 100 with offset.x 30 draws the image at 70, so its column 30 shows
  // at 100.
  g.reduceClipRegion(rect.left + o.x, rect.top + o.y, rect.width(), rect.height());
  g.setOpacity(context->getGlobalAlpha() * static_cast<float>(alpha) / 255.0f);
  g.drawImageAt(impl_->image, rect.left + o.x - offset.x, rect.top + o.y - offset.y);
  g.restoreState();
}

void CBitmap::getStoredPixel(CCoord x, CCoord y, uint8_t bgra[4]) const {
  // Zeroed first, so a position outside, or an empty bitmap of size 0, reads as transparent black.
  // Colours come back premultiplied, as stored.
  std::memset(bgra, 0, 4);
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) return;
  const juce::Image::BitmapData data(impl_->image, x, y, 1, 1, juce::Image::BitmapData::readOnly);
  std::memcpy(bgra, data.getPixelPointer(0, 0), 4);
}

uint8_t CBitmap::getAlpha(CCoord x, CCoord y) const {
  uint8_t p[4];
  getStoredPixel(x, y, p);
  return p[3];
}

void CBitmap::setStoredPixel(CCoord x, CCoord y, const uint8_t bgra[4]) {
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) return;
  juce::Image::BitmapData data(impl_->image, x, y, 1, 1, juce::Image::BitmapData::writeOnly);
  std::memcpy(data.getPixelPointer(0, 0), bgra, 4);
}

CNinePartTiledBitmap::CNinePartTiledBitmap(const CResourceDescription& desc, const PartOffsets& offsets)
    : CBitmap(desc), offsets_(offsets) {}

void CNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect) {
  const CCoord w = getWidth(), h = getHeight();
  if (!context || w == 0 || h == 0) return;
  // Picture and target are cut by the same border widths into three columns and three rows; parts
  // are repeated at their own size, not stretched. With a 30 wide picture, borders of 10 and a
  // rect from 0 to 45, the middle spans 10 to 35: tiles at 10, 20 and 30, the last cut to 5.
  const CCoord sx[4] = {0, offsets_.left, w - offsets_.right, w};
  const CCoord sy[4] = {0, offsets_.top, h - offsets_.bottom, h};
  const CCoord dx[4] = {rect.left, rect.left + offsets_.left, rect.right - offsets_.right, rect.right};
  const CCoord dy[4] = {rect.top, rect.top + offsets_.top, rect.bottom - offsets_.bottom, rect.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const CCoord partW = sx[col + 1] - sx[col], partH = sy[row + 1] - sy[row];
      // An empty part is skipped; as a step of 0 it would keep the loops below from ending.
      if (partW <= 0 || partH <= 0) continue;
      for (CCoord y = dy[row]; y < dy[row + 1]; y += partH) {
        for (CCoord x = dx[col]; x < dx[col + 1]; x += partW) {
          const CRect dest(x, y, std::min(x + partW, dx[col + 1]), std::min(y + partH, dy[row + 1]));
          CBitmap::draw(context, dest, CPoint(sx[col], sy[row]));
        }
      }
    }
  }
}

}  // namespace VSTGUI
