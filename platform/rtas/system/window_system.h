#pragma once
// The windowing services an RTAS plug-in expects of its system: a process-wide registry
// of window classes (registered per module, counted, unregistered by name) and child
// windows of a host window. Windows are X11 windows on the default display; a class is
// a record of our own, which gives its windows their background. This is a shared
// library, so every module of the process (the host and each plug-in library) sees the
// one registry, as it would see the system's.

#include <cstdint>
#include <string>

namespace rtas::sys {

using NativeWindow = uintptr_t;  // an X11 Window id
using ModuleHandle = uintptr_t;
using ClassAtom = uint16_t;

// The system's error codes (as `lastError` and the raised errors carry them).
enum SystemError : uint32_t {
  kErrorNone = 0,
  kErrorInvalidParameter = 1,
  kErrorClassAlreadyExists = 2,
  kErrorClassDoesNotExist = 3,
  kErrorClassHasWindows = 4,
  kErrorInvalidWindow = 5,
  kErrorNoDisplay = 6,
  kErrorWindowCreation = 7,
};

// Class styles.
enum WindowClassStyle : uint32_t {
  kClassVerticalRedraw = 1u << 0,
  kClassHorizontalRedraw = 1u << 1,
};

// Stock resources a class may name.
enum StockResource : int32_t { kNoResource = 0, kDefaultApplicationIcon = 1, kArrowCursor = 2 };

using WindowProc = intptr_t (*)(NativeWindow, uint32_t message, uintptr_t, intptr_t);

// The extended class record. `size` must be kWindowClassRecordSize, as the system checks.
struct WindowClassRecord {
  uint32_t size = 0;
  uint32_t style = 0;
  WindowProc procedure = nullptr;  // none: the system's default
  ModuleHandle instance = 0;
  int32_t icon = kNoResource;
  int32_t cursor = kNoResource;
  const char* menu = nullptr;
  uint32_t background = 0;  // a solid brush, 0xRRGGBB
  const char16_t* className = nullptr;
};
constexpr uint32_t kWindowClassRecordSize = 48;

// Registers a class for its module; 0 on failure (see lastError: a class of that name
// and module that exists already gives kErrorClassAlreadyExists).
ClassAtom registerWindowClass(const WindowClassRecord& record);
// False when no such class is registered for the module, or windows of it still exist.
bool unregisterWindowClass(const char16_t* className, ModuleHandle instance);
// The error of the calling thread's last failed call.
uint32_t lastError();

// What the registry holds, for hosts and tests.
bool isWindowClassRegistered(const std::u16string& className, ModuleHandle instance);
int registeredClassCount();
// Successful registrations and unregistrations since the process started.
int registrationCount();
int unregistrationCount();

// Client area of a window: (0, 0, width, height).
struct ClientRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool getClientRect(NativeWindow window, ClientRect* out);

// A child window of `parent` of a registered class, at x, y in the parent; 0 on failure.
NativeWindow createChildWindow(const char16_t* className, ModuleHandle instance, const char* title, NativeWindow parent,
                               int32_t x, int32_t y, int32_t width, int32_t height, bool visible);
bool showWindow(NativeWindow window);
bool invalidateWindow(NativeWindow window, bool erase);
bool updateWindow(NativeWindow window);
bool destroyWindow(NativeWindow window);

// A child window's place in its parent and its size, as the server has it.
struct WindowPlace {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
};
bool windowPlace(NativeWindow window, WindowPlace* out);
// The class a window was made of (empty for windows not made here).
std::u16string windowClassOf(NativeWindow window);
int liveWindowCount();

}  // namespace rtas::sys
