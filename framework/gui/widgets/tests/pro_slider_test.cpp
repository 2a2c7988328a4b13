/*
 * Drives sliders and buttons with synthetic mouse events and checks the value, hit area or
 * configuration that results. Most slider tests take a fresh slider from linearSlider(), set
 * modifiers, snap ranges or a default, and then send a press, an optional drag and a release
 * through gesture(). Unbounded dragging stays off wherever a gesture is sent, so the pointer is
 * not moved. The last tests check the click predicates and the conditional assignment that work on
 * plain events and pointers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/gui/widgets/mouse_events.h"
#include "framework/gui/widgets/pro_slider.h"
#include "framework/gui/widgets/rich_text_button.h"
#include "widget_probe.h"

namespace {

using juce::ModifierKeys;
using widgets_test::mouseEvent;

constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int alt = ModifierKeys::altModifier;

// A horizontal slider 0..1 of 200 x 20 pixels without unbounded dragging (no pointer
// warping in tests).
std::unique_ptr<rk::ProSlider> linearSlider() {
  auto s = std::make_unique<rk::ProSlider>("s");
  s->setSliderStyle(juce::Slider::LinearHorizontal);
  s->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  // An interval of 0 keeps the values continuous, so no rounding to steps hides a small change.
  s->setRange(0.0, 1.0, 0.0);
  s->setUnboundedDrag(false);
  s->setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
  s->setBounds(0, 0, 200, 20);
  return s;
}

// Presses at from, drags to to (when they differ) and releases there.
void gesture(rk::ProSlider& s, juce::Point<float> from, juce::Point<float> to, int flags) {
  const ModifierKeys mods(flags);
  s.mouseDown(mouseEvent(s, from, mods, from, false));
  // Equal points send no drag event, and the release then reports an unmoved pointer; this is what
  // makes a gesture a click.
  const bool dragged = from != to;
  if (dragged) s.mouseDrag(mouseEvent(s, to, mods, from, true));
  s.mouseUp(mouseEvent(s, to, mods, from, dragged));
}

TEST(ProSlider, createGivesAStepIntervalOnlyFromTwoSteps) {
  // Five steps leave four gaps in a unit range, hence 1 / 4 = 0.25. One step or none leaves no gap
  // to divide by, so the slider stays continuous.
  for (auto [steps, interval] : {std::pair{5, 0.25}, {2, 1.0}, {1, 0.0}, {0, 0.0}}) {
    // create() returns a raw pointer that the caller owns.
    std::unique_ptr<rk::ProSlider> s(rk::ProSlider::create("k", nullptr, juce::Slider::RotaryVerticalDrag, true, steps, 0));
    EXPECT_DOUBLE_EQ(s->getInterval(), interval) << steps << " steps";
    EXPECT_EQ(s->getResetModifiers().getRawFlags(), ctrl);
    EXPECT_FALSE(s->getSliderSnapsToMousePosition());
  }
}

TEST(ProSlider, onlyAnExactModifierClickRestoresTheDefault) {
  struct Case {
    int flags;
    bool drag;
    bool resets;
  };
  for (const Case c : {Case{left | ctrl, false, true}, Case{left | ctrl | shift, false, false},
                       Case{left | ctrl, true, false}, Case{left, false, false}, Case{right | ctrl, false, false}}) {
    auto s = linearSlider();
    s->setResetModifiers(ModifierKeys(ctrl | left));  // the button bit is dropped
    s->setDefaultValue(0.3);
    s->setValue(0.9);
    // Without this the press at x 150 would itself move the value from 0.9 to the mouse position.
    s->setSliderSnapsToMousePosition(false);
    gesture(*s, {150, 10}, c.drag ? juce::Point<float>(170, 10) : juce::Point<float>(150, 10), c.flags);
    // A drag may rightly change the value, so the cases without a reset only require that it is
    // not the default.
    if (c.resets)
      EXPECT_DOUBLE_EQ(s->getValue(), 0.3) << c.flags;
    else
      EXPECT_NE(s->getValue(), 0.3) << c.flags << (c.drag ? " drag" : " click");
  }
}

TEST(ProSlider, withoutADefaultNoClickResets) {
  auto s = linearSlider();
  s->setResetModifiers(ctrl);
  s->setSliderSnapsToMousePosition(false);
  s->setValue(0.9);
  gesture(*s, {150, 10}, {150, 10}, left | ctrl);
  EXPECT_DOUBLE_EQ(s->getValue(), 0.9);
}

TEST(ProSlider, doubleClickResetsOnlyWhenAsked) {
  for (bool asked : {false, true}) {
    auto s = linearSlider();
    s->setDefaultValue(0.25);
    s->setDoubleClickResets(asked);
    // The start value differs from the default, so a reset cannot be confused with doing nothing.
    s->setValue(0.75);
    s->mouseDoubleClick(mouseEvent(*s, {100, 10}, ModifierKeys(left), {100, 10}, false, 2));
    EXPECT_DOUBLE_EQ(s->getValue(), asked ? 0.25 : 0.75);
  }
}

TEST(ProSlider, snapRangesHonourTheirOpenAndClosedEnds) {
  rk::ProSlider s("s");
  // Arguments are the target, then each end with a flag that says whether it is closed. Both ends
  // are open here, so 0.45 and 0.55 keep their values while 0.46 becomes 0.5.
  s.addSnapRange(0.5, 0.45, false, 0.55, false);
  s.addSnapRange(0.9, 0.8, true, 0.85, true);
  s.addSnapRange(0.1, 0.8, true, 1.0, true);  // overlaps the one before: the first wins
  struct Case {
    double in, out;
  };
  // 0.85 lies in the second and third ranges and goes to 0.9, the target of the one added first;
  // 0.86 lies only in the third and goes to 0.1.
  for (const Case c : {Case{0.5, 0.5}, {0.46, 0.5}, {0.45, 0.45}, {0.55, 0.55}, {0.8, 0.9}, {0.85, 0.9},
                       {0.86, 0.1}, {0.2, 0.2}})
    EXPECT_DOUBLE_EQ(s.snapValue(c.in, juce::Slider::notDragging), c.out) << c.in;
  s.clearSnapRanges();
  EXPECT_DOUBLE_EQ(s.snapValue(0.46, juce::Slider::notDragging), 0.46);
}

TEST(ProSlider, theOverrideModifierLetsDraggedValuesPastTheSnapRanges) {
  for (bool held : {false, true}) {
    auto s = linearSlider();
    // The target 0.8 lies outside the range, so a snapped value cannot be mistaken for the dragged
    // one near 0.5.
    s->addSnapRange(0.8, 0.4, true, 0.6, true);
    s->setSnapOverrideModifiers(alt);
    s->setSliderSnapsToMousePosition(true);
    // The one pixel of movement matters: with equal points gesture() would send no drag, and the
    // override is about dragged values.
    gesture(*s, {100, 10}, {101, 10}, left | (held ? alt : 0));
    if (held)
      EXPECT_NEAR(s->getValue(), 0.5, 0.02);
    else
      EXPECT_DOUBLE_EQ(s->getValue(), 0.8);
    // Values set without a drag snap again.
    EXPECT_DOUBLE_EQ(s->snapValue(0.5, juce::Slider::notDragging), 0.8);
  }
}

TEST(ProSlider, fineModifierMakesDraggingTenTimesFiner) {
  for (bool fine : {false, true}) {
    rk::ProSlider s("k");
    s.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    s.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    s.setRange(0.0, 1.0, 0.0);
    s.setUnboundedDrag(false);
    s.setBounds(0, 0, 60, 60);
    // 100 pixels cover the whole range. Dragging up from y 50 to 10 is 40 pixels, so the value
    // rises from 0 to 0.4, or to 0.04 with the fine modifier.
    s.setDragSensitivity(100);
    s.setFineModifiers(shift);
    gesture(s, {30, 50}, {30, 10}, left | (fine ? shift : 0));
    EXPECT_NEAR(s.getValue(), fine ? 0.04 : 0.4, 1e-9);
  }
}

TEST(ProSlider, invertedSliderMirrorsItsPositions) {
  auto s = linearSlider();
  s->setInverted(true);
  // Inversion replaces a proportion p by 1 - p, in both directions of the conversion: 0.25 becomes
  // 0.75 either way.
  EXPECT_DOUBLE_EQ(s->valueToProportionOfLength(0.0), 1.0);
  EXPECT_DOUBLE_EQ(s->valueToProportionOfLength(0.25), 0.75);
  EXPECT_DOUBLE_EQ(s->proportionOfLengthToValue(0.25), 0.75);
  // A click near the left end sets a value near the top of the range.
  gesture(*s, {10, 10}, {10, 10}, left);
  EXPECT_GT(s->getValue(), 0.9);
}

TEST(ProSlider, rightDragInsideADragContainerStartsADragInsteadOfMoving) {
  // The slider has to find a drag container among its parents, so this type is both a component
  // and a container.
  struct Container : juce::Component, juce::DragAndDropContainer {};
  for (bool inContainer : {false, true}) {
    Container container;
    auto s = linearSlider();
    // The press alone must leave 0.5 in place, so that only the 80 pixel drag can change the
    // value.
    s->setSliderSnapsToMousePosition(false);
    s->setDragAndDrop(true, {}, {});
    if (inContainer) container.addAndMakeVisible(*s);
    s->setValue(0.5);
    gesture(*s, {100, 10}, {180, 10}, right);
    if (inContainer)
      EXPECT_DOUBLE_EQ(s->getValue(), 0.5);
    else
      EXPECT_GT(s->getValue(), 0.6);
    // Only detaches the slider; the container does not own its children, and the unique_ptr still
    // deletes it.
    container.removeAllChildren();
  }
}

TEST(ProSlider, settingsRecordConfiguresTheSlider) {
  rk::ProSlider::Settings settings;
  settings.minimum = -1.0;
  settings.maximum = 3.0;
  settings.interval = 0.5;
  settings.inverted = true;
  settings.colours[juce::Slider::thumbColourId] = juce::Colours::orange;
  settings.properties.set("rk_id", 7);
  // The slider is built from a copy, so the colours and properties must survive copying for the
  // checks below to pass.
  rk::ProSlider::Settings copy = settings;
  std::unique_ptr<rk::ProSlider> s(rk::ProSlider::create("s", copy));
  EXPECT_EQ(s->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
  EXPECT_DOUBLE_EQ(s->getMinimum(), -1.0);
  EXPECT_DOUBLE_EQ(s->getMaximum(), 3.0);
  EXPECT_DOUBLE_EQ(s->getInterval(), 0.5);
  EXPECT_TRUE(s->isInverted());
  EXPECT_EQ(s->findColour(juce::Slider::thumbColourId), juce::Colours::orange);
  EXPECT_EQ(static_cast<int>(s->getProperties()["rk_id"]), 7);
  // Neither the reset modifier, the style nor the text box position was set in the record, so
  // these checks pin the defaults.
  EXPECT_EQ(s->getResetModifiers().getRawFlags(), ctrl);
  EXPECT_EQ(s->getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST(ProSlider, hitAreaRestrictsMouseHits) {
  auto s = linearSlider();
  // Covers x from 50 up to but not including 150, which is why the probe at 150 misses.
  s->setRectangle({50, 0, 100, 20});
  EXPECT_FALSE(s->hitTest(10, 10));
  EXPECT_TRUE(s->hitTest(60, 10));
  EXPECT_FALSE(s->hitTest(150, 10));
}

TEST(RichTextButton, settingsAndHitArea) {
  rk::RichTextButton::Settings settings;
  settings.clickTogglesState = true;
  settings.radioGroupId = 3;
  settings.colours[juce::TextButton::buttonColourId] = juce::Colours::green;
  settings.properties.set("rk_id", "b");
  std::unique_ptr<rk::RichTextButton> b(rk::RichTextButton::create("b", settings));
  EXPECT_TRUE(b->getClickingTogglesState());
  EXPECT_EQ(b->getRadioGroupId(), 3);
  // The component name "b" must not turn into the button text when the record gives none.
  EXPECT_EQ(b->getButtonText(), "");
  EXPECT_EQ(b->findColour(juce::TextButton::buttonColourId), juce::Colours::green);
  EXPECT_EQ(b->getProperties()["rk_id"].toString(), "b");
  b->setBounds(0, 0, 40, 40);
  // With centre (20, 20) and radius 5, y 24 is 4 away and hits, while y 26 is 6 away and misses.
  b->setCircle({20, 20}, 5);
  EXPECT_TRUE(b->hitTest(20, 24));
  EXPECT_FALSE(b->hitTest(20, 26));
  rk::RichTextButton plain("p", "Press");
  EXPECT_EQ(plain.getButtonText(), "Press");
}

TEST(MouseEventTests, buttonsAndBothPositionsCount) {
  juce::Component c, other;
  c.setBounds(0, 0, 50, 50);
  struct Case {
    int flags;
    juce::Point<float> pos, down;
    juce::Component* target;
    bool leftOn, rightOn;
  };
  // A click counts only if the button matches and both the press and the release lie inside the 50
  // x 50 area.
  const Case cases[] = {
      {left, {10, 10}, {20, 20}, &c, true, false},
      {right, {10, 10}, {20, 20}, &c, false, true},
      {left, {60, 10}, {20, 20}, &c, false, false},   // released outside
      {left, {10, 10}, {-1, 20}, &c, false, false},   // pressed outside
      {left, {10, 10}, {20, 20}, &other, false, false},
      {0, {10, 10}, {20, 20}, &c, false, false},
  };
  for (const auto& k : cases) {
    const auto e = mouseEvent(*k.target, k.pos, ModifierKeys(k.flags), k.down, false);
    EXPECT_EQ(rk::isLeftClickOn(e, c), k.leftOn);
    EXPECT_EQ(rk::isRightClickOn(e, c), k.rightOn);
    // The area check ignores which component the event belongs to, so the row for the other
    // component passes here although it fails isLeftClickOn.
    EXPECT_EQ(rk::isLeftClickInside(e, {0, 0, 50, 50}), k.leftOn || (k.target == &other && k.flags == left));
    EXPECT_EQ(rk::isRightClickInside(e, {0, 0, 50, 50}), k.rightOn);
  }
}

TEST(MouseEventTests, assignIfValidAssignsOnlyAGivenSource) {
  struct Counted : juce::ReferenceCountedObject {};
  using Ptr = juce::ReferenceCountedObjectPtr<Counted>;
  Ptr target(new Counted), source(new Counted);
  auto* const original = target.get();
  bool assigned = true;
  // The flag starts as true, so this also shows that a null source clears it and does not merely
  // leave it alone.
  rk::assignIfValid(target, assigned, static_cast<const Ptr*>(nullptr));
  EXPECT_FALSE(assigned);
  EXPECT_EQ(target.get(), original);
  // The assignment drops the last reference to the first object and deletes it, so original must
  // not be used from here on.
  rk::assignIfValid(target, assigned, &source);
  EXPECT_TRUE(assigned);
  EXPECT_EQ(target.get(), source.get());
  // One reference is held by source and one by target, so the object is shared and not cloned.
  EXPECT_EQ(source->getReferenceCount(), 2);
}

}  // namespace
