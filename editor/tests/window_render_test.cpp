// A frame with the skin's background, labels, buttons and a scroll view, rendered
// offscreen to a PNG and checked by pixel probes.
#include <gtest/gtest.h>

#include "editor/controls/hover_buttons.h"
#include "editor/controls/label.h"
#include "editor/controls/resizable_scroll_view.h"
#include "editor/velmor_frame.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

namespace {
std::vector<int> pixel(COffscreenContext& c, CCoord x, CCoord y) {
  uint8_t p[4];
  c.getStoredPixel(x, y, p);
  return {p[2], p[1], p[0], p[3]};  // red, green, blue, alpha
}
}  // namespace

TEST(WindowRender, skinLabelsButtonsAndScrollViewLandWhereTheyShould) {
  registerVelmorSkin();
  CVelmorFrame frame(CRect(0, 0, 740, 460), nullptr, nullptr);
  auto* background = new CBitmap(CResourceDescription("Background.png"));
  ASSERT_EQ(background->getWidth(), 740);
  ASSERT_EQ(background->getHeight(), 460);
  frame.setBackground(background);
  background->forget();

  auto* title = new Label(CRect(16, 8, 316, 32), "Velmor 2");
  title->setFont(editorFont(18, true));
  title->setFontColor(MakeCColor(255, 255, 255));
  frame.addView(title);

  auto* tab = new CBitmap(CResourceDescription("TabPresets.png"));
  auto* presets = new CHoverOnOffButton(CRect(130, 18, 130 + tab->getWidth(), 18 + tab->getHeight() / 2), nullptr, 6, tab);
  presets->setValue(1.0f);
  tab->forget();
  frame.addView(presets);

  auto* list = new CResizableScrollView(CRect(10, 40, 210, 140), CRect(0, 0, 192, 400), &frame,
                                        CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, 8);
  list->setBackgroundColor(MakeCColor(0, 0, 90));
  for (int i = 0; i < 20; ++i) {
    auto* row = new Label(CRect(0, i * 20, 192, i * 20 + 20), ("Preset " + std::to_string(i)).c_str());
    row->setTransparency(i % 2 != 0);
    row->setBackColor(MakeCColor(0, 120, 0));
    list->addView(row);
  }
  frame.addView(list);
  list->scrollTo(CPoint(0, 100));
  frame.redraw(true);
  COffscreenContext& image = frame.getBackBuffer();
  ASSERT_TRUE(image.savePng(::testing::TempDir() + "/window-render.png"));

  // Background picture outside every view: its dark panel, opaque.
  EXPECT_EQ(pixel(image, 300, 200)[3], 255);
  EXPECT_LT(pixel(image, 300, 200)[0], 60);
  // The title's white text somewhere in its box.
  int bright = 0;
  for (CCoord y = 8; y < 32; ++y)
    for (CCoord x = 16; x < 120; ++x)
      if (pixel(image, x, y)[0] > 200) ++bright;
  EXPECT_GT(bright, 20);
  // The lit tab (the on image, amber edge) at its place.
  const auto edge = pixel(image, 130 + 30, 18);
  EXPECT_GT(edge[0], 150);
  // Scrolled by 100: row 5 (odd: transparent) at the list's top, row 6 (filled) below it,
  // the scroll bar at the right.
  EXPECT_EQ(pixel(image, 150, 45), (std::vector<int>{0, 0, 90, 255}));
  EXPECT_EQ(pixel(image, 150, 65), (std::vector<int>{0, 120, 0, 255}));
  EXPECT_NE(pixel(image, 205, 45), pixel(image, 150, 45));
}

// The effect images at their places in the window: each lies inside it, and its lit state
// (lower half) is clearly brighter than its dim one (upper half) over a dark ground.
TEST(WindowRender, studioPicturesFitTheWindowAndLightUp) {
  registerVelmorSkin();
  const struct {
    const char* name;
    CCoord x, y;
  } images[] = {{"reverb.png", 625, 113},   {"eq.png", 648, 124},        {"castrell.png", 641, 46},
                {"delay.png", 528, 57},     {"gate.png", 560, 105},      {"transient.png", 552, 189},
                {"exciter.png", 639, 198},  {"stereo_enhancer.png", 539, 124}, {"compressor.png", 531, 198},
                {"de-esser.png", 669, 180}, {"tape.png", 596, 333},      {"rotary_speaker.png", 528, 294},
                {"amplifier.png", 678, 252}, {"cabinet.png", 667, 282},  {"wah.png", 522, 401},
                {"phaser.png", 554, 418},   {"distortion.png", 580, 416}, {"octaver.png", 607, 419},
                {"chorus.png", 631, 421},   {"flanger.png", 668, 421},   {"tremolo.png", 717, 424},
                {"vibrato.png", 690, 417},  {"sampler.png", 534, 162}};
  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    auto* bitmap = new CBitmap(CResourceDescription(image.name));
    const CCoord w = bitmap->getWidth(), h = bitmap->getHeight() / 2;
    EXPECT_GT(w, 16);
    EXPECT_LE(image.x + w, 740);
    EXPECT_LE(image.y + h, 460);
    double level[2] = {0, 0};
    for (int state = 0; state < 2; ++state) {
      COffscreenContext context(w, h);
      context.setFillColor(MakeCColor(26, 28, 32));
      context.fillRect(CRect(0, 0, w, h));
      bitmap->drawTransparent(&context, CRect(0, 0, w, h), CPoint(0, state * h));
      for (CCoord y = 0; y < h; ++y)
        for (CCoord x = 0; x < w; ++x) {
          uint8_t p[4];
          context.getStoredPixel(x, y, p);
          level[state] += 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2];
        }
    }
    EXPECT_GT(level[1], level[0] * 1.6) << "dim " << level[0] / (w * h) << ", lit " << level[1] / (w * h);
    bitmap->forget();
  }
}

// The input meter's bars and glass end above the lock button's padlock, which stays in the
// part of its picture the mouse reaches: the meter (from y 338) and the lock (from y 353,
// mouse area y 359 to 371) do not overlap.
TEST(WindowRender, theLockAndTheInputMeterDoNotOverlap) {
  registerVelmorSkin();
  const auto opaqueRows = [](const char* name, CCoord frameHeight, CCoord& first, CCoord& last, CCoord& left, CCoord& right) {
    auto* bitmap = new CBitmap(CResourceDescription(name));
    const CCoord w = bitmap->getWidth(), h = bitmap->getHeight();
    first = left = 1 << 20;
    last = right = -1;
    COffscreenContext context(w, h);
    bitmap->drawTransparent(&context, CRect(0, 0, w, h));
    for (CCoord y = 0; y < h; ++y)
      for (CCoord x = 0; x < w; ++x) {
        uint8_t p[4];
        context.getStoredPixel(x, y, p);
        if (p[3] < 40) continue;
        first = std::min(first, y % frameHeight), last = std::max(last, y % frameHeight);
        left = std::min(left, x), right = std::max(right, x);
      }
    bitmap->forget();
  };
  CCoord first, last, left, right, meterBottom = 0;
  opaqueRows("LevelMeterStereo.png", 18, first, last, left, right);
  meterBottom = std::max(meterBottom, 343 + last);  // the second channel's view starts at 343
  opaqueRows("LevelMeterMono.png", 23, first, last, left, right);
  meterBottom = std::max(meterBottom, 338 + last);
  opaqueRows("LevelMeterGlass.png", 1000, first, last, left, right);
  meterBottom = std::max(meterBottom, 344 + last);
  opaqueRows("LockButton.png", 18, first, last, left, right);
  EXPECT_GE(55 + left, 67);
  EXPECT_LE(55 + right, 79);
  EXPECT_GT(353 + first, meterBottom);
  EXPECT_LE(353 + last, 371);
}
