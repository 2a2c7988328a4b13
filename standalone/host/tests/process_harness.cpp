/*
 * Runs the program under test as a child process and watches it from outside, through its exit
 * status, the files it writes and its windows. HostProcess starts the child on construction;
 * wait() polls and reaps it, and the destructor kills a child that was never reaped. Desktop holds
 * the test's own X connection, with which it finds windows by title, reads their properties and
 * stacking, and sends input. Past its constructor and destructor it uses that connection
 * unchecked, so a test must first make sure that one was opened. Clicks and keys are faked at the
 * server and land wherever the pointer or focus is, whereas requestClose() addresses one window.
 */
#include "standalone/host/tests/process_harness.h"

#include "tests/support/child_process.h"
#include "tests/support/program_path.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace hosttest {
namespace {

using Clock = std::chrono::steady_clock;

// The step between two polls. Within this namespace it hides the pause() of unistd.h, which would
// block until a signal arrives.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

bool isLocaleVariable(const std::string& name) {
  return name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
}

}  // namespace

// An empty map leaves the child with no locale variables at all, because HostProcess drops the
// inherited ones.
std::map<std::string, std::string> localeVariables(Locale locale) {
  switch (locale) {
    case Locale::Unset: return {};
    case Locale::C: return {{"LC_ALL", "C"}, {"LANG", "C"}};
    case Locale::Utf8: return {{"LC_ALL", "C.UTF-8"}};
  }
  return {};
}

// These become parts of gtest test names, which allow only ASCII letters, digits and underscores;
// hence "CUtf8" and not "C.UTF-8".
const char* localeName(Locale locale) {
  switch (locale) {
    case Locale::Unset: return "NoLocaleVariables";
    case Locale::C: return "C";
    case Locale::Utf8: return "CUtf8";
  }
  return "";
}

// The child gets the test's environment, less the locale variables, with the entries of `env` put
// over it.
HostProcess::HostProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         const std::string& stderrPath, const std::string& folder) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited entry that `env` also sets is left out, since with two entries of one name it
    // would be uncertain which the child reads. Locale variables go in any case, so that the
    // locale of whoever runs the tests does not leak in.
    if (!env.count(name) && !isLocaleVariable(name)) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  // These pointers lead into the strings of envText, which must neither grow nor go away before
  // the spawn below.
  std::vector<char*> envp;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = args;
  argText.insert(argText.begin(), testsupport::programPath(VELMOR_HOST_TESTAPP));
  testsupport::ChildIo io;
  io.stderrPath = stderrPath;
  io.folder = folder;
  pid_ = testsupport::spawnChild(argText, io, envp.data());
}

HostProcess::~HostProcess() {
  // A reaped process must not be signalled: its number may already belong to another process.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Gives an untouched Exit when there is no child, when it was reaped by an earlier call, or when
// time runs out; a second call therefore does not repeat the first result.
Exit HostProcess::wait(int seconds) {
  Exit result;
  if (pid_ <= 0 || reaped_) return result;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    // Checked after waitpid, so a child that has already ended is reported even with a limit of 0
    // seconds.
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      // The status is not decoded here, so a timeout does not show up as a death by signal 9.
      return result;
    }
    pause();
  }
  reaped_ = true;
  // The status carries just the low 8 bits of the exit code: a program that returns -1 is seen as
  // 255.
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// A file that cannot be opened reads as empty, so callers may poll for one the program has yet to
// create.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the whole file anew at each poll, as the program may still be writing it.
bool waitForText(const std::string& path, const std::string& text, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (fileText(path).find(text) != std::string::npos) return true;
    pause();
  }
  return false;
}

namespace {
// Windows of the program come and go while a test looks at them; a look at one that has
// just gone answers BadWindow (or BadDrawable for its pixels), which Xlib's default
// handler turns into the end of the test process. Other errors go to that handler.
XErrorHandler& previousErrorHandler() {
  static XErrorHandler handler = nullptr;
  return handler;
}
int ignoreVanishedWindows(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return previousErrorHandler() ? previousErrorHandler()(d, e) : 0;
}
}  // namespace

Desktop::Desktop() {
  // Xlib has one error handler for the whole process, so it is set once, by the first Desktop.
  // Setting it again would store ignoreVanishedWindows as its own predecessor, and any other error
  // would then recurse without end.
  static const bool installed = [] {
    previousErrorHandler() = XSetErrorHandler(&ignoreVanishedWindows);
    return true;
  }();
  (void)installed;
  // The X server resets when its last client leaves; a connection may be refused for a
  // moment then.
  const char* name = std::getenv("DISPLAY");
  // Without a display name no retry can help; this saves the 100 tries of 50 ms, about 5 s, before
  // a test can skip.
  if (!name || !*name) return;
  for (int i = 0; i < 100 && !display_; ++i) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) pause();
  }
}
Desktop::~Desktop() {
  if (display_) XCloseDisplay(display_);
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. A window that has vanished gives an
// empty title.
std::string Desktop::titleOf(Window w) {
  Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units: 1024 of them allow titles of up to 4096 bytes.
  if (XGetWindowProperty(display_, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display_, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

Window Desktop::waitForWindow(const std::string& title, int seconds) {
  return waitForWindowMatching([&title](const std::string& t) { return t == title; }, seconds);
}

// Looks at direct children of the root, so a window that a manager has wrapped in a frame is not
// itself examined. Unmapped windows are passed over; of several matches the lowest in the stack is
// returned, and 0 when time runs out.
Window Desktop::waitForWindowMatching(const std::function<bool(const std::string&)>& match, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    XSync(display_, False);
    if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
      Window found = 0;
      for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
            match(titleOf(children[i])))
          found = children[i];
      }
      if (children) XFree(children);
      if (found) return found;
    }
    pause();
  }
  return 0;
}

// A single look, without waiting; windows that have no title add empty strings.
std::vector<std::string> Desktop::shownTitles() {
  std::vector<std::string> titles;
  Window root = DefaultRootWindow(display_), parent, *children = nullptr;
  unsigned count = 0;
  XSync(display_, False);
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return titles;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) titles.push_back(titleOf(children[i]));
  }
  if (children) XFree(children);
  return titles;
}

bool Desktop::waitForTitle(Window w, const std::string& title, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    XSync(display_, False);
    if (titleOf(w) == title) return true;
    pause();
  }
  return false;
}

// Sends the message a window manager sends for its close button, so the program goes through its
// own closing code and may still ask or refuse.
void Desktop::requestClose(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, w, False, NoEventMask, &e);
  // Without the flush the event could stay in Xlib's buffer while the caller waits for the process
  // and makes no more X calls.
  XFlush(display_);
}

// Gives 0 when the window does not carry the property.
pid_t Desktop::pidOf(Window w) {
  Atom atom = XInternAtom(display_, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  // Xlib hands over format-32 data as an array of long, 8 bytes each on 64-bit Linux, which is why
  // the value is read as unsigned long.
  if (XGetWindowProperty(display_, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// The caller destroys the window; otherwise it lasts until this connection closes.
Window Desktop::coverScreen() {
  const int screen = DefaultScreen(display_);
  Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                 static_cast<unsigned>(DisplayWidth(display_, screen)),
                                 static_cast<unsigned>(DisplayHeight(display_, screen)), 0, 0, 0);
  XMapRaised(display_, w);
  XSync(display_, False);
  return w;
}

// Both must be direct children of the root. False can also mean that one was not found, so it does
// not prove the reverse order.
bool Desktop::isAbove(Window upper, Window lower) {
  Window root = DefaultRootWindow(display_), parent, *children = nullptr;
  unsigned count = 0;
  XSync(display_, False);
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
  int upperAt = -1, lowerAt = -1;  // the list runs from the bottom of the stack to the top
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == upper) upperAt = static_cast<int>(i);
    if (children[i] == lower) lowerAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// A drawable's pixels in the rectangle, written as a binary PPM.
static bool writeImage(Display* display, Drawable d, int x0, int y0, int width, int height, const std::string& path) {
  // A window must be viewable and the rectangle within it and on the screen; otherwise the server
  // answers BadMatch, which the handler above does not swallow.
  XImage* image = XGetImage(display, d, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    XDestroyImage(image);
    return false;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Takes the pixel as 8 bits each of red, green and blue from the top down: 0x336699 gives
      // 0x33, 0x66, 0x99.
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>((p >> 16) & 0xFF),
                                    static_cast<unsigned char>((p >> 8) & 0xFF),
                                    static_cast<unsigned char>(p & 0xFF)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
  XDestroyImage(image);
  return true;
}

// Covers the window without a manager's frame, but windows lying over it are in the picture too.
bool Desktop::screenshot(Window w, const std::string& path) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, w, &a)) return false;
  return writeImage(display_, w, 0, 0, a.width, a.height, path);
}

bool Desktop::screenshotArea(int x, int y, int width, int height, const std::string& path) {
  XSync(display_, False);
  return writeImage(display_, DefaultRootWindow(display_), x, y, width, height, path);
}

// Coordinates are those of the screen. The pause lets the program handle the pointer's arrival
// before the button goes down.
void Desktop::click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  usleep(50000);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

// X reports a wheel notch as a press and release of button 4 (up) or 5 (down).
void Desktop::wheel(int x, int y, bool down) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  usleep(50000);
  const unsigned button = down ? 5 : 4;
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

// Goes to the window with the focus. Shift is not added: on a usual layout the keysym for "A"
// arrives as "a".
void Desktop::key(unsigned long keysym, bool control) {
  const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
  XSync(display_, False);
  usleep(30000);
}

void Desktop::pointAt(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, w, &a)) return;
  int x = 0, y = 0;
  Window child = 0;
  // The window's own x and y are relative to its parent, so its centre is translated to screen
  // coordinates.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), a.width / 2, a.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  usleep(50000);
}

// The window must be viewable, or setting the focus is an X error. Modifiers go down before the
// key and come up after it, so none stays held for later input.
void Desktop::typeInto(Window w, unsigned long keysym, std::initializer_list<unsigned long> modifiers) {
  XTestFakeMotionEvent(display_, -1, 0, 0, CurrentTime);
  XSetInputFocus(display_, w, RevertToParent, CurrentTime);
  XSync(display_, False);
  usleep(300000);
  for (unsigned long m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, CurrentTime);
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
  for (unsigned long m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, CurrentTime);
  XSync(display_, False);
}

// Latin-1 characters have keysyms equal to their codes; the cast keeps bytes above 127 from
// turning negative. The text should need no Shift, as key() adds none.
void Desktop::typeText(const std::string& text) {
  for (char c : text) key(static_cast<unsigned char>(c));
}


}  // namespace hosttest
