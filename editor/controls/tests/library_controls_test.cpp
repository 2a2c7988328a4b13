// The library's pad and multi-state buttons: values, gestures and images for the edge
// cases of their press, drag, wheel and key handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/controls/multi_state_buttons.h"
#include "editor/controls/xy_pad.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;

namespace {

// Records the host gestures the frame passes on.
struct GestureEditor : VSTGUIEditorInterface {
  // Begins and ends share one log, so the tests can check their order as well as their number.
  std::vector<std::string> log;
  bool beginEdit(int32_t tag) override {
    log.push_back("begin " + std::to_string(tag));
    return true;
  }
  bool endEdit(int32_t tag) override {
    log.push_back("end " + std::to_string(tag));
    return true;
  }
};

struct PadLog : CXYPadListener {
  std::vector<std::string> log;
  void xyPadChanged(CXYPad*, int32_t tag) override { log.push_back("changed " + std::to_string(tag)); }
  void xyPadBeginEdit(CXYPad*) override { log.push_back("pad begin"); }
  void xyPadEndEdit(CXYPad*) override { log.push_back("pad end"); }
};

struct PadFixture : ::testing::Test {
  void SetUp() override {
    // Tag 1 belongs to the x value and tag 2 to the y value. There is no handle picture and no
    // inset, so positions from 0 to 100 map straight to values from 0 to 1.
    pad = new CXYPad(CRect(0, 0, 100, 100), &listener, 1, 2, nullptr, CRect());
    frame.addView(pad);
  }
  void clear() {
    // Drops what the preparation may have logged, so that later checks see just the step under
    // test.
    editor.log.clear();
    listener.log.clear();
  }
  GestureEditor editor;
  // The frame is given the editor's address, and the editor is declared first, so it exists before
  // the frame and outlives it.
  CFrame frame{CRect(0, 0, 200, 200), nullptr, &editor};
  PadLog listener;
  CXYPad* pad = nullptr;
};

struct Recorder : CControlListener {
  int changes = 0, begins = 0, ends = 0;
  void valueChanged(CControl*) override { ++changes; }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
};

}  // namespace

TEST_F(PadFixture, dragMapsTheTravelAreaAndClamps) {
  CPoint p(25, 80);
  EXPECT_EQ(pad->onMouseDown(p, kLButton), kMouseEventHandled);
  EXPECT_FLOAT_EQ(pad->getX(), 0.25f);
  // The y value grows upwards: 80 from the top of a 100 high pad gives 1 - 0.8 = 0.2.
  EXPECT_FLOAT_EQ(pad->getY(), 0.20f);
  CPoint beyond(150, -20);
  pad->onMouseMoved(beyond, kLButton);
  EXPECT_EQ(pad->getX(), 1.0f);
  EXPECT_EQ(pad->getY(), 1.0f);
  pad->onMouseMoved(beyond, kLButton);  // told on every move, changed or not
  pad->onMouseUp(beyond, kLButton);
  // The two gestures are nested, with the tag begun last ended first. A host has to see both begun
  // before any value changes and both ended afterwards.
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 1", "begin 2", "end 2", "end 1"}));
  EXPECT_EQ(listener.log.front(), "pad begin");
  EXPECT_EQ(listener.log.back(), "pad end");
  // One call for the press and one for each of the two moves. The release adds none.
  EXPECT_EQ(std::count(listener.log.begin(), listener.log.end(), "changed 1"), 3);
}

TEST_F(PadFixture, fixedAxisKeepsItsValueAndGestureTag) {
  pad->setFixed(true, false);
  CPoint p(80, 30);
  pad->onMouseDown(p, kLButton);
  pad->onMouseUp(p, kLButton);
  // The press at 80 would have set 0.8, but a fixed axis ignores the position and opens no gesture
  // either.
  EXPECT_EQ(pad->getX(), 0.0f);
  EXPECT_FLOAT_EQ(pad->getY(), 0.7f);
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 2", "end 2"}));
}

TEST_F(PadFixture, controlClickResetsOnlyChangedValues) {
  pad->setX(0.5f);
  pad->setY(0.5f);
  CPoint p(10, 10);
  EXPECT_EQ(pad->onMouseDown(p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  // Both values are already at 0.5, where the reset puts them, so there is no change to report and
  // no gesture.
  EXPECT_TRUE(editor.log.empty());
  EXPECT_TRUE(listener.log.empty());
  pad->setY(0.9f);
  EXPECT_EQ(pad->onMouseDown(p, kLButton | kControl | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(pad->getY(), 0.5f);
  // Only y had moved away, so tag 1 stays silent. The additional double-click flag does not
  // prevent the reset.
  EXPECT_EQ(editor.log, (std::vector<std::string>{"begin 2", "end 2"}));
  EXPECT_EQ(pad->onMouseDown(p, kRButton), kMouseEventNotHandled);
}

TEST_F(PadFixture, keysAndWheelStepWithGestures) {
  struct Case {
    float x0, y0;
    unsigned char key, modifier;
    float x1, y1;
    bool sends;
  };
  // A key step is 0.1, or 0.01 with Shift. Going left from 0 is still answered as handled but
  // changes and sends nothing, and going down from 0.05 stops at 0 instead of reaching -0.05.
  for (const Case c : {Case{0.5f, 0.5f, VKEY_RIGHT, CXYPad::kKeyShift, 0.51f, 0.5f, true},
                       Case{0.0f, 0.5f, VKEY_LEFT, 0, 0.0f, 0.5f, false},
                       Case{0.5f, 0.5f, VKEY_UP, 0, 0.5f, 0.6f, true},
                       Case{0.5f, 0.05f, VKEY_DOWN, 0, 0.5f, 0.0f, true}}) {
    SCOPED_TRACE(c.key);
    pad->setX(c.x0);
    pad->setY(c.y0);
    clear();
    VstKeyCode key{0, c.key, c.modifier};
    EXPECT_EQ(pad->onKeyDown(key), 1);
    EXPECT_NEAR(pad->getX(), c.x1, 1e-6f);
    EXPECT_NEAR(pad->getY(), c.y1, 1e-6f);
    EXPECT_EQ(!listener.log.empty(), c.sends);
  }
  VstKeyCode other{'a', 0, 0};
  // A key the pad does not use gives -1, so it can be passed on to others.
  EXPECT_EQ(pad->onKeyDown(other), -1);
  pad->setFixed(false, true);
  VstKeyCode up{0, VKEY_UP, 0};
  clear();
  EXPECT_EQ(pad->onKeyDown(up), 1);  // swallowed
  EXPECT_TRUE(listener.log.empty());
  pad->setFixed(false, false);

  pad->setX(0.5f);
  pad->setY(0.5f);
  EXPECT_TRUE(pad->onWheel(CPoint(), kMouseWheelAxisY, 1.0f, 0));
  EXPECT_NEAR(pad->getY(), 0.6f, 1e-6f);
  // Shift sends the wheel to the x value with the direction turned round: a distance of +1 lowers
  // it from 0.5 to 0.4.
  EXPECT_TRUE(pad->onWheel(CPoint(), kMouseWheelAxisY, 1.0f, kShift));
  EXPECT_NEAR(pad->getX(), 0.4f, 1e-6f);
  pad->setMouseEnabled(false);
  EXPECT_FALSE(pad->onWheel(CPoint(), kMouseWheelAxisY, 1.0f, 0));
}

TEST_F(PadFixture, oddHandleSpansFourLeftAndFiveRightOfItsCentre) {
  CBitmap* handle = new CBitmap(9, 7);
  auto* withHandle = new CXYPad(CRect(0, 0, 100, 100), nullptr, 1, 2, handle, CRect(5, 5, -5, -5));
  handle->forget();
  frame.addView(withHandle);
  withHandle->setX(0.5f);
  withHandle->setY(0.0f);
  // An inset of 5 on each side leaves a travel of 90, so x 0.5 is at 5 + 45 = 50, and y 0 is at
  // the bottom of the travel, 95.
  const CCoord cx = 5 + 45, cy = 95;
  // Half of 9 rounds down to 4 on the left, leaving 5 on the right. Half of 7 rounds down to 3
  // below the centre, leaving 4 above.
  EXPECT_EQ(withHandle->handleRect(), CRect(cx - 4, cy + 3 - 7, cx + 5, cy + 3));
  // A clean pad reports dirty once a value moves.
  withHandle->setDirty(false);
  EXPECT_FALSE(withHandle->isDirty());
  withHandle->setX(0.6f);
  EXPECT_TRUE(withHandle->isDirty());
}

namespace {

// A bitmap of n stacked frames, opaque except for a clear column at x 0.
CBitmap* stack(int32_t n, CCoord w = 10, CCoord h = 10) {
  auto* b = new CBitmap(w, h * n);
  const uint8_t opaque[4] = {10, 20, 30, 255};
  // The inner loop starts at 1, which leaves the column at x 0 unwritten and thus transparent. The
  // hit tests depend on that column.
  for (CCoord y = 0; y < h * n; ++y)
    for (CCoord x = 1; x < w; ++x) b->setStoredPixel(x, y, opaque);
  return b;
}

}  // namespace

TEST(MultiStateButtons, commandClickIsNotHandled) {
  Recorder r;
  CBitmap* b = stack(6);
  // These buttons are locals outside any frame, so they are not released with forget. The recorder
  // is declared before them and therefore outlives them.
  COnOffButtonTriple triple(CRect(0, 0, 10, 10), &r, 1, b, 0);
  COnOffButtonQuad quad(CRect(0, 0, 10, 10), &r, 1, b, 0, true);
  COnOffButtonHexa hexa(CRect(0, 0, 10, 10), &r, 1, b, 0, true);
  b->forget();
  CPoint p(5, 5);
  for (CControl* c : std::initializer_list<CControl*>{&triple, &quad, &hexa})
    EXPECT_EQ(c->onMouseDown(p, kLButton | kApple), kMouseEventNotHandled);
  // A refused click must not leave an open edit behind.
  EXPECT_EQ(r.begins, 0);
  // Clear pixels take no clicks.
  EXPECT_FALSE(triple.hitTest(CPoint(0, 5)));
  EXPECT_TRUE(triple.hitTest(CPoint(3, 5)));
  EXPECT_FALSE(quad.hitTest(CPoint(0, 5)));
  EXPECT_TRUE(hexa.hitTest(CPoint(0, 5)));  // only a transparent hexa tests alpha
  hexa.setTransparency(true);
  EXPECT_FALSE(hexa.hitTest(CPoint(0, 5)));
  // A type check accepts the class's own name and its base's, but not a sibling's.
  EXPECT_TRUE(triple.isTypeOf("COnOffButtonTriple") && triple.isTypeOf("CControl") && !triple.isTypeOf("COnOffButtonQuad"));
}

TEST(MultiStateButtons, tripleDraggedOffNotifiesNothing) {
  Recorder r;
  CBitmap* b = stack(3);
  COnOffButtonTriple triple(CRect(0, 0, 10, 10), &r, 1, b, 0);
  b->forget();
  CPoint in(5, 5), out(50, 5);
  triple.onMouseDown(in, kLButton);
  // Frame 0 is off, 1 pressed and 2 latched on.
  EXPECT_EQ(triple.frameIndex(), 1);
  triple.onMouseMoved(out, kLButton);
  triple.onMouseUp(out, kLButton);
  // Leaving the button cancels the press, so the value, the picture and the listener stay as
  // before it.
  EXPECT_EQ(r.changes, 0);
  EXPECT_EQ(triple.getValue(), 0.0f);
  EXPECT_EQ(triple.frameIndex(), 0);
  // A full click latches, a second one unlatches.
  triple.onMouseDown(in, kLButton);
  triple.onMouseUp(in, kLButton);
  EXPECT_EQ(triple.getValue(), 1.0f);
  EXPECT_EQ(triple.frameIndex(), 2);
  triple.onMouseDown(in, kLButton);
  triple.onMouseUp(in, kLButton);
  EXPECT_EQ(triple.getValue(), 0.0f);
  EXPECT_EQ(r.changes, 2);
}

TEST(MultiStateButtons, quadTogglesOrStaysOn) {
  Recorder r;
  CBitmap* b = stack(4);
  COnOffButtonQuad toggle(CRect(0, 0, 10, 10), &r, 1, b, 0, true);
  COnOffButtonQuad stay(CRect(0, 0, 10, 10), &r, 1, b, 0, false);
  b->forget();
  CPoint in(5, 5);
  const float expected[] = {1.0f, 0.0f, 1.0f};
  for (float v : expected) {
    // With the last constructor argument true each click flips the value, and the latched flag has
    // to follow it.
    toggle.onMouseDown(in, kLButton);
    toggle.onMouseUp(in, kLButton);
    EXPECT_EQ(toggle.getValue(), v);
    EXPECT_EQ(toggle.state().latched, v == 1.0f);
  }
  stay.setValue(1.0f);
  stay.onMouseDown(in, kLButton);
  stay.onMouseUp(in, kLButton);
  EXPECT_EQ(stay.getValue(), 1.0f);
  // Three from the toggling button and one from the other, which reports its click although the
  // value stays at 1. The direct setValue before it is not counted.
  EXPECT_EQ(r.changes, 4);
  // Hover picture while the pointer is over it.
  stay.onMouseEntered(in, 0);
  // The last of the four frames is the one for hovering while the button is on.
  EXPECT_EQ(stay.frameIndex(), 3);
}

TEST(MultiStateButtons, hexaPressDraggedOffStaysCancelled) {
  Recorder r;
  CBitmap* b = stack(6);
  COnOffButtonHexa hexa(CRect(0, 0, 10, 10), &r, 1, b, 0, true);
  b->forget();
  CPoint in(5, 5), out(50, 5);
  hexa.onMouseDown(in, kLButton);
  EXPECT_EQ(hexa.frameIndex(), 2);
  // The count is taken during the press, so the check below proves that the edit is closed exactly
  // once, whether on leaving or on release.
  const int ends = r.ends;
  hexa.onMouseMoved(out, kLButton);
  // Coming back over the button does not press it again, so the release inside changes nothing.
  hexa.onMouseMoved(in, kLButton);
  EXPECT_FALSE(hexa.state().pressed);
  hexa.onMouseUp(in, kLButton);
  EXPECT_EQ(r.changes, 0);
  EXPECT_EQ(r.ends, ends + 1);
  EXPECT_EQ(hexa.getValue(), 0.0f);
}

TEST(MultiStateButtons, framesStartAtTheIntegerShareOfTheHeight) {
  CBitmap b(4, 100);
  EXPECT_EQ(stackedFrameTop(&b, 1, 3), 33);
  EXPECT_EQ(stackedFrameTop(&b, 2, 3), 66);
  // The index is multiplied before the division: 5 * 100 / 6 gives 83, whereas 100 / 6 rounded
  // down to 16 and then taken 5 times would give 80 and drift away from the picture.
  EXPECT_EQ(stackedFrameTop(&b, 5, 6), 83);
}
