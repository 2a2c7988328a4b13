#pragma once
// A window's pixels as the X server has them, for the wrappers' editor tests, and the
// picture written as a PNG file to look at.

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace wrappertest {

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  bool writePng(const std::string& path) const;
};

// The window's top-left width by height; false when the server gives no image.
bool captureWindow(_XDisplay* display, unsigned long window, int width, int height, Screenshot* out);

}  // namespace wrappertest
