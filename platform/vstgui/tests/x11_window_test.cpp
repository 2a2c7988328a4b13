// The frame in a real X11 child window: it shows the back buffer and turns X input
// (synthesised with XTest) into toolkit events. Needs a display (run under xvfb-run);
// skipped without one.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/tests/recording_listener.h"
#include "platform/vstgui/text_edit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace VSTGUI;

// A host window on the shared display for the frame's child window, with XTest to drive
// it; skipped without either.
class X11Window : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
    screen = DefaultScreen(display);
    host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 120, 80, 0, BlackPixel(display, screen),
                               BlackPixel(display, screen));
    XMapWindow(display, host);
    XSync(display, False);
  }
  void TearDown() override {
    if (host) XDestroyWindow(display, host);
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
  int screen = 0;
  Window host = 0;
};


TEST_F(X11Window, showsTheFrameAndDeliversClicks) {
  {
    RecordingListener listener;
    CFrame frame(CRect(0, 0, 120, 80), reinterpret_cast<void*>(host), nullptr);
    frame.setBackgroundColor(MakeCColor(0, 200, 0));
    auto* toggle = new COnOffButton(CRect(40, 20, 80, 60), &listener, 1, nullptr);
    frame.addView(toggle);
    ASSERT_TRUE(frame.open());
    auto pump = [&] {
      for (int i = 0; i < 20; ++i) {
        frame.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    pump();
    XImage* image = XGetImage(display, host, 10, 10, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((XGetPixel(image, 0, 0) >> 8) & 0xFF, 200u);  // the frame's green, shown in the child
    XDestroyImage(image);
    XTestFakeMotionEvent(display, screen, 60, 40, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    pump();
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});
    EXPECT_EQ(frame.getMouseOverView(), toggle);
  }
}

namespace {

// An XDND message from `from` to `to`: data l[0] is the sender, then the four values.
void sendXdndMessage(Display* d, Window from, Window to, Atom type, const std::array<long, 4>& values) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(from);
  for (size_t i = 0; i < 4; ++i) e.xclient.data.l[i + 1] = values[i];
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// A view that takes every drop and keeps what came.
class DropRecorder : public CView {
 public:
  using CView::CView;
  bool onDrop(CDragContainer* drag, const CPoint& where) override {
    for (int32_t i = 0; i < drag->getCount(); ++i) items.push_back(drag->getItem(i));
    at = where;
    return true;
  }
  std::vector<std::string> items;
  CPoint at{-1, -1};
};

// A second X client that drags files the way a file manager does: it owns the XDND
// selection, sends enter, position and drop to the window and answers the window's
// request for the text/uri-list.
struct FileManager {
  Display* d = XOpenDisplay(nullptr);
  Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  Atom atom(const char* name) { return XInternAtom(d, name, False); }
  std::string uris;
  ~FileManager() {
    XDestroyWindow(d, source);
    XCloseDisplay(d);
  }
  void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
    sendXdndMessage(d, source, target, atom(type), {l1, l2, l3, l4});
  }
  // Answers selection requests until a message of `type` arrives: its data, or none.
  bool await(const char* type, const std::function<void()>& pump, long* data) {
    for (int round = 0; round < 300; ++round) {
      pump();
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
          XEvent n{};
          n.xselection.type = SelectionNotify;
          n.xselection.requestor = r.requestor;
          n.xselection.selection = r.selection;
          n.xselection.target = r.target;
          n.xselection.property = r.property;
          n.xselection.time = r.time;
          XSendEvent(d, r.requestor, False, NoEventMask, &n);
          XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom(type)) {
          for (int i = 0; i < 5; ++i) data[i] = e.xclient.data.l[i];
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

}  // namespace

TEST(XdndUriList, localFilesOnlyWithEscapesDecoded) {
  EXPECT_EQ(pathsFromUriList("# comment\r\nfile:///tmp/a%20b/%C3%BC.wav\r\nhttp://x/y\r\nfile://other/z\r\n"
                             "file://localhost/etc/x\nfile:///bad%2\nfile:///nul%00x\n"),
            (std::vector<std::string>{"/tmp/a b/\xC3\xBC.wav", "/etc/x"}));
  const std::vector<std::string> paths{"/tmp/a b/\xC3\xBC.wav", "/p%q#r"};
  EXPECT_EQ(pathsFromUriList(uriListFromPaths(paths)), paths);
  EXPECT_EQ(uriListFromPaths({"/a b"}), "file:///a%20b\r\n");
}

// A file dragged from another X client onto the window reaches the view under the
// pointer; a frame that takes no drops refuses it, and the source hears so.
TEST_F(X11Window, takesFilesDroppedByAnotherClientOverXdnd) {
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    CFrame frame(CRect(0, 0, 120, 80), reinterpret_cast<void*>(host), nullptr);
    auto* target = new DropRecorder(CRect(20, 20, 100, 60));
    frame.addView(target);
    frame.setDropActive(active);
    ASSERT_TRUE(frame.open());
    const auto pump = [&] { frame.idle(); };
    for (int i = 0; i < 10; ++i) pump();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, host, &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u);
    const Window window = children[0];
    XFree(children);

    FileManager fm;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* version = nullptr;
    XGetWindowProperty(fm.d, window, fm.atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &n, &left, &version);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(version), 5);
    XFree(version);
    fm.uris = "file:///tmp/take%20one.wav\r\nfile:///tmp/two.wav\r\n";
    XSetSelectionOwner(fm.d, fm.atom("XdndSelection"), fm.source, CurrentTime);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(fm.d, window, DefaultRootWindow(fm.d), 50, 30, &rootX, &rootY, &child);
    fm.send(window, "XdndEnter", 5L << 24, static_cast<long>(fm.atom("text/uri-list")), 0, 0);
    fm.send(window, "XdndPosition", 0, (rootX << 16) | rootY, CurrentTime, static_cast<long>(fm.atom("XdndActionCopy")));
    long status[5] = {};
    ASSERT_TRUE(fm.await("XdndStatus", pump, status));
    EXPECT_EQ(static_cast<Window>(status[0]), window);
    EXPECT_EQ(status[1] & 1, active ? 1 : 0);
    fm.send(window, "XdndDrop", 0, CurrentTime, 0, 0);
    long finished[5] = {};
    ASSERT_TRUE(fm.await("XdndFinished", pump, finished));
    EXPECT_EQ(finished[1] & 1, active ? 1 : 0);
    if (active) {
      EXPECT_EQ(target->items, (std::vector<std::string>{"/tmp/take one.wav", "/tmp/two.wav"}));
      EXPECT_EQ(target->at, CPoint(50, 30));  // where, as for the mouse, in the parent's coordinates
    } else {
      EXPECT_TRUE(target->items.empty());
    }
  }
}

namespace {

// A file manager's folder window on its own connection and thread: an XDND target that
// accepts every position, asks for the text/uri-list on the drop and keeps it.
struct FolderWindow {
  Display* d = XOpenDisplay(nullptr);
  Window window = 0;
  std::string received;
  int positions = 0;
  bool finishedSent = false;
  Atom atom(const char* name) { return XInternAtom(d, name, False); }
  FolderWindow() {
    window = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 0, 100, 100, 0, 0, 0);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // placed where asked, with or without a window manager
    XChangeWindowAttributes(d, window, CWOverrideRedirect, &attributes);
    const long version = 5;
    XChangeProperty(d, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(d, window);
    XSync(d, False);
  }
  ~FolderWindow() {
    XDestroyWindow(d, window);
    XCloseDisplay(d);
  }
  void reply(Window to, const char* type, long l1, long l2, long l4) {
    sendXdndMessage(d, window, to, atom(type), {l1, l2, 0, l4});
  }
  // Moves the pointer over itself, releases the button and serves the drop.
  void run() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int step = 0; step < 5; ++step) {
      XTestFakeMotionEvent(d, DefaultScreen(d), 320 + 10 * step, 40, 0);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      serve();
    }
    // The release follows our answer to a position, so the window knows it may drop.
    for (int round = 0; round < 1000 && positions == 0; ++round) {
      serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    for (int round = 0; round < 2000 && !finishedSent; ++round) {
      serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Window source = 0;
  void serve() {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage) {
        const Atom type = e.xclient.message_type;
        source = static_cast<Window>(e.xclient.data.l[0]);
        if (type == atom("XdndPosition")) {
          ++positions;
          reply(source, "XdndStatus", 1, 0, static_cast<long>(atom("XdndActionCopy")));
        } else if (type == atom("XdndDrop")) {
          XConvertSelection(d, atom("XdndSelection"), atom("text/uri-list"), atom("FOLDER_DROP"), window,
                            static_cast<Time>(e.xclient.data.l[2]));
          XFlush(d);
        }
      } else if (e.type == SelectionNotify && e.xselection.property) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, window, e.xselection.property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &n, &left,
                           &data);
        if (data) {
          received.assign(reinterpret_cast<char*>(data), n);
          XFree(data);
        }
        reply(source, "XdndFinished", 1, static_cast<long>(atom("XdndActionCopy")), 0);
        finishedSent = true;
      }
    }
  }
};

}  // namespace

// A file dragged out of the window with the button held reaches a file manager's window
// over XDND: the drag ends on the release with the target's copy.
TEST_F(X11Window, dragsAFileToAnotherClientOverXdnd) {
  {
    CFrame frame(CRect(0, 0, 120, 80), reinterpret_cast<void*>(host), nullptr);
    ASSERT_TRUE(frame.open());
    for (int i = 0; i < 10; ++i) frame.idle();
    FolderWindow folder;
    XTestFakeMotionEvent(display, screen, 60, 40, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    std::thread fileManager([&] { folder.run(); });
    const int32_t effect = frame.startFileDrag("/tmp/my take.wav");
    fileManager.join();
    EXPECT_EQ(effect, 1);
    EXPECT_GT(folder.positions, 0);
    EXPECT_EQ(pathsFromUriList(folder.received), std::vector<std::string>{"/tmp/my take.wav"});
  }
}

namespace {

// An editor whose host hands typed keys on itself (or not).
struct KeyRoutingEditor : VSTGUIEditorInterface {
  explicit KeyRoutingEditor(bool routes) : routes(routes) {}
  bool keysFromHost() const override { return routes; }
  bool routes;
};

// Runs the frame's idle a while, so its window takes what the server sent it.
void pumpFrame(CFrame& frame) {
  for (int i = 0; i < 20; ++i) {
    frame.idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void typeOver(Display* display, const char* text) {
  for (const char* c = text; *c; ++c) {
    const char name[2] = {*c, 0};
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
  }
  XSync(display, False);
}

}  // namespace

// Keys typed with the pointer over the window: a host that does not hand keys on leaves
// them to the window; a host that does gets them in its own window, and the frame sees
// none past it, except while a text field of the frame edits: the field then holds the
// keyboard, as a native text control does, and gives it back when the edit ends.
TEST_F(X11Window, keysUnderThePointerGoToTheFrameUnlessItsHostHandsThemOn) {
  for (const bool routes : {false, true}) {
    SCOPED_TRACE(routes ? "host hands keys on" : "host leaves keys to the editor");
    XSelectInput(display, host, KeyPressMask);
    KeyRoutingEditor editor(routes);
    CFrame frame(CRect(0, 0, 120, 80), reinterpret_cast<void*>(host), &editor);
    auto* field = new CTextEdit(CRect(10, 10, 110, 30), nullptr, 1);
    frame.addView(field);
    ASSERT_TRUE(frame.open());
    pumpFrame(frame);
    XTestFakeMotionEvent(display, screen, 60, 20, 0);
    XSetInputFocus(display, host, RevertToParent, CurrentTime);
    XSync(display, False);
    // Types the text and answers how many of its keys the host's window got.
    auto hostKeysOf = [&](const char* text) {
      typeOver(display, text);
      pumpFrame(frame);
      int keys = 0;
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == KeyPress && e.xkey.window == host) ++keys;
      }
      return keys;
    };
    auto focus = [&] {
      Window w = 0;
      int revert = 0;
      XGetInputFocus(display, &w, &revert);
      return w;
    };
    EXPECT_EQ(hostKeysOf("xy"), routes ? 2 : 0);
    frame.setFocusView(field);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(hostKeysOf("ab"), 0);
    EXPECT_EQ(std::string(field->getText()), "ab");
    if (!routes) continue;
    EXPECT_NE(focus(), host) << "the editing field holds the keyboard";
    frame.setFocusView(nullptr);
    EXPECT_EQ(focus(), host) << "the keyboard goes back when the edit ends";
    EXPECT_EQ(hostKeysOf("cd"), 2);
    EXPECT_EQ(std::string(field->getText()), "ab");
  }
}

// Two presses make a double click only when the second comes soon and near the first,
// as the desktop's toolkits count them.
TEST_F(X11Window, aDoubleClickNeedsTheSecondPressNearTheFirst) {
  struct PressRecorder : CView {
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState& buttons) override {
      doubles.push_back((buttons & kDoubleClick) != 0);
      return kMouseEventHandled;
    }
    std::vector<bool> doubles;
  };
  CFrame frame(CRect(0, 0, 120, 80), reinterpret_cast<void*>(host), nullptr);
  auto* view = new PressRecorder(CRect(0, 0, 120, 80));
  frame.addView(view);
  ASSERT_TRUE(frame.open());
  pumpFrame(frame);
  auto pressAt = [&](int x, int y) {
    XTestFakeMotionEvent(display, screen, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
  };
  pressAt(10, 10);
  pressAt(100, 60);  // far from the first: a new single click
  pressAt(102, 62);  // a few pixels from the last: its double click
  XSync(display, False);
  pumpFrame(frame);
  EXPECT_EQ(view->doubles, (std::vector<bool>{false, false, true}));
}
