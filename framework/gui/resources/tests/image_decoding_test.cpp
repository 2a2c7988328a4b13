/*
 * Round-trips solid images through JUCE's PNG and JPEG writers and rk::decodeImage, then feeds the
 * decoder cut and scribbled copies of such bytes. Intact files are compared by size or pixel.
 * Damaged ones mainly have to be survived, so their result is dropped, except for the PNG without
 * its end, which must give a null image.
 */
#include <gtest/gtest.h>

#include "framework/gui/resources/image_decoding.h"
#include "framework/gui/resources/tests/resource_test_support.h"

using namespace resourcetest;

namespace {

juce::MemoryBlock jpegBytes(const juce::Image& image) {
  juce::MemoryOutputStream out;
  juce::JPEGImageFormat jpeg;
  jpeg.setQuality(0.9f);
  jpeg.writeImageToStream(image, out);
  return out.getMemoryBlock();
}

TEST(ImageDecoding, decodesPngWithPremultipliedAlphaAndJpeg) {
  juce::Image source = solidImage(6, 5, juce::Colour(0x80ff0000));
  source.setPixelAt(5, 4, juce::Colours::blue);
  const auto png = pngBytes(source);
  const auto image = rk::decodeImage(png.getData(), png.getSize());
  ASSERT_TRUE(image.isValid());
  EXPECT_EQ(image.getWidth(), 6);
  EXPECT_EQ(image.getHeight(), 5);
  EXPECT_EQ(image.getPixelAt(5, 4), juce::Colours::blue);
  const auto half = image.getPixelAt(0, 0);
  EXPECT_NEAR(half.getAlpha(), 0x80, 1);
  EXPECT_GE(half.getRed(), 250);  // straight colour back after premultiplied storage

  const auto jpeg = jpegBytes(solidImage(16, 16, juce::Colours::white));
  const auto decoded = rk::decodeImage(jpeg.getData(), jpeg.getSize());
  ASSERT_TRUE(decoded.isValid());
  EXPECT_GE(decoded.getPixelAt(8, 8).getBrightness(), 0.95f);
  EXPECT_TRUE(rk::decodeImage(nullptr, 0).isNull());
  EXPECT_TRUE(rk::decodeImage("junk", 4).isNull());
}

TEST(ImageDecoding, damagedDataGivesANullImage) {
  const auto png = pngBytes(solidImage(32, 32, juce::Colours::green));
  const auto jpeg = jpegBytes(solidImage(32, 32, juce::Colours::green));
  for (const auto* original : {&png, &jpeg}) {
    // Twelve bytes hold no more of a PNG than its 8-byte signature and the length field of the
    // first chunk.
    for (size_t cut : {original->getSize() / 2, size_t(12)}) {
      juce::MemoryBlock damaged(original->getData(), cut);
      const auto image = rk::decodeImage(damaged.getData(), damaged.getSize());
      (void)image;  // a partial JPEG may still decode; it must not crash
    }
    juce::MemoryBlock scribbled(*original);
    // The bytes before 30 stay intact, so the PNG's signature and size fields survive.
    for (size_t k = 30; k < scribbled.getSize(); k += 7) static_cast<char*>(scribbled.getData())[k] ^= 0x55;
    (void)rk::decodeImage(scribbled.getData(), scribbled.getSize());
  }
  // A PNG's closing chunk takes 12 bytes, so cutting 16 also removes the checksum of the chunk
  // before it.
  juce::MemoryBlock cutPng(png.getData(), png.getSize() - 16);
  EXPECT_TRUE(rk::decodeImage(cutPng.getData(), cutPng.getSize()).isNull());
}

}  // namespace
