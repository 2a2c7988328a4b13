// The frame in a real X11 child window: it shows the back buffer and turns X input
// (synthesised with XTest) into toolkit events. Needs a display (run under xvfb-run);
// skipped without one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/tests/recording_listener.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace VSTGUI;

TEST(X11Window, showsTheFrameAndDeliversClicks) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "no XTest";
  }
  const int screen = DefaultScreen(display);
  Window host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 120, 80, 0, BlackPixel(display, screen),
                                    BlackPixel(display, screen));
  XMapWindow(display, host);
  XSync(display, False);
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
  XDestroyWindow(display, host);
  XCloseDisplay(display);
}
