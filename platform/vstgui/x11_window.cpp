// The plug-in window on X11: a child of the host's window that shows the frame's back
// buffer and turns X events into the frame's mouse, wheel and key events. It has its own
// display connection and is pumped from the host's idle calls, so it needs no event loop
// of its own.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/vstgui/frame.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

namespace {

constexpr unsigned long kDoubleClickMs = 300;

class X11Window final : public CPlatformWindow {
 public:
  X11Window(Display* display, ::Window parent, CFrame& frame) : display_(display) {
    const CRect& size = frame.getViewSize();
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    window_ = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max<CCoord>(1, size.width())),
                            static_cast<unsigned>(std::max<CCoord>(1, size.height())), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    gc_ = XCreateGC(display, window_, 0, nullptr);
    XMapWindow(display, window_);
    XFlush(display);
  }

  ~X11Window() override {
    if (cursor_) XFreeCursor(display_, cursor_);
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  void present(const COffscreenContext& buffer, const CRect& area) override {
    CRect r = area;
    r.bound(CRect(0, 0, buffer.getWidth(), buffer.getHeight()));
    if (r.isEmpty()) return;
    int32_t stride = 0;
    const uint32_t* words = buffer.pixelWords(stride);
    const int w = r.width(), h = r.height();
    pixels_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(words) +
                                                          static_cast<size_t>(r.top + y) * static_cast<size_t>(stride));
      // Premultiplied pixels are already their colour over black.
      for (int x = 0; x < w; ++x) pixels_[static_cast<size_t>(y) * w + x] = row[r.left + x] & 0x00FFFFFFu;
    }
    const int screen = DefaultScreen(display_);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                                 ZPixmap, 0, reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 32, w * 4);
    if (!image) return;
    XPutImage(display_, window_, gc_, image, 0, 0, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
    image->data = nullptr;  // ours
    XDestroyImage(image);
    XFlush(display_);
  }

  void pumpEvents(CFrame& frame) override {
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
    if (cursor_) XFreeCursor(display_, cursor_);
    cursor_ = XCreateFontCursor(display_, shape);
    XDefineCursor(display_, window_, cursor_);
    XFlush(display_);
  }

  void resize(CCoord width, CCoord height) override {
    XResizeWindow(display_, window_, static_cast<unsigned>(std::max<CCoord>(1, width)),
                  static_cast<unsigned>(std::max<CCoord>(1, height)));
    XFlush(display_);
  }

 private:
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
        if (event.xexpose.count == 0) present(frame.getBackBuffer(), frame.getViewSize());
        break;
      case ButtonPress: {
        CPoint where(event.xbutton.x, event.xbutton.y);
        const CButtonState mods = modifiers(event.xbutton.state);
        if (event.xbutton.button == 4 || event.xbutton.button == 5) {
          frame.onWheel(where, event.xbutton.button == 4 ? 1.0f : -1.0f, mods);
          break;
        }
        if (event.xbutton.button == 6 || event.xbutton.button == 7) {
          frame.onWheel(where, kMouseWheelAxisX, event.xbutton.button == 6 ? 1.0f : -1.0f, mods);
          break;
        }
        CButtonState button = event.xbutton.button == 1 ? kLButton : event.xbutton.button == 3 ? kRButton : kMButton;
        if (event.xbutton.button == lastButton_ && event.xbutton.time - lastPressTime_ < kDoubleClickMs)
          button |= kDoubleClick;
        lastButton_ = event.xbutton.button;
        lastPressTime_ = event.xbutton.time;
        frame.onMouseDown(where, button | mods);
        break;
      }
      case ButtonRelease: {
        if (event.xbutton.button >= 4 && event.xbutton.button <= 7) break;
        CPoint where(event.xbutton.x, event.xbutton.y);
        frame.onMouseUp(where, heldButtons(event.xbutton.state) | modifiers(event.xbutton.state));
        break;
      }
      case MotionNotify: {
        CPoint where(event.xmotion.x, event.xmotion.y);
        frame.onMouseMoved(where, heldButtons(event.xmotion.state) | modifiers(event.xmotion.state));
        break;
      }
      case LeaveNotify: {
        CPoint outside(-1, -1);
        frame.onMouseMoved(outside, 0);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        VstKeyCode key{};
        KeySym sym = NoSymbol;
        char text[8] = {0};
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
      default: break;
    }
  }

  Display* display_;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Cursor cursor_ = 0;
  std::vector<uint32_t> pixels_;
  unsigned lastButton_ = 0;
  Time lastPressTime_ = 0;
};

}  // namespace

std::unique_ptr<CPlatformWindow> createX11Window(CFrame& frame, void* parent) {
  if (!parent) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Window>(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(parent)), frame);
}

}  // namespace VSTGUI
