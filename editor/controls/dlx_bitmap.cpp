#include "editor/controls/dlx_bitmap.h"

#include "shell/support/buffered_file.h"

CDLXBitmap::CDLXBitmap(const void* bytes, size_t size) { loadPng(bytes, size); }

CDLXBitmap::CDLXBitmap(GFileSystem& fs, GFSNodeRef node) {
  setTransparentColor(VSTGUI::CColor{255, 255, 255, 0});
  if (BufferedFile* file = node ? fs.openFile(node) : nullptr) {
    const size_t size = fs.getSize(node);
    size_t position = 0;
    loadPng([&](void* buffer, size_t count) {
      const size_t want = std::min(count, size - position);
      const size_t got = want ? file->read(buffer, 1, want) : 0;
      position += got;
      return got;
    });
    fs.closeFile(file);
  }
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
