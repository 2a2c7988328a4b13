// The product program Velmor64 with the real velmor.so on the X display and a real
// audio device: a project opened from the command line, changed and saved with the
// keyboard, the program quit, and the same session back at the next start with the
// project on the command line, the plug-in's presets included.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "standalone/app/tests/project_test_support.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/host_preferences.h"
#include "standalone/host/project_v2.h"
#include "standalone/host/tests/process_harness.h"
#include "tests/support/temp_folder.h"

// After the tests' headers: X11 defines names that GoogleTest uses.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "standalone/host/tests/managed_desktop.h"
#include "tests/support/program_path.h"

using hosttest::Desktop;
using hosttest::Exit;
using hosttest::fileText;
using hosttest::HostProcess;
using projecttest::presetState;

namespace {

// A private home: preferences naming the test's audio device, the build's machine record
// of the library's folder, and the factory pack.
struct Home : hosttest::ProgramHome {
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e = hosttest::ProgramHome::env();
    e["XDG_CONFIG_DIRS"] = testsupport::programPath(VELMOR_MACHINE_CONFIG_DIR);
    e["XDG_DATA_HOME"] = dir / "data";
    e["VELMOR_PACK_FOLDER"] = dir / "packs/";
    return e;
  }

  Home() {
    std::filesystem::create_directories(dir / "packs");
    std::filesystem::create_directories(dir / "docs");
    std::filesystem::copy_file(testsupport::programPath(VELMOR_FACTORY_PACK), dir / "packs/Core.hrfs");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    const std::string key = host::prefsKeyUtf8();
    host::prefsKeyUtf8() = "SOFTWARE/Harbeck/Velmor/Host64";
    host::HostPreferences prefs;
    prefs.writeString("BufferSize", "256");
    prefs.writeString("AudioAPI", enginetest::kJack);
    prefs.writeString("AudioOutDevice", "system");
    prefs.writeString("AudioInputDevice", "system");
    prefs.writeString("InputChannelL", "0");
    prefs.writeString("InputChannelR", "1");
    host::prefsKeyUtf8() = key;
  }
};

// The titles of the process's viewable top-level windows.
std::vector<std::string> shownTitles(Desktop& screen, pid_t pid) {
  std::vector<std::string> titles;
  Display* d = screen.display();
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  XSync(d, False);
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && screen.pidOf(children[i]) == pid) {
        const std::string t = screen.titleOf(children[i]);
        if (!t.empty()) titles.push_back(t);
      }
    }
  }
  if (children) XFree(children);
  return titles;
}

bool waitFor(const std::function<bool()>& done, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Presses the key with the modifiers held in the window, as a user's keyboard does.
void type(Desktop& screen, Window w, KeySym key, std::initializer_list<KeySym> modifiers) {
  screen.typeInto(w, key, modifiers);
}

ino_t inodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

int countOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

#define NEED_DISPLAY(screen) \
  if (!(screen).ok()) GTEST_SKIP() << "needs an X display (run under xvfb-run)"

TEST(ProjectProcess, aSavedSessionComesBackWhenTheProgramStartsWithItsProject) {
  Desktop screen;
  NEED_DISPLAY(screen);
  enginetest::JackDummyServer server(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(server, nullptr))
      << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  Home home;
  const std::string project = home / "session.vnmp";

  // A project of three effects with presets, the second bypassed and its window closed.
  host::ProjectState start;
  host::ProjectMaster& m = start.master;
  m.transport.tempo = 97.5;
  m.transport.timeSigNum = 3;
  m.transport.timeSigDenum = 4;
  m.transport.clickDelta = 1.0f;
  m.transport.click1Vol = 0.7f;
  m.transport.click2Vol = 0.25f;
  m.metronomeVolume = 0.5f;
  m.masterVolume = 0.8f;
  m.mute = true;
  m.x = 20;
  m.y = 30;
  start.effects = {{presetState("0.25", "0.3"), false, {450, 30, true}},
                   {presetState("0.5", "0.6"), true, {60, 70, false}},
                   {presetState("0.75", "0.9"), false, {500, 520, true}}};
  testsupport::writeFileText(project, host::composeProjectV2("vnmp", start));

  // First run: open it, switch the metronome on, add a fourth effect, save, quit.
  {
    HostProcess app({"-log", home / "first.txt", project}, home.env(), home / "first-err.txt");
    const Window rack = screen.waitForWindow("session.vnmp - Velmor - Effect Rack");
    ASSERT_NE(rack, 0u) << fileText(home / "first-err.txt") << fileText(home / "first.txt");
    ASSERT_TRUE(hosttest::waitForText(home / "first.txt", "Start-up complete")) << fileText(home / "first.txt");
    const ino_t before = inodeOf(project);
    type(screen, rack, XK_t, {XK_Control_L});
    type(screen, rack, XK_n, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(waitFor([&] {
      for (const std::string& t : shownTitles(screen, app.pid()))
        if (t.rfind("session.vnmp - Velmor - [Effect 4]", 0) == 0) return true;
      return false;
    })) << "the fourth effect's window";
    type(screen, rack, XK_s, {XK_Control_L});
    ASSERT_TRUE(waitFor([&] { return inodeOf(project) != before; })) << "saved";
    screen.requestClose(rack);
    const Exit e = app.wait();
    ASSERT_TRUE(e.exited) << "a saved project quits without a question; signal " << e.signal;
    EXPECT_EQ(e.code, 0);
  }
  const std::string saved = fileText(project);
  EXPECT_EQ(countOf(saved, "\nsize "), 4) << saved;
  EXPECT_NE(saved.find("\nmetronome 1\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\ntempo 97.5\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nmasterVolume 0.8\nmute 1\n"), std::string::npos) << saved;
  EXPECT_EQ(countOf(saved, "Preset \"Core\" \"Drums/Kick Punch\""), 3) << "the plug-ins' presets are saved";
  EXPECT_NE(saved.find("Shape 0.75\n"), std::string::npos) << saved;

  // Second run: the project on the command line brings the session back.
  HostProcess app({"-log", home / "second.txt", project}, home.env(), home / "second-err.txt");
  const Window rack = screen.waitForWindow("session.vnmp - Velmor - Effect Rack");
  ASSERT_NE(rack, 0u) << fileText(home / "second-err.txt");
  ASSERT_TRUE(hosttest::waitForText(home / "second.txt", "Start-up complete"));
  std::vector<std::string> titles;
  ASSERT_TRUE(waitFor([&] {
    titles = shownTitles(screen, app.pid());
    int effects = 0;
    for (const std::string& t : titles) effects += t.find("[Effect ") != std::string::npos;
    return effects == 3;
  })) << "three effect windows open";
  for (const std::string& t : titles) {
    EXPECT_EQ(t.find("[Effect 2]"), std::string::npos) << "the second effect's window stays closed";
    if (t.find("[Effect 1]") != std::string::npos || t.find("[Effect 3]") != std::string::npos) {
      EXPECT_NE(t.find("Kick Punch"), std::string::npos) << t << ": the preset is loaded";
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the windows drawn
  std::filesystem::create_directories(testsupport::programPath(VELMOR_SHOTS));
  EXPECT_TRUE(screen.screenshot(DefaultRootWindow(screen.display()), testsupport::programPath(VELMOR_SHOTS) + "/restored_session.ppm"));

  // Saving it again gives the same file: engine, rack, chunks and windows all came back.
  const ino_t before = inodeOf(project);
  type(screen, rack, XK_s, {XK_Control_L});
  ASSERT_TRUE(waitFor([&] { return inodeOf(project) != before; })) << "saved again";
  EXPECT_EQ(fileText(project), saved);
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "an opened project quits without a question; signal " << e.signal;
  EXPECT_EQ(e.code, 0);
}

// Once in each locale: a project whose name is not ASCII, saved on Windows (CR LF line
// ends) and reached through a link, opens from the command line with its effect as
// saved, and the keyboard's save writes through the link and keeps the file's mode.
class ProjectInEveryLocale : public ::testing::TestWithParam<hosttest::Locale> {};

TEST_P(ProjectInEveryLocale, aLinkedProjectWithWindowsLineEndsOpensAndIsSavedInPlace) {
  Desktop screen;
  NEED_DISPLAY(screen);
  enginetest::JackDummyServer server(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(server, nullptr)) << "jackd (package jackd2) must be installed";
  Home home;
  home.locale = GetParam();
  std::filesystem::create_directories(home / "store");
  const std::string target = home / "store/real.vnmp";
  const std::string link = home / "s\xc3\xb3ng.vnmp";
  const std::string chunk = presetState("0.75", "0.9");
  std::string text = "vnmpV 2 2\r\ntempo 97.5\r\nposX 20\r\nposY 30\r\n";
  text += "size " + std::to_string(chunk.size()) + "\r\n" + chunk + "bypass 1\r\nposX 450\r\nposY 40\r\nshow 1\r\n";
  testsupport::writeFileText(target, text);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("store/real.vnmp", link.c_str()), 0);

  HostProcess app({"-log", home / "log.txt", link}, home.env(), home / "err.txt");
  const Window rack = screen.waitForWindow("s\xc3\xb3ng.vnmp - Velmor - Effect Rack");
  ASSERT_NE(rack, 0u) << fileText(home / "err.txt") << fileText(home / "log.txt");
  // The chunk ends where its count says: the preset is loaded and the record's next line,
  // the bypass, is read.
  std::string effectTitle;
  ASSERT_TRUE(waitFor([&] {
    for (const std::string& t : shownTitles(screen, app.pid()))
      if (t.rfind("s\xc3\xb3ng.vnmp - Velmor - [Effect 1]", 0) == 0) effectTitle = t;
    return effectTitle.find("(BYPASSED)") != std::string::npos;
  })) << effectTitle;
  EXPECT_NE(effectTitle.find("Kick Punch"), std::string::npos) << effectTitle;

  const ino_t before = inodeOf(target);
  type(screen, rack, XK_s, {XK_Control_L});
  ASSERT_TRUE(waitFor([&] { return inodeOf(link) != before; })) << "saved";
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the file keeps its mode";
  const std::string saved = fileText(target);
  EXPECT_EQ(saved.rfind("vnmpV 2 2\ntempo 97.5\n", 0), 0u) << saved.substr(0, 80);
  EXPECT_NE(saved.find("Preset \"Core\" \"Drums/Kick Punch\""), std::string::npos);
  EXPECT_NE(saved.find("bypass 1\nposX "), std::string::npos) << "still bypassed";
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "a saved project quits without a question; signal " << e.signal;
  EXPECT_EQ(e.code, 0);
}

INSTANTIATE_TEST_SUITE_P(ProjectProcess, ProjectInEveryLocale, ::testing::ValuesIn(hosttest::kAllLocales),
                         [](const auto& info) { return std::string(hosttest::localeName(info.param)); });

// ---- under a window manager, which frames each window with a title bar

// The program's window titled `title`, inside the manager's frame; 0 when none is shown.
Window clientTitled(Desktop& screen, const std::string& title) {
  Display* d = screen.display();
  std::function<Window(Window, int)> search = [&](Window w, int depth) -> Window {
    XWindowAttributes a{};
    if (screen.titleOf(w) == title && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (depth > 0 && XQueryTree(d, w, &root, &parent, &children, &count))
      for (unsigned i = 0; i < count && !found; ++i) found = search(children[i], depth - 1);
    if (children) XFree(children);
    return found;
  };
  XSync(d, False);
  return search(DefaultRootWindow(d), 3);
}

Window waitForClient(Desktop& screen, const std::string& title) {
  Window w = 0;
  waitFor([&] { return (w = clientTitled(screen, title)) != 0; });
  return w;
}

struct Spot {
  int x = 0, y = 0;
  bool operator==(const Spot&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Spot& s) { return out << s.x << "," << s.y; }

// Where the window's frame (its top-level ancestor) stands: what a user sees move.
Spot framePlace(Desktop& screen, Window w) {
  Display* d = screen.display();
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  return {a.x, a.y};
}

// The frame once it stands still at `at` (the manager maps and moves it a moment later).
bool frameSettlesAt(Desktop& screen, Window w, Spot at) {
  return waitFor([&] { return framePlace(screen, w) == at; }, 10);
}

// Drags the window by its title bar, as a user moves it.
void dragByTitle(Desktop& screen, Window w, int dx, int dy) {
  Display* d = screen.display();
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  x += 100;
  y -= 8;  // on the title bar above the window's content
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  for (int k = 1; k <= 10; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeMotionEvent(d, -1, x + dx * k / 10, y + dy * k / 10, CurrentTime);
    XSync(d, False);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

// A project's windows open where the project says, a window moved by the user and closed
// opens again where it was, and saving and reopening keeps every place: the places are
// the frames' own, never the frame counted once more.
TEST(ProjectProcess, underAWindowManagerWindowsOpenWhereTheyWereSavedOrClosed) {
  enginetest::JackDummyServer server(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(server, nullptr)) << "jackd (package jackd2) must be installed";
  hosttest::ManagedDesktop desktop;
  ASSERT_TRUE(desktop.managing()) << "Xvfb and openbox (scripts/install-deps.sh) must be installed";
  Desktop screen;  // on the private server
  ASSERT_TRUE(screen.ok());
  Home home;
  const std::string project = home / "placed.vnmp";
  host::ProjectState start;
  start.master.x = 40;
  start.master.y = 60;
  start.effects = {{presetState("0.25", "0.3"), false, {450, 80, true}}};
  testsupport::writeFileText(project, host::composeProjectV2("vnmp", start));
  const std::string rackTitle = "placed.vnmp - Velmor - Effect Rack";
  const std::string effectTitle = "placed.vnmp - Velmor - [Effect 1] Kick Punch";
  Spot moved;
  {
    HostProcess app({"-log", home / "first.txt", project}, home.env(), home / "first-err.txt");
    const Window rack = waitForClient(screen, rackTitle);
    ASSERT_NE(rack, 0u) << fileText(home / "first-err.txt") << fileText(home / "first.txt");
    ASSERT_TRUE(hosttest::waitForText(home / "first.txt", "Start-up complete"));
    const Window effect = waitForClient(screen, effectTitle);
    ASSERT_NE(effect, 0u) << fileText(home / "first.txt");
    EXPECT_TRUE(frameSettlesAt(screen, rack, {40, 60})) << framePlace(screen, rack);
    EXPECT_TRUE(frameSettlesAt(screen, effect, {450, 80})) << framePlace(screen, effect);
    // Moved by its title bar, closed (Ctrl+W) and shown again (Ctrl+1 in the rack).
    dragByTitle(screen, effect, -100, 200);
    ASSERT_TRUE(waitFor([&] { return framePlace(screen, effect) == Spot{350, 280}; }, 10))
        << "the drag moved the frame to " << framePlace(screen, effect);
    moved = framePlace(screen, effect);
    type(screen, effect, XK_w, {XK_Control_L});
    ASSERT_TRUE(waitFor([&] { return clientTitled(screen, effectTitle) == 0; })) << "closed";
    type(screen, rack, XK_1, {XK_Control_L});
    const Window again = waitForClient(screen, effectTitle);
    ASSERT_NE(again, 0u) << "shown again";
    EXPECT_TRUE(frameSettlesAt(screen, again, moved)) << framePlace(screen, again);
    // Saved (Ctrl+S) and quit.
    const ino_t before = inodeOf(project);
    type(screen, rack, XK_s, {XK_Control_L});
    ASSERT_TRUE(waitFor([&] { return inodeOf(project) != before; })) << "saved";
    screen.requestClose(rack);
    const Exit e = app.wait();
    ASSERT_TRUE(e.exited) << "signal " << e.signal;
  }
  const std::string saved = fileText(project);
  EXPECT_NE(saved.find("posX 40\nposY 60\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("posX 350\nposY 280\n"), std::string::npos) << saved;

  // The next start puts both windows where they were.
  HostProcess app({"-log", home / "second.txt", project}, home.env(), home / "second-err.txt");
  const Window rack = waitForClient(screen, rackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "second-err.txt");
  const Window effect = waitForClient(screen, effectTitle);
  ASSERT_NE(effect, 0u);
  EXPECT_TRUE(frameSettlesAt(screen, rack, {40, 60})) << framePlace(screen, rack);
  EXPECT_TRUE(frameSettlesAt(screen, effect, moved)) << framePlace(screen, effect);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the windows drawn
  std::filesystem::create_directories(testsupport::programPath(VELMOR_SHOTS));
  EXPECT_TRUE(screen.screenshot(DefaultRootWindow(screen.display()), testsupport::programPath(VELMOR_SHOTS) + "/placed_under_a_manager.ppm"));
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
}

}  // namespace
