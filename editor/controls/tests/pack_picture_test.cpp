// A pack's picture reaches the window as the PNG bytes the pack holds; the window decodes
// them here. Damaged bytes and pictures larger than the window can show give an empty
// picture, never a crash or a large allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editor/controls/dlx_bitmap.h"
#include "tests/support/png_bytes.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::tinyPng;

TEST(PackPicture, decodesPremultipliedAndGivesDamagedBytesAnEmptyPicture) {
  const CDLXBitmapRef good = makePackPicture(tinyPng(3, 2));
  EXPECT_EQ(good->width(), 3u);
  EXPECT_EQ(good->height(), 2u);
  uint8_t first[4];
  good->getStoredPixel(0, 0, first);  // blue, green, red, alpha; premultiplied
  EXPECT_EQ(first[2], (0x11 * first[3]) >> 8);
  EXPECT_TRUE(makePackPicture(tinyPng(3, 2).substr(0, 40))->isEmpty());
  EXPECT_TRUE(makePackPicture(std::string())->isEmpty());
  EXPECT_TRUE(CDLXBitmap("\x89PNG", 4).isEmpty());
  const std::string dot = tinyPng(1, 1);
  EXPECT_FALSE(CDLXBitmap(dot.data(), dot.size()).isEmpty());
}

// A pack picture is decoded only up to a few times the window's picture area: larger
// ones are refused from their header, before any memory is taken for their pixels.
TEST(PackPicture, picturesLargerThanTheWindowCanShowAreRefused) {
  EXPECT_FALSE(makePackPicture(tinyPng(kMaxPackPictureWidth, kMaxPackPictureHeight))->isEmpty());
  EXPECT_TRUE(makePackPicture(tinyPng(kMaxPackPictureWidth + 1, 10))->isEmpty());
  EXPECT_TRUE(makePackPicture(tinyPng(10, kMaxPackPictureHeight + 1))->isEmpty());
  // The header of an 8192 x 8192 picture (a few hundred kilobytes compressed, 268 MB decoded).
  std::string header = tinyPng(1, 1);
  const unsigned char side[4] = {0, 0, 0x20, 0};
  header.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  header.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  EXPECT_TRUE(makePackPicture(header)->isEmpty());
}

// The factory pack's picture fills the window's pack area: a PNG of 78 by 71 pixels that
// decodes.
TEST(PackPicture, theFactoryPackCarriesItsPicture) {
  const std::string png = testsupport::readFileText(testsupport::programPath(VELMOR_FACTORY_CONTENT_DIR) + "/image2.png");
  CDLXBitmap picture(png.data(), png.size());
  EXPECT_EQ(picture.getWidth(), 78);
  EXPECT_EQ(picture.getHeight(), 71);
}

}  // namespace
