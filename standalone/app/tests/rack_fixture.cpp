/*
 * Builds a private world for each test, starts the product frame in it and takes it down again.
 * SetUp redirects the home and configuration folders first, then fills the host's globals, hooks
 * the log and the dialogs, writes the preferences and creates the engine. A test then records a
 * plug-in folder and calls startFrame, which leaves the frame in a member that closeFrame clears.
 * Nothing here runs the toolkit's main loop, so events and deferred deletions happen just when a
 * helper pumps them.
 */
#include "standalone/app/tests/rack_fixture.h"

#include <sys/stat.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <chrono>

#include "shell/support/registry.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/host_preferences.h"
#include "tests/support/program_path.h"

namespace apptest {

void RackTest::SetUp() {
  // Skipping returns from SetUp at once, but the test framework still calls TearDown, which
  // therefore has to cope with null members.
  if (!hosttest::startToolkit()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ::mkdir((dir / "machine").c_str(), 0755);
  ::mkdir((dir / "docs").c_str(), 0755);
  const std::pair<const char*, std::string> vars[] = {
      {"HOME", dir.path()},
      {"XDG_CONFIG_HOME", dir / "config"},
      {"XDG_RUNTIME_DIR", dir / "run"},
      {"XDG_DOCUMENTS_DIR", dir / "docs"},
      {"XDG_CONFIG_DIRS", dir / "machine"},
      {"XDG_DATA_HOME", dir / "data"},
  };
  // These must be in place before the first writePref below, or it would reach the real user's
  // preferences.
  for (const auto& [name, value] : vars) env.push_back(std::make_unique<testsupport::ScopedEnv>(name, value.c_str()));
  host::displayName() = "Velmor";
  host::projectSuffix() = "vnmp";
  host::hostVersionText() = "2.1.4";
  host::hostBuildText() = "20885";
  host::prefsKeyUtf8() = "SOFTWARE/Harbeck/Velmor/Host64";
  // This value outlives a test, so a folder set by an earlier one must not leak into the next.
  host::customPlugFolder().clear();
  setCurrentSampleRate(44100.0f);
  log = new hosttest::LogCapture;
  // SetActiveTarget hands back the previous target, and the caller has to delete it.
  delete wxLog::SetActiveTarget(log);
  wxLog::SetLogLevel(wxLOG_Info);
  hosttest::answerDialogsFrom(boxes, answers, choosers, chosen);
  // Not a first run, and no device: the tests that need audio name their device.
  writePref("BufferSize", "256");
  writePref("AudioAPI", "no such host API");
  engine = new tarnhost();
}

void RackTest::TearDown() {
  if (display) XCloseDisplay(display);
  display = nullptr;
  // The frame holds a pointer to the engine, so it goes first. The dialog hooks are still set here
  // because closing may ask a question.
  if (frame) closeFrame();
  delete engine;
  engine = nullptr;
  host::setMessageBoxHook({});
  host::setChooserHook({});
  // This returns the capture installed by SetUp and deletes it, so log dangles until the next
  // line.
  if (log) delete wxLog::SetActiveTarget(nullptr);
  log = nullptr;
  env.clear();
}

void RackTest::recordPlugFolder(const std::string& folder) {
  ASSERT_TRUE(writeRegistryString(0, "PlugPath64", folder.c_str(), "SOFTWARE/Harbeck/Velmor2", 1));
}

std::string RackTest::loggingPlugFolder() {
  // Tests call this repeatedly; the folder and link then exist already, and the failing calls are
  // ignored.
  const std::string folder = dir / "logplug";
  ::mkdir(folder.c_str(), 0755);
  ::symlink(hosttest::testPlug("both").c_str(), loggingPlugPath().c_str());
  return folder;
}

void RackTest::writePref(const std::string& name, const std::string& value) {
  host::HostPreferences().writeString(name, value);
}

void RackTest::installFactoryPack() {
  const std::string folder = dir / "data/Harbeck/Velmor/Presets";
  // mkdir makes one level at a time, so parents come first.
  for (const std::string& f : {dir / "data", dir / "data/Harbeck", dir / "data/Harbeck/Velmor", folder})
    ::mkdir(f.c_str(), 0755);
  testsupport::writeFileText(folder + "/Core.hrfs", testsupport::readFileText(testsupport::programPath(VELMOR_FACTORY_PACK)));
}

std::string RackTest::readPref(const std::string& name) { return host::HostPreferences().readString(name); }

TestFrame* RackTest::startFrame() {
  frame = new TestFrame("Velmor", engine);
  frame->InitFrame();
  if (!frame->isUsable()) {
    // A forced close cannot be vetoed, and the window is deleted later, in idle processing.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    pumpFor(50);
    gdk_display_sync(gdk_display_get_default());
    frame = nullptr;
    return nullptr;
  }
  engine->setFrame(frame);
  frame->setUpFirstEffect();
  frame->Show(true);
  // A timeout fails the test but still returns the frame.
  if (!pumpUntil([this] { return frame->isReady(); })) ADD_FAILURE() << "start-up did not complete";
  return frame;
}

void RackTest::closeFrame() {
  // A project the test left modified is not saved: the exit asks, and the answer is
  // Don't Save (taken back when no question came).
  const size_t given = answers.size();
  // It goes in front so that the exit question takes it before any answer the test left over. With
  // two left over, the list holds three; if it still holds three afterwards, no question came and
  // the first is removed.
  answers.insert(answers.begin(), host::BoxAnswer::No);
  wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
  frame->ProcessWindowEvent(exit);
  if (answers.size() > given) answers.erase(answers.begin());
  frame = nullptr;
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();  // the frame and its windows are deleted here
  // Their removal reaches the X server, so no later test sees them on the display.
  pumpFor(50);
  gdk_display_sync(gdk_display_get_default());
}

bool RackTest::pumpUntil(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    wxMilliSleep(5);
  }
  // The condition may have come true during the last sleep, so it is asked once more.
  return done();
}

void RackTest::pumpFor(int milliseconds) {
  // The condition never holds, so the full time passes.
  pumpUntil([] { return false; }, milliseconds / 1000.0);
}

void RackTest::startOnLoggingPlugWithInput() {
  recordPlugFolder(loggingPlugFolder());
  ASSERT_TRUE(startFrame());
  display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
}

bool RackTest::sawBox(const std::string& caption) const {
  for (const auto& b : boxes)
    if (b.caption == caption) return true;
  return false;
}

}  // namespace apptest
