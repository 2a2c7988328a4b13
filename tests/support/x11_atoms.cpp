/*
 * Both public functions share one X connection, opened by whichever is called first and not closed
 * here; without a display, one returns false and the other does nothing.
 */
#include "tests/support/x11_atoms.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace velmor::test {

namespace {

Display* keeper() {
  // The static's initialiser runs once, so a null result is kept too: setting DISPLAY after a
  // failed first call changes nothing.
  static Display* display = [] {
    if (std::getenv("DISPLAY") == nullptr) return static_cast<Display*>(nullptr);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return d;
    static const char* names[] = {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
                                  "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"};
    // False for only_if_exists makes the server create a missing atom instead of returning None.
    for (const char* name : names) XInternAtom(d, name, False);
    XSync(d, False);
    return d;
  }();
  return display;
}

}  // namespace

bool prepareX11ForJuceWindows() { return keeper() != nullptr; }

void movePointerTo(int screenX, int screenY) {
  if (Display* d = keeper()) {
    // Screen -1 means the one the pointer is on; the delay is 0.
    XTestFakeMotionEvent(d, -1, screenX, screenY, 0);
    // Sends the buffered request and waits until the server has processed it.
    XSync(d, False);
  }
}

}  // namespace velmor::test
