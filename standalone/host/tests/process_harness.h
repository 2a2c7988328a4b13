#pragma once
// Runs the generic host as a real process on the test's X display and watches it: its
// exit code, its standard error, its log file and its windows.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace hosttest {

// The locale a program runs in. The harness never passes on the test's own locale
// variables: a program starts with none of them unless its home names a locale.
enum class Locale { Unset, C, Utf8 };
// The variables of each (C: LC_ALL and LANG both "C").
std::map<std::string, std::string> localeVariables(Locale locale);
const char* localeName(Locale locale);
// For tests that run once in each locale.
constexpr Locale kAllLocales[] = {Locale::Unset, Locale::C, Locale::Utf8};

// A private home for each launch family: preferences, documents, lock file, socket,
// reports.
struct ProgramHome {
  testsupport::TempFolder dir;
  Locale locale = Locale::Unset;
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e = {{"HOME", dir.path()},
                                            {"XDG_RUNTIME_DIR", dir / "run"},
                                            {"XDG_CONFIG_HOME", dir / "config"},
                                            {"XDG_STATE_HOME", dir / "state"},
                                            {"XDG_DOCUMENTS_DIR", dir / "docs"}};
    e.merge(localeVariables(locale));
    return e;
  }
  std::string operator/(const std::string& n) const { return dir / n; }
};

struct Exit {
  bool exited = false;  // false: killed by a signal (then `signal`) or still running
  int code = -1;
  int signal = 0;
};

class HostProcess {
 public:
  // Starts the test program with the arguments; `env` entries replace or add variables
  // (the test's LANG, LANGUAGE and LC_* never pass). It runs in `folder` when one is given.
  HostProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& stderrPath, const std::string& folder = std::string());
  ~HostProcess();  // kills a process still running
  pid_t pid() const { return pid_; }
  // Waits up to `seconds` for the end; a process still running then is killed.
  Exit wait(int seconds = 60);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits until the file holds the text (polling, up to `seconds`).
bool waitForText(const std::string& path, const std::string& text, int seconds = 60);
std::string fileText(const std::string& path);

class Desktop {
 public:
  Desktop();
  ~Desktop();
  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  // A viewable top-level window with this title, 0 when none appears within `seconds`.
  Window waitForWindow(const std::string& title, int seconds = 60);
  // A viewable top-level window whose title passes `match`.
  Window waitForWindowMatching(const std::function<bool(const std::string&)>& match, int seconds = 60);
  // The titles of the viewable top-level windows now.
  std::vector<std::string> shownTitles();
  std::string titleOf(Window w);
  // The title once it equals `title`; polls up to `seconds`.
  bool waitForTitle(Window w, const std::string& title, int seconds = 60);
  // Asks the window to close, as a window manager's close button does.
  void requestClose(Window w);
  // The window's pixels written as a binary PPM; false when it cannot be read.
  bool screenshot(Window w, const std::string& path);
  pid_t pidOf(Window w);
  // A plain window of the test's own over the whole screen, mapped and drawn.
  Window coverScreen();
  // True when `upper` lies above `lower` among the top-level windows.
  bool isAbove(Window upper, Window lower);
  // A rectangle of the screen written as a binary PPM.
  bool screenshotArea(int x, int y, int width, int height, const std::string& path);

  // Real input through XTest, as a user's mouse and keyboard give it.
  void click(int x, int y);
  void wheel(int x, int y, bool down);
  void key(unsigned long keysym, bool control = false);
  void typeText(const std::string& text);
  // Puts the pointer over the window's middle, so its keys go there (no window manager
  // gives the focus: the keyboard follows the pointer).
  void pointAt(Window w);
  // Gives the window the keyboard focus (the pointer off every window) and presses the
  // key with the modifiers held, as a user types into the window itself (its menus'
  // letters included) rather than into a child window under the pointer.
  void typeInto(Window w, unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});

 private:
  Display* display_ = nullptr;
};

}  // namespace hosttest
