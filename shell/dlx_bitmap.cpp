/*
 * Turns PNG bytes, given directly or read whole from an archive node, into RGBA pixels. Each
 * failure returns before width_, height_ and pixels_ are assigned, so a bad picture leaves them as
 * they were and reports nothing.
 */
#include "shell/dlx_bitmap.h"

#include <png.h>

#include <cstring>

#include "shell/support/buffered_file.h"

CDLXBitmap::CDLXBitmap(const void* bytes, size_t size) { decode(bytes, size); }

CDLXBitmap::CDLXBitmap(GFileSystem& fs, const GFSNodeRef& node) {
  const uint32_t size = fs.getSize(node);
  BufferedFile* file = size > 0 && size <= GFileSystem::kMaxReadAllSize ? fs.openFile(node) : nullptr;
  if (!file) return;
  std::vector<uint8_t> data(size);
  const bool whole = file->read(data.data(), 1, size) == size;
  fs.closeFile(file);
  if (whole) decode(data.data(), data.size());
}

void CDLXBitmap::decode(const void* bytes, size_t size) {
  if (!bytes || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) != 0) return;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return;
  // Multiplying in 64 bits keeps two large sides from wrapping below the limit, which also bounds
  // the allocation further down.
  if (image.width == 0 || image.height == 0 || static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return;
  }
  // Assigned together, after the last step that can fail.
  width_ = image.width;
  height_ = image.height;
  pixels_ = std::move(pixels);
}
