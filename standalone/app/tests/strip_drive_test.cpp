// The channel strip in the running frame driven with the pointer through the X server:
// its add button and bins change the rack, and the rack, the engine and the Window menu
// follow.

#include <wx/menu.h>

#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/strip/channel_strip_editor.h"
// The X headers last: their macros (None, Bool) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class StripDrive : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    if (IsSkipped()) return;
    startOnLoggingPlugWithInput();
    if (HasFatalFailure()) return;
    // The effect windows out of the way of the strip.
    for (int i = 0; i < frame->getSlotCount(); ++i)
      if (frame->getSlot(i)->window) frame->getSlot(i)->window->Close(false);
    frame->Raise();
    pumpFor(200);
  }
  // Clicks the middle of a strip view, in the strip's coordinates.
  void clickView(const VSTGUI::CView* view) {
    const VSTGUI::CRect r = view->getViewSize();
    const wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    const int x = origin.x + static_cast<int>((r.left + r.right) / 2), y = origin.y + static_cast<int>((r.top + r.bottom) / 2);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    pumpFor(100);
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    pumpFor(100);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    pumpFor(300);
  }
  size_t effectItems() {
    size_t n = 0;
    for (wxMenuItem* item : frame->getWindowMenu()->GetMenuItems()) n += item->GetId() >= velmor::kMenuEffect0;
    return n;
  }
};

TEST_F(StripDrive, theStripsAddButtonAndBinsChangeTheRackWithTheEngineAndTheMenu) {
  VelmorChannelStripEditor* strip = frame->getChannelStripEditor();
  ASSERT_EQ(strip->getEffectCount(), 1);
  clickView(strip->getAddButton());
  ASSERT_EQ(frame->getSlotCount(), 2) << "the add button added an effect";
  EXPECT_EQ(strip->getEffectCount(), 2);
  ASSERT_NE(engine->getSlot(1), nullptr);
  EXPECT_EQ(engine->getSlot(1)->getEffect(), frame->getSlot(1)->effect);
  EXPECT_EQ(effectItems(), 2u);
  ASSERT_NE(frame->getSlot(1)->window, nullptr) << "a new effect shows its window";
  frame->getSlot(1)->window->Close(false);
  frame->Raise();
  pumpFor(200);

  AEffect* second = frame->getSlot(1)->effect;
  clickView(strip->getBinButton(0));
  ASSERT_EQ(frame->getSlotCount(), 1) << "the first bin removed the first effect";
  EXPECT_EQ(frame->getSlot(0)->effect, second);
  EXPECT_EQ(engine->getSlot(0)->getEffect(), second);
  EXPECT_TRUE(!engine->getSlot(1) || !engine->getSlot(1)->getEffect());
  EXPECT_EQ(strip->getEffectCount(), 1);
  EXPECT_EQ(effectItems(), 1u);
}

}  // namespace
