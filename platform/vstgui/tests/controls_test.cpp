// Knobs, sliders, text fields and option menus driven by synthesised events.
#include <gtest/gtest.h>

#include <string>

#include "platform/vstgui/tests/recording_listener.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/option_menu.h"
#include "platform/vstgui/text_edit.h"

using namespace VSTGUI;

namespace {
struct KnobModeEditor : VSTGUIEditorInterface {
  int32_t mode = kLinearMode;
  int32_t getKnobMode() const override { return mode; }
};
}  // namespace

TEST(AnimKnob, linearDragMovesByTheZoomAndPicksTheFilmFrame) {
  KnobModeEditor editor;
  CFrame frame(CRect(0, 0, 200, 200), nullptr, &editor);
  RecordingListener listener;
  auto* strip = new CBitmap(20, 20 * 11);
  auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), &listener, 3, strip);
  strip->forget();
  frame.addView(knob);
  EXPECT_EQ(knob->getNumSubPixmaps(), 11);
  CPoint at(20, 20);
  frame.onMouseDown(at, kLButton);
  CPoint up(20, -80);  // 100 pixels up: half of the 200-pixel range
  frame.onMouseMoved(up, kLButton);
  frame.onMouseUp(up, 0);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
  EXPECT_EQ(knob->currentFrame(), 5);
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.ends, 1);
  knob->setWheelInc(1.0f / 48.0f);
  frame.onWheel(at, 1.0f, 0);
  EXPECT_NEAR(knob->getValue(), 0.5f + 1.0f / 48.0f, 1e-6);
}

TEST(AnimKnob, circularModeTakesTheAngleOfThePointer) {
  KnobModeEditor editor;
  editor.mode = kCircularMode;
  CFrame frame(CRect(0, 0, 200, 200), nullptr, &editor);
  auto* knob = new CAnimKnob(CRect(0, 0, 100, 100), nullptr, 0, nullptr);
  frame.addView(knob);
  CPoint top(50, 0);  // straight up: the middle of a 270-degree range
  frame.onMouseDown(top, kLButton);
  EXPECT_NEAR(knob->getValue(), 0.5f, 0.01f);
  CPoint right(100, 50);  // 3 o'clock: 135 + 90 degrees along
  frame.onMouseMoved(right, kLButton);
  EXPECT_NEAR(knob->getValue(), 225.0f / 270.0f, 0.01f);
  frame.onMouseUp(right, 0);
}

TEST(TextEdit, typesWhileFocusedAndReportsTheChangedText) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  RecordingListener listener;
  auto* edit = new CTextEdit(CRect(0, 0, 100, 20), &listener, 9, "ab");
  frame.addView(edit);
  edit->typeText("c\bde\n");
  EXPECT_STREQ(edit->getText(), "abde");
  EXPECT_FALSE(edit->isEditing());
  EXPECT_EQ(listener.values.size(), 1u);
  edit->typeText("zz\x1b");  // escape keeps the old text, no report
  EXPECT_STREQ(edit->getText(), "abde");
  EXPECT_EQ(listener.values.size(), 1u);
}

// The edit begins before the list shows (so the listener can prepare the entries it is
// about to show) and ends with the choice or the dismissal.
TEST(OptionMenu, beginsTheEditBeforeThePopupAndEndsItWithTheChoice) {
  CFrame frame(CRect(0, 0, 300, 300), nullptr, nullptr);
  struct Preparing : RecordingListener {
    COptionMenu* menu = nullptr;
    int viewsAtBegin = -1;
    void controlBeginEdit(CControl* c) override {
      RecordingListener::controlBeginEdit(c);
      viewsAtBegin = menu->getFrame()->getNbViews();
      menu->getEntry(0)->title = "Prepared";
    }
  } listener;
  auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &listener, 18);
  listener.menu = menu;
  frame.addView(menu);
  menu->addEntry("Stale");
  menu->addEntry("Two");
  std::string seen;
  COptionMenu::setChooser([&](COptionMenu& m) {
    seen = m.getEntry(0)->title;
    return 1;
  });
  CPoint at(20, 20);
  frame.onMouseDown(at, kLButton);
  EXPECT_EQ(seen, "Prepared");
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.ends, 1);
  COptionMenu::setChooser(nullptr);
  frame.onMouseDown(at, kLButton);  // the in-frame list: begun, not yet ended
  EXPECT_EQ(listener.viewsAtBegin, 1);  // before the list was added
  EXPECT_EQ(frame.getNbViews(), 2);
  EXPECT_EQ(listener.begins, 2);
  EXPECT_EQ(listener.ends, 1);
  CPoint outside(290, 290);
  frame.onMouseDown(outside, kLButton);  // dismissed: the edit ends without a value
  EXPECT_EQ(frame.getNbViews(), 1);
  EXPECT_EQ(listener.ends, 2);
  EXPECT_EQ(listener.values, std::vector<float>{1.0f});
}

// A row with a submenu opens it (hover or click) instead of closing the list; the choice
// in the submenu goes to the submenu's listener and becomes its current entry.
TEST(OptionMenu, submenusOpenOnHoverOrClickAndTheirChoiceReachesTheirListener) {
  CFrame frame(CRect(0, 0, 400, 300), nullptr, nullptr);
  RecordingListener top, sub;
  auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &top, 18);
  frame.addView(menu);
  auto* modes = new COptionMenu(CRect(), &sub, 19, nullptr, nullptr, COptionMenu::kMenuCheckStyle);
  modes->addEntry("Default");
  modes->addSeparator();
  modes->addEntry("Linear");
  menu->addEntry("About");
  menu->addSubmenu(modes, "Knob Mode");
  modes->forget();
  CPoint at(20, 20);
  frame.onMouseDown(at, kLButton);  // list at (10, 30), rows of 18
  ASSERT_EQ(frame.getNbViews(), 2);
  CPoint knobRow(20, 30 + 18 + 9);
  frame.onMouseMoved(knobRow, 0);  // hover opens the submenu to the right, at its row
  frame.redraw(true);
  COffscreenContext& image = frame.getBackBuffer();
  uint8_t p[4];
  image.getStoredPixel(200, 48 + 2 * 18 + 9, p);  // inside the submenu's "Linear" row
  EXPECT_EQ(p[2], 40);
  EXPECT_EQ(p[1], 42);
  frame.onMouseDown(knobRow, kLButton);  // a click on the submenu row keeps the list open
  EXPECT_EQ(frame.getNbViews(), 2);
  EXPECT_EQ(sub.begins + sub.values.size(), 0u);
  CPoint linear(200, 48 + 2 * 18 + 9);
  frame.onMouseDown(linear, kLButton);
  EXPECT_EQ(frame.getNbViews(), 1);
  EXPECT_EQ(sub.values, std::vector<float>{2.0f});
  EXPECT_EQ(modes->getCurrentIndex(), 2);
  EXPECT_TRUE(modes->showsCheck(2));
  EXPECT_EQ(menu->getLastChosenMenu(), modes);
  EXPECT_TRUE(top.values.empty());
  EXPECT_EQ(top.ends, 1);  // the top menu's edit ends with the submenu's choice
}

TEST(OptionMenu, choiceThroughTheHookOrTheInFramePopup) {
  CFrame frame(CRect(0, 0, 300, 300), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &listener, 18, nullptr, nullptr, COptionMenu::kMenuCheckStyle);
  frame.addView(menu);
  menu->addEntry("One");
  menu->addSeparator();
  menu->addEntry("Two");
  menu->addEntry("Off", -1, false);
  EXPECT_EQ(menu->getNbEntries(), 4);
  COptionMenu::setChooser([](COptionMenu&) { return 2; });
  CPoint at(20, 20);
  frame.onMouseDown(at, kLButton);
  EXPECT_EQ(menu->getCurrentIndex(), 2);
  EXPECT_TRUE(menu->showsCheck(2));  // check style: the current entry's mark
  EXPECT_FALSE(menu->showsCheck(0));
  EXPECT_EQ(listener.values, std::vector<float>{2.0f});
  COptionMenu::setChooser([](COptionMenu&) { return 3; });  // disabled: nothing happens
  frame.onMouseDown(at, kLButton);
  EXPECT_EQ(menu->getCurrentIndex(), 2);
  COptionMenu::setChooser(nullptr);
  frame.onMouseDown(at, kLButton);  // pops up below the menu at y 30, 18-pixel rows
  ASSERT_EQ(frame.getNbViews(), 2);
  CPoint first(20, 35);
  frame.onMouseDown(first, kLButton);
  EXPECT_EQ(frame.getNbViews(), 1);
  EXPECT_EQ(menu->getCurrentIndex(), 0);
  EXPECT_TRUE(menu->setCurrent(1, false));  // counting without separators: "Two"
  EXPECT_EQ(menu->getCurrentIndex(), 2);
}
