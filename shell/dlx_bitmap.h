#pragma once
// A bitmap the editor draws, made from a PNG file inside a file system (a pack image):
// for now the decoded pixels (8-bit RGBA, rows top to bottom). A node that cannot be
// opened, or bytes that are no PNG file, leave the bitmap empty; an image whose size no
// pack image comes near is refused the same way. Holders share it by reference count.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/support/gfile_system.h"

class CDLXBitmap {
 public:
  static constexpr uint32_t kMaxPixels = 4096u * 4096u;

  CDLXBitmap(GFileSystem& fs, const GFSNodeRef& node);
  CDLXBitmap(const void* pngBytes, size_t size);
  virtual ~CDLXBitmap() = default;

  bool isEmpty() const { return pixels_.empty(); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // RGBA, width * height * 4 bytes

 private:
  void decode(const void* bytes, size_t size);
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> pixels_;
};

using CDLXBitmapRef = std::shared_ptr<CDLXBitmap>;
