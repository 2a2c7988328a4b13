#pragma once
// A bitmap the editor draws: for now the decoded pixels of a PNG file (8-bit RGBA,
// rows top to bottom). Pack images arrive as archive entries, so the decoder takes
// bytes, and an image whose size no pack image comes near is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/support/gfile_system.h"

class CDLXBitmap {
 public:
  static constexpr uint32_t kMaxPixels = 4096u * 4096u;

  // None when the bytes are no PNG file, are damaged or exceed kMaxPixels.
  static std::unique_ptr<CDLXBitmap> fromPng(const void* bytes, size_t size);
  // The PNG file in a file-system entry.
  static std::unique_ptr<CDLXBitmap> fromNode(GFileSystem& fs, const GFSNodeRef& node);

  virtual ~CDLXBitmap() = default;
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // RGBA, width * height * 4 bytes

 private:
  CDLXBitmap(uint32_t w, uint32_t h, std::vector<uint8_t> pixels)
      : width_(w), height_(h), pixels_(std::move(pixels)) {}
  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> pixels_;
};
