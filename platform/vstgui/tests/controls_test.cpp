// Knobs, sliders, text fields and option menus driven by synthesised events.
#include <gtest/gtest.h>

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

TEST(OptionMenu, choiceThroughTheHookOrTheInFramePopup) {
  CFrame frame(CRect(0, 0, 300, 300), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &listener, 18, nullptr, nullptr, COptionMenu::kCheckCurrent);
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
  EXPECT_TRUE(menu->getEntry(2)->checked);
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
