// Keys typed in an effect window, sent through the X server as a user's keyboard would:
// the main window's shortcuts come first, other keys reach the plug-in as VST virtual
// keys with their modifiers, and none reaches it during an edit gesture.

#include <sys/stat.h>
#include <wx/app.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vst/aeffect.h"
#include "standalone/app/native_window.h"
#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/tests/process_harness.h"
#include "tests/support/program_path.h"
// The X headers last: their macros (None, Bool) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using velmor::RackSlot;

// Presses and releases the key with the modifiers held, as a keyboard does.
void pressKeys(Display* display, KeySym key, std::initializer_list<KeySym> modifiers) {
  for (KeySym m : modifiers) XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, CurrentTime);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
  for (KeySym m : modifiers) XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), False, CurrentTime);
  XSync(display, False);
}

// The child of `w` under the pointer; 0 when the pointer is over no window inside it.
Window windowUnderPointerIn(Display* display, Window w) {
  Window root = 0, under = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  return XQueryPointer(display, w, &root, &under, &rx, &ry, &wx, &wy, &mask) ? under : 0;
}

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
    pressKeys(display, key, modifiers);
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

// The same keys on the real plug-in with the pointer over the middle of its editor: the
// editor's own window lies under the pointer there, and the keys must still take the
// window's route (shortcuts, then the plug-in's key call), not go to the editor past it.
struct KeyCall {
  VstInt32 index;
  VstIntPtr value;
  float opt;
  bool operator==(const KeyCall& o) const { return index == o.index && value == o.value && opt == o.opt; }
};
std::vector<KeyCall> keyCalls;
AEffectDispatcherProc realDispatcher = nullptr;

VstIntPtr recordingDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  const VstIntPtr answer = realDispatcher(e, opcode, index, value, ptr, opt);
  const bool modifierKey = index == WXK_SHIFT || index == WXK_CONTROL || index == WXK_ALT || index == WXK_RAW_CONTROL;
  if (opcode == effEditKeyDown && !modifierKey) keyCalls.push_back({index, value, opt});
  return answer;
}

std::ostream& operator<<(std::ostream& out, const KeyCall& k) {
  return out << "{" << k.index << ", " << k.value << ", " << k.opt << "}";
}

class EditorKeys : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    if (IsSkipped()) return;
    installFactoryPack();
    recordPlugFolder(testsupport::programPath(VELMOR_PLUG_FOLDER));
    ASSERT_TRUE(startFrame());
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    window = frame->getSlot(0)->window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([this] { return window->IsShown(); }));
    effect = frame->getSlot(0)->effect;
    realDispatcher = effect->dispatcher;
    effect->dispatcher = recordingDispatcher;
    keyCalls.clear();
    top = gdk_x11_window_get_xid(gtk_widget_get_window(window->GetHandle()));
    XSetInputFocus(display, top, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(pumpUntil([this] { return window->IsActive(); })) << "the effect window never got the focus";
    // Let the editor draw, then put the pointer over its middle.
    pumpFor(500);
    const auto host = static_cast<Window>(reinterpret_cast<uintptr_t>(velmor::nativeClientWindow(window->GetChildren()[0])));
    screen.pointAt(host);
    pumpFor(100);
    // The pointer is over a window inside the editor's parent: the editor's own.
    ASSERT_NE(windowUnderPointerIn(display, host), 0u) << "the pointer is not over the plug-in's editor";
  }
  void TearDown() override {
    if (frame && frame->getSlotCount() > 0 && frame->getSlot(0)->effect == effect) effect->dispatcher = realDispatcher;
    RackTest::TearDown();
  }
  void type(KeySym key, std::initializer_list<KeySym> modifiers) {
    pressKeys(display, key, modifiers);
    pumpFor(300);
  }

  hosttest::Desktop screen;
  velmor::VelmorWindow* window = nullptr;
  AEffect* effect = nullptr;
  Window top = 0;
};

TEST_F(EditorKeys, overTheEditorCtrlSSavesTheProjectAndTheArrowKeysReachThePlugIn) {
  ::mkdir(testsupport::programPath(VELMOR_SHOTS).c_str(), 0755);
  const std::string picture = testsupport::programPath(VELMOR_SHOTS) + "/effect-window-keys.ppm";
  ASSERT_TRUE(screen.screenshot(top, picture));
  const std::string project = dir / "keys.vnmp";
  chosen = {project};
  type(XK_s, {XK_Control_L});
  ASSERT_EQ(choosers.size(), 1u) << "Save had nowhere to go but Save As for an untitled project";
  EXPECT_EQ(choosers[0].message, "Save Project As...");
  EXPECT_TRUE(std::filesystem::is_regular_file(project)) << "the project was not written";
  EXPECT_TRUE(keyCalls.empty()) << "the shortcut reached the plug-in too";

  keyCalls.clear();
  type(XK_Left, {XK_Shift_L, XK_Control_L});
  type(XK_Down, {XK_Alt_L});
  EXPECT_EQ(keyCalls, (std::vector<KeyCall>{{WXK_LEFT, 11, 13.0f}, {WXK_DOWN, 14, 2.0f}}));

  keyCalls.clear();
  tarnhost::HostCallback(effect, audioMasterBeginEdit, 0, 0, nullptr, 0.0f);
  type(XK_Right, {});
  EXPECT_TRUE(keyCalls.empty()) << "a key reached the plug-in during an edit gesture";
  tarnhost::HostCallback(effect, audioMasterEndEdit, 0, 0, nullptr, 0.0f);
  type(XK_Right, {});
  EXPECT_EQ(keyCalls, (std::vector<KeyCall>{{WXK_RIGHT, 13, 0.0f}}));
}

TEST_F(EditorKeys, overTheEditorCtrlWClosesTheWindow) {
  type(XK_w, {XK_Control_L});
  EXPECT_EQ(frame->getSlot(0)->window, nullptr);
  EXPECT_EQ(frame->getSlotCount(), 1);
  EXPECT_TRUE(keyCalls.empty());
}

// The editor's search field takes what is typed as text while it edits, wherever the
// pointer is (the Part's key route knows key codes, not text); once the edit ends the
// shortcuts come first again.
TEST_F(EditorKeys, theSearchFieldTakesTypedTextAndGivesTheKeysBackWhenItsEditEnds) {
  const auto host = static_cast<Window>(reinterpret_cast<uintptr_t>(velmor::nativeClientWindow(window->GetChildren()[0])));
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, host, DefaultRootWindow(display), 410, 20, &x, &y, &child);  // the search field
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);  // and away from it
  XSync(display, False);
  pumpFor(300);
  for (KeySym k : {XK_a, XK_b, XK_c, XK_BackSpace}) type(k, {});
  pumpFor(300);
  ::mkdir(testsupport::programPath(VELMOR_SHOTS).c_str(), 0755);
  ASSERT_TRUE(screen.screenshot(top, testsupport::programPath(VELMOR_SHOTS) + "/effect-window-search.ppm"));
  EXPECT_TRUE(keyCalls.empty()) << "the text took the key route: " << keyCalls.size() << " keys";
  type(XK_Return, {});
  const std::string project = dir / "search.vnmp";
  chosen = {project};
  type(XK_s, {XK_Control_L});
  EXPECT_EQ(choosers.size(), 1u) << "the shortcut did not come first after the edit";
  EXPECT_TRUE(std::filesystem::is_regular_file(project));
  EXPECT_TRUE(window->IsActive());
}

}  // namespace

// The main window with the pointer over the channel strip: the strip's own window lies
// under the pointer, and its keys must still take the frame's route (the strip first,
// then the shortcuts), while the strip's tempo text still takes what is typed.
class StripKeys : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    if (IsSkipped()) return;
    startOnLoggingPlugWithInput();
    if (HasFatalFailure()) return;
    for (wxWindow* child : frame->GetChildren())
      if (child->GetClientSize() == wxSize(406, 351)) stripHost = static_cast<Window>(reinterpret_cast<uintptr_t>(velmor::nativeClientWindow(child)));
    ASSERT_NE(stripHost, 0u) << "no child window holds the strip";
    const Window top = gdk_x11_window_get_xid(gtk_widget_get_window(frame->GetHandle()));
    frame->Raise();
    XSetInputFocus(display, top, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(pumpUntil([this] { return frame->IsActive(); })) << "the main window never got the focus";
    pumpFor(300);
    screen.pointAt(stripHost);
    pumpFor(100);
    ASSERT_NE(windowUnderPointerIn(display, stripHost), 0u) << "the pointer is not over the strip's window";
  }
  void type(KeySym key, std::initializer_list<KeySym> modifiers) {
    pressKeys(display, key, modifiers);
    pumpFor(300);
  }
  // A press and release at the strip's point, through the server.
  void clickAt(int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, stripHost, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }

  hosttest::Desktop screen;
  Window stripHost = 0;
};

TEST_F(StripKeys, overTheStripCtrlSSavesAndTheTempoTextTakesTypedDigits) {
  const std::string project = dir / "strip.vnmp";
  chosen = {project};
  type(XK_s, {XK_Control_L});
  ASSERT_EQ(choosers.size(), 1u) << "the shortcut never reached the main window";
  EXPECT_EQ(choosers[0].message, "Save Project As...");
  EXPECT_TRUE(std::filesystem::is_regular_file(project));

  // A double click on the tempo display opens its text; the keyboard types a tempo.
  clickAt(300, 100);
  pumpFor(300);
  clickAt(286, 43);
  clickAt(286, 43);
  pumpFor(300);
  for (KeySym k : {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_9, XK_8, XK_Return}) type(k, {});
  EXPECT_DOUBLE_EQ(frame->getTempo(), 98.0);
}
