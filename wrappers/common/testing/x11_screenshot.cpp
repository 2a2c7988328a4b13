/*
 * Copies a window's pixels from the X server into a Screenshot and saves such a picture as an RGB
 * PNG, where writePng relies on the width, height and pixel count that captureWindow sets
 * together.
 */
#include "wrappers/common/testing/x11_screenshot.h"

#include <png.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wrappertest {

bool Screenshot::writePng(const std::string& path) const {
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    // Red goes first, as PNG_FORMAT_RGB expects: 0x112233 becomes the bytes 0x11, 0x22, 0x33.
    rgb.push_back(static_cast<uint8_t>((p >> 16) & 0xFF));
    rgb.push_back(static_cast<uint8_t>((p >> 8) & 0xFF));
    rgb.push_back(static_cast<uint8_t>(p & 0xFF));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool captureWindow(_XDisplay* display, unsigned long window, int width, int height, Screenshot* out) {
  // Waits until the server has handled the requests already sent on this connection, so their
  // drawing is in the image.
  XSync(display, False);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  // On failure the caller's Screenshot keeps its old contents.
  if (!image) return false;
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return true;
}

}  // namespace wrappertest
