/*
 * Keeps window classes and the child windows made of them in one registry for the process, and
 * carries out the window calls through Xlib. A class must be registered before a window can be
 * made of it, and its window count holds it in place until those windows are destroyed. Calls that
 * touch the registry take its lock, which also guards the shared display connection and the error
 * trap. Failures leave a code for the calling thread, which lastError reads back.
 */
#include "platform/rtas/system/window_system.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <mutex>
#include <utility>

namespace rtas::sys {

namespace {

// The registry's own copy of a class. The pointers inside record are aimed at name and menu here,
// so an entry must stay where it is; std::map keeps its nodes in place.
struct ClassEntry {
  WindowClassRecord record;
  std::u16string name;
  std::string menu;
  // Windows made of this class and not yet destroyed; unregistering is refused while it is above
  // zero.
  int windows = 0;
};

// Names the class key of a window, so that destroying the window can find the count to lower.
struct WindowEntry {
  std::u16string className;
  ModuleHandle instance = 0;
};

struct Registry {
  std::mutex lock;
  // The key is name and module together, so two modules may each hold a class of the same name.
  std::map<std::pair<std::u16string, ModuleHandle>, ClassEntry> classes;
  std::map<NativeWindow, WindowEntry> windows;
  // Both totals only grow; the number of classes held now is the size of the map.
  int registrations = 0;
  int unregistrations = 0;
  Display* display = nullptr;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives to the process's end: modules unload in any order
  return *r;
}

// One code per thread. A successful call does not reset it, so it means something only right after
// a failure.
thread_local uint32_t threadError = kErrorNone;

// Always answers false, so that bool functions can return it directly; those that return a handle
// or an atom call it and then return 0.
bool fail(uint32_t code) {
  threadError = code;
  return false;
}

// The one connection the system keeps; windows made on it outlive any one module.
Display* display(Registry& r) {
  // Opened at first need. If opening fails the pointer stays null and the next call tries again.
  if (!r.display) r.display = XOpenDisplay(nullptr);
  return r.display;
}

// A window id that names no window is an error of the call, not the end of the process
// (Xlib's own handler exits): errors on our connection are caught while a call runs.
// Callers hold the registry's lock.
bool trappedError = false;
int trapError(Display*, XErrorEvent*) {
  trappedError = true;
  return 0;
}
// Xlib's error handler is one setting for the whole process, so the trap must live only while the
// registry's lock is held. Declared after the lock guard, it is destroyed first and puts the old
// handler back before the lock is released.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d) : display_(d) {
    // Drains earlier requests first, so that their errors go to the previous handler and are not
    // blamed on this call.
    XSync(d, False);
    trappedError = false;
    previous_ = XSetErrorHandler(&trapError);
  }
  ~ErrorTrap() {
    // Errors of requests still under way must arrive before the old handler returns.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  // Whether a request so far failed.
  bool failed() {
    // Requests without a reply report errors later; the round trip makes them arrive before the
    // flag is read.
    XSync(display_, False);
    return trappedError;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace

ClassAtom registerWindowClass(const WindowClassRecord& record) {
  if (record.size != kWindowClassRecordSize || !record.className || !*record.className) {
    fail(kErrorInvalidParameter);
    return 0;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto key = std::make_pair(std::u16string(record.className), record.instance);
  if (r.classes.count(key)) {
    fail(kErrorClassAlreadyExists);
    return 0;
  }
  ClassEntry& entry = r.classes[key];
  entry.record = record;
  entry.name = key.first;
  if (record.menu) entry.menu = record.menu;
  // The caller's strings may be gone after this call, so the stored record points at the entry's
  // copies.
  entry.record.className = entry.name.c_str();
  entry.record.menu = record.menu ? entry.menu.c_str() : nullptr;
  ++r.registrations;
  // Atoms are small non-zero numbers, as the system's are.
  return static_cast<ClassAtom>(0xC000u + (r.registrations & 0x3FFF));
}

bool unregisterWindowClass(const char16_t* className, ModuleHandle instance) {
  if (!className) return fail(kErrorInvalidParameter);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.classes.find(std::make_pair(std::u16string(className), instance));
  if (it == r.classes.end()) return fail(kErrorClassDoesNotExist);
  // A class with windows stays: lowering the count later needs its entry.
  if (it->second.windows > 0) return fail(kErrorClassHasWindows);
  r.classes.erase(it);
  ++r.unregistrations;
  return true;
}

uint32_t lastError() { return threadError; }

bool isWindowClassRegistered(const std::u16string& className, ModuleHandle instance) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.classes.count(std::make_pair(className, instance)) != 0;
}

int registeredClassCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<int>(r.classes.size());
}

int registrationCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.registrations;
}

int unregistrationCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.unregistrations;
}

// Asks the server and not the registry, so it also serves windows made elsewhere, such as the
// host's.
bool getClientRect(NativeWindow window, ClientRect* out) {
  if (!window || !out) return fail(kErrorInvalidWindow);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Display* d = display(r);
  if (!d) return fail(kErrorNoDisplay);
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ErrorTrap trap(d);
  if (!XGetGeometry(d, static_cast<::Window>(window), &root, &x, &y, &width, &height, &border, &depth) || trap.failed())
    return fail(kErrorInvalidWindow);
  *out = ClientRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return true;
}

NativeWindow createChildWindow(const char16_t* className, ModuleHandle instance, const char* title, NativeWindow parent,
                               int32_t x, int32_t y, int32_t width, int32_t height, bool visible) {
  if (!className || !parent) {
    fail(kErrorInvalidParameter);
    return 0;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The module must match too: a class registered by another module under the same name is not
  // found.
  auto it = r.classes.find(std::make_pair(std::u16string(className), instance));
  if (it == r.classes.end()) {
    fail(kErrorClassDoesNotExist);
    return 0;
  }
  Display* d = display(r);
  if (!d) {
    fail(kErrorNoDisplay);
    return 0;
  }
  ::Window root = 0;
  int px = 0, py = 0;
  unsigned pw = 0, ph = 0, border = 0, depth = 0;
  ErrorTrap trap(d);
  // The geometry itself is not used; the query proves that the parent exists before anything is
  // created in it.
  if (!XGetGeometry(d, static_cast<::Window>(parent), &root, &px, &py, &pw, &ph, &border, &depth) || trap.failed()) {
    fail(kErrorInvalidWindow);
    return 0;
  }
  const uint32_t rgb = it->second.record.background;
  XColor colour{};
  // X colour channels have 16 bits. Times 257 repeats the byte in both halves: 0x80 becomes 0x8080
  // and 0xFF becomes 0xFFFF, full intensity.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  const int screen = DefaultScreen(d);
  // If the colour map can't supply the colour, the background falls back to black and the window
  // is still made.
  if (!XAllocColor(d, DefaultColormap(d, screen), &colour)) colour.pixel = BlackPixel(d, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour.pixel;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  // X refuses a window of zero width or height, so sizes below 1 become 1.
  const ::Window window = XCreateWindow(d, static_cast<::Window>(parent), x, y,
                                        static_cast<unsigned>(width > 0 ? width : 1),
                                        static_cast<unsigned>(height > 0 ? height : 1), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  // Xlib picks the id on the client side, so a non-zero id proves nothing; only the round trip in
  // failed() shows whether the server made the window.
  if (!window || trap.failed()) {
    fail(kErrorWindowCreation);
    return 0;
  }
  if (title) XStoreName(d, window, title);
  if (visible) XMapWindow(d, window);
  // The editor opens its own connection on this window at once: it must exist there.
  XSync(d, False);
  r.windows[window] = WindowEntry{it->first.first, instance};
  ++it->second.windows;
  return window;
}

namespace {
// Runs `action` on a window made here, under the registry's lock.
template <typename Action>
bool withWindow(NativeWindow window, Action action) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Host windows and those already destroyed are not in the map and are refused here, before any X
  // request. The lock is not recursive, so an action must not call the public functions.
  if (!r.windows.count(window) || !r.display) return fail(kErrorInvalidWindow);
  action(r, r.display, static_cast<::Window>(window));
  return true;
}
}  // namespace

bool showWindow(NativeWindow window) {
  return withWindow(window, [](Registry&, Display* d, ::Window w) {
    XMapWindow(d, w);
    XFlush(d);
  });
}

bool invalidateWindow(NativeWindow window, bool erase) {
  return withWindow(window, [erase](Registry&, Display* d, ::Window w) {
    // Zero width and height reach to the window's right and bottom edges.
    XClearArea(d, w, 0, 0, 0, 0, erase ? False : True);
    XFlush(d);
  });
}

bool updateWindow(NativeWindow window) {
  return withWindow(window, [](Registry&, Display* d, ::Window) { XSync(d, False); });
}

bool destroyWindow(NativeWindow window) {
  return withWindow(window, [window](Registry& r, Display* d, ::Window w) {
    XDestroyWindow(d, w);
    XSync(d, False);
    // A copy, because the erase below ends the life of the map's entry while its class name is
    // still needed.
    const WindowEntry entry = r.windows[window];
    r.windows.erase(window);
    auto it = r.classes.find(std::make_pair(entry.className, entry.instance));
    if (it != r.classes.end()) --it->second.windows;
  });
}

bool windowPlace(NativeWindow window, WindowPlace* out) {
  if (!out) return fail(kErrorInvalidParameter);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Display* d = display(r);
  if (!d) return fail(kErrorNoDisplay);
  XWindowAttributes attributes{};
  ErrorTrap trap(d);
  if (!XGetWindowAttributes(d, static_cast<::Window>(window), &attributes) || trap.failed())
    return fail(kErrorInvalidWindow);
  *out = WindowPlace{attributes.x, attributes.y, attributes.width, attributes.height,
                     attributes.map_state != IsUnmapped};
  return true;
}

std::u16string windowClassOf(NativeWindow window) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.windows.find(window);
  return it == r.windows.end() ? std::u16string() : it->second.className;
}

int liveWindowCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<int>(r.windows.size());
}

}  // namespace rtas::sys
