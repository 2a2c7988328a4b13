// Number fields: decibel texts, wheel steps, drags, defaults and the linked control and
// button.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/controls/value_edit.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;

namespace {

// The last value starts at -99, outside the ranges used by the fields here, so a listener that was
// never called can be told from one that received a real value.
struct Count : CControlListener {
  int changes = 0;
  float last = -99.0f;
  void valueChanged(CControl* c) override {
    ++changes;
    last = c->getValue();
  }
};

}  // namespace

TEST(ValueEdit, decibelTextsAndOff) {
  CdBEdit db(CRect(0, 0, 50, 16), nullptr, 5, -1.0f, 1.0f, 0.0f);
  db.setValue(0.0f);
  // With neither flag set, 0 reads "off". Allowing turns it into "0.0dB", and suppressing brings
  // "off" back although the first flag is still on.
  EXPECT_EQ(db.valueToText(), "off");
  db.setOffAllowed(true);
  EXPECT_EQ(db.valueToText(), "0.0dB");
  db.setOffSuppressed(true);
  EXPECT_EQ(db.valueToText(), "off");
  db.setValue(0.5f);
  // The function ignores its argument, so -3.0 in the text can come from nowhere but the
  // transform, while the stored value stays 0.5.
  db.setDisplayTransform([](float) { return -3.0f; });
  EXPECT_EQ(db.valueToText(), "-3.0dB");
  db.setShowDecibelUnit(false);
  EXPECT_EQ(db.valueToText(), "-3.0");
  CValEdit plain(CRect(0, 0, 50, 16), nullptr, 5, 0.0f, 10.0f, 1.0f);
  plain.setValue(2.5f);
  EXPECT_EQ(plain.valueToText(), "2.50");
}

TEST(ValueEdit, wheelStepsByIncrementOrFineFactorOnGrid) {
  Count count;
  CValEdit edit(CRect(0, 0, 50, 16), &count, 5, 0.0f, 10.0f, 1.0f);
  edit.setWheelInc(1.0f);
  edit.setFineFactor(0.1f);
  edit.setValue(2.0f);
  EXPECT_TRUE(edit.onWheel(CPoint(), 1.0f, 0));
  EXPECT_FLOAT_EQ(edit.getValue(), 3.0f);
  // Shift scales the step by the fine factor: 3 - 1 * 0.1 = 2.9.
  EXPECT_TRUE(edit.onWheel(CPoint(), -1.0f, kShift));
  EXPECT_NEAR(edit.getValue(), 2.9f, 1e-5f);
  EXPECT_TRUE(edit.onWheel(CPoint(), 0.0f, 0));  // no distance: nothing
  // Two steps changed the value and were reported. Neither setValue nor the wheel event without
  // distance adds to the count.
  EXPECT_EQ(count.changes, 2);
  // Horizontal wheel movement is refused, as is any wheel movement once the wheel is disabled
  // below.
  EXPECT_FALSE(edit.onWheel(CPoint(), kMouseWheelAxisX, 1.0f, 0));
  edit.setValue(9.5f);
  edit.onWheel(CPoint(), 1.0f, 0);
  EXPECT_EQ(edit.getValue(), 10.0f);  // limited
  edit.setWheelEnabled(false);
  EXPECT_FALSE(edit.onWheel(CPoint(), 1.0f, 0));
}

TEST(ValueEdit, linkedButtonShowsDifferenceFromDefault) {
  CValEdit edit(CRect(0, 0, 50, 16), nullptr, 5, 0.0f, 10.0f, 1.0f);
  COnOffButton button(CRect(0, 0, 10, 10), nullptr, 9, nullptr);
  edit.setLinkedButton(&button);
  // A difference this small counts as none: the button stays off, and updateLinked also writes the
  // exact default back into the field.
  edit.setValue(1.0000005f);
  edit.updateLinked();
  EXPECT_EQ(button.getValue(), 0.0f);
  EXPECT_EQ(edit.getValue(), 1.0f);  // exactly the default
  edit.setValue(1.01f);
  edit.updateLinked();
  EXPECT_EQ(button.getValue(), 1.0f);
}

TEST(ValueEdit, linkedControlDrivesTheFieldAndSnapsSingleSteps) {
  Count count;
  CValEdit edit(CRect(0, 0, 50, 16), &count, 5, 0.0f, 10.0f, 1.0f);
  edit.setWheelInc(1.0f);
  edit.setFineFactor(0.1f);
  CControl knob(CRect(0, 0, 10, 10), nullptr, 42);
  edit.setLinkedControl(&knob);
  // Linking takes the knob over: its tag goes from 42 to 0, the field becomes its listener, and it
  // receives the field's current value, here still the default of 1.
  EXPECT_EQ(knob.getTag(), 0);
  EXPECT_EQ(knob.getListener(), &edit);
  EXPECT_EQ(knob.getValue(), 1.0f);
  // The move from 1 to 2.0003 is about one wheel step of 1, so the stray 0.0003 is dropped. The
  // later jump of 2.37 matches no single step.
  knob.setValue(2.0003f);  // one wheel step: snapped to the 0.1 grid
  edit.valueChanged(&knob);
  EXPECT_NEAR(edit.getValue(), 2.0f, 1e-5f);
  knob.setValue(4.37f);  // a free move: kept
  edit.valueChanged(&knob);
  EXPECT_NEAR(edit.getValue(), 4.37f, 1e-5f);
  EXPECT_EQ(count.changes, 2);
}

TEST(ValueEdit, typedTextDragAndControlClick) {
  // The counter is declared before the frame, so it outlives the frame that holds the edit
  // reporting to it.
  Count count;
  CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
  auto* edit = new CValEdit(CRect(0, 0, 50, 16), &count, 5, 0.0f, 10.0f, 1.0f);
  frame.addView(edit);
  edit->setText("");
  // The line feed ends the entry. 12.5 is limited to the maximum before the listener sees it.
  edit->typeText("12.5\n");
  EXPECT_EQ(edit->getValue(), 10.0f);
  EXPECT_EQ(count.last, 10.0f);
  edit->setDragEnabled(true);
  edit->setPixelsPerUnit(10.0f);
  edit->setValue(2.0f);
  CPoint p(10, 10), to(30, 5);
  EXPECT_EQ(edit->onMouseDown(p, kLButton), kMouseEventHandled);
  EXPECT_TRUE(edit->isDragging());
  edit->onMouseMoved(to, kLButton);  // 20 right, 5 up: 2.5 units
  EXPECT_FLOAT_EQ(edit->getValue(), 4.5f);
  edit->onMouseUp(to, kLButton);
  // A click with Control restores the default and starts no drag, so the result tells the frame to
  // send no moves or release for it.
  EXPECT_EQ(edit->onMouseDown(p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(edit->getValue(), 1.0f);
  // In this mode a single press is left to others instead of starting a drag.
  edit->setDoubleClickOnly(true);
  EXPECT_EQ(edit->onMouseDown(p, kLButton), kMouseEventNotHandled);
}
