// The plug-in window on X11: a child of the host's window that shows the frame's back
// buffer and turns X events into the frame's mouse, wheel and key events. It has its own
// display connection and is pumped from the host's idle calls, so it needs no event loop
// of its own.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/vstgui/frame.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

namespace {

// Compared with differences of X server timestamps, which count milliseconds.
constexpr unsigned long kDoubleClickMs = 300;
// How far the second press of a double click may land from the first (GTK's default).
constexpr int kDoubleClickDistance = 5;
constexpr long kXdndVersion = 5;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> pathsFromUriList(const std::string& list) {
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    // The list format ends lines with CR LF; the split above was at LF only, so a bare LF is
    // accepted as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 7, "file://") != 0) continue;  // only local files
    size_t from = 7;
    if (line.compare(from, 9, "localhost") == 0) from += 9;
    if (from >= line.size() || line[from] != '/') continue;  // another host's file
    std::string path;
    bool ok = true;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] != '%') {
        path += line[i];
        continue;
      }
      // Both digits must lie within the line, and the second is read only when the first is valid,
      // so a "%4" at the end counts as malformed.
      const int hi = i + 2 < line.size() ? hexDigit(line[i + 1]) : -1, lo = hi >= 0 ? hexDigit(line[i + 2]) : -1;
      // An escaped zero byte is refused too, since it would cut the path short in any C file call.
      // Only this path is lost; the other lines are still read.
      if (lo < 0 || (hi == 0 && lo == 0)) {
        ok = false;
        break;
      }
      // For "%20" this is 2 * 16 + 0 = 32, a space.
      path += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's own step passes the last of the three characters.
      i += 2;
    }
    if (ok) paths.push_back(path);
  }
  return paths;
}

std::string uriListFromPaths(const std::vector<std::string>& paths) {
  static const char* kHex = "0123456789ABCDEF";
  std::string list;
  for (const std::string& path : paths) {
    list += "file://";
    // Unsigned, because isalnum is undefined for negative values and the shift below needs an
    // index from 0 to 15.
    for (unsigned char c : path) {
      if (std::isalnum(c) || std::strchr("/-_.~", c)) {
        list += static_cast<char>(c);
      } else {
        list += '%';
        list += kHex[c >> 4];
        list += kHex[c & 15];
      }
    }
    list += "\r\n";
  }
  return list;
}

namespace {

// Owns the display connection it is given along with the window, graphics context and cursor made
// on it. Events flow from pumpEvents through handle into the frame, and finished pixels come back
// through present. Nothing else reads this connection, so requests are flushed explicitly where
// they must take effect before the next pump.
class X11Window final : public CPlatformWindow {
 public:
  X11Window(Display* display, ::Window parent, CFrame& frame) : display_(display) {
    const CRect& size = frame.getViewSize();
    XSetWindowAttributes attributes{};
    // A window that selects keys takes them whenever the pointer is over it, past the
    // host; a host that hands keys on gets them from its own window, where the server
    // passes keys that no window below selects.
    const VSTGUIEditorInterface* editor = frame.getEditor();
    // Without an editor the window selects key events itself.
    keysFromHost_ = editor && editor->keysFromHost();
    attributes.event_mask = eventMask(!keysFromHost_);
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    // X refuses a window with a zero width or height, hence the minimum of one here and in resize.
    window_ = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max<CCoord>(1, size.width())),
                            static_cast<unsigned>(std::max<CCoord>(1, size.height())), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    gc_ = XCreateGC(display, window_, 0, nullptr);
    // Files dragged from a file manager arrive by XDND (version 5).
    xdnd_.aware = XInternAtom(display, "XdndAware", False);
    xdnd_.enter = XInternAtom(display, "XdndEnter", False);
    xdnd_.position = XInternAtom(display, "XdndPosition", False);
    xdnd_.status = XInternAtom(display, "XdndStatus", False);
    xdnd_.leave = XInternAtom(display, "XdndLeave", False);
    xdnd_.drop = XInternAtom(display, "XdndDrop", False);
    xdnd_.finished = XInternAtom(display, "XdndFinished", False);
    xdnd_.selection = XInternAtom(display, "XdndSelection", False);
    xdnd_.actionCopy = XInternAtom(display, "XdndActionCopy", False);
    xdnd_.actionMove = XInternAtom(display, "XdndActionMove", False);
    xdnd_.uriList = XInternAtom(display, "text/uri-list", False);
    xdnd_.property = XInternAtom(display, "VELMOR_XDND_DATA", False);
    // Xlib reads format 32 property data as an array of long, whatever the size of long, so the
    // variable must be a long and not a 32-bit integer.
    const long version = kXdndVersion;
    XChangeProperty(display, window_, xdnd_.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(display, window_);
    XFlush(display);
  }

  ~X11Window() override {
    // Gives a borrowed keyboard focus back while the window still exists. The connection is closed
    // last because every other release goes through it.
    textEditing(false);
    if (cursor_) XFreeCursor(display_, cursor_);
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  void present(const COffscreenContext& buffer, const CRect& area) override {
    CRect r = area;
    // Limits the area to the buffer, so the row copies below stay inside its pixels.
    r.bound(CRect(0, 0, buffer.getWidth(), buffer.getHeight()));
    if (r.isEmpty()) return;
    int32_t stride = 0;
    const uint32_t* words = buffer.pixelWords(stride);
    const int w = r.width(), h = r.height();
    pixels_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      // The stride counts bytes, so the row address is computed on a byte pointer before going
      // back to words.
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(words) +
                                                          static_cast<size_t>(r.top + y) * static_cast<size_t>(stride));
      // Premultiplied pixels are already their colour over black.
      for (int x = 0; x < w; ++x) pixels_[static_cast<size_t>(y) * w + x] = row[r.left + x] & 0x00FFFFFFu;
    }
    const int screen = DefaultScreen(display_);
    // The rows in pixels_ are packed without padding, so a line is w * 4 bytes: an area 20 wide
    // and 10 high uses 200 words, 80 bytes a line.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                                 ZPixmap, 0, reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 32, w * 4);
    if (!image) return;
    XPutImage(display_, window_, gc_, image, 0, 0, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // XDestroyImage would free the data pointer, but the memory belongs to the pixels_ vector.
    image->data = nullptr;  // ours
    XDestroyImage(image);
    XFlush(display_);
  }

  void pumpEvents(CFrame& frame) override {
    // XNextEvent blocks on an empty queue, so it is called only when XPending reports something;
    // the host's idle call returns once the queue is drained.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(frame, event);
    }
  }

  void setCursor(CCursorType type) override {
    unsigned shape = XC_left_ptr;
    if (type == kCursorHand) shape = XC_hand2;
    else if (type == kCursorVSize) shape = XC_sb_v_double_arrow;
    else if (type == kCursorHSize) shape = XC_sb_h_double_arrow;
    else if (type == kCursorWait) shape = XC_watch;
    // This gives up only the id; the server keeps the old cursor for as long as the window uses
    // it, so the pointer does not change before the new one is defined.
    if (cursor_) XFreeCursor(display_, cursor_);
    cursor_ = XCreateFontCursor(display_, shape);
    XDefineCursor(display_, window_, cursor_);
    XFlush(display_);
  }

  // Under a host that hands keys on, a text field that edits takes the keyboard focus,
  // as a native text control would, so what is typed reaches it as text; the focus goes
  // back where it was when the edit ends.
  void textEditing(bool editing) override {
    // Acts only on a change of state: a second start would otherwise record this window as the one
    // to give the focus back to.
    if (!keysFromHost_ || editing == holdsKeyboard_) return;
    holdsKeyboard_ = editing;
    // Key events are selected only for the length of the edit; afterwards keys pass to the host's
    // window again.
    XSelectInput(display_, window_, eventMask(editing));
    if (editing) {
      XGetInputFocus(display_, &focusBefore_, &revertBefore_);
      XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    } else {
      ::Window now = 0;
      int revert = 0;
      XGetInputFocus(display_, &now, &revert);
      // Restores the focus only if this window still has it, so a window the user has since chosen
      // keeps it. The values up to PointerRoot are None and PointerRoot, which are not windows.
      if (now == window_ && focusBefore_ > PointerRoot) XSetInputFocus(display_, focusBefore_, revertBefore_, CurrentTime);
    }
    XFlush(display_);
  }

  void resize(CCoord width, CCoord height) override {
    XResizeWindow(display_, window_, static_cast<unsigned>(std::max<CCoord>(1, width)),
                  static_cast<unsigned>(std::max<CCoord>(1, height)));
    XFlush(display_);
  }

  // The source side of XDND: the window owns the XDND selection, follows the pointer
  // (grabbed) to the XDND-aware window under it, and drops there on the release; it
  // answers the target's request with the file's text/uri-list.
  int32_t startFileDrag(const std::string& path) override {
    // Runs its own event loop and returns only when the drag is over: 0 when nothing was taken, 1
    // for a copy, 2 for a move.
    const std::string uris = uriListFromPaths({path});
    XSetSelectionOwner(display_, xdnd_.selection, window_, CurrentTime);
    const bool grabbed = XGrabPointer(display_, window_, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                      GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
    if (!grabbed) return 0;  // the release would never be seen
    ::Window target = 0;
    bool accepted = false, dropped = false;
    int32_t effect = 0;
    bool done = false;
    // Ends when the target answers the drop; a target that never answers is given up on
    // after a generous wait, so a broken peer cannot hang the window.
    auto givenUpAt = std::chrono::steady_clock::time_point::max();
    // The deadline stays at the maximum until the drop is sent, so the user may drag for as long
    // as they like; only the target's final answer is timed.
    while (!done && std::chrono::steady_clock::now() < givenUpAt) {
      // Polls with a short sleep instead of blocking in XNextEvent, which would never look at the
      // deadline if the target stayed silent.
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent e;
      XNextEvent(display_, &e);
      switch (e.type) {
        case MotionNotify: {
          // After the drop the target must stay fixed, because the finished message is matched
          // against it.
          if (dropped) break;
          const ::Window under = xdndTargetAt(e.xmotion.x_root, e.xmotion.y_root);
          if (under != target) {
            if (target) sendToTarget(target, xdnd_.leave, 0, 0, 0, 0);
            target = under;
            // The acceptance came from the previous window; the new one has to give its own before
            // a release counts as a drop.
            accepted = false;
            // XDND wants the version in the top byte, so 5 becomes 0x05000000. The clear lowest
            // bit says that the types, here just one, are all listed in this message.
            if (target) sendToTarget(target, xdnd_.enter, kXdndVersion << 24, static_cast<long>(xdnd_.uriList), 0, 0);
          }
          if (target)
            sendToTarget(target, xdnd_.position, 0, (static_cast<long>(e.xmotion.x_root) << 16) | e.xmotion.y_root,
                         static_cast<long>(e.xmotion.time), static_cast<long>(xdnd_.actionCopy));
          break;
        }
        case ClientMessage:
          // A status that arrives late from a window already left does not match the target and is
          // ignored. Bit 0 of l[1] says whether a drop would be taken.
          if (e.xclient.message_type == xdnd_.status && static_cast<::Window>(e.xclient.data.l[0]) == target)
            accepted = (e.xclient.data.l[1] & 1) != 0;
          else if (e.xclient.message_type == xdnd_.finished && dropped &&
                   static_cast<::Window>(e.xclient.data.l[0]) == target) {
            // The OLE effects: 1 copy, 2 move (a target that moved the file says so).
            const bool moved = static_cast<Atom>(e.xclient.data.l[2]) == xdnd_.actionMove;
            // Bit 0 of l[1] tells whether the target took the drop: set with the move action it
            // gives 2, set with another action 1, and clear 0.
            effect = (e.xclient.data.l[1] & 1) ? (moved ? 2 : 1) : 0;
            done = true;
          }
          break;
        // The target fetches the data while this loop is running, so the request has to be
        // answered here; without it the target would wait for the list and not finish.
        case SelectionRequest: answerSelection(e.xselectionrequest, uris); break;
        case ButtonRelease:
          if (dropped) break;
          // Drops only on a target whose latest status was an acceptance; any other target is told
          // that the drag has left, and the result stays 0.
          if (target && accepted) {
            sendToTarget(target, xdnd_.drop, 0, static_cast<long>(e.xbutton.time), 0, 0);
            dropped = true;
            givenUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          } else {
            if (target) sendToTarget(target, xdnd_.leave, 0, 0, 0, 0);
            done = true;
          }
          break;
        default: break;
      }
    }
    // A grab made with XGrabPointer outlasts the button release, so it has to be ended explicitly.
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    return effect;
  }

 private:
  // Key events are a separate choice because selecting them on this window keeps them from
  // reaching the host's.
  static long eventMask(bool keys) {
    const long always =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | StructureNotifyMask;
    return keys ? always | KeyPressMask | KeyReleaseMask : always;
  }

  // The XDND-aware window under a root point (its top-level, or a window inside it).
  ::Window xdndTargetAt(int rootX, int rootY) {
    ::Window from = DefaultRootWindow(display_), child = 0;
    int x = rootX, y = rootY;
    // Goes down from the root, one child containing the point at a time, until there is no deeper
    // child. The first window with the property wins, so an aware top-level is chosen before its
    // inner windows.
    while (XTranslateCoordinates(display_, DefaultRootWindow(display_), from, rootX, rootY, &x, &y, &child) && child) {
      from = child;
      if (from == window_) return 0;  // over ourselves: no target
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, left = 0;
      unsigned char* data = nullptr;
      // Reads a single item; a window without the property, or with one of another type, yields a
      // count of zero.
      const bool aware = XGetWindowProperty(display_, from, xdnd_.aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                                            &left, &data) == Success &&
                         count == 1;
      if (data) XFree(data);
      if (aware) return from;
    }
    return 0;
  }

  // Sends one XDND message. Slot l[0] names this window as the sender, which lets the other side
  // address its replies and match them to the drag.
  void sendToTarget(::Window to, Atom type, long l1, long l2, long l3, long l4) {
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.display = display_;
    m.xclient.window = to;
    m.xclient.message_type = type;
    m.xclient.format = 32;
    m.xclient.data.l[0] = static_cast<long>(window_);
    m.xclient.data.l[1] = l1;
    m.xclient.data.l[2] = l2;
    m.xclient.data.l[3] = l3;
    m.xclient.data.l[4] = l4;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it has selected.
    XSendEvent(display_, to, False, NoEventMask, &m);
    XFlush(display_);
  }

  void answerSelection(const XSelectionRequestEvent& r, const std::string& uris) {
    XEvent n{};
    n.xselection.type = SelectionNotify;
    n.xselection.requestor = r.requestor;
    n.xselection.selection = r.selection;
    n.xselection.target = r.target;
    n.xselection.time = r.time;
    // A zero property in the reply means the request was refused; it is filled in only after the
    // data has been written to the requestor's window.
    n.xselection.property = 0;
    if (r.selection == xdnd_.selection && r.target == xdnd_.uriList && r.property) {
      XChangeProperty(display_, r.requestor, r.property, xdnd_.uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
      n.xselection.property = r.property;
    }
    XSendEvent(display_, r.requestor, False, NoEventMask, &n);
    XFlush(display_);
  }

  // X gives the state as it was just before the event, so on a press the new button is missing
  // from it and is added from the event's button number.
  static CButtonState modifiers(unsigned state) {
    CButtonState b = 0;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    return b;
  }
  static CButtonState heldButtons(unsigned state) {
    CButtonState b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    return b;
  }

  void handle(CFrame& frame, XEvent& event) {
    switch (event.type) {
      case Expose:
        // The count tells how many expose events are still to follow; painting the whole window on
        // the last one replaces a paint for each exposed piece.
        if (event.xexpose.count == 0) present(frame.getBackBuffer(), frame.getViewSize());
        break;
      case ButtonPress: {
        CPoint where(event.xbutton.x, event.xbutton.y);
        const CButtonState mods = modifiers(event.xbutton.state);
        // X delivers wheel steps as button presses: 4 and 5 are up and down, 6 and 7 are left and
        // right. They leave before the double click test and do not disturb its stored press.
        if (event.xbutton.button == 4 || event.xbutton.button == 5) {
          frame.onWheel(where, event.xbutton.button == 4 ? 1.0f : -1.0f, mods);
          break;
        }
        if (event.xbutton.button == 6 || event.xbutton.button == 7) {
          frame.onWheel(where, kMouseWheelAxisX, event.xbutton.button == 6 ? 1.0f : -1.0f, mods);
          break;
        }
        // Any button other than the first and third that gets here counts as the middle one.
        CButtonState button = event.xbutton.button == 1 ? kLButton : event.xbutton.button == 3 ? kRButton : kMButton;
        // Needs the same button, close in time and place: presses at 1000 and 1250 ms that are 3
        // pixels apart qualify, since 250 is under 300 and 3 is within 5. The initial button 0
        // matches no real press.
        if (event.xbutton.button == lastButton_ && event.xbutton.time - lastPressTime_ < kDoubleClickMs &&
            std::abs(event.xbutton.x - lastPressX_) <= kDoubleClickDistance &&
            std::abs(event.xbutton.y - lastPressY_) <= kDoubleClickDistance)
          button |= kDoubleClick;
        lastButton_ = event.xbutton.button;
        lastPressTime_ = event.xbutton.time;
        lastPressX_ = event.xbutton.x;
        lastPressY_ = event.xbutton.y;
        frame.onMouseDown(where, button | mods);
        break;
      }
      case ButtonRelease: {
        // A wheel step also produces a release, which must not reach the frame as the end of a
        // press.
        if (event.xbutton.button >= 4 && event.xbutton.button <= 7) break;
        CPoint where(event.xbutton.x, event.xbutton.y);
        // The state predates the release, so the button now going up is still among the flags the
        // frame receives.
        frame.onMouseUp(where, heldButtons(event.xbutton.state) | modifiers(event.xbutton.state));
        break;
      }
      case MotionNotify: {
        CPoint where(event.xmotion.x, event.xmotion.y);
        frame.onMouseMoved(where, heldButtons(event.xmotion.state) | modifiers(event.xmotion.state));
        break;
      }
      case LeaveNotify: {
        // The frame is told of a move to a point outside its area, with no buttons, in place of a
        // separate leave event.
        CPoint outside(-1, -1);
        frame.onMouseMoved(outside, 0);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        VstKeyCode key{};
        KeySym sym = NoSymbol;
        char text[8] = {0};
        // Fills both the key symbol, for the named keys, and the typed text, of which the first
        // byte serves for the rest. A key that types nothing, such as a lone Shift, leaves the
        // character at 0.
        XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
        switch (sym) {
          case XK_Left: key.virt = VKEY_LEFT; break;
          case XK_Up: key.virt = VKEY_UP; break;
          case XK_Right: key.virt = VKEY_RIGHT; break;
          case XK_Down: key.virt = VKEY_DOWN; break;
          case XK_Return: key.virt = VKEY_RETURN; break;
          case XK_Escape: key.virt = VKEY_ESCAPE; break;
          case XK_BackSpace: key.virt = VKEY_BACK; break;
          default: key.character = static_cast<unsigned char>(text[0]); break;
        }
        if (event.type == KeyPress)
          frame.onKeyDown(key);
        else
          frame.onKeyUp(key);
        break;
      }
      case ClientMessage: handleXdnd(frame, event.xclient); break;
      case SelectionNotify: receiveDrop(frame, event.xselection); break;
      default: break;
    }
  }

  // The target side of XDND: every position is answered (accepted while the frame takes
  // drops); the drop asks the source for its text/uri-list and answers when it came.
  void handleXdnd(CFrame& frame, const XClientMessageEvent& m) {
    const ::Window source = static_cast<::Window>(m.data.l[0]);
    if (m.message_type == xdnd_.enter) {
      // Only the source is noted here. An enter message carries no position, so the frame hears of
      // the drag with the first position message.
      dragSource_ = source;
      dragEntered_ = false;
    } else if (m.message_type == xdnd_.position && source == dragSource_) {
      int x = 0, y = 0;
      ::Window child = 0;
      // l[2] packs the root position as x in the upper and y in the lower 16 bits: 19661000 is 300
      // * 65536 + 200, so (300, 200), which is then translated to this window.
      XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, static_cast<int>((m.data.l[2] >> 16) & 0xFFFF),
                            static_cast<int>(m.data.l[2] & 0xFFFF), &x, &y, &child);
      dragPoint_ = CPoint(x, y);
      // Empty, because the file names are not fetched until the drop.
      CDragContainer drag({});
      if (!dragEntered_) frame.onDragEnter(&drag, dragPoint_);
      dragEntered_ = true;
      frame.onDragMove(&drag, dragPoint_);
      // Asked after the frame has seen this position, so the answer reflects what is now under the
      // pointer.
      const bool accept = frame.isDropActive();
      sendXdnd(source, xdnd_.status, accept ? 1 : 0, 0, accept ? static_cast<long>(xdnd_.actionCopy) : 0);
    } else if (m.message_type == xdnd_.leave && source == dragSource_) {
      CDragContainer drag({});
      if (dragEntered_) frame.onDragLeave(&drag, dragPoint_);
      dragSource_ = 0;
      dragEntered_ = false;
    } else if (m.message_type == xdnd_.drop && source == dragSource_) {
      if (!frame.isDropActive()) {
        // Even a refused drop is answered, since the source waits for the finished message.
        finishDrop(false);
        return;
      }
      // Only starts the transfer. The data arrives later as a SelectionNotify event, which handle
      // passes to receiveDrop, so dragSource_ must stay set until then.
      XConvertSelection(display_, xdnd_.selection, xdnd_.uriList, xdnd_.property, window_,
                        static_cast<Time>(m.data.l[2]));
      XFlush(display_);
    }
  }

  void receiveDrop(CFrame& frame, const XSelectionEvent& e) {
    // Skips answers for other selections and any that come when no drag is open.
    if (!dragSource_ || e.selection != xdnd_.selection) return;
    std::string text;
    // A zero property means the source could not supply the list; the text stays empty and the
    // drop is finished as not taken.
    if (e.property != 0) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, left = 0;
      unsigned char* data = nullptr;
      // The length is in 32-bit units, so up to 4 MiB is read. Passing True deletes the property
      // once it has been read to its end.
      if (XGetWindowProperty(display_, window_, e.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                             &left, &data) == Success &&
          data) {
        if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
      }
    }
    CDragContainer drag(pathsFromUriList(text));
    // The frame is not asked when no usable path came out of the list.
    const bool taken = drag.getCount() > 0 && frame.onDrop(&drag, dragPoint_);
    if (dragEntered_) frame.onDragLeave(&drag, dragPoint_);
    finishDrop(taken);
  }

  void finishDrop(bool taken) {
    sendXdnd(dragSource_, xdnd_.finished, taken ? 1 : 0, taken ? static_cast<long>(xdnd_.actionCopy) : 0, 0);
    // Forgetting the source makes later messages from it go unheeded until it enters again.
    dragSource_ = 0;
    dragEntered_ = false;
  }

  // XdndStatus carries the action in l[4] (l[2], l[3]: an empty rectangle, so every
  // position is sent); XdndFinished the action performed in l[2].
  void sendXdnd(::Window to, Atom type, long l1, long l2, long l4) {
    if (type == xdnd_.finished)
      sendToTarget(to, type, l1, l2, 0, 0);
    else
      sendToTarget(to, type, l1, 0, 0, l4);
  }

  struct XdndAtoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, actionMove, uriList, property;
  };
  XdndAtoms xdnd_{};
  ::Window dragSource_ = 0;
  // Set once the frame has been told of the drag, so onDragLeave is sent only after a matching
  // onDragEnter.
  bool dragEntered_ = false;
  // The last position in window coordinates; leave and drop messages carry none, so both use this
  // one.
  CPoint dragPoint_;

  Display* display_;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Cursor cursor_ = 0;
  // Kept between calls so that present need not allocate each time.
  std::vector<uint32_t> pixels_;
  unsigned lastButton_ = 0;
  Time lastPressTime_ = 0;
  int lastPressX_ = 0, lastPressY_ = 0;
  bool keysFromHost_ = false;
  bool holdsKeyboard_ = false;
  ::Window focusBefore_ = 0;
  int revertBefore_ = RevertToParent;
};

}  // namespace

// The parent is an X window id carried in a pointer, not an address to follow. Returns null
// without a parent or when no display can be opened; otherwise the new connection passes to the
// window, which closes it.
std::unique_ptr<CPlatformWindow> createX11Window(CFrame& frame, void* parent) {
  if (!parent) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Window>(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(parent)), frame);
}

}  // namespace VSTGUI
