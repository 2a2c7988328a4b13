// A frame with the skin's background, labels, buttons and a scroll view, rendered
// offscreen to a PNG and checked by pixel probes.
#include <gtest/gtest.h>

#include "editor/controls/hover_buttons.h"
#include "editor/controls/label.h"
#include "editor/controls/resizable_scroll_view.h"
#include "editor/velmor_frame.h"

void registerVelmorSkin();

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
