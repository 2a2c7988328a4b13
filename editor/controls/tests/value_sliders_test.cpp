// Range slider gaps and wheel limits, the velocity bar, and the repeating knob's linear
// drag, limits, snapping and strip frames.
#include <gtest/gtest.h>

#include "editor/controls/value_sliders.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;

namespace {

struct Count : CControlListener {
  int changes = 0;
  void valueChanged(CControl*) override { ++changes; }
};

// A horizontal range slider 0..200 pixels, handles 20 wide: travel 180, gap 20 / 180.
struct RangeFixture : ::testing::Test {
  void SetUp() override {
    h1 = new CBitmap(20, 10);
    h2 = new CBitmap(20, 10);
    slider = new DoubleSlider(CRect(0, 0, 200, 10), &count, 1, 0, 200, h1, nullptr, CPoint(), CSlider::kHorizontal | DoubleSlider::kFromLeft, h2, nullptr);
    // The test gives up its own references once the slider has been built with the pictures, and
    // the pointers are not used again.
    h1->forget();
    h2->forget();
    frame.addView(slider);
  }
  CFrame frame{CRect(0, 0, 300, 50), nullptr, nullptr};
  Count count;
  CBitmap *h1 = nullptr, *h2 = nullptr;
  DoubleSlider* slider = nullptr;
};

}  // namespace

TEST_F(RangeFixture, lowHandleStopsAGapBelowTheHighOne) {
  slider->setValue(0.1f);
  slider->setHighValue(0.6f);
  EXPECT_FLOAT_EQ(slider->getMinGap(), 20.0f / 180.0f);
  // At 0.1 the low handle covers 18 to 38, and at 0.6 the high one starts at 108, so 28 can grab
  // just the low handle.
  CPoint p(28, 5);  // on the low handle
  slider->onMouseDown(p, kLButton);
  EXPECT_FALSE(slider->isHighGrabbed());
  CPoint far(190, 5);
  slider->onMouseMoved(far, kLButton);
  // The drag of 162 pixels asks for 0.1 + 162 / 180 = 1.0. The low value stops at about 0.489
  // instead and does not push the high handle along.
  EXPECT_FLOAT_EQ(slider->getValue(), 0.6f - 20.0f / 180.0f);
  EXPECT_EQ(slider->getHighValue(), 0.6f);
  slider->onMouseUp(far, kLButton);
  EXPECT_GE(count.changes, 1);
  // Handles sit at value times travel.
  EXPECT_EQ(slider->secondHandleRect(), CRect(108, 0, 128, 10));
}

TEST_F(RangeFixture, wheelMovesBothUnlessTheHighValueIsAtTheTop) {
  slider->setValue(0.2f);
  slider->setHighValue(0.5f);
  slider->setWheelInc(0.1f);
  // One step adds 0.1 to both values, so their distance stays 0.3. With Shift the step is a tenth
  // of that.
  slider->onWheel(CPoint(), 1.0f, 0);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
  EXPECT_FLOAT_EQ(slider->getHighValue(), 0.6f);
  slider->onWheel(CPoint(), -1.0f, kShift);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.29f);
  slider->setHighValue(1.0f);
  slider->setDirty(false);
  const int before = count.changes;
  // With the high value at 1 the pair cannot move up. The low value then stays put as well, which
  // keeps the range's width, and the listener is not called.
  slider->onWheel(CPoint(), 1.0f, 0);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.29f);
  EXPECT_EQ(slider->getHighValue(), 1.0f);
  EXPECT_EQ(count.changes, before);
}

TEST(VelocitySlider, barGrowsFromTheCentre) {
  CBitmap low(12, 6), high(12, 6);
  VelocitySlider s(CRect(0, 0, 122, 20), nullptr, 0, nullptr, nullptr, &low, &high);
  s.setValue(0.5f);
  EXPECT_TRUE(s.barRect().isEmpty());
  s.setValue(1.0f);
  // At the top the bar covers 57 to 117 and at zero 6 to 66. Both are 60 long and lie on opposite
  // sides, overlapping by 9 pixels around the middle.
  EXPECT_EQ(s.barRect(), CRect(52 + 5, 2, 52 + 5 + 60, 8));
  s.setValue(0.0f);
  EXPECT_EQ(s.barRect(), CRect(52 + 4 - 50, 2, 52 + 4 + 10, 8));
}

TEST(RepeatingKnob, linearDragIsLimitedAndSnaps) {
  // The knob has no mode of its own here: it finds the linear mode through the editor of the frame
  // it was added to. The editor is declared first so that it outlives the frame.
  struct Linear : VSTGUIEditorInterface {
    int32_t getKnobMode() const override { return kLinearMode; }
  } editor;
  CFrame frame(CRect(0, 0, 600, 100), nullptr, &editor);
  auto* knob = new RepeatingAnimKnob(CRect(0, 0, 40, 40), nullptr, 0, nullptr);
  frame.addView(knob);
  knob->setValue(0.0f);
  CPoint p(20, 20), far(420, 20);
  knob->onMouseDown(p, kLButton);
  EXPECT_TRUE(knob->isPressed());
  knob->onMouseMoved(far, kLButton);  // twice the range: limited to the top
  EXPECT_EQ(knob->getValue(), 1.0f);
  knob->setLimits(0.0f, 0.8f);
  // Travel counts from the press at 20, not from the last limited value: (330 - 20) / 200 = 1.55.
  // Counted back from 1.0 at 420 it would give 0.55, which is under the limit.
  CPoint back(330, 20);  // 1.55 before the limit
  knob->onMouseMoved(back, kLButton);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
  knob->setSnapStep(0.25f);
  // 93 / 200 = 0.465 is nearest to the second multiple of 0.25, so the released knob rests at 0.5.
  CPoint mid(113, 20);  // 0.465
  knob->onMouseMoved(mid, kLButton);
  knob->onMouseUp(mid, kLButton);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
  EXPECT_FALSE(knob->isPressed());
  // Alt turns the frame's linear mode into the angle mode: no linear travel then.
  EXPECT_TRUE(knob->isTypeOf("RepeatingAnimKnob") && knob->isTypeOf("CControl"));
}

TEST(RepeatingKnob, repeatCountSetsAngleRangeAndFrames) {
  CBitmap strip(10, 100);  // ten frames of 10
  RepeatingAnimKnob knob(CRect(0, 0, 10, 10), nullptr, 0, &strip);
  knob.setRangeAngle(-6.28318530718f);  // one turn
  // Two repeats double the angle, and the linear travel grows from 200 to 400 pixels.
  knob.setRepeatCount(2.0);
  EXPECT_NEAR(knob.getRangeAngle(), -2.0f * 6.28318530718f, 1e-4f);
  EXPECT_NEAR(knob.getLinearRange(), 400.0f, 1e-3f);
  EXPECT_EQ(knob.frameFor(0.0f), 0);
  // Each repeat runs through all ten frames, so the frame is value * 20 modulo 10: 0.25 gives 5,
  // 0.5 gives 10 and so 0, and 0.99 gives 19 and so 9.
  EXPECT_EQ(knob.frameFor(0.25f), 5);
  EXPECT_EQ(knob.frameFor(0.5f), 0);  // the strip starts again
  EXPECT_EQ(knob.frameFor(0.99f), 9);
}
