// Behaviour that needs real windows and the real pointer: run under xvfb-run.

#include <gtest/gtest.h>

#include <memory>

#include "framework/gui/widgets/hacked_text_editor.h"
#include "framework/gui/widgets/mouse_region.h"
#include "framework/gui/widgets/pro_slider.h"
#include "tests/support/x11_atoms.h"
#include "widget_probe.h"

namespace {

using widgets_test::pump;

// The tests in this file call this before they build a window and skip themselves when it returns
// false, so a run without a display reports skips, not failures.
bool haveDisplay() { return velmor::test::prepareX11ForJuceWindows(); }

struct CountingListener : rk::MouseRegion::Listener {
  void mouseEnteredRegion(rk::MouseRegion&) override { ++entered; }
  void mouseLeftRegion(rk::MouseRegion&) override { ++left; }
  int entered = 0;
  int left = 0;
};

// A window at (100, 100) of 200 x 200 watched by a region.
struct RegionFixture {
  // The window covers 100 to 300 on the screen in both directions. The pump at the end gives the
  // window system time to put it up before a test moves the pointer over it.
  RegionFixture() {
    window.setBounds(100, 100, 200, 200);
    window.addToDesktop(0);
    window.setVisible(true);
    region.addComponent(&window, {true, false, true});
    region.addListener(&listener);
    pump(100);
  }
  // Members die in reverse order, the listener before the region, so the listener has to be taken
  // out first or the region would be left with a pointer to a dead object.
  ~RegionFixture() { region.removeListener(&listener); }
  // Moves the pointer and tells the region, as the desktop's mouse watcher does.
  void movePointer(int x, int y) {
    // The event sent below is the same for each move. What differs is the real pointer, so it must
    // be moved and the move pumped through before the region is told.
    juce::Desktop::setMousePosition({x, y});
    pump(20);
    region.mouseMove(widgets_test::mouseEvent(window, {0, 0}, {}, {0, 0}, false));
  }
  juce::Component window;
  rk::MouseRegion region{"region"};
  CountingListener listener;
};

// The window spans 100 to 300, so (10, 10) and (400, 400) lie outside and (150, 150) inside. The
// step to (160, 160) stays inside and must not count as a second entry.
TEST(MouseRegion, tellsEntriesAndExitsAtOnceWithoutDelays) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  RegionFixture f;
  f.movePointer(10, 10);
  EXPECT_FALSE(f.region.isInside());
  f.movePointer(150, 150);
  EXPECT_TRUE(f.region.isInside());
  EXPECT_EQ(f.listener.entered, 1);
  f.movePointer(160, 160);
  EXPECT_EQ(f.listener.entered, 1);
  f.movePointer(400, 400);
  EXPECT_EQ(f.listener.left, 1);
}

// The first visit lasts about 100 ms of a 300 ms delay. The 400 ms wait after leaving would let a
// forgotten timer go off, so a count still at 0 shows the visit was dropped.
TEST(MouseRegion, enterDelayIgnoresAPointerThatOnlyPassesBy) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  RegionFixture f;
  f.region.setEnterDelay(300);
  f.movePointer(10, 10);
  f.movePointer(150, 150);
  pump(100);
  f.movePointer(10, 10);
  pump(400);
  EXPECT_EQ(f.listener.entered, 0);
  f.movePointer(150, 150);
  EXPECT_EQ(f.listener.entered, 0);
  // The delay's timer may run late on a loaded machine; it must fire once, then stay quiet.
  pump(300);
  // Waits at most 40 x 50 ms = 2 s more and stops as soon as the entry has been counted.
  for (int i = 0; i < 40 && f.listener.entered == 0; ++i) pump(50);
  EXPECT_EQ(f.listener.entered, 1);
  EXPECT_TRUE(f.region.isInside());
  pump(350);  // the timer fires again without effect
  EXPECT_EQ(f.listener.entered, 1);
}

TEST(MouseRegion, hiddenOrDeletedComponentsDoNotCount) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  RegionFixture f;
  f.window.setVisible(false);
  f.movePointer(150, 150);
  EXPECT_FALSE(f.region.isInside());
  {
    // This component is destroyed at the end of the block without being taken out of the region.
    // The move after it shows that the region copes with that and no longer counts the area as
    // inside.
    juce::Component gone;
    gone.setBounds(100, 100, 200, 200);
    gone.addToDesktop(0);
    gone.setVisible(true);
    f.region.addComponent(&gone, {});
    f.movePointer(150, 150);
    EXPECT_TRUE(f.region.isInside());
  }
  f.movePointer(151, 151);
  EXPECT_FALSE(f.region.isInside());
}

// The slider covers 100 to 160 on the screen, so the press at (130, 130) is (30, 30) inside it and
// the release at (300, 300) is (200, 200). With restore the pointer returns to the press point,
// otherwise it stays at the release point.
TEST(ProSlider, unboundedDragCanPutThePointerBackWhereItStarted) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  for (bool restore : {false, true}) {
    rk::ProSlider slider("s");
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setBounds(100, 100, 60, 60);
    slider.setUnboundedDrag(true, restore);
    slider.addToDesktop(0);
    slider.setVisible(true);
    pump(100);
    juce::Desktop::setMousePosition({130, 130});
    pump(20);
    const juce::ModifierKeys mods(juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown(widgets_test::mouseEvent(slider, {30, 30}, mods, {30, 30}, false));
    juce::Desktop::setMousePosition({300, 300});
    pump(20);
    slider.mouseUp(widgets_test::mouseEvent(slider, {200, 200}, mods, {30, 30}, true));
    pump(20);
    const auto p = juce::Desktop::getMousePosition();
    if (restore)
      EXPECT_EQ(p, juce::Point<int>(130, 130));
    else
      EXPECT_EQ(p, juce::Point<int>(300, 300));
  }
}

TEST(HackedTextEditor1, movesToTheDesktopWhileFocusedAndBack) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  juce::Component window;
  window.setBounds(200, 150, 300, 200);
  // The window must accept the focus itself, because the test later ends the editing by handing
  // the focus to it.
  window.setWantsKeyboardFocus(true);
  rk::HackedTextEditor1 editor("e", 0);
  editor.setBounds(20, 30, 100, 24);
  window.addAndMakeVisible(editor);
  window.addToDesktop(0);
  window.setVisible(true);
  pump(100);
  // Taken while the editor is still a child: (20, 30) in a window at (200, 150) is (220, 180) on
  // the screen. The move to the desktop must not shift it.
  const auto screenPlace = editor.getScreenBounds();
  editor.grabKeyboardFocus();
  pump(200);
  ASSERT_TRUE(editor.isOnDesktop());
  EXPECT_EQ(editor.getParentComponent(), nullptr);
  EXPECT_EQ(editor.getScreenBounds(), screenPlace);
  // Losing the focus sends the editor back to its parent, where its bounds are again relative to
  // the window and not to the screen.
  window.grabKeyboardFocus();
  pump(200);
  EXPECT_FALSE(editor.isOnDesktop());
  EXPECT_EQ(editor.getParentComponent(), &window);
  EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(20, 30, 100, 24));
}

}  // namespace
