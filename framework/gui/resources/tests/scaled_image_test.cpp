/*
 * Pins down how ScaledImage relates raw pixels to logical units, and how ImageTint and the
 * half-size converters change pixels. Images are made in memory with solidImage or written into a
 * TempDir, passed through the code under test and read back. On a ScaledImage, getBounds, draw,
 * clear and getPixelAt count in logical units, while getImage() leads to the raw pixels. The
 * display factor is state shared by the tests, so a test that needs another one sets it through
 * ScopedDisplayScale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/gui/resources/scaled_image.h"
#include "framework/gui/resources/tests/resource_test_support.h"

using namespace resourcetest;

namespace {

// The scale is read from the "@2x" marker in the name, in either letter case, and the logical size
// is the pixel size divided by it: 40 x 20 at scale 2 gives 20 x 10. Without a marker the result
// is null, even though the file holds a good PNG.
TEST(ScaledImage, densityComesFromTheFileName) {
  TempDir t;
  writePng(t / "knob@2x.png", solidImage(40, 20, juce::Colours::red));
  writePng(t / "lamp@2X.png", solidImage(8, 8, juce::Colours::red));
  writePng(t / "plain.png", solidImage(8, 8, juce::Colours::red));

  const auto knob = rk::ScaledImage::fromFile(t / "knob@2x.png");
  EXPECT_EQ(knob.getScale(), 2);
  EXPECT_EQ(knob.getPixelWidth(), 40);
  EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 20, 10));
  EXPECT_FLOAT_EQ(knob.getLogicalHeight(), 10.0f);
  EXPECT_EQ(rk::ScaledImage::fromFile(t / "lamp@2X.png").getScale(), 2);
  EXPECT_TRUE(rk::ScaledImage::fromFile(t / "plain.png").isNull());
  EXPECT_TRUE(rk::ScaledImage::fromFile(t / "missing@1x.png").isNull());
  // The constructor from a file takes the same road: no marker, no image (and no
  // division by a zero scale).
  const rk::ScaledImage unmarked(t / "plain.png");
  EXPECT_TRUE(unmarked.isNull());
  EXPECT_GT(unmarked.getScale(), 0);
  EXPECT_EQ(unmarked.getBounds(), juce::Rectangle<int>());
}

TEST(ScaledImage, blankImagesAndBadScales) {
  // The size given is logical, so 10 x 5 at scale 2 allocates 20 x 10 pixels.
  const auto blank = rk::ScaledImage::createBlank(10, 5, 2);
  EXPECT_EQ(blank.getPixelWidth(), 20);
  EXPECT_EQ(blank.getPixelHeight(), 10);
  EXPECT_EQ(blank.getPixelAt(3, 3).getAlpha(), 0);
  EXPECT_TRUE(rk::ScaledImage::createBlank(10, 5, 0).isNull());
  EXPECT_TRUE(rk::ScaledImage::createBlank(10, 5, -1).isNull());
  // createBlank refuses a zero scale, whereas this constructor falls back to the default one.
  EXPECT_EQ(rk::ScaledImage(4, 4, 0).getScale(), rk::ScaledImage::getDefaultScale());
  EXPECT_TRUE(rk::ScaledImage::getEmpty().isNull());
}

TEST(ScaledImage, matchesOnlyTheExactDisplayFactor) {
  const rk::ScaledImage one(solidImage(2, 2, juce::Colours::red), 1), two(solidImage(2, 2, juce::Colours::red), 2);
  {
    // The default scale is a whole number, here 2 for a factor of 1.5. Matching compares with the
    // factor itself, so neither 1 nor 2 will do.
    ScopedDisplayScale scale(1.5);
    EXPECT_EQ(rk::ScaledImage::getDefaultScale(), 2);
    EXPECT_FALSE(one.matchesDisplayScale());
    EXPECT_FALSE(two.matchesDisplayScale());
  }
  // The block above has already put the factor back to 1; this object keeps it at 2 until the test
  // ends.
  ScopedDisplayScale scale(2.0);
  EXPECT_TRUE(two.matchesDisplayScale());
}

TEST(ScaledImage, drawsAtNativeDensityInLogicalUnits) {
  // 20 x 20 pixels at scale 2 are 10 x 10 logical: drawn at (5, 5) into a plain image
  // they cover (5..15, 5..15).
  juce::Image pixels = solidImage(20, 20, juce::Colours::transparentBlack);
  pixels.clear({0, 0, 2, 2}, juce::Colours::blue);  // the top-left logical pixel
  pixels.clear({18, 18, 2, 2}, juce::Colours::red);
  const rk::ScaledImage image(pixels, 2);
  juce::Image target(juce::Image::ARGB, 30, 30, true);
  {
    juce::Graphics g(target);
    image.draw(g, 5, 5);
  }
  EXPECT_EQ(target.getPixelAt(5, 5), juce::Colours::blue);
  EXPECT_EQ(target.getPixelAt(14, 14), juce::Colours::red);
  // 5 + 20 / 2 = 15 is the exclusive edge, so 14 is the last pixel covered.
  EXPECT_EQ(target.getPixelAt(15, 15).getAlpha(), 0);
  EXPECT_EQ(target.getPixelAt(4, 4).getAlpha(), 0);

  // The logical graphics context of a scaled image draws whole image pixels per unit.
  auto blank = rk::ScaledImage::createBlank(4, 4, 2);
  {
    // The context is destroyed at the end of the block, before the pixels are read.
    auto g = blank.createGraphicsContext();
    g->setColour(juce::Colours::green);
    // Logical unit (1, 1) at scale 2 covers image pixels 2..3 on both axes, so (4, 4) must stay
    // clear.
    g->fillRect(1, 1, 1, 1);
  }
  EXPECT_EQ(blank.getImage().getPixelAt(2, 2), juce::Colours::green);
  EXPECT_EQ(blank.getImage().getPixelAt(3, 3), juce::Colours::green);
  EXPECT_EQ(blank.getPixelAt(1, 1), juce::Colours::green);
  EXPECT_EQ(blank.getImage().getPixelAt(4, 4).getAlpha(), 0);

  // Source and destination rectangles are logical too.
  juce::Image part(juce::Image::ARGB, 10, 10, true);
  {
    juce::Graphics g(part);
    // The destination comes first and the source second; both are rectangles, so swapping them
    // would still compile. Source unit (9, 9) spans image pixels 18..19, the red corner.
    image.draw(g, {0, 0, 1, 1}, {9, 9, 1, 1});
  }
  EXPECT_EQ(part.getPixelAt(0, 0), juce::Colours::red);
  EXPECT_EQ(part.getPixelAt(1, 1).getAlpha(), 0);

  // A transform in logical units: translated by (3, 4), the 10 x 10 logical image covers
  // (3..13, 4..14); its linear part is divided by the scale, its translation kept.
  juce::Image moved(juce::Image::ARGB, 30, 30, true);
  {
    juce::Graphics g(moved);
    image.draw(g, juce::AffineTransform::translation(3.0f, 4.0f));
  }
  EXPECT_EQ(moved.getPixelAt(3, 4), juce::Colours::blue);
  // The last covered pixel is (3 + 10 - 1, 4 + 10 - 1).
  EXPECT_EQ(moved.getPixelAt(12, 13), juce::Colours::red);
  EXPECT_EQ(moved.getPixelAt(13, 14).getAlpha(), 0);

  // Clearing a logical area clears its pixels at the image's density.
  auto filled = rk::ScaledImage::createBlank(4, 4, 2);
  // Logical x 1..2 in row 0 means pixels x 2..5 and y 0..1. The two transparent checks below look
  // just right of that area and just under it.
  filled.clear({1, 0, 2, 1}, juce::Colours::yellow);
  EXPECT_EQ(filled.getImage().getPixelAt(2, 0), juce::Colours::yellow);
  EXPECT_EQ(filled.getImage().getPixelAt(5, 1), juce::Colours::yellow);
  EXPECT_EQ(filled.getImage().getPixelAt(6, 1).getAlpha(), 0);
  EXPECT_EQ(filled.getImage().getPixelAt(2, 2).getAlpha(), 0);
  filled.clear();
  EXPECT_EQ(filled.getImage().getPixelAt(2, 0).getAlpha(), 0);
}

TEST(ScaledImage, trimsToTheOpaquePixels) {
  juce::Image pixels = solidImage(11, 9, juce::Colours::transparentBlack);
  pixels.clear({3, 3, 8, 6}, juce::Colours::white);  // x 3..10, y 3..8: up to the edges
  // A juce::Image is a handle to shared pixel data, so each trim gets its own copy and the
  // original stays as it was for the second case.
  rk::ScaledImage loose(pixels.createCopy(), 1);
  loose.trim(false);
  // Without alignment the result is the exact opaque box: 11 - 3 = 8 wide and 9 - 3 = 6 high.
  EXPECT_EQ(loose.getPixelWidth(), 8);
  EXPECT_EQ(loose.getPixelHeight(), 6);

  // Aligned at scale 2 the edges go to 2..12 and 2..10: past the odd-sized image, yet
  // the result keeps even sizes.
  rk::ScaledImage aligned(pixels.createCopy(), 2);
  aligned.trim(true);
  EXPECT_EQ(aligned.getPixelWidth(), 10);
  EXPECT_EQ(aligned.getPixelHeight(), 8);
  // The crop starts at pixel 2 but the white area at 3, so white begins at (1, 1) of the result.
  EXPECT_EQ(aligned.getImage().getPixelAt(1, 1), juce::Colours::white);
  EXPECT_EQ(aligned.getImage().getPixelAt(0, 0).getAlpha(), 0);
  // This is source pixel (2 + 9, 2 + 7) = (11, 9), one past the 11 x 9 image, and it has to be
  // filled with transparency.
  EXPECT_EQ(aligned.getImage().getPixelAt(9, 7).getAlpha(), 0);
  EXPECT_EQ(aligned.getBounds(), juce::Rectangle<int>(0, 0, 5, 4));

  rk::ScaledImage clear(solidImage(5, 5, juce::Colours::transparentBlack), 1);
  // With no opaque pixel to keep, trimming leaves a null image.
  clear.trim(true);
  EXPECT_TRUE(clear.isNull());
}

TEST(ScaledImage, savesWithItsDensityMarker) {
  TempDir t;
  const rk::ScaledImage two(solidImage(6, 4, juce::Colours::red), 2);
  // savePng takes a folder and a bare name, and adds the density marker and the extension itself.
  ASSERT_TRUE(two.savePng(t.dir, "frame"));
  ASSERT_TRUE(two.savePng(t.dir, "frame"));  // replaces the file
  const auto back = rk::ScaledImage::fromFile(t / "frame@2x.png");
  EXPECT_EQ(back.getScale(), 2);
  EXPECT_EQ(back.getPixelAt(1, 1), juce::Colours::red);
  EXPECT_TRUE(rk::ScaledImage(solidImage(2, 2, juce::Colours::red), 1).savePng(t.dir, "one"));
  EXPECT_TRUE((t / "one@1x.png").existsAsFile());
  // Scale 3 gets no marker, so fromFile would not take this file back.
  EXPECT_TRUE(rk::ScaledImage(solidImage(2, 2, juce::Colours::red), 3).savePng(t.dir, "three"));
  EXPECT_TRUE((t / "three.png").existsAsFile());
  EXPECT_FALSE(rk::ScaledImage().savePng(t.dir, "null"));
}

TEST(HalfSizeFiles, convertDoubleDensityFiles) {
  TempDir t;
  // Odd sizes round up: (11 + 1) / 2 = 6.
  writePng(t / "big@2x.png", solidImage(11, 11, juce::Colours::red));
  ASSERT_TRUE(rk::makeHalfSizeImageFile(t / "big@2x.png", t / "big@1x.png"));
  const auto half = juce::ImageFileFormat::loadFrom(t / "big@1x.png");
  EXPECT_EQ(half.getWidth(), 6);
  EXPECT_EQ(half.getHeight(), 6);
  EXPECT_EQ(half.getPixelAt(2, 2), juce::Colours::red);
  // A missing source and one that does not decode both make the call return false.
  EXPECT_FALSE(rk::makeHalfSizeImageFile(t / "none.png", t / "x.png"));
  (t / "junk.png").replaceWithText("not an image");
  EXPECT_FALSE(rk::makeHalfSizeImageFile(t / "junk.png", t / "x.png"));

  const auto src = t / "src", dst = t / "dst";
  src.createDirectory();
  dst.createDirectory();
  writePng(src.getChildFile("a@2x.png"), solidImage(4, 4, juce::Colours::red));
  writePng(src.getChildFile("b@2x.png"), solidImage(8, 2, juce::Colours::red));
  // The folder form swaps "@2x" for "@1x" in the names it writes. The 8 x 2 image becomes 4 x 1,
  // so a flat picture keeps its one row.
  rk::makeHalfSizeImagesInFolder(src, "*.png", dst);
  EXPECT_EQ(juce::ImageFileFormat::loadFrom(dst.getChildFile("a@1x.png")).getWidth(), 2);
  EXPECT_EQ(juce::ImageFileFormat::loadFrom(dst.getChildFile("b@1x.png")).getHeight(), 1);

  writePng(src.getChildFile("n0"), solidImage(4, 4, juce::Colours::red));
  writePng(src.getChildFile("n1"), solidImage(6, 6, juce::Colours::red));
  // Numbered images count from 0 and are named by prefix and number alone, with no marker or
  // extension: n1, 6 pixels wide, becomes h1, 3 pixels wide.
  rk::makeHalfSizeNumberedImages(2, src, "n", dst, "h");
  EXPECT_EQ(juce::ImageFileFormat::loadFrom(dst.getChildFile("h1")).getWidth(), 3);
}

TEST(ImageTint, parsesItsThreeTextForms) {
  // Whole numbers are read as degrees, percent, percent and an alpha out of 255: "90 100 -20 51"
  // gives 90 / 360 = 0.25, 1, -0.2 and 51 / 255 = 0.2. The cases with decimal points are taken as
  // fractions directly. A single eight-digit word is an ARGB colour, converted to the same four
  // values. Where alpha is left out, it is 1.
  struct Case {
    const char* text;
    float hue, saturation, lightness, alpha;
  } cases[] = {
      {"200 50 10", 200.0f / 360.0f, 0.5f, 0.1f, 1.0f},
      {"90 100 -20 51", 0.25f, 1.0f, -0.2f, 0.2f},
      {"0.5 0.25 -0.1 0.8", 0.5f, 0.25f, -0.1f, 0.8f},
      {"0.5 0.25 0.3", 0.5f, 0.25f, 0.3f, 1.0f},
      // Pure red at full brightness: lightness (2 - 1) x 1 - 1 = 0, saturation 1.
      {"ffff0000", 0.0f, 1.0f, 0.0f, 1.0f},
      {"80ff0000", 0.0f, 1.0f, 0.0f, 128.0f / 255.0f},
      // Pure black and white sit at the ends of the lightness range: no saturation.
      {"ff000000", 0.0f, 0.0f, -1.0f, 1.0f},
      {"ffffffff", 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const rk::ImageTint tint{juce::String(c.text)};
    EXPECT_NEAR(tint.hue, c.hue, 1e-5) << c.text;
    EXPECT_NEAR(tint.saturation, c.saturation, 1e-5) << c.text;
    EXPECT_NEAR(tint.lightness, c.lightness, 1e-5) << c.text;
    EXPECT_NEAR(tint.alpha, c.alpha, 1e-5) << c.text;
  }
  // Text that fits none of the forms leaves the saturation at -1 and the tint invalid. "12 x"
  // shows that a leading number is not enough.
  for (const char* unchanged : {"", "1 2", "red", "12 x"}) {
    const rk::ImageTint tint{juce::String(unchanged)};
    EXPECT_FALSE(tint.isValid()) << unchanged;
    EXPECT_EQ(tint.saturation, -1.0f) << unchanged;
  }
}

TEST(ImageTint, recoloursGreyArtwork) {
  rk::ImageTint red;
  red.hue = 0.0f;
  red.saturation = 1.0f;
  red.lightness = 0.0f;
  red.alpha = 1.0f;
  // Neutral lightness: white stays white, black stays black, mid grey takes the pure hue.
  EXPECT_EQ(red.applyTo(juce::Colours::white), juce::Colours::white);
  EXPECT_EQ(red.applyTo(juce::Colours::black), juce::Colours::black);
  const auto mid = red.applyTo(juce::Colour(0xff808080));
  EXPECT_GE(mid.getRed(), 254);
  EXPECT_LE(mid.getGreen(), 2);

  juce::Image image = solidImage(4, 4, juce::Colour(0xff808080));
  image.clear({0, 0, 1, 1}, juce::Colours::transparentBlack);
  rk::ImageTint half = red;
  half.alpha = 0.5f;
  // Given an image, applyTo works in place; given a colour, as above, it returns the new one.
  half.applyTo(image);
  const auto p = image.getPixelAt(2, 2);
  // Alpha is scaled in fixed point with 1024 as one: 0.5 becomes 512, and 512 x 255 / 1024 = 127.5
  // is cut down to 127.
  EXPECT_EQ(p.getAlpha(), (512 * 255) >> 10);
  EXPECT_GE(p.getRed(), 253);
  EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);

  rk::ImageTint gone = red;
  gone.alpha = 0.0f;
  gone.applyTo(image);
  EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);

  // Copies leave the source alone.
  const juce::Image grey = solidImage(2, 2, juce::Colour(0xff808080));
  const juce::Image tinted = red.tinted(grey, juce::Image::ARGB);
  EXPECT_GE(tinted.getPixelAt(0, 0).getRed(), 254);
  EXPECT_EQ(grey.getPixelAt(0, 0), juce::Colour(0xff808080));
  const rk::ScaledImage scaled(grey, 2);
  EXPECT_GE(red.tinted(scaled).getImage().getPixelAt(1, 1).getRed(), 254);
  EXPECT_EQ(scaled.getImage().getPixelAt(1, 1), juce::Colour(0xff808080));
}

TEST(ImageTint, colourFormMatchesTheHexTint) {
  const juce::Colour tint(0xffff0000);
  EXPECT_EQ(rk::colouriseColour(juce::Colour(0xff808080), tint), rk::ImageTint("ffff0000").applyTo(juce::Colour(0xff808080)));
  // A colour with zero alpha comes back unchanged, including the red, green and blue that cannot
  // be seen.
  EXPECT_EQ(rk::colouriseColour(juce::Colour(0x00808080), tint), juce::Colour(0x00808080));
  // The tint's own alpha carries over to the result: opaque white under a tint of alpha 0x80 ends
  // at 128.
  EXPECT_EQ(rk::colouriseColour(juce::Colours::white, juce::Colour(0x80ff0000)).getAlpha(), 128);
  const juce::Image source = solidImage(2, 2, juce::Colour(0xff808080));
  const juce::Image copy = rk::colouriseImageCopy(source, tint);
  EXPECT_GE(copy.getPixelAt(0, 0).getRed(), 254);
  EXPECT_EQ(source.getPixelAt(0, 0), juce::Colour(0xff808080));
  juce::Image cleared = source.createCopy();
  // A tint with zero alpha wipes the image; it does not mean "no tint".
  rk::colouriseImage(cleared, juce::Colour(0x00ff0000));
  EXPECT_EQ(cleared.getPixelAt(0, 0).getAlpha(), 0);
  // Black and white tints give a saturation-free colouring, not NaN.
  const auto onBlack = rk::colouriseColour(juce::Colour(0xff808080), juce::Colours::black);
  // Black has a lightness of -1, the bottom of the range, which pulls even mid grey down to black
  // while the alpha stays full.
  EXPECT_EQ(onBlack.getAlpha(), 255);
  EXPECT_EQ(onBlack, juce::Colours::black);
}

}  // namespace
