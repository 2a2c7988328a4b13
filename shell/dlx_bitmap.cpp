#include "shell/dlx_bitmap.h"

#include <png.h>

#include <cstring>

std::unique_ptr<CDLXBitmap> CDLXBitmap::fromPng(const void* bytes, size_t size) {
  if (!bytes || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) != 0) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return nullptr;
  if (image.width == 0 || image.height == 0 ||
      static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return std::unique_ptr<CDLXBitmap>(new CDLXBitmap(image.width, image.height, std::move(pixels)));
}

std::unique_ptr<CDLXBitmap> CDLXBitmap::fromNode(GFileSystem& fs, const GFSNodeRef& node) {
  uint32_t size = 0;
  GFSBuffer data = fs.readAll(node, &size);
  return data ? fromPng(data.get(), size) : nullptr;
}
