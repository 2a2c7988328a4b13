/*
 * Turns encoded image bytes into a JUCE image and answers failure with a null image, so callers
 * test isNull rather than catch anything. The stream and file overloads gather the bytes and hand
 * them to the pointer version, which picks the decoder by the eight-byte PNG signature; a file's
 * extension plays no part.
 */
#include "framework/gui/resources/image_decoding.h"

#include <png.h>

namespace rk {

namespace {

// Beyond this a "PNG" is a damaged header or an attack on memory, not artwork.
constexpr png_uint_32 kMaxSide = 16384;

juce::Image decodePng(const void* data, size_t size) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, data, size) == 0) return {};
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    return {};
  }
  png.format = PNG_FORMAT_BGRA;  // the byte order of JUCE's ARGB pixels here
  // The pixels may start uncleared because a successful read overwrites the whole image, and a
  // failed one discards it.
  juce::Image image(juce::Image::ARGB, static_cast<int>(png.width), static_cast<int>(png.height), false);
  juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
  // libpng writes straight into the image's rows, so a stride other than four bytes would misplace
  // pixels; the row stride it takes counts components, here single bytes.
  if (pixels.pixelStride != 4 ||
      png_image_finish_read(&png, nullptr, pixels.getLinePointer(0), pixels.lineStride, nullptr) == 0) {
    png_image_free(&png);
    return {};
  }
  // libpng hands out straight alpha; JUCE keeps premultiplied pixels.
  for (int y = 0; y < pixels.height; ++y) {
    auto* line = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
    for (int x = 0; x < pixels.width; ++x) line[x].premultiply();
  }
  return image;
}

}  // namespace

juce::Image decodeImage(const void* data, size_t size) {
  static_assert(juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexA == 3, "BGRA byte order expected");
  if (data == nullptr || size == 0) return {};
  if (size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0) return decodePng(data, size);
  return juce::ImageFileFormat::loadFrom(data, size);
}

juce::Image decodeImage(juce::InputStream& stream) {
  juce::MemoryBlock data;
  stream.readIntoMemoryBlock(data);
  return decodeImage(data.getData(), data.getSize());
}

juce::Image decodeImageFile(const juce::File& file) {
  juce::MemoryBlock data;
  if (!file.existsAsFile() || !file.loadFileAsData(data)) return {};
  return decodeImage(data.getData(), data.getSize());
}

}  // namespace rk
