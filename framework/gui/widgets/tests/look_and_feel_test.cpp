/*
 * Draws widgets through their look-and-feel objects into memory images, then checks single pixels,
 * peak alpha and returned values; no component is put on the desktop. The source pictures are
 * solid colours, so one pixel tells which picture was drawn and where its edge lies. Look-and-feel
 * objects are set on components by plain pointer, so the tests clear that pointer before the
 * object goes away. Ownership is checked with small subclasses whose destructors set a flag kept
 * outside the object.
 */
#include <gtest/gtest.h>

#include "framework/gui/widgets/highlight_look_and_feel.h"
#include "framework/gui/widgets/hit_area.h"
#include "framework/gui/widgets/legacy_skinning.h"
#include "framework/gui/widgets/minimal_text_button_look_and_feel.h"
#include "framework/gui/widgets/modal_exit.h"
#include "complete_highlight.h"
#include "widget_probe.h"

namespace {

using widgets_test::paintToImage;
using widgets_test::solidImage;

// Peak alpha of the image: 0 means nothing was drawn. With opaque ink it equals the opacity used
// for drawing, which is how the tests measure fading.
int maxAlpha(const juce::Image& img) {
  int a = 0;
  for (int y = 0; y < img.getHeight(); ++y)
    for (int x = 0; x < img.getWidth(); ++x) a = juce::jmax(a, static_cast<int>(img.getPixelAt(x, y).getAlpha()));
  return a;
}

// The match is exact, so a blended edge pixel does not count; the colour must cover at least one
// pixel fully.
bool hasPixel(const juce::Image& img, juce::Colour c) {
  for (int y = 0; y < img.getHeight(); ++y)
    for (int x = 0; x < img.getWidth(); ++x)
      if (img.getPixelAt(x, y) == c) return true;
  return false;
}

// Walks the area of a only, so both images are expected to have the same size.
bool sameImages(const juce::Image& a, const juce::Image& b) {
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------

struct HitAreaLookAndFeel : juce::LookAndFeel_V2, rk::SettableHitArea {};
// Both bases have a member called contains, so the tests must name SettableHitArea::contains to
// choose the hit-area one.
struct HitAreaComponent : juce::Component, rk::SettableHitArea {};

TEST(SettableHitArea, circleRectangleAndEverything) {
  rk::SettableHitArea a;
  EXPECT_TRUE(a.contains(-100, 5000));  // kind 1 outside a component: everything hits
  a.setCircle({10, 10}, 10);
  // With centre (10, 10) and radius 10, (17, 17) gives 49 + 49 = 98, within 100, while (18, 18)
  // gives 64 + 64 = 128 and misses.
  EXPECT_TRUE(a.contains(17, 17));
  EXPECT_FALSE(a.contains(18, 18));
  a.setRectangle({5, 5, 10, 10});
  // The rectangle runs from 5 to 15 and is half open: its left and top edges hit, x = 15 and y =
  // 15 do not.
  EXPECT_TRUE(a.contains(5, 5));
  EXPECT_FALSE(a.contains(15, 10));
  EXPECT_FALSE(a.contains(10, 15));
  EXPECT_EQ(a.getCentre(), juce::Point<float>(10, 10));
  // A kind with no shape of its own behaves as "everything hits", and its centre is the origin.
  a.setHitAreaKind(7);
  EXPECT_TRUE(a.contains(1000, 1000));
  EXPECT_EQ(a.getCentre(), juce::Point<float>());
}

// A component of kind 1 passes the question on to its look-and-feel if that is a hit area too;
// otherwise everything hits and the centre is the component's own, here (40 / 2, 20 / 2).
TEST(SettableHitArea, componentOfKindOneAsksItsLookAndFeel) {
  HitAreaComponent c;
  c.setBounds(0, 0, 40, 20);
  EXPECT_TRUE(c.SettableHitArea::contains(39, 19));  // plain look-and-feel: everything hits
  EXPECT_EQ(c.getCentre(), juce::Point<float>(20, 10));
  HitAreaLookAndFeel lnf;
  c.setLookAndFeel(&lnf);
  EXPECT_TRUE(c.SettableHitArea::contains(39, 19));  // the look-and-feel's own kind 1: everything
  // The point (5, 8) is exactly 3 from the centre, so the rim belongs to the circle; (20, 10) is
  // well outside.
  lnf.setCircle({5, 5}, 3);
  EXPECT_TRUE(c.SettableHitArea::contains(5, 8));
  EXPECT_FALSE(c.SettableHitArea::contains(20, 10));
  EXPECT_EQ(c.getCentre(), juce::Point<float>(5, 5));
  // Kind 0 in the look-and-feel stands for the asking component, so the centre is the component's
  // again.
  lnf.setHitAreaKind(0);
  EXPECT_EQ(c.getCentre(), juce::Point<float>(20, 10));
  // With kind 1 the look-and-feel has nobody further to ask and answers with the origin, not with
  // the component's centre.
  lnf.setHitAreaKind(1);
  EXPECT_EQ(c.getCentre(), juce::Point<float>());
  // Now the component's own kind decides. The look-and-feel would still answer with the origin, so
  // (20, 10) shows that it is not consulted.
  c.setHitAreaKind(0);
  EXPECT_EQ(c.getCentre(), juce::Point<float>(20, 10));
  c.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------------------

// A button with large dark text on nothing else.
struct TextButtonFixture {
  TextButtonFixture() {
    button.setButtonText("MMMM");
    button.setBounds(0, 0, 120, 40);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::red);
    button.setLookAndFeel(&lnf);
  }
  ~TextButtonFixture() { button.setLookAndFeel(nullptr); }
  // Declared before the button so that it is destroyed after it.
  rk::MinimalTextButtonLookAndFeel lnf;
  juce::TextButton button;
};

TEST(MinimalTextButtonLookAndFeel, fontIsTheChosenOneUntilCleared) {
  TextButtonFixture f;
  // The expected font is computed by JUCE's own class for the same button and height, so the test
  // does not depend on a fixed font size.
  juce::LookAndFeel_V2 base;
  const auto baseFont = base.getTextButtonFont(f.button, 40);
  EXPECT_EQ(f.lnf.getTextButtonFont(f.button, 40), baseFont);
  const juce::Font chosen(31.0f, juce::Font::bold);
  f.lnf.setFont(&chosen);
  EXPECT_EQ(f.lnf.getTextButtonFont(f.button, 40), chosen);
  f.lnf.setFont(nullptr);
  EXPECT_EQ(f.lnf.getTextButtonFont(f.button, 40), baseFont);
}

TEST(MinimalTextButtonLookAndFeel, plainTextInTheStateColourAtHalfAlphaWhenDisabled) {
  TextButtonFixture f;
  // Strokes this large cover some pixels completely. With small text, blended edges could hide
  // both the exact colour and the full alpha of 255.
  const juce::Font big(30.0f);
  f.lnf.setFont(&big);
  auto img = paintToImage(f.button);
  EXPECT_EQ(img.getPixelAt(1, 1).getAlpha(), 0);  // no background
  EXPECT_EQ(maxAlpha(img), 255);
  EXPECT_TRUE(hasPixel(img, juce::Colours::white));
  f.button.setToggleState(true, juce::dontSendNotification);
  EXPECT_TRUE(hasPixel(paintToImage(f.button), juce::Colours::red));
  // Half of 255 is 127.5, hence 128 with a tolerance of 1. The button is still toggled on here.
  f.button.setEnabled(false);
  EXPECT_NEAR(maxAlpha(paintToImage(f.button)), 128, 1);
}

TEST(MinimalTextButtonLookAndFeel, justificationPlacesTheText) {
  TextButtonFixture f;
  f.lnf.justification = juce::Justification::centredLeft;
  const auto img = paintToImage(f.button);
  // Scans column by column from the left and stops at the first one with ink. The value stays -1
  // if nothing was drawn, which the check for at least 0 catches.
  int firstInk = -1;
  for (int x = 0; x < img.getWidth() && firstInk < 0; ++x)
    for (int y = 0; y < img.getHeight(); ++y)
      if (img.getPixelAt(x, y).getAlpha() > 0) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 0);
  EXPECT_LT(firstInk, 5);
}

// ---------------------------------------------------------------------------------------

TEST(HighlightFrame, isDrawnOnlyForWriteEnabledComponentsInsideTheirBorder) {
  juce::LookAndFeel_V2 base;
  // The false leaves base with the test, where it lives on the stack and must not be deleted.
  rk::legacy::HighlightLookAndFeel highlight(&base, false);
  juce::TextButton button("b");
  button.setBounds(0, 0, 30, 20);
  button.setLookAndFeel(&base);
  const auto plain = paintToImage(button);
  button.setLookAndFeel(&highlight);
  // A missing property and one set to false both have to leave the drawing pixel for pixel as it
  // was.
  EXPECT_TRUE(sameImages(paintToImage(button), plain));
  button.getProperties().set("write_enable", false);
  EXPECT_TRUE(sameImages(paintToImage(button), plain));
  button.getProperties().set("write_enable", true);
  const auto marked = paintToImage(button);
  // Two opposite corners and a point on the top and left edges must be red, while the middle must
  // not be: it is an outline, not a fill.
  for (auto p : {juce::Point<int>(0, 0), {29, 19}, {15, 0}, {0, 10}}) EXPECT_EQ(marked.getPixelAt(p.x, p.y), juce::Colours::red);
  EXPECT_NE(marked.getPixelAt(15, 10), juce::Colours::red);
  button.setLookAndFeel(nullptr);

  // The frame helper with a border of 2 on every side.
  juce::Image img(juce::Image::ARGB, 30, 20, true);
  {
    // The inner block ends the Graphics object before the pixels are read, so the drawing is
    // complete by then.
    juce::Graphics g(img);
    rk::drawHighlightFrame(g, juce::BorderSize<int>(2).subtractedFrom(juce::Rectangle<int>(0, 0, 30, 20)));
  }
  // Taking 2 off each side of 30 x 20 leaves x 2 to 27 and y 2 to 17. So (2, 2) and (27, 17) are
  // the frame's corners, and (1, 1) and (28, 18) just outside stay clear.
  EXPECT_EQ(img.getPixelAt(1, 1).getAlpha(), 0);
  EXPECT_EQ(img.getPixelAt(2, 2), juce::Colours::red);
  EXPECT_EQ(img.getPixelAt(27, 17), juce::Colours::red);
  EXPECT_EQ(img.getPixelAt(28, 18).getAlpha(), 0);
}

// A wrapped look whose slider drawing is a known fill and whose thumb radius is 9.
struct MarkingLook : juce::LookAndFeel_V2 {
  // Fills the whole area, so a pixel that is not blue must have been drawn by the highlight on
  // top.
  void drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                        juce::Slider&) override {
    g.fillAll(juce::Colours::blue);
  }
  int getSliderThumbRadius(juce::Slider&) override { return 9; }
  ~MarkingLook() override { alive = false; }
  bool alive = true;
};

TEST(HighlightLookAndFeel, framesWriteEnabledWidgetsInsideTheBorderAfterTheWrappedDrawing) {
  MarkingLook wrapped;
  {
    widgets_test::CompleteHighlight highlight(&wrapped, false, juce::BorderSize<int>(2));
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds(0, 0, 30, 20);
    slider.setLookAndFeel(&highlight);
    // The highlight has no radius of its own here; the 9 shows that the call reaches the wrapped
    // look.
    EXPECT_EQ(highlight.getSliderThumbRadius(slider), 9);
    auto img = paintToImage(slider);
    EXPECT_EQ(img.getPixelAt(2, 2), juce::Colours::blue);  // unmarked: the wrapped drawing alone
    slider.getProperties().set("write_enable", true);
    // The frame is drawn after the wrapped fill and 2 pixels in, so the border outside it and the
    // middle inside it both stay blue.
    img = paintToImage(slider);
    EXPECT_EQ(img.getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_EQ(img.getPixelAt(2, 2), juce::Colours::red);
    EXPECT_EQ(img.getPixelAt(27, 17), juce::Colours::red);
    EXPECT_EQ(img.getPixelAt(28, 18), juce::Colours::blue);
    EXPECT_EQ(img.getPixelAt(15, 10), juce::Colours::blue);
    slider.setLookAndFeel(nullptr);

    // With a border of 0 the frame lies on the outermost pixels, so both far corners turn red.
    widgets_test::CompleteHighlight flush(&wrapped, false, juce::BorderSize<int>(0));
    juce::TextButton button("b");
    button.setBounds(0, 0, 30, 20);
    button.setLookAndFeel(&flush);
    button.getProperties().set("write_enable", true);
    img = paintToImage(button);
    EXPECT_EQ(img.getPixelAt(0, 0), juce::Colours::red);
    EXPECT_EQ(img.getPixelAt(29, 19), juce::Colours::red);
    button.setLookAndFeel(nullptr);
  }
  EXPECT_TRUE(wrapped.alive);  // not owned: left alone
  bool ownedGone = false;
  struct Tracked : juce::LookAndFeel_V2 {
    // The flag lives outside the object, so it can still be read once the object has been deleted.
    explicit Tracked(bool& f) : flag(f) {}
    ~Tracked() override { flag = true; }
    bool& flag;
  };
  { widgets_test::CompleteHighlight owner(new Tracked(ownedGone), true, {}); }
  EXPECT_TRUE(ownedGone);
}

TEST(HighlightFrame, legacyLabelsAndRotarySlidersAreFramedToo) {
  juce::LookAndFeel_V2 base;
  // Created with new because the true in the next line hands it over; an object on the stack would
  // be destroyed twice.
  auto* owned = new juce::LookAndFeel_V2;
  rk::legacy::HighlightLookAndFeel highlight(owned, true);  // deletes owned at the end
  juce::Label label("l", "x");
  label.setBounds(0, 0, 30, 20);
  label.setLookAndFeel(&highlight);
  label.getProperties().set("write_enable", true);
  EXPECT_EQ(paintToImage(label).getPixelAt(0, 0), juce::Colours::red);
  label.setLookAndFeel(nullptr);
  juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
  knob.setBounds(0, 0, 40, 40);
  knob.setLookAndFeel(&highlight);
  knob.getProperties().set("write_enable", true);
  // In a 40 x 40 knob this is the last pixel, so the legacy frame follows the component's edge
  // without a border.
  EXPECT_EQ(paintToImage(knob).getPixelAt(39, 39), juce::Colours::red);
  knob.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------------------

TEST(LegacyThumbSlider, radiusAndHalfEvenThumbPlacement) {
  // A radius of -1 means that it is taken from the image: 21 / 2 is cut to 10, while the height of
  // 14 would give 7. A radius of 4 is used as it stands, whatever the image size.
  EXPECT_EQ(rk::legacy::ThumbSliderLookAndFeel(solidImage(21, 14, juce::Colours::white), -1, 0.3f)
                .getSliderThumbRadius(*std::make_unique<juce::Slider>()),
            10);
  rk::legacy::ThumbSliderLookAndFeel lnf(solidImage(20, 10, juce::Colours::white), 4, 0.3f);
  juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
  EXPECT_EQ(lnf.getSliderThumbRadius(slider), 4);
  struct Case {
    float pos;
    int leftEdge;
  };
  // The left edge is the rounded position less half the image width of 20, with ties going to the
  // even number. So 10.6 gives 11 - 10 = 1, 10.5 gives 10 - 10 = 0 and 11.5 gives 12 - 10 = 2.
  for (const Case c : {Case{10.6f, 1}, Case{10.5f, 0}, Case{11.5f, 2}}) {
    juce::Image img(juce::Image::ARGB, 60, 20, true);
    {
      juce::Graphics g(img);
      lnf.drawLinearSliderThumb(g, 0, 0, 60, 20, c.pos, 0, 60, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 10).getAlpha(), 255) << c.pos;
    // For a left edge of 0 this reads column -1, where JUCE returns transparent black, so the
    // check tells something only in the other cases.
    EXPECT_EQ(img.getPixelAt(c.leftEdge - 1, 10).getAlpha(), 0) << c.pos;
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 4).getAlpha(), 0) << c.pos;  // y + 10 - 5
    EXPECT_EQ(img.getPixelAt(c.leftEdge, 5).getAlpha(), 255) << c.pos;
  }
}

TEST(LegacyThumbSlider, disabledThumbIsFadedAndNoTrackIsDrawn) {
  rk::legacy::ThumbSliderLookAndFeel lnf(solidImage(10, 10, juce::Colours::white), 5, 0.3f);
  juce::Slider slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
  slider.setBounds(0, 0, 20, 100);
  slider.setLookAndFeel(&lnf);
  slider.setValue(0.5);
  auto img = paintToImage(slider);
  EXPECT_EQ(maxAlpha(img), 255);
  // Counts the pixels with any ink. The 10 x 10 thumb accounts for exactly 100, so a track would
  // push the number higher.
  int inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 20; ++x) inked += img.getPixelAt(x, y).getAlpha() > 0;
  EXPECT_EQ(inked, 100);  // the thumb alone
  slider.setEnabled(false);
  // The third constructor argument is the opacity when disabled: 0.3 x 255 = 76.5, hence 77 with a
  // tolerance of 1.
  EXPECT_NEAR(maxAlpha(paintToImage(slider)), 77, 1);
  slider.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------------------

// Frame i of a film strip is a solid colour with red level 10 + 20 i.
juce::Colour frameColour(int i) { return juce::Colour(static_cast<juce::uint8>(10 + 20 * i), 0, 0); }

TEST(FilmStripSlider, framePicksTruncateAndClampToTheStrip) {
  rk::legacy::FilmStripSliderLookAndFeel lnf(10);
  for (int i = 0; i < 10; ++i) lnf.setFrame(i, solidImage(4, 4, frameColour(i)), {1, 2});
  lnf.setFrame(10, solidImage(4, 4, juce::Colours::white), {});  // outside: ignored
  EXPECT_FALSE(lnf.getFrameImage(10).isValid());
  juce::Slider slider;
  struct Case {
    float pos;
    int frame;
  };
  // The frame is the position times 10, cut to a whole number and clamped to 0 to 9. So 0.95 gives
  // 9.5 and frame 9, 0.09 gives 0.9 and frame 0, 1.0 gives 10 and is clamped to 9, and -0.3 is
  // raised to 0.
  for (const Case c : {Case{1.0f, 9}, {0.95f, 9}, {0.09f, 0}, {0.5f, 5}, {-0.3f, 0}, {7.0f, 9}}) {
    juce::Image img(juce::Image::ARGB, 20, 20, true);
    {
      juce::Graphics g(img);
      lnf.drawRotarySlider(g, 3, 3, 10, 10, c.pos, 0, 1, slider);
    }
    EXPECT_EQ(img.getPixelAt(4, 5), frameColour(c.frame)) << c.pos;  // at (x + 1, y + 2)
    EXPECT_EQ(img.getPixelAt(3, 5).getAlpha(), 0) << c.pos;
  }
  slider.setEnabled(false);
  juce::Image img(juce::Image::ARGB, 20, 20, true);
  {
    juce::Graphics g(img);
    lnf.drawRotarySlider(g, 0, 0, 10, 10, 0.0f, 0, 1, slider);
  }
  // A disabled slider is drawn at a fifth of full opacity, 0.2 x 255 = 51, at the frame's offset
  // of (1, 2).
  EXPECT_NEAR(img.getPixelAt(1, 2).getAlpha(), 51, 1);
}

// With no frames there is no index to clamp to, so drawing has to stop before it picks one.
TEST(FilmStripSlider, emptyStripDrawsNothing) {
  rk::legacy::FilmStripSliderLookAndFeel lnf(0);
  juce::Slider slider;
  juce::Image img(juce::Image::ARGB, 10, 10, true);
  juce::Graphics g(img);
  lnf.drawRotarySlider(g, 0, 0, 10, 10, 0.5f, 0, 1, slider);
  EXPECT_EQ(maxAlpha(img), 0);
}

// Off states use frames 0 to 3 and on states 4 to 7, in the order plain, over, pressed, disabled.
// An empty pressed frame falls back to over, then plain; a disabled one goes straight to plain, so
// 0 is chosen even with 1 and 2 present. If plain is empty as well the result is -1, and a frame
// of the other half is never borrowed.
TEST(FilmStripButton, stateFallsBackToTheFirstPresentFrame) {
  struct Case {
    std::vector<int> present;
    bool on, enabled, pressed, over;
    int frame;
  };
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {all, true, false, false, false, 7},       {{4}, true, false, true, true, 4},
      {all, true, true, true, false, 6},         {{4, 7}, true, true, true, true, 4},  // 6 and 5 empty
      {{4, 5}, true, true, true, false, 5},      {all, true, true, false, true, 5},
      {all, true, true, false, false, 4},        {all, false, false, true, false, 3},
      {{0, 1, 2}, false, false, false, false, 0}, {all, false, true, true, true, 2},
      {{0, 1}, false, true, true, false, 1},     {all, false, true, false, true, 1},
      {{1, 2, 3}, false, true, false, false, -1}, {{}, true, true, true, true, -1},
  };
  for (const auto& c : cases) {
    rk::legacy::FilmStripButtonLookAndFeel lnf;
    EXPECT_EQ(lnf.getNumFrames(), 8);
    for (int i : c.present) lnf.setFrame(i, solidImage(2, 2, frameColour(i)), {});
    EXPECT_EQ(lnf.chooseFrame(c.on, c.enabled, c.pressed, c.over), c.frame)
        << c.on << c.enabled << c.pressed << c.over;
  }
}

// Only frame 0 is set, so the missing disabled frame falls back to it. The drawing is still faded
// to 0.2 x 255 = 51, and starts at the offset (2, 3).
TEST(FilmStripButton, disabledOffButtonShowsFrameZeroFaded) {
  rk::legacy::FilmStripButtonLookAndFeel lnf;
  lnf.setFrame(0, solidImage(4, 4, frameColour(0)), {2, 3});
  juce::TextButton button("b");
  button.setBounds(0, 0, 10, 10);
  button.setLookAndFeel(&lnf);
  button.setEnabled(false);
  const auto img = paintToImage(button);
  EXPECT_NEAR(img.getPixelAt(2, 3).getAlpha(), 51, 1);
  EXPECT_EQ(img.getPixelAt(1, 3).getAlpha(), 0);
  button.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------------------

struct TrackedDrawable : juce::DrawableImage {
  // Sets the caller's flag when destroyed, which lets a test see a deletion without touching the
  // dead object.
  explicit TrackedDrawable(bool& deleted) : juce::DrawableImage(solidImage(5, 5, juce::Colours::white)), flag(deleted) {}
  ~TrackedDrawable() override { flag = true; }
  bool& flag;
};

TEST(LegacySpriteComponent, totalBoundsAndCurrentFrameDrawing) {
  rk::legacy::SpriteComponent sprite("s", 3, 0);
  sprite.setBounds(0, 0, 40, 40);
  sprite.setFrameImage(0, solidImage(20, 20, frameColour(0)), {0, 0}, 1.0f);
  sprite.setFrameImage(1, solidImage(20, 20, frameColour(1)), {10, 5}, 1.0f);
  // The strip has frames 0 to 2, so index 3 is ignored and adds nothing to the total bounds.
  sprite.setFrameImage(3, solidImage(20, 20, frameColour(3)), {10, 5}, 1.0f);  // no such frame
  // The union of 0 to 20 by 0 to 20 and 10 to 30 by 5 to 25 is 30 wide and 25 high. Frame 2 has no
  // image and does not count.
  EXPECT_EQ(sprite.getTotalBounds(), juce::Rectangle<float>(0, 0, 30, 25));
  EXPECT_EQ(sprite.getFrameBounds(1), juce::Rectangle<float>(10, 5, 20, 20));
  EXPECT_EQ(paintToImage(sprite).getPixelAt(0, 0), frameColour(0));
  sprite.setCurrentFrame(1);
  auto img = paintToImage(sprite);
  // Only the current frame is drawn: the corner that frame 0 covered is clear once frame 1 is
  // chosen.
  EXPECT_EQ(img.getPixelAt(0, 0).getAlpha(), 0);
  EXPECT_EQ(img.getPixelAt(10, 5), frameColour(1));
  sprite.setCurrentFrame(5);  // outside: nothing drawn
  EXPECT_EQ(maxAlpha(paintToImage(sprite)), 0);
  rk::legacy::SpriteComponent empty("e", 2, 0);
  EXPECT_EQ(empty.getTotalBounds(), juce::Rectangle<float>());
}

TEST(LegacySpriteComponent, deletesOnlyOwnedDrawables) {
  // Declared before the drawables because their destructors write to these flags.
  bool ownedGone = false, lentGone = false;
  auto* owned = new TrackedDrawable(ownedGone);
  TrackedDrawable lent(lentGone);
  {
    rk::legacy::SpriteComponent sprite("s", 2, 0);
    sprite.setFrameDrawable(0, owned, true, {}, 1.0f);
    sprite.setFrameDrawable(1, &lent, false, {}, 1.0f);
    // Putting null in the slot deletes the owned drawable at once, which is checked while the
    // sprite still exists. The lent one must outlast the sprite.
    sprite.setFrameDrawable(0, nullptr, false, {}, 1.0f);
    EXPECT_TRUE(ownedGone);
  }
  EXPECT_FALSE(lentGone);
}

TEST(LegacyImagePanel, replacesOwnedDrawablesOnly) {
  bool ownedGone = false, lentGone = false;
  TrackedDrawable lent(lentGone);
  rk::legacy::ImagePanel panel("p", false);
  panel.setBounds(0, 0, 20, 20);
  panel.setDrawable(new TrackedDrawable(ownedGone), true, juce::RectanglePlacement::centred);
  // Replacing the content deletes the earlier drawable, since it was handed over with true.
  panel.setImage(solidImage(4, 4, juce::Colours::white), juce::RectanglePlacement::stretchToFit);
  EXPECT_TRUE(ownedGone);
  EXPECT_EQ(paintToImage(panel).getPixelAt(0, 0), juce::Colours::white);  // stretched over the panel
  panel.setDrawable(&lent, false, juce::RectanglePlacement::centred);
  // Takes the place of the lent drawable, which must survive. At its own size of 4 x 4 in a 20 x
  // 20 panel the image covers 8 to 11, so (10, 10) is white and the corner stays clear.
  panel.setImage(solidImage(4, 4, juce::Colours::white),
                 juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
  EXPECT_FALSE(lentGone);
  EXPECT_EQ(paintToImage(panel).getPixelAt(0, 0).getAlpha(), 0);  // centred at 4 x 4
  EXPECT_EQ(paintToImage(panel).getPixelAt(10, 10), juce::Colours::white);
  panel.setOpacity(0.5f);
  EXPECT_NEAR(paintToImage(panel).getPixelAt(10, 10).getAlpha(), 128, 1);
}

TEST(LegacyImagePanel, deletesItsChildrenWhenAsked) {
  juce::Component::SafePointer<juce::Component> child;
  {
    rk::legacy::ImagePanel panel("p", true);
    // The safe pointer only watches the child and turns null when it is deleted. The panel, built
    // with true, is what deletes it.
    child = new juce::Component;
    panel.addAndMakeVisible(child.getComponent());
  }
  EXPECT_EQ(child.getComponent(), nullptr);
}

TEST(ModalExit, endsTheCurrentModalStateOrDoesNothing) {
  // Without a modal component there is nothing to end, so the call has to return without effect.
  rk::exitCurrentModalState(3);  // nothing modal: no effect
  juce::Component dialog;
  dialog.enterModalState(false);
  ASSERT_TRUE(dialog.isCurrentlyModal());
  // The modal state must be gone as soon as the call returns, as no messages are dispatched before
  // the check.
  rk::legacy::exitCurrentModalState(4);
  EXPECT_FALSE(dialog.isCurrentlyModal());
}

}  // namespace
