// Keys typed in an effect window, sent through the X server as a user's keyboard would:
// the main window's shortcuts come first, other keys reach the plug-in as VST virtual
// keys with their modifiers, and none reaches it during an edit gesture.

#include <algorithm>
#include <wx/app.h>

#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
// The X headers last: their macros (None, Bool) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using velmor::RackSlot;

class EffectWindowKeys : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    if (IsSkipped()) return;
    startOnLoggingPlugWithInput();
    if (HasFatalFailure()) return;
    window = frame->getSlot(0)->window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([this] { return window->IsShown(); }));
    // The pointer off every window of ours, so the server gives keys to the focus.
    XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
    XSync(display, False);
    const Window top = gdk_x11_window_get_xid(gtk_widget_get_window(window->GetHandle()));
    XSetInputFocus(display, top, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(pumpUntil([this] { return window->IsActive(); })) << "the effect window never got the focus";
  }
  // Presses and releases the key with the modifiers held, then lets the toolkit run.
  void type(KeySym key, std::initializer_list<KeySym> modifiers) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    for (KeySym m : modifiers) XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), False, CurrentTime);
    XSync(display, False);
    pumpFor(300);
  }
  // The key-downs the plug-in got, the modifier keys' own presses left out (they reach
  // it too, as every key-down does).
  std::vector<std::string> keyDowns() {
    std::vector<std::string> found;
    for (const std::string& l : hosttest::journalLines(loggingPlugPath())) {
      if (l.rfind("59 ", 0) != 0) continue;
      const int code = std::stoi(l.substr(3));
      if (code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL) continue;
      found.push_back(l);
    }
    return found;
  }

  velmor::VelmorWindow* window = nullptr;
};

TEST_F(EffectWindowKeys, ctrlSSavesThroughTheMainWindowsShortcutBeforeThePlugInSeesIt) {
  hosttest::clearJournal(loggingPlugPath());
  type(XK_s, {XK_Control_L});
  ASSERT_EQ(choosers.size(), 1u) << "Save had nowhere to go but Save As for an untitled project";
  EXPECT_EQ(choosers[0].message, "Save Project As...");
  EXPECT_TRUE(keyDowns().empty()) << hosttest::journalOf(loggingPlugPath());
}

TEST_F(EffectWindowKeys, arrowKeysReachThePlugInAsVstVirtualKeysWithTheirModifiers) {
  hosttest::clearJournal(loggingPlugPath());
  type(XK_Left, {XK_Shift_L, XK_Control_L});
  type(XK_Up, {});
  type(XK_Right, {XK_Alt_L});
  type(XK_Down, {XK_Shift_L});
  const std::vector<std::string> expected = {
      "59 " + std::to_string(WXK_LEFT) + " 11 13",
      "59 " + std::to_string(WXK_UP) + " 12 0",
      "59 " + std::to_string(WXK_RIGHT) + " 13 2",
      "59 " + std::to_string(WXK_DOWN) + " 14 1",
  };
  EXPECT_EQ(keyDowns(), expected) << hosttest::journalOf(loggingPlugPath());
  EXPECT_TRUE(choosers.empty());
}

TEST_F(EffectWindowKeys, ctrlWClosesTheActiveEffectWindowAndKeepsItsEffectAndPlace) {
  const wxPoint at = window->GetPosition();
  hosttest::clearJournal(loggingPlugPath());
  type(XK_w, {XK_Control_L});
  RackSlot* slot = frame->getSlot(0);
  EXPECT_EQ(slot->window, nullptr);
  EXPECT_EQ(wxPoint(slot->windowX, slot->windowY), at);
  EXPECT_EQ(frame->getSlotCount(), 1);
  EXPECT_TRUE(frame->IsShown()) << "the main window stays";
  EXPECT_TRUE(keyDowns().empty());
}

TEST_F(EffectWindowKeys, noKeyReachesThePlugInDuringAnEditGesture) {
  AEffect* e = frame->getSlot(0)->effect;
  hosttest::clearJournal(loggingPlugPath());
  tarnhost::HostCallback(e, audioMasterBeginEdit, 0, 0, nullptr, 0.0f);
  type(XK_Left, {});
  type(XK_space, {});
  EXPECT_TRUE(keyDowns().empty()) << hosttest::journalOf(loggingPlugPath());
  tarnhost::HostCallback(e, audioMasterEndEdit, 0, 0, nullptr, 0.0f);
  type(XK_Left, {});
  EXPECT_EQ(keyDowns(), std::vector<std::string>{"59 " + std::to_string(WXK_LEFT) + " 11 0"});
}

}  // namespace
