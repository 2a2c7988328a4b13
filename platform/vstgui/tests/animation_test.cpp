// The toolkit's animator, pointer observers, tooltips, slider travel, drawing order and
// the editor base for programs, on an offscreen frame with the test's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vstgui/animator.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/mouse_observer.h"
#include "platform/vstgui/plugguieditor.h"
#include "platform/vstgui/tooltip_support.h"

using namespace VSTGUI;
using namespace VSTGUI::Animation;

namespace {

// The frame reads its time from now through a lambda that captures this, so an instance must stay
// where it was built. Time stands still until at() sets a new value and runs one idle pass, which
// lets a test pick exact millisecond steps.
struct ClockedFrame {
  uint32_t now = 5000;
  CFrame frame{CRect(0, 0, 200, 100), nullptr, nullptr};
  ClockedFrame() { frame.setTickSource([this] { return now; }); }
  void at(uint32_t ms) {
    now = ms;
    frame.idle();
  }
};

struct Notices : IAnimationTarget {
  std::vector<std::string>* log;
  explicit Notices(std::vector<std::string>* l) : log(l) {}
  void animationStart(CView*, const char* name) override { log->push_back(std::string("start ") + name); }
  void animationTick(CView*, const char*, float pos) override { log->push_back("tick " + std::to_string(pos)); }
  void animationFinished(CView*, const char* name, bool canceled) override {
    log->push_back(std::string(canceled ? "cancel " : "end ") + name);
  }
};

TEST(TimingFunctions, powerAndLinearPositions) {
  PowerTimingFunction power(190, 3.0f);
  EXPECT_FLOAT_EQ(power.getPosition(0), 0.0f);
  // Halfway through the 190 ms the position is 0.5 cubed, 0.125. Beyond the duration it stays at
  // 1, and isDone() already holds at 190 itself.
  EXPECT_FLOAT_EQ(power.getPosition(95), 0.125f);
  EXPECT_FLOAT_EQ(power.getPosition(190), 1.0f);
  EXPECT_FLOAT_EQ(power.getPosition(400), 1.0f);
  EXPECT_FALSE(power.isDone(189));
  EXPECT_TRUE(power.isDone(190));
  LinearTimingFunction linear(100);
  EXPECT_FLOAT_EQ(linear.getPosition(25), 0.25f);
}

TEST(Animator, movesAViewOverTheFramesClockAndEnds) {
  ClockedFrame f;
  auto* view = new CView(CRect(10, 10, 30, 20));
  f.frame.addView(view);
  Animator* animator = f.frame.getAnimator();
  animator->addAnimation(view, "Mv", new ViewSizeAnimation(CRect(10, 60, 30, 70)), new LinearTimingFunction(100));
  EXPECT_TRUE(animator->hasAnimation(view, "Mv"));
  f.at(5000);
  f.at(5050);
  // 50 of 100 ms have passed, so the top has gone half of the way from 10 to 60, to 35. The bottom
  // goes from 20 to 45, and the height stays 10.
  EXPECT_EQ(view->getViewSize(), CRect(10, 35, 30, 45));
  // The mouse area has to travel with the view, or clicks would still land on the old place.
  EXPECT_EQ(view->getMouseableArea(), view->getViewSize());
  f.at(5100);
  EXPECT_EQ(view->getViewSize(), CRect(10, 60, 30, 70));
  // The idle pass that reaches the full 100 ms also drops the finished animation from the
  // animator.
  EXPECT_EQ(animator->count(), 0u);
}

TEST(Animator, sameNameOnTheSameViewReplacesAndCancelKeepsThePlace) {
  ClockedFrame f;
  auto* view = new CView(CRect(0, 0, 10, 10));
  f.frame.addView(view);
  std::vector<std::string> log;
  Animator* animator = f.frame.getAnimator();
  animator->addAnimation(view, "A", new Notices(&log), new LinearTimingFunction(100));
  animator->addAnimation(view, "A", new Notices(&log), new LinearTimingFunction(100));
  // The replaced animation hears its cancel before the new one hears its start, so a target never
  // sees two runs of the same name overlap.
  EXPECT_EQ(log, (std::vector<std::string>{"start A", "cancel A", "start A"}));
  EXPECT_EQ(animator->count(), 1u);
  animator->removeAnimation(view, "A");
  EXPECT_EQ(log.back(), "cancel A");
  // A cancelled move stays where it got to.
  animator->addAnimation(view, "B", new ViewSizeAnimation(CRect(0, 100, 10, 110)), new LinearTimingFunction(100));
  // 20 of 100 ms over a distance of 100 pixels puts the top at 20. The removal then neither jumps
  // to the end at 100 nor goes back to 0.
  f.at(5000);
  f.at(5020);
  animator->removeAnimation(view, "B");
  EXPECT_EQ(view->getViewSize().top, 20);
  // A view that leaves with an animation running is released with the frame's animator.
  animator->addAnimation(view, "C", new Notices(&log), new LinearTimingFunction(100));
}

// Views are told apart in the log by their left edge, 10 or 50. The expected strings have no
// decimals, which relies on coordinates being an integer type.
struct Observer : IMouseObserver {
  std::vector<std::string> log;
  void onMouseEntered(CView* v, CFrame*) override { log.push_back("enter " + std::to_string(v->getViewSize().left)); }
  void onMouseExited(CView* v, CFrame*) override { log.push_back("exit " + std::to_string(v->getViewSize().left)); }
  void onMouseMoved(CFrame*, const CPoint& p) override { log.push_back("move " + std::to_string(p.x)); }
  void onMouseDown(CFrame*, const CPoint& p) override { log.push_back("down " + std::to_string(p.x)); }
};

TEST(MouseObserver, hearsEnterExitMoveAndPressBeforeTheViews) {
  ClockedFrame f;
  f.frame.addView(new COnOffButton(CRect(10, 10, 30, 30), nullptr, 1, nullptr));
  f.frame.addView(new COnOffButton(CRect(50, 10, 70, 30), nullptr, 2, nullptr));
  Observer o;
  f.frame.registerMouseObserver(&o);
  CPoint a(20, 20), b(60, 20);
  f.frame.onMouseMoved(a, 0);
  f.frame.onMouseMoved(b, 0);
  f.frame.onMouseDown(b, kLButton);
  // A move is logged before the enter or exit it causes, and going straight from one button to the
  // other gives the exit before the enter.
  EXPECT_EQ(o.log, (std::vector<std::string>{"move 20", "enter 10", "move 60", "exit 10", "enter 50", "down 60"}));
  // The observer is destroyed before the frame, being declared after it, so it is taken off here
  // while both exist. The next move must leave the log at six lines.
  f.frame.unregisterMouseObserver(&o);
  f.frame.onMouseMoved(a, 0);
  EXPECT_EQ(o.log.size(), 6u);
}

TEST(TooltipSupport, showsAfterTheDelayAndGoesOnAPress) {
  ClockedFrame f;
  auto* view = new CView(CRect(10, 10, 60, 30));
  view->setTooltipText("Hello");
  f.frame.addView(view);
  auto* tips = new CTooltipSupport(&f.frame, 1000);
  // The support object is driven by direct calls here. The pointer enters at 5000 with a delay of
  // 1000 ms, so 5999 is still too early and 6000 is the first moment that shows the label.
  tips->onMouseEntered(view);
  tips->onMouseMoved(CPoint(20, 20));
  f.at(5000);
  f.at(5999);
  EXPECT_EQ(tips->getShownLabel(), nullptr);
  f.at(6000);
  ASSERT_NE(tips->getShownLabel(), nullptr);
  EXPECT_TRUE(f.frame.isChild(tips->getShownLabel()));
  EXPECT_EQ(tips->getShownLabel()->getViewSize().top, 40) << "below the pointer";
  tips->onMouseDown(CPoint(20, 20));
  EXPECT_EQ(tips->getShownLabel(), nullptr);
  // The press also takes the label out of the frame, leaving the one view added above.
  EXPECT_EQ(f.frame.getNbViews(), 1);
  // A view without a text gets none; a view gone before the delay ends is not asked.
  auto* silent = new CView(CRect(100, 10, 120, 30));
  f.frame.addView(silent);
  tips->onMouseEntered(silent);
  f.at(8000);
  f.at(9500);
  EXPECT_EQ(tips->getShownLabel(), nullptr);
  tips->onMouseEntered(view);
  f.frame.removeView(view, true);
  // The wait began at 9500 and would end at 10500, so the pass at 11000 would show the label if
  // the removed view were still pending.
  f.at(9500);
  f.at(11000);
  EXPECT_EQ(tips->getShownLabel(), nullptr);
  tips->forget();
}

TEST(Slider, handleOffsetAndTravel) {
  // A 28 x 44 handle moving over a 144-pixel view from the bottom (the master fader).
  CBitmap handle(28, 44);
  CSlider vertical(CRect(340, 122, 368, 266), nullptr, 0, nullptr, &handle, CSlider::kVertical);
  // The range includes the handle's own length: 144 - 44 leaves 100 pixels of travel. Value 0 puts
  // the top at 122 + 100 = 222, and value 1 puts it at 122.
  vertical.setHandleRange(144);
  vertical.setValue(0.0f);
  EXPECT_EQ(vertical.handleRect(), CRect(340, 222, 368, 266));
  vertical.setValue(1.0f);
  EXPECT_EQ(vertical.handleRect(), CRect(340, 122, 368, 166));
  // A 16 x 15 handle from (6, 40) inside the view, 181 pixels of travel with the handle.
  CBitmap knob(16, 15);
  CHorizontalSlider horizontal(CRect(144, 23, 343, 91), nullptr, 0, nullptr, &knob);
  horizontal.setOffsetHandle(CPoint(6, 40));
  // The left edge starts at 144 + 6 = 150 and travels 181 - 16 = 165 pixels, to 315. The top stays
  // at 23 + 40 = 63.
  horizontal.setHandleRange(181);
  horizontal.setValue(0.0f);
  EXPECT_EQ(horizontal.handleRect(), CRect(150, 63, 166, 78));
  horizontal.setValue(1.0f);
  EXPECT_EQ(horizontal.handleRect(), CRect(315, 63, 331, 78));
  // Without them the handle runs the whole view, as before.
  CHorizontalSlider plain(CRect(0, 0, 100, 10), nullptr, 0, nullptr, &knob);
  plain.setValue(1.0f);
  // The travel is 100 - 16 = 84. The handle keeps its bitmap's height of 15 even though the view
  // is 10 high.
  EXPECT_EQ(plain.handleRect(), CRect(84, 0, 100, 15));
}

TEST(ViewContainer, changeViewZOrderKeepsAPressGoing) {
  ClockedFrame f;
  struct Recording : CControlListener {
    int changes = 0;
    void valueChanged(CControl*) override { ++changes; }
  } listener;
  auto* kick = new CKickButton(CRect(0, 0, 20, 20), &listener, 1, nullptr);
  f.frame.addView(kick);
  f.frame.addView(new CView(CRect(50, 50, 60, 60)));
  CPoint p(10, 10);
  f.frame.onMouseDown(p, kLButton);
  // The order changes between press and release, moving the button from index 0 to 1. The release
  // must follow the pressed view and not its old index.
  EXPECT_TRUE(f.frame.changeViewZOrder(kick, 1));
  EXPECT_EQ(f.frame.getView(1), kick);
  f.frame.onMouseUp(p, kLButton);
  EXPECT_GT(listener.changes, 0) << "the release still reached the pressed button";
  // With two views in the frame, index 5 is out of range and the call is refused.
  EXPECT_FALSE(f.frame.changeViewZOrder(kick, 5));
}

TEST(PluginGUIEditor, throttlesTheFramesIdleRequestsAndSharesTheKnobMode) {
  struct Editor : PluginGUIEditor {
    int idles = 0;
    uint32_t now = 0;
    Editor() { setFrame(new CFrame(CRect(0, 0, 10, 10), nullptr, this)); frame->setTickSource([this] { return now; }); }
    ~Editor() override { delete frame; }
    void idle() override { ++idles; }
  } e;
  // The first request runs idle() at time 0. The one at 99 is swallowed, and the one at 100 runs
  // again, so idle() calls are at least 100 ms apart.
  e.doIdleStuff();
  e.now = 99;
  e.doIdleStuff();
  EXPECT_EQ(e.idles, 1);
  e.now = 100;
  e.doIdleStuff();
  EXPECT_EQ(e.idles, 2);
  EXPECT_TRUE(e.open(nullptr)) << "no parent: offscreen";
  e.setKnobMode(1);
  // This second editor was never given a mode, yet it reads the one set through the first.
  Editor other;
  EXPECT_EQ(other.getKnobMode(), 1);
  // The shared mode outlives both editors, so it is put back to 0 for whatever runs next in the
  // same process.
  e.setKnobMode(0);
}

TEST(Bitmap, tallFilmStripsLoadButTheSameAreaAsASquareLimitHolds) {
  CBitmap tall(16, 11000);
  EXPECT_TRUE(tall.isLoaded());
  CBitmap wide(16384, 16);
  EXPECT_TRUE(wide.isLoaded());
  // Neither side alone is the reason for the refusal: a width of 16384 and a height of 11000 both
  // load above. The area counts, here 16384 x 8192 = 134217728 pixels against 176000 and 262144.
  CBitmap huge(16384, 8192);
  EXPECT_FALSE(huge.isLoaded());
}

}  // namespace
