/*
 * Turns PNG data, from memory or from a file read piece by piece, into a bitmap, and wraps it in a
 * shared pointer that ends in forget() instead of delete. Failure raises no error here: a refused
 * picture is simply never loaded, so callers have to ask isEmpty().
 */
#include "editor/controls/dlx_bitmap.h"

#include <cstring>

#include "shell/support/buffered_file.h"

CDLXBitmap::CDLXBitmap(const void* bytes, size_t size) { loadPng(bytes, size); }

namespace {

// The size a PNG's header gives: the signature, then the IHDR chunk with width and height.
bool pngSize(const unsigned char* p, size_t size, uint32_t& width, uint32_t& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), then width at 16
  // and height at 20, both big-endian.
  if (size < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
  auto word = [p](size_t at) {
    return (uint32_t{p[at]} << 24) | (uint32_t{p[at + 1]} << 16) | (uint32_t{p[at + 2]} << 8) | p[at + 3];
  };
  width = word(16);
  height = word(20);
  return true;
}

}  // namespace

CDLXBitmap::CDLXBitmap(const void* bytes, size_t size, uint32_t maxWidth, uint32_t maxHeight) {
  uint32_t width = 0, height = 0;
  if (!bytes || !pngSize(static_cast<const unsigned char*>(bytes), size, width, height)) return;
  // Both limits are inclusive: for a pack picture 312 by 284 passes, while 313 by 284 stays empty.
  if (width > maxWidth || height > maxHeight) return;
  loadPng(bytes, size);
}

CDLXBitmap::CDLXBitmap(GFileSystem& fs, GFSNodeRef node) {
  setTransparentColor(VSTGUI::CColor{255, 255, 255, 0});
  if (BufferedFile* file = node ? fs.openFile(node) : nullptr) {
    const size_t size = fs.getSize(node);
    size_t position = 0;
    loadPng([&](void* buffer, size_t count) {
      // Requests are cut to what is left of the file, so the decoder gets 0 at the end.
      const size_t want = std::min(count, size - position);
      const size_t got = want ? file->read(buffer, 1, want) : 0;
      position += got;
      return got;
    });
    fs.closeFile(file);
  }
  // Released only after the file opened from it is closed.
  node = GFSNodeRef();
}

namespace {
void forgetBitmap(CDLXBitmap* bitmap) { bitmap->forget(); }
}  // namespace

CDLXBitmapRef makeDLXBitmap(GFileSystem& fs, const GFSNodeRef& node) {
  return CDLXBitmapRef(new CDLXBitmap(fs, node), forgetBitmap);
}

CDLXBitmapRef makeDLXBitmap(const void* pngBytes, size_t size) {
  return CDLXBitmapRef(new CDLXBitmap(pngBytes, size), forgetBitmap);
}

CDLXBitmapRef makePackPicture(const std::string& pngBytes) {
  return CDLXBitmapRef(new CDLXBitmap(pngBytes.data(), pngBytes.size(), kMaxPackPictureWidth, kMaxPackPictureHeight),
                       forgetBitmap);
}
