/*
 * Encodes a nearly uniform RGBA picture with libpng's simplified API, straight into a string.
 */
#include "tests/support/png_bytes.h"

#include <png.h>

#include <vector>

namespace testsupport {

std::string tinyPng(uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(size_t{w} * h * 4, 0x80);
  pixels[0] = 0x11;
  png_alloc_size_t size = 0;
  // Without a buffer the call only reports the size needed, which then sizes the string.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  return out;
}

}  // namespace testsupport
