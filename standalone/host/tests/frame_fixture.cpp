/*
 * Sets up a host frame inside the test process and steers what surrounds it. The toolkit is
 * started once and kept, while each test gets its own folder, environment, log, engine and frame,
 * which TearDown takes apart again. Message boxes and choosers are answered from lists through
 * hooks, so no dialog waits for a user. No main loop runs here: events are handled only when a
 * helper pumps them. The journal helpers call exports of the plug-in library that the host has
 * already loaded.
 */
#include "standalone/host/tests/frame_fixture.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <cstdlib>
#include <sstream>

#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_app.h"
#include "standalone/host/host_globals.h"
#include "tests/support/program_path.h"

namespace hosttest {

bool startToolkit() {
  // The static keeps the first result, failure included, so the start is tried once per process.
  static const bool started = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    static int argc = 1;
    static char name[] = "velmor_standalone_host_tests";
    static char* argv[] = {name, nullptr};
    // Set before wxEntryStart so that the toolkit uses this plain application object.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    return wxTheApp->CallOnInit();
  }();
  return started;
}

bool LogCapture::has(wxLogLevel level, const std::string& text) const {
  for (const LogLine& l : lines)
    if (l.level == level && l.text == text) return true;
  return false;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> t;
  for (const LogLine& l : lines) t.push_back(l.text);
  return t;
}

namespace {

void* symbolOf(const std::string& path, const char* name) {
  // RTLD_NOLOAD gives a handle only for a library already in the process, so the symbols come from
  // the very copy the host uses, and nothing is loaded by asking.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  void* s = dlsym(h, name);
  dlclose(h);  // the host's own reference keeps it loaded
  return s;
}

}  // namespace

std::string journalOf(const std::string& path) {
  auto f = reinterpret_cast<const char* (*)()>(symbolOf(path, "testplug_journal"));
  // The text is copied into the returned string at once, as the plug-in reuses its buffer on the
  // next call.
  return f ? f() : "(library not loaded)";
}

void clearJournal(const std::string& path) {
  if (auto f = reinterpret_cast<void (*)()>(symbolOf(path, "testplug_clear"))) f();
}

void setPlugChunk(const std::string& path, const std::string& chunk) {
  // The length is passed along, so a chunk may contain zero bytes.
  if (auto f = reinterpret_cast<void (*)(const char*, int)>(symbolOf(path, "testplug_set_chunk")))
    f(chunk.data(), static_cast<int>(chunk.size()));
}

std::vector<std::string> journalLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(journalOf(path));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string testPlug(const char* variant) { return testsupport::programPath(VELMOR_HOST_TESTPLUGS) + "/logplug-" + variant + ".so"; }

void answerDialogsFrom(std::vector<host::MessageBoxRequest>& boxes, std::vector<host::BoxAnswer>& answers,
                       std::vector<host::ChooserRequest>& choosers, std::vector<std::string>& chosen) {
  // The hooks hold references to the caller's lists, which must outlive them; TearDown removes the
  // hooks before the fixture's members go.
  host::setMessageBoxHook([&boxes, &answers](const host::MessageBoxRequest& r) {
    boxes.push_back(r);
    if (answers.empty()) return r.buttons == host::BoxButtons::Ok ? host::BoxAnswer::Ok : host::BoxAnswer::Cancel;
    host::BoxAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  host::setChooserHook([&choosers, &chosen](const host::ChooserRequest& r) {
    choosers.push_back(r);
    if (chosen.empty()) return std::string();
    std::string c = chosen.front();
    chosen.erase(chosen.begin());
    return c;
  });
}

void FrameTest::SetUp() {
  if (!startToolkit()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  // The environment and the host's global texts are set before the engine and frame are built, so
  // that these start with the test's folders and names.
  home = std::make_unique<testsupport::ScopedEnv>("HOME", dir.path().c_str());
  config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").c_str());
  runtime = std::make_unique<testsupport::ScopedEnv>("XDG_RUNTIME_DIR", (dir / "run").c_str());
  host::displayName() = "Velmor";
  host::projectSuffix() = "vnmp";
  host::hostVersionText() = "2.1.4";
  host::hostBuildText() = "20885";
  host::prefsKeyUtf8() = "SOFTWARE/Harbeck/Velmor/Host64";
  setCurrentSampleRate(44100.0f);
  log = new LogCapture;
  // SetActiveTarget hands back the previous target, which then belongs to the caller.
  delete wxLog::SetActiveTarget(log);
  wxLog::SetLogLevel(wxLOG_Info);
  answerDialogsFrom(boxes, answers, choosers, chosen);
  engine = new tarnhost();
  frame = new host::HostFrame("Velmor", engine, host::hostFrameStyle(), wxSize(0, 0));
  engine->setFrame(frame);
}

void FrameTest::TearDown() {
  // The frame is null when SetUp skipped the test.
  if (frame) {
    // effClose makes the test plug-in delete its AEffect, so the frame's pointer is cleared right
    // after.
    if (AEffect* e = frame->getEffect()) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    frame->setEffect(nullptr);
    engine->setFrame(nullptr);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    // Destroy only marks a frame for deletion, and idle processing carries it out. That has to
    // happen before the engine the frame was given is deleted.
    wxTheApp->ProcessIdle();
  }
  delete engine;
  host::setMessageBoxHook({});
  host::setChooserHook({});
  if (log) delete wxLog::SetActiveTarget(nullptr);
  runtime.reset();
  config.reset();
  home.reset();
}

void FrameTest::replaceFrame(const std::function<host::HostFrame*()>& make) {
  // Detached first, so the engine holds no pointer to the frame being destroyed.
  engine->setFrame(nullptr);
  frame->Destroy();
  wxTheApp->ProcessIdle();  // deletes the old frame now
  frame = make();
  engine->setFrame(frame);
}

bool FrameTest::pumpUntil(const std::function<bool()>& done) {
  // 500 rounds of 10 ms make about five seconds, plus the time the events take.
  for (int i = 0; i < 500; ++i) {
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    wxMilliSleep(10);
  }
  return done();
}

AEffect* FrameTest::openInstance(const char* variant) {
  const std::string path = testPlug(variant);
  if (!frame->loadPlugLibrary(path, frame->getLibrary(), false)) return nullptr;
  AEffect* e = frame->createPlugInstance(frame, frame->getLibrary(), false);
  if (!e) return nullptr;
  frame->openPlug(e);
  // Registering the instance with the frame is what lets TearDown find and close it.
  frame->setEffect(e);
  return e;
}

}  // namespace hosttest
