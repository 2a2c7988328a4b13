#pragma once
// Small helpers of the resource tests: forced display densities, solid test images and
// a temporary folder as a juce::File.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/resources/scaled_image.h"
#include "tests/support/temp_folder.h"

namespace resourcetest {

// Forces the cached display factor for one test and puts 1 back afterwards.
class ScopedDisplayScale {
 public:
  explicit ScopedDisplayScale(double factor) { rk::ScaledImage::setDisplayScaleFactor(factor); }
  ~ScopedDisplayScale() { rk::ScaledImage::setDisplayScaleFactor(1.0); }
};

inline juce::Image solidImage(int w, int h, juce::Colour colour,
                              juce::Image::PixelFormat format = juce::Image::ARGB) {
  juce::Image image(format, w, h, true);
  image.clear(image.getBounds(), colour);
  return image;
}

inline juce::MemoryBlock pngBytes(const juce::Image& image) {
  juce::MemoryOutputStream out;
  juce::PNGImageFormat().writeImageToStream(image, out);
  return out.getMemoryBlock();
}

inline void writePng(const juce::File& file, const juce::Image& image) {
  file.getParentDirectory().createDirectory();
  const auto bytes = pngBytes(image);
  file.replaceWithData(bytes.getData(), bytes.getSize());
}

struct TempDir {
  testsupport::TempFolder folder;
  juce::File dir{juce::String(folder.path())};
  juce::File operator/(const char* name) const { return dir.getChildFile(name); }
};

}  // namespace resourcetest
