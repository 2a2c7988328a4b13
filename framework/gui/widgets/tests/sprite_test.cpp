/*
 * Paints sprite components, sprite look-and-feels, a thumb slider look and a bar meter, and reads
 * the result back from pixels. Each frame's number is coded in its red level, so one probe tells
 * which frame or button slot was drawn, or that none was. The sprite tests cover frame choice,
 * fallbacks, opacity, ownership and placement. The meter tests count lit rows and replace the
 * clock, so falling levels and lamp hold times need no waiting. Slides and triggered clicks do
 * need pumped time.
 */
#include <gtest/gtest.h>

#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/widgets/bar_meter.h"
#include "framework/gui/widgets/sprite_components.h"
#include "framework/gui/widgets/sprite_look_and_feels.h"
#include "framework/gui/widgets/thumb_slider_look_and_feel.h"
#include "widget_probe.h"

namespace {

using widgets_test::paintToImage;
using widgets_test::solidImage;

// Frame i is a solid 10 x 10 square (scale 1) with red level 10 + 2 i, so a probe tells
// which frame was drawn.
juce::Colour frameColour(int i) { return juce::Colour(static_cast<juce::uint8>(10 + 2 * i), 0, 0); }
// At scale 1 a logical unit equals a pixel, so sizes and offsets in the tests can be read directly
// as pixel positions.
rk::ScaledImage square(juce::Colour c, int size = 10) { return rk::ScaledImage(solidImage(size, size, c), 1); }

// Good for at most 123 frames: frame 122 has red 254, and the next would wrap in the cast to
// uint8. The longest strip used here has 101.
rk::SpriteImages numberedSprite(int count) {
  rk::SpriteImages set(count);
  for (int i = 0; i < count; ++i) set.setFrame(i, {square(frameColour(i)), {}});
  return set;
}

// The frame a probe at (1, 1) shows, or -1.
int shownFrame(const juce::Image& img) {
  const auto c = img.getPixelAt(1, 1);
  if (c.getAlpha() == 0) return -1;
  // Undoes frameColour: red 16 gives frame 3. The integer division also absorbs a red level that
  // comes back one too high from a faded pixel, as 19 still gives 4.
  return (c.getRed() - 10) / 2;
}

// Draws one slider through a look-and-feel at a proportion.
template <typename LnF>
int rotaryFrame(LnF& lnf, float proportion, bool enabled = true) {
  juce::Slider slider;
  slider.setEnabled(enabled);
  // The image starts fully transparent, so a look that draws nothing is reported as -1 by
  // shownFrame.
  juce::Image img(juce::Image::ARGB, 12, 12, true);
  juce::Graphics g(img);
  lnf.drawRotarySlider(g, 0, 0, 12, 12, proportion, 0, 1, slider);
  return shownFrame(img);
}

// ---------------------------------------------------------------------------------------

TEST(SpriteComponent, setFrameRefusesFramesOutsideTheSet) {
  rk::SpriteComponent sprite("s", numberedSprite(4), 2);
  sprite.setBounds(0, 0, 10, 10);
  EXPECT_EQ(sprite.getCurrentFrame(), 2);
  // A refused index leaves the current frame alone; 4 and 1000 are not clamped to the last frame,
  // 3.
  for (int bad : {-1, 4, 1000}) {
    sprite.setFrame(bad);
    EXPECT_EQ(sprite.getCurrentFrame(), 2);
  }
  EXPECT_EQ(shownFrame(paintToImage(sprite)), 2);
  sprite.setFrame(3);
  EXPECT_EQ(shownFrame(paintToImage(sprite)), 3);
  // A start frame outside the set falls back to 0, as there is no earlier frame to keep.
  rk::SpriteComponent outside("o", numberedSprite(4), 9);
  EXPECT_EQ(outside.getCurrentFrame(), 0);
}

TEST(SpriteComponent, disabledSpriteIsDrawnAtTheSetsOpacity) {
  auto set = numberedSprite(2);
  // 0.25 of 255 is 63.75, hence the alpha of about 64 below.
  set.setDisabledOpacity(0.25f);
  rk::SpriteComponent sprite("s", set, 0);
  sprite.setBounds(0, 0, 10, 10);
  sprite.setEnabled(false);
  EXPECT_NEAR(paintToImage(sprite).getPixelAt(1, 1).getAlpha(), 64, 1);
}

TEST(SpriteComponent, slideTicksAtLeastFortyMillisecondsApartAndLandsOnTheTarget) {
  rk::SpriteComponent sprite("s", numberedSprite(11), 0);
  sprite.animateToFrame(10, 300);
  EXPECT_EQ(sprite.getTimerInterval(), 40);  // 300 / 10 = 30 is raised
  // 150 ms hold about three ticks of 40 ms, so the slide is under way. The next 300 ms bring the
  // total to 450, more than the 400 that ten ticks need.
  widgets_test::pump(150);
  EXPECT_GT(sprite.getCurrentFrame(), 0);
  EXPECT_LT(sprite.getCurrentFrame(), 10);
  widgets_test::pump(300);
  EXPECT_EQ(sprite.getCurrentFrame(), 10);
  EXPECT_FALSE(sprite.isTimerRunning());
  // Ten frames in 1000 ms give 100 ms per tick, above the minimum, so the interval is used as it
  // is. The current frame is still 10, as no time is pumped before the next call.
  sprite.animateToFrame(0, 1000);
  EXPECT_EQ(sprite.getTimerInterval(), 100);
  sprite.animateToFrame(10, 1000);  // to the current frame: stops and stays
  EXPECT_FALSE(sprite.isTimerRunning());
  EXPECT_EQ(sprite.getCurrentFrame(), 10);
  // With no duration the sprite jumps to the target at once, without waiting for a tick.
  sprite.animateToFrame(3, 0);
  EXPECT_EQ(sprite.getCurrentFrame(), 3);
}

TEST(DrawableSpriteComponent, placesTheDrawablesTopLeftOnTheOffset) {
  rk::DrawableSpriteComponent sprite("d", 3, 1);
  sprite.setBounds(0, 0, 40, 40);
  sprite.setFrame(0, solidImage(20, 20, frameColour(0)), {0, 0}, 1.0f);
  sprite.setFrame(1, solidImage(20, 20, frameColour(1)), {10, 5}, 1.0f);
  // The bounds join all frames that are set, not just the current one: 20 x 20 at (0, 0) and 20 x
  // 20 at (10, 5) reach 30 and 25. The unset third frame adds nothing.
  EXPECT_EQ(sprite.getBounds(), juce::Rectangle<float>(0, 0, 30, 25));
  const auto img = paintToImage(sprite);
  // Frame 0 would cover this pixel, so its transparency shows that only the current frame, 1, is
  // drawn.
  EXPECT_EQ(img.getPixelAt(9, 5).getAlpha(), 0);
  EXPECT_EQ(img.getPixelAt(10, 5), frameColour(1));
  // getFrameOffset returns a reference, so writing to it moves the frame without another setFrame.
  sprite.getFrameOffset(1) = {0, 0};
  EXPECT_EQ(sprite.getFrameBounds(1), juce::Rectangle<float>(0, 0, 20, 20));
}

TEST(DrawableSpriteComponent, outOfRangeIndicesAreIgnored) {
  rk::DrawableSpriteComponent sprite("d", 2, 0);
  sprite.setBounds(0, 0, 20, 20);
  sprite.setFrame(0, solidImage(5, 5, frameColour(0)), {}, 1.0f);
  for (int bad : {-1, 2, 99}) {
    sprite.setFrame(bad, solidImage(5, 5, frameColour(3)), {}, 1.0f);
    sprite.setCurrentFrame(bad);
    // Even a bad index yields something that can be assigned to. The write must not reach a real
    // frame, which the offset check on frame 0 after the loop confirms.
    sprite.getFrameOffset(bad) = {7, 7};
    EXPECT_EQ(sprite.getFrameBounds(bad), juce::Rectangle<float>());
  }
  EXPECT_EQ(sprite.getCurrentFrame(), 0);
  EXPECT_EQ(sprite.getFrameOffset(0), juce::Point<float>());
  EXPECT_EQ(paintToImage(sprite).getPixelAt(1, 1), frameColour(0));
}

// Reports its own destruction through a flag, which is held by reference and so must outlive the
// drawable.
struct TrackedDrawable : juce::DrawableImage {
  explicit TrackedDrawable(bool& deleted) : juce::DrawableImage(solidImage(5, 5, juce::Colours::white)), flag(deleted) {}
  ~TrackedDrawable() override { flag = true; }
  bool& flag;
};

TEST(DrawableSpriteComponent, replacingDeletesOnlyOwnedDrawables) {
  bool ownedGone = false, lentGone = false, outsideGone = false;
  // Declared outside the inner block so that it outlives the sprite that borrows it.
  TrackedDrawable lent(lentGone);
  {
    rk::DrawableSpriteComponent sprite("d", 2, 0);
    sprite.setFrame(0, new TrackedDrawable(ownedGone), true, {}, 1.0f);
    sprite.setFrame(1, &lent, false, {}, 1.0f);
    // Setting a null drawable empties the frame and deletes the old drawable at once, because that
    // one was handed over with the ownership flag true.
    sprite.setFrame(0, nullptr, false, {}, 1.0f);
    EXPECT_TRUE(ownedGone);
    sprite.setFrame(1, nullptr, false, {}, 1.0f);
    sprite.setFrame(5, new TrackedDrawable(outsideGone), true, {}, 1.0f);  // refused, not leaked
    EXPECT_TRUE(outsideGone);
  }
  // Checked after the sprite is gone, so neither replacing the frame nor destroying the sprite may
  // delete a borrowed drawable.
  EXPECT_FALSE(lentGone);
}

TEST(TallyButton, stepsThroughTheFramesOneClickAtATime) {
  rk::TallyButton button("t", numberedSprite(4), 3);
  button.setBounds(0, 0, 10, 10);
  EXPECT_EQ(button.getSprite().getName(), "t.sprite");
  EXPECT_EQ(button.getSprite().getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
  EXPECT_EQ(button.getSprite().getCurrentFrame(), 3);  // idle
  // The state is added to the tally and wrapped by the frame count: (3 + 1) mod 4 = 0.
  EXPECT_EQ(button.getFrameForState(1), 0);             // held: wraps
  // triggerClick only posts the click, so messages must be pumped before the tally can change.
  button.triggerClick();
  widgets_test::pump(30);
  EXPECT_EQ(button.getTally(), 0);
  EXPECT_EQ(button.getSprite().getCurrentFrame(), 0);
  EXPECT_EQ(shownFrame(paintToImage(button)), 0);
  button.setTally(2);
  EXPECT_EQ(button.getSprite().getCurrentFrame(), 2);
  button.setTally(0);
  // The wrap has to stay non-negative, unlike the C++ remainder: -5 % 4 is -1, but the frame must
  // be 3.
  EXPECT_EQ(button.getFrameForState(-5), 3);
  button.setTally(-1);
  EXPECT_EQ(button.getFrameForState(0), 3);
}

TEST(TallyButton, withoutFramesClicksDoNothing) {
  // With no frames there is nothing to wrap by, so both the frame query and the click must avoid a
  // division by zero.
  rk::TallyButton button("t", rk::SpriteImages(0), 0);
  EXPECT_EQ(button.getFrameForState(1), 0);
  button.triggerClick();
  widgets_test::pump(30);
  EXPECT_EQ(button.getTally(), 0);
}

// ---------------------------------------------------------------------------------------

TEST(SpriteSliderFrames, roundedAndTruncatedPicksStayOnTheStrip) {
  rk::SpriteLookAndFeel rounded(numberedSprite(101));
  rk::SpriteSliderLaF truncated(101);
  for (int i = 0; i < 101; ++i) truncated.setImage(i, square(frameColour(i)), {});
  struct Case {
    float p;
    int roundedFrame, truncatedFrame;
  };
  // With 101 frames, rounding 0.996 x 100 = 99.6 gives 100, and truncating 0.996 x 101 = 100.596
  // gives 100 too. At 1.0 the truncated product is 101 and has to be held to 100; proportions
  // below 0 or above 1 end on the first or last frame.
  for (const Case c : {Case{0.5f, 50, 50}, {1.0f, 100, 100}, {0.0f, 0, 0}, {0.996f, 100, 100}, {0.004f, 0, 0},
                       {-0.5f, 0, 0}, {2.0f, 100, 100}}) {
    EXPECT_EQ(rotaryFrame(rounded, c.p), c.roundedFrame) << c.p;
    EXPECT_EQ(rotaryFrame(truncated, c.p), c.truncatedFrame) << c.p;
  }
  rk::SpriteLookAndFeel single(numberedSprite(1));
  // A single frame is shown for any proportion, while an empty strip draws nothing and so yields
  // -1.
  EXPECT_EQ(rotaryFrame(single, 0.7f), 0);
  rk::SpriteSliderLaF none(0);
  EXPECT_EQ(rotaryFrame(none, 0.7f), -1);
}

TEST(SpriteSliderFrames, linearSlidersFollowTheSlidersOwnProportion) {
  rk::SpriteSliderLaF lnf(11);
  for (int i = 0; i < 11; ++i) lnf.setImage(i, square(frameColour(i)), {});
  juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
  slider.setRange(0.0, 10.0);
  // 3 of 10 is a proportion of 0.3, and 0.3 x 11 = 3.3 truncates to frame 3.
  slider.setValue(3.0);
  slider.setBounds(0, 0, 12, 12);
  slider.setLookAndFeel(&lnf);
  EXPECT_EQ(shownFrame(paintToImage(slider)), 3);
  slider.setEnabled(false);
  EXPECT_NEAR(paintToImage(slider).getPixelAt(1, 1).getAlpha(), 128, 1);
  // The slider does not own the look-and-feel, so it is detached before both go out of scope.
  slider.setLookAndFeel(nullptr);
}

TEST(SpriteLookAndFeel, hitAreaComesFromTheSet) {
  auto set = numberedSprite(2);
  // Covers 2 up to but not including 6 on both axes, so x 6 is already outside.
  set.setHitRectangle({2, 2, 4, 4});
  rk::SpriteLookAndFeel rect(set);
  EXPECT_EQ(rect.getHitAreaKind(), rk::SettableHitArea::rectangleKind);
  EXPECT_TRUE(rect.contains(2, 2));
  EXPECT_FALSE(rect.contains(6, 2));
  set.setHitAreaKind(1);
  // The circle has centre (10, 10) and radius 10: (17, 17) is about 9.9 away and hits, (18, 18)
  // about 11.3 away and misses.
  set.setKnobCircle({0, 0, 20, 20});
  rk::SpriteLookAndFeel circle(set);
  EXPECT_TRUE(circle.contains(17, 17));
  EXPECT_FALSE(circle.contains(18, 18));
  // A kind that is not known falls back to asking the look-and-feel.
  set.setHitAreaKind(5);
  EXPECT_EQ(rk::SpriteLookAndFeel(set).getHitAreaKind(), rk::SettableHitArea::askLookAndFeel);
}

// Which slot a button of the given state shows through lnf.
int buttonSlot(juce::LookAndFeel& lnf, bool on, bool enabled, bool pressed, bool over, int* alpha = nullptr) {
  juce::TextButton button("b");
  button.setToggleState(on, juce::dontSendNotification);
  button.setEnabled(enabled);
  juce::Image img(juce::Image::ARGB, 12, 12, true);
  {
    // The inner block ends the Graphics object before the pixels are read.
    juce::Graphics g(img);
    lnf.drawButtonBackground(g, button, juce::Colours::grey, over, pressed);
  }
  if (alpha != nullptr) *alpha = img.getPixelAt(1, 1).getAlpha();
  return shownFrame(img);
}

TEST(SpriteButtons, stateSlotsAndTheirFallbacks) {
  struct Case {
    std::vector<int> present;
    bool on, enabled, pressed, over;
    int laf, sprite;  // slot shown by SpriteButtonLaF and by SpriteLookAndFeel
  };
  // Slots 0 to 3 are normal, over, pressed and disabled, and a button that is on adds 4, so on and
  // over is 5. Disabled wins over pressed, and pressed wins over the mouse being over.
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {all, false, true, false, false, 0, 0}, {all, false, true, false, true, 1, 1},
      {all, false, true, true, true, 2, 2},   {all, false, false, true, true, 3, 3},
      {all, true, true, false, false, 4, 4},  {all, true, true, false, true, 5, 5},
      {all, true, true, true, false, 6, 6},   {all, true, false, false, false, 7, 7},
      {{0, 1}, false, true, true, false, 1, 0},  // pressed with only 0 and 1
      {{4}, true, false, false, false, 4, 4},    // disabled on without slot 7
      {{}, false, true, false, false, -1, -1},
  };
  for (const auto& c : cases) {
    rk::SpriteButtonLaF laf;
    rk::SpriteImages set(8);
    // Both looks get the same pictures, so different results come from their fallback rules alone:
    // with slot 2 missing, the button look shows 1 and the sprite look shows 0.
    for (int i : c.present) {
      laf.setImage(i, square(frameColour(i)), {});
      set.setFrame(i, {square(frameColour(i)), {}});
    }
    rk::SpriteLookAndFeel sprite(set);
    EXPECT_EQ(buttonSlot(laf, c.on, c.enabled, c.pressed, c.over), c.laf) << c.on << c.enabled << c.pressed << c.over;
    EXPECT_EQ(buttonSlot(sprite, c.on, c.enabled, c.pressed, c.over), c.sprite)
        << c.on << c.enabled << c.pressed << c.over;
  }
}

TEST(SpriteButtons, disabledFallbackIsFadedButTheDisabledPictureIsNot) {
  rk::SpriteImages set(8);
  set.setFrame(4, {square(frameColour(4)), {}});
  rk::SpriteLookAndFeel sprite(set);
  int alpha = 0;
  // Slot 7 is missing, so the picture for on stands in for it and is drawn at about half opacity
  // to still look disabled.
  EXPECT_EQ(buttonSlot(sprite, true, false, false, false, &alpha), 4);
  EXPECT_NEAR(alpha, 128, 1);
  set.setFrame(7, {square(frameColour(7)), {}});
  // A new look is built after slot 7 is filled, so the result does not depend on whether the
  // earlier one sees changes to the set.
  rk::SpriteLookAndFeel withDisabled(set);
  EXPECT_EQ(buttonSlot(withDisabled, true, false, false, false, &alpha), 7);
  EXPECT_EQ(alpha, 255);
  rk::SpriteButtonLaF laf;
  laf.setImage(4, square(frameColour(4)), {});
  laf.setImage(7, square(frameColour(7)), {});
  EXPECT_EQ(buttonSlot(laf, true, false, false, false, &alpha), 7);
  EXPECT_NEAR(alpha, 128, 1);  // the button look fades every disabled picture
}

TEST(SpriteLaF, boundsPivotAndPlacement) {
  rk::SpriteLaF lnf(3);
  lnf.setImage(0, square(frameColour(0), 10), {2, 3});
  lnf.setImage(1, square(frameColour(1), 4), {20, 1});
  lnf.setImage(7, square(frameColour(1), 4), {50, 50});  // outside: ignored
  EXPECT_TRUE(lnf.getImage(7).isNull());
  // The union of 10 x 10 at (2, 3) and 4 x 4 at (20, 1) runs from (2, 1) to (24, 13), hence a size
  // of 22 x 12.
  EXPECT_EQ(lnf.getBounds(), juce::Rectangle<int>(2, 1, 22, 12));
  lnf.setPivot({12, 7});
  juce::Component c;
  c.setLookAndFeel(&lnf);
  // Puts the pivot on the given point: (100, 50) minus (12, 7) is (88, 43). The size of 24 x 13 is
  // measured from the sprite's origin to the far corner of its bounds, so it includes the empty
  // margin.
  rk::SpriteLaF::placeSpriteAt(c, {100, 50});
  EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(88, 43, 24, 13));
  c.setLookAndFeel(nullptr);
  // Without a sprite look the component's own shape is used: the pivot is its centre and the
  // radius is half of the shorter side, 20 / 2 = 10.
  c.setBounds(0, 0, 30, 20);
  EXPECT_EQ(rk::SpriteLaF::getSpritePivot(c), juce::Point<int>(15, 10));
  EXPECT_FLOAT_EQ(rk::SpriteLaF::getSpriteRadius(c), 10.0f);
  EXPECT_EQ(rk::SpriteLaF::getSpriteArea(c), c.getLocalBounds());
  // A look-and-feel of another kind must give empty results instead of being treated as a sprite
  // look.
  juce::LookAndFeel_V2 plain;
  EXPECT_TRUE(rk::SpriteLaF::getSpriteBounds(&plain).isEmpty());
  EXPECT_FLOAT_EQ(rk::SpriteLaF::getSpriteRadius(&plain), 0.0f);
  EXPECT_EQ(rk::SpriteLaF::getSpritePivot(&lnf), juce::Point<int>(12, 7));
}

TEST(SpriteButtonLaF, buildersNeedTheirImages) {
  rk::StuffRepository repository;
  repository.addImage(rk::StuffRepository::imagePath("knob/pressed"), square(frameColour(2)));
  // One picture of the pair is enough for SpriteImages, but SpriteButtonLaF needs both and returns
  // null until the released one is added.
  EXPECT_EQ(rk::SpriteButtonLaF::fromPressedReleased(repository, "knob"), nullptr);
  EXPECT_NE(rk::SpriteImages::fromPressedReleased(repository, "knob"), nullptr);
  repository.addImage(rk::StuffRepository::imagePath("knob/released"), square(frameColour(0)));
  // The trailing slash is accepted, so "knob/" finds the same images as "knob".
  auto pressedReleased = rk::SpriteButtonLaF::fromPressedReleased(repository, "knob/");
  ASSERT_NE(pressedReleased, nullptr);
  EXPECT_FALSE(pressedReleased->getImage(0).isNull());
  EXPECT_FALSE(pressedReleased->getImage(2).isNull());

  EXPECT_EQ(rk::SpriteButtonLaF::fromDirections(repository, "arrow", 0), nullptr);
  repository.addImage(rk::StuffRepository::imagePath("arrow/up"), square(frameColour(4)));
  repository.addImage(rk::StuffRepository::imagePath("arrow/down-pressed"), square(frameColour(2)));
  // The plain picture for "up" suffices for direction 0. It goes to slot 4, the on state, and slot
  // 0 stays empty as there is no plain "down" picture.
  auto up = rk::SpriteButtonLaF::fromDirections(repository, "arrow", 0);
  ASSERT_NE(up, nullptr);
  EXPECT_FALSE(up->getImage(4).isNull());
  EXPECT_TRUE(up->getImage(0).isNull());
  EXPECT_TRUE(up->getImage(2).isNull());  // no "-pressed" images here
  repository.addImage(rk::StuffRepository::imagePath("arrow/mid"), square(frameColour(6)));
  // Direction 1 can be built although no plain "down" picture was added.
  auto down = rk::SpriteButtonLaF::fromDirections(repository, "arrow", 1);
  ASSERT_NE(down, nullptr);
  EXPECT_FALSE(down->getImage(0).isNull());  // second is "up"
  EXPECT_FALSE(down->getImage(2).isNull());
  EXPECT_FALSE(down->getImage(6).isNull());
  EXPECT_EQ(rk::SpriteButtonLaF::fromDirections(repository, "arrow", 5), nullptr);
}

// ---------------------------------------------------------------------------------------

TEST(ThumbSliderLookAndFeel, radiusAndThumbPlacementInLogicalUnits) {
  juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
  // A radius of -1 asks for one derived from the image: half of the longer logical side, 21 / 2,
  // cut to 10. Using the 42 raw pixels would give 21.
  EXPECT_EQ(rk::ThumbSliderLookAndFeel(rk::ScaledImage(solidImage(42, 28, juce::Colours::white), 2), -1, 0.3f)
                .getSliderThumbRadius(slider),
            10);  // 21 x 14 logical
  rk::ThumbSliderLookAndFeel lnf(rk::ScaledImage(solidImage(20, 10, juce::Colours::white), 1), 3, 0.3f);
  struct Case {
    float pos;
    int leftEdge;
  };
  // The 20 pixel thumb is centred on the position, so its left edge is 10.6 - 10 = 0.6, rounded to
  // 1, while the tie at 0.5 goes to 0.
  for (const Case c : {Case{10.6f, 1}, {10.5f, 0}}) {
    juce::Image img(juce::Image::ARGB, 60, 21, true);
    {
      juce::Graphics g(img);
      lnf.drawLinearSliderThumb(g, 0, 0, 60, 21, c.pos, 0, 60, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 10).getAlpha(), 255) << c.pos;
    // For a left edge of 0 this reads x -1, where getPixelAt returns a transparent colour because
    // it is outside the image.
    EXPECT_EQ(img.getPixelAt(c.leftEdge - 1, 10).getAlpha(), 0) << c.pos;
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 5).getAlpha(), 255) << c.pos;  // (21 - 10) / 2 = 5
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 4).getAlpha(), 0) << c.pos;
  }
}

TEST(ThumbSliderLookAndFeel, twoValueStylesGetTheBaseThumbs) {
  rk::ThumbSliderLookAndFeel lnf(rk::ScaledImage(solidImage(6, 6, juce::Colours::white), 1), 3, 0.3f);
  // The base class sizes its thumbs by this radius, so it must equal the 3 given to the look under
  // test for the two pictures to match.
  struct SameRadius : juce::LookAndFeel_V2 {
    int getSliderThumbRadius(juce::Slider&) override { return 3; }
  } base;
  juce::Slider slider(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
  juce::Image ours(juce::Image::ARGB, 60, 20, true), theirs(juce::Image::ARGB, 60, 20, true);
  {
    juce::Graphics g(ours), h(theirs);
    lnf.drawLinearSliderThumb(g, 0, 0, 60, 20, 30, 10, 50, juce::Slider::TwoValueHorizontal, slider);
    base.drawLinearSliderThumb(h, 0, 0, 60, 20, 30, 10, 50, juce::Slider::TwoValueHorizontal, slider);
  }
  // Two blank images would also be equal, so the inked pixels are counted to show that thumbs were
  // really drawn.
  int differing = 0, inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      differing += ours.getPixelAt(x, y) != theirs.getPixelAt(x, y);
      inked += ours.getPixelAt(x, y).getAlpha() > 0;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);
}

// ---------------------------------------------------------------------------------------

// A 10-segment vertical meter 100 high growing up from 90: unlit black, lit white; the
// over lamp covers 0..8.
struct MeterFixture {
  // The first segment is 8 pixels and each of the other nine is 6, so a full bar takes 62 and
  // reaches from 90 up to 28, clear of the lamp.
  MeterFixture(int orientation = 0, int barEnd = 90, int lamp = 8)
      : meter("m", rk::ScaledImage(solidImage(10, 100, juce::Colours::black), 1),
              rk::ScaledImage(solidImage(10, 100, juce::Colours::white), 1), orientation, barEnd, 8, 6, 10, lamp, 8) {
    meter.setBounds(0, 0, 10, 100);
    // The clock reads now through this, so a fixture must not be copied or moved: the copied meter
    // would keep reading the old object.
    meter.setClock([this] { return now; });
  }
  // Lit rows of the painted meter.
  int litRows() {
    const auto img = paintToImage(meter);
    int rows = 0;
    // Counts matches by adding the comparison as 0 or 1, in one column near the middle of the bar.
    for (int y = 0; y < 100; ++y) rows += img.getPixelAt(5, y) == juce::Colours::white;
    return rows;
  }
  juce::int64 now = 1000;
  rk::BarMeter meter;
};

TEST(BarMeter, levelRevealsWholeSegments) {
  MeterFixture f;
  f.meter.setLevel(0.35f);
  // 0.35 of 10 segments is 3.5, rounded to 4 whole segments.
  EXPECT_EQ(f.meter.getLitSegments(), 4);
  EXPECT_EQ(f.litRows(), 26);  // 8 + 3 x 6
  const auto img = paintToImage(f.meter);
  // 26 lit rows above the bar's end at 90 are rows 64 to 89, so 63 and 90 must both stay unlit.
  EXPECT_EQ(img.getPixelAt(5, 64), juce::Colours::white);
  EXPECT_EQ(img.getPixelAt(5, 63), juce::Colours::black);
  EXPECT_EQ(img.getPixelAt(5, 90), juce::Colours::black);
  f.meter.setLevel(0.0f);
  EXPECT_EQ(f.litRows(), 0);
}

TEST(BarMeter, growingDownStartsAtTheBarEnd) {
  // Orientation 2 grows downwards, so the bar begins at 10 and the lamp moves to the other end,
  // from 92. Two segments take 8 + 6 = 14 rows, 10 to 23.
  MeterFixture f(2, 10, 92);
  f.meter.setLevel(0.2f);
  const auto img = paintToImage(f.meter);
  EXPECT_EQ(img.getPixelAt(5, 9), juce::Colours::black);
  EXPECT_EQ(img.getPixelAt(5, 10), juce::Colours::white);
  EXPECT_EQ(img.getPixelAt(5, 23), juce::Colours::white);  // 8 + 6
  EXPECT_EQ(img.getPixelAt(5, 24), juce::Colours::black);
}

TEST(BarMeter, fallsAtTheDecayRate) {
  MeterFixture f;
  // The rate is per second: 100 ms allow a fall of 0.2, from 1.0 to 0.8. The next 1000 ms would
  // allow 2.0, but the fall stops at the requested 0.5.
  f.meter.setDecayRate(2.0f);
  f.meter.setLevel(1.0f);
  f.now += 100;
  f.meter.setLevel(0.5f);
  EXPECT_NEAR(f.meter.getLevel(), 0.8f, 1e-6);
  f.now += 1000;
  f.meter.setLevel(0.5f);
  EXPECT_FLOAT_EQ(f.meter.getLevel(), 0.5f);
  f.meter.setLevel(0.9f);  // rises at once
  EXPECT_FLOAT_EQ(f.meter.getLevel(), 0.9f);
  // A rate of 0 switches the limit off, so the level drops at once although the clock has not
  // moved.
  f.meter.setDecayRate(0.0f);
  f.meter.setLevel(0.1f);
  EXPECT_FLOAT_EQ(f.meter.getLevel(), 0.1f);
}

TEST(BarMeter, overLampHoldsAndOnlyChangesRepaint) {
  MeterFixture f;
  f.meter.setOverHoldTime(500);
  f.meter.setLevel(0.2f);
  EXPECT_FALSE(f.meter.isOverLampLit());
  const int before = f.meter.getRepaintRequests();
  // 0.21 rounds to the same 2 segments as 0.2, so nothing visible changes and no repaint may be
  // requested.
  f.meter.setLevel(0.21f);  // still 2 segments
  EXPECT_EQ(f.meter.getRepaintRequests(), before);
  f.meter.setLevel(1.0f);
  EXPECT_TRUE(f.meter.isOverLampLit());
  EXPECT_EQ(paintToImage(f.meter).getPixelAt(5, 3), juce::Colours::white);
  // The end of the hold time is inclusive: the lamp is still lit 500 ms after the full level and
  // goes out at 501.
  f.now += 500;
  f.meter.setLevel(0.2f);
  EXPECT_TRUE(f.meter.isOverLampLit());
  f.now += 1;
  // The lamp is only re-examined when a level arrives, so the same level is set again after the
  // clock moves on.
  f.meter.setLevel(0.2f);
  EXPECT_FALSE(f.meter.isOverLampLit());
  EXPECT_EQ(paintToImage(f.meter).getPixelAt(5, 3), juce::Colours::black);
}

}  // namespace
