/*
 * Checks how sets of frames are put together from files, film strips and repository images, how
 * they are drawn and saved, and how SpriteRenderer shrinks large pictures into matching 1x and 2x
 * sets. The builders return a null pointer when they cannot make a set, so the tests assert on the
 * pointer before looking at frames. Solid colours tell the frames apart: addSolid stores one under
 * a repository key and frameColour reads it back from the finished set.
 */
#include <gtest/gtest.h>

#include "framework/gui/resources/sprite_images.h"
#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/resources/tests/resource_test_support.h"

using namespace resourcetest;

namespace {

// Repository images are named as the loader stores them ("/images/" + name).
void addSolid(rk::StuffRepository& r, const char* name, juce::Colour c, int w = 4, int h = 4, int scale = 1) {
  r.addImage(rk::StuffRepository::imagePath(name), rk::ScaledImage(solidImage(w, h, c), scale));
}

// A null image gives the default transparent colour, so a missing frame fails the colour
// comparison instead of having its pixels read.
juce::Colour frameColour(const rk::SpriteImages& set, int index) {
  const auto& image = set.getFrame(index).image;
  return image.isNull() ? juce::Colour() : image.getImage().getPixelAt(0, 0);
}

TEST(SpriteImages, framesBoundsAndDrawing) {
  rk::SpriteImages set(3);
  EXPECT_EQ(set.getNumFrames(), 3);
  EXPECT_EQ(set.getBounds(), juce::Rectangle<int>());
  EXPECT_FLOAT_EQ(set.getDisabledOpacity(), 0.5f);
  // The offset is logical, as is the size it is combined with: 8 x 6 pixels at scale 2 are 4 x 3
  // units, placed at (1, 2) and ending at (5, 5).
  set.setFrame(0, {rk::ScaledImage(solidImage(8, 6, juce::Colours::red), 2), {1, 2}});
  set.setFrame(2, {rk::ScaledImage(solidImage(3, 3, juce::Colours::blue), 1), {6, 0}});
  set.setFrame(3, {rk::ScaledImage(solidImage(3, 3, juce::Colours::blue), 1), {50, 50}});  // ignored
  // The union of x 1..5, y 2..5 and x 6..9, y 0..3 is x 1..9, y 0..5. The empty frame 1 adds
  // nothing to it. The extent runs from the origin to the same lower-right corner.
  EXPECT_EQ(set.getBounds(), juce::Rectangle<int>(1, 0, 8, 5));
  EXPECT_EQ(set.getExtent(), juce::Rectangle<int>(0, 0, 9, 5));

  juce::Image target(juce::Image::ARGB, 12, 12, true);
  {
    juce::Graphics g(target);
    set.drawFrame(g, 0, true);
  }
  EXPECT_EQ(target.getPixelAt(1, 2), juce::Colours::red);
  EXPECT_EQ(target.getPixelAt(4, 4), juce::Colours::red);
  EXPECT_EQ(target.getPixelAt(5, 5).getAlpha(), 0);
  EXPECT_EQ(target.getPixelAt(0, 0).getAlpha(), 0);
  juce::Image disabled(juce::Image::ARGB, 12, 12, true);
  {
    juce::Graphics g(disabled);
    // Drawing as disabled applies the opacity of 0.5, so an opaque pixel ends near 255 x 0.5 =
    // 128. Pixel (7, 1) lies inside this frame, which starts at (6, 0).
    set.drawFrame(g, 2, false);
    set.drawFrame(g, 7, true);  // out of range: nothing
  }
  EXPECT_NEAR(disabled.getPixelAt(7, 1).getAlpha(), 128, 1);
}

TEST(SpriteImages, savesFramesAndFilmStrips) {
  TempDir t;
  rk::SpriteImages set(3);
  const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
  for (int i = 0; i < 3; ++i) set.setFrame(i, {rk::ScaledImage(solidImage(8, 4, colours[i]), 2), {5, 5}});
  // The target folder does not exist yet, so saving has to create it. File names are made of the
  // base name, the frame index and the density marker.
  ASSERT_TRUE(set.saveFrames(t / "frames", "f"));
  EXPECT_TRUE((t / "frames/f2@2x.png").existsAsFile());
  ASSERT_TRUE(set.saveFilmStrip(t / "strip", "knob"));
  const auto strip = rk::ScaledImage::fromFile(t / "strip/knob@2x.png");
  ASSERT_EQ(strip.getScale(), 2);
  // The strip stacks raw pixels from top to bottom, 3 x 4 = 12 rows, and the frames' offsets of
  // (5, 5) leave no gaps in it.
  EXPECT_EQ(strip.getPixelWidth(), 8);
  EXPECT_EQ(strip.getPixelHeight(), 12);
  // Frame i starts at row 4i, so rows 1, 5 and 9 are sampled, one inside each frame.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strip.getImage().getPixelAt(3, i * 4 + 1), colours[i]) << i;
  EXPECT_FALSE(rk::SpriteImages(0).saveFilmStrip(t / "strip", "none"));

  // Files saved as frames come back as a set, by number or by wildcard.
  auto numbered = rk::SpriteImages::fromNumberedFiles(3, t / "frames", "f");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(frameColour(*numbered, 1), juce::Colours::green);
  EXPECT_EQ(rk::SpriteImages::fromNumberedFiles(4, t / "frames", "f"), nullptr);
  // The wildcard form must return the frames in the order of their names, which is why frame 2 is
  // the blue f2.
  auto folder = rk::SpriteImages::fromFolder(t / "frames", "*.png");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->getNumFrames(), 3);
  EXPECT_EQ(frameColour(*folder, 2), juce::Colours::blue);
  EXPECT_EQ(rk::SpriteImages::fromFolder(t / "frames", "*.jpg"), nullptr);
}

TEST(SpriteImages, filmStripsCutIntoEqualPieces) {
  rk::StuffRepository r;
  juce::Image strip = solidImage(100, 10, juce::Colours::red);
  // 100 / 3 gives pieces of 33 pixels, starting at 0, 33 and 66, with one column left over. The
  // green area fills the middle piece exactly.
  strip.clear({33, 0, 33, 10}, juce::Colours::green);
  r.addImage("/images/strip", rk::ScaledImage(strip, 2));
  auto set = rk::SpriteImages::fromFilmStrip(r, "strip", 3, false);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->getNumFrames(), 3);
  // The cut counts raw pixels, not logical units, and the pieces keep the strip's scale of 2.
  EXPECT_EQ(set->getFrame(0).image.getPixelWidth(), 33);
  EXPECT_EQ(set->getFrame(2).image.getScale(), 2);
  EXPECT_EQ(frameColour(*set, 1), juce::Colours::green);
  EXPECT_EQ(frameColour(*set, 2), juce::Colours::red);
  // The last argument picks the direction: true cuts the height, 10 / 2 = 5 rows a piece, and
  // keeps the full width.
  auto vertical = rk::SpriteImages::fromFilmStrip(r, "strip", 2, true);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->getFrame(1).image.getPixelHeight(), 5);
  EXPECT_EQ(vertical->getFrame(1).image.getPixelWidth(), 100);
  // No count, no pieces: no set instead of a division by zero.
  EXPECT_EQ(rk::SpriteImages::fromFilmStrip(r, "strip", 0, false), nullptr);
  EXPECT_EQ(rk::SpriteImages::fromFilmStrip(r, "strip", -2, true), nullptr);
}

TEST(SpriteImages, repositoryBuildersFollowTheNamingRules) {
  rk::StuffRepository r;
  addSolid(r, "button/released", juce::Colours::red);
  addSolid(r, "sw/on", juce::Colours::green);
  addSolid(r, "sw/off", juce::Colours::red);
  addSolid(r, "n0", juce::Colours::red);
  addSolid(r, "n1", juce::Colours::green);

  // The slash at the end of the base name is optional.
  for (const char* base : {"button", "button/"}) {
    auto pr = rk::SpriteImages::fromPressedReleased(r, base);
    ASSERT_NE(pr, nullptr) << base;
    // The set has its eight slots even when just the released image exists; the slots without an
    // image stay null.
    EXPECT_EQ(pr->getNumFrames(), 8);
    EXPECT_EQ(frameColour(*pr, 0), juce::Colours::red);
    EXPECT_TRUE(pr->getFrame(2).image.isNull());
  }
  EXPECT_EQ(rk::SpriteImages::fromPressedReleased(r, "nothing"), nullptr);

  auto onOff = rk::SpriteImages::fromOnOff(r, "sw");
  ASSERT_NE(onOff, nullptr);
  // "off" is frame 0 and "on" is frame 1, so a switch value can serve as the index.
  EXPECT_EQ(frameColour(*onOff, 0), juce::Colours::red);
  EXPECT_EQ(frameColour(*onOff, 1), juce::Colours::green);
  EXPECT_EQ(rk::SpriteImages::fromOnOff(r, "button"), nullptr);

  auto numbered = rk::SpriteImages::fromNumberedImages(2, r, "n");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(frameColour(*numbered, 1), juce::Colours::green);
  // There is no n2, so three frames give no set, not a shorter one.
  EXPECT_EQ(rk::SpriteImages::fromNumberedImages(3, r, "n"), nullptr);
}

TEST(SpriteImages, directionSetsFillTheStateSlots) {
  rk::StuffRepository r;
  addSolid(r, "arrow/up", juce::Colours::red);
  addSolid(r, "arrow/down", juce::Colours::green);
  addSolid(r, "arrow/down-pressed", juce::Colours::blue);
  // Type 0 puts "down" in slot 0, "down-pressed" in slot 2 and "up" in slot 4. Slot 6 belongs to
  // the pressed "up", which has no image here. The odd slots stay empty.
  auto set = rk::SpriteImages::fromDirections(r, "arrow", 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(frameColour(*set, 0), juce::Colours::green);
  EXPECT_EQ(frameColour(*set, 2), juce::Colours::blue);
  EXPECT_EQ(frameColour(*set, 4), juce::Colours::red);
  EXPECT_TRUE(set->getFrame(6).image.isNull());
  for (int odd : {1, 3, 5, 7}) EXPECT_TRUE(set->getFrame(odd).image.isNull()) << odd;

  // "mid" stands in for a pressed image that is missing: slot 6 takes it, while slot 2 has its
  // own.
  addSolid(r, "arrow/mid", juce::Colours::yellow);
  set = rk::SpriteImages::fromDirections(r, "arrow/", 0);
  EXPECT_EQ(frameColour(*set, 2), juce::Colours::blue);  // the pressed image wins over mid
  EXPECT_EQ(frameColour(*set, 6), juce::Colours::yellow);
  // Type 1 swaps the pair: frame 0 is "up", frame 4 "down", frame 6 "down-pressed".
  set = rk::SpriteImages::fromDirections(r, "arrow", 1);
  EXPECT_EQ(frameColour(*set, 0), juce::Colours::red);
  EXPECT_EQ(frameColour(*set, 4), juce::Colours::green);
  EXPECT_EQ(frameColour(*set, 6), juce::Colours::blue);
  EXPECT_EQ(frameColour(*set, 2), juce::Colours::yellow);
  EXPECT_EQ(rk::SpriteImages::fromDirections(r, "arrow", 2), nullptr);
  EXPECT_EQ(rk::SpriteImages::fromDirections(r, "arrow", 9), nullptr);
}

TEST(SpriteImages, fadesFromOffToOn) {
  rk::StuffRepository r;
  addSolid(r, "lamp/off", juce::Colours::black, 4, 4, 2);
  addSolid(r, "lamp/on", juce::Colours::white, 4, 4, 2);
  addSolid(r, "glow/on", juce::Colours::white);
  auto two = rk::SpriteImages::fromFade(r, "lamp", 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(frameColour(*two, 0), juce::Colours::black);
  EXPECT_EQ(frameColour(*two, 1), juce::Colours::white);
  EXPECT_EQ(two->getFrame(1).image.getScale(), 2);
  EXPECT_EQ(two->getFrame(1).image.getPixelWidth(), 4);
  auto five = rk::SpriteImages::fromFade(r, "lamp", 5);
  ASSERT_NE(five, nullptr);
  // Frame i of n is blended with weight i / (n - 1): of five frames from black to white, frame 2
  // is near 255 x 2 / 4 = 128 and frame 1 near 255 / 4 = 64.
  EXPECT_NEAR(frameColour(*five, 2).getRed(), 128, 2);
  EXPECT_NEAR(frameColour(*five, 1).getRed(), 64, 2);
  auto noOff = rk::SpriteImages::fromFade(r, "glow", 3);
  ASSERT_NE(noOff, nullptr);
  // Without an "off" image the fade starts from full transparency, so here the alpha climbs and
  // not the brightness.
  EXPECT_EQ(frameColour(*noOff, 0).getAlpha(), 0);
  EXPECT_NEAR(frameColour(*noOff, 1).getAlpha(), 128, 2);
  // A fade needs two ends, so a count of 1 gives no set.
  EXPECT_EQ(rk::SpriteImages::fromFade(r, "lamp", 1), nullptr);
  EXPECT_EQ(rk::SpriteImages::fromFade(r, "none", 4), nullptr);
}

TEST(PixelSnappedTransform, putsTheOriginOnAPixelCentre) {
  rk::PixelSnappedTransform t;
  t.setScale(0.25f);
  t.setOrigin({50.3f, 49.0f});
  // c = 0.25; dx = round(12.575) = 13: the origin lands at 13.5.
  EXPECT_NEAR(t.transformPoint({50.3f, 49.0f}).x, 13.5f, 1e-4);
  // 49 x 0.25 = 12.25 rounds to 12, and the half pixel makes it 12.5.
  EXPECT_NEAR(t.transformPoint({50.3f, 49.0f}).y, 12.5f, 1e-4);
  t.setGrid(2);
  t.setScale(0.5f);
  // Grid 2: the origin lands on the centre of a normal-density pixel, i.e. at 2 x 13.5.
  EXPECT_NEAR(t.transformPoint({50.3f, 49.0f}).x, 27.0f, 1e-4);
  // 7 x 0.5 = 3.5 rounds to 4. With true the result is a multiple of the grid, so 5 x 0.5 = 2.5
  // goes to 2. The float overload does not round.
  EXPECT_EQ(t.scaleLength(7, false), 4);
  EXPECT_EQ(t.scaleLength(7, true), 4);
  EXPECT_EQ(t.scaleLength(5, true), 2);
  EXPECT_FLOAT_EQ(t.scaleLength(7.0f), 3.5f);
  const auto snapped = t.transformPixelSnapped({0, 0});
  EXPECT_EQ(snapped.x % 2, 0);
  const auto aligned = t.getAlignedBounds({0, 0, 101, 99});
  // The edges themselves have to be even, not just the size, so that a double-density picture
  // lines up with whole 1x pixels.
  EXPECT_EQ(aligned.getX() % 2, 0);
  EXPECT_EQ(aligned.getRight() % 2, 0);
  EXPECT_EQ(aligned.getBottom() % 2, 0);
}

TEST(SpriteRenderer, rendersMatchedDensities) {
  rk::SpriteRenderer renderer;
  // A target radius of 0 would shrink the picture to nothing, so no sets are made.
  renderer.setup(2, 0.0f, 50.0f, {50, 50});
  EXPECT_EQ(renderer.getImages1x(), nullptr);
  renderer.setup(2, 10.0f, 50.0f, {50.0f, 50.0f});
  ASSERT_NE(renderer.getImages1x(), nullptr);
  EXPECT_EQ(renderer.getNumFrames(), 2);
  EXPECT_EQ(renderer.getImages1x()->getHitAreaKind(), 1);
  // Radius 10 against 50 in the source gives a scale of 0.2. The circle is 2 x 10 = 20 wide and
  // its centre is at 50 x 0.2 + 0.5 = 10.5, in logical units even for the 2x set.
  const auto circle = renderer.getImages2x()->getKnobCircle();
  EXPECT_NEAR(circle.getWidth(), 20.0f, 1e-3);
  EXPECT_NEAR(circle.getCentreX(), 10.5f, 1e-3);

  juce::Image source = solidImage(100, 100, juce::Colours::white);
  // One call fills the frame in both sets, so their sizes always differ by a factor of exactly
  // two.
  renderer.renderFrame(0, source);
  const auto& one = renderer.getImages1x()->getFrame(0).image;
  const auto& two = renderer.getImages2x()->getFrame(0).image;
  EXPECT_EQ(one.getScale(), 1);
  EXPECT_EQ(two.getScale(), 2);
  EXPECT_EQ(two.getPixelWidth(), 2 * one.getPixelWidth());
  EXPECT_EQ(one.getImage().getPixelAt(10, 10), juce::Colours::white);
  EXPECT_EQ(renderer.getImages(), renderer.getImages1x());
  {
    // getImages chooses by the display factor at the time of the call, so a change needs no new
    // rendering.
    ScopedDisplayScale scale(2.0);
    EXPECT_EQ(renderer.getImages(), renderer.getImages2x());
  }

  // A 2 x 2 grid read column by column: frame 1 is the lower-left cell.
  TempDir t;
  juce::Image grid = solidImage(200, 200, juce::Colours::red);
  grid.clear({0, 100, 100, 100}, juce::Colours::green);
  writePng(t / "grid.png", grid);
  ASSERT_TRUE(renderer.loadGrid(t / "grid.png", 2, 2, false));
  EXPECT_EQ(renderer.getImages1x()->getFrame(1).image.getImage().getPixelAt(10, 10), juce::Colours::green);
  // With true the grid is read row by row, and frame 1 is the upper-right cell, which is red.
  ASSERT_TRUE(renderer.loadGrid(t / "grid.png", 2, 2, true));
  EXPECT_EQ(renderer.getImages1x()->getFrame(1).image.getImage().getPixelAt(10, 10), juce::Colours::red);
  EXPECT_FALSE(renderer.loadGrid(t / "missing.png", 2, 2, true));

  // The frame count of 2 from setup decides which files are needed: k0 and k1.
  writePng(t / "k0", source);
  EXPECT_FALSE(renderer.loadNumberedFiles(t.dir, "k"));  // k1 is missing
  writePng(t / "k1", source);
  EXPECT_TRUE(renderer.loadNumberedFiles(t.dir, "k"));
}

}  // namespace
