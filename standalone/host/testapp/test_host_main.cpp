// The generic host as a program of its own, for the tests that run it as a real
// process: the product's process-wide values, the generic frame, and hooks a test sets
// through the environment (a plug-in library to open, a fault to raise once the frame
// is up). The frame writes what it does to the log, where the tests read it.

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_app.h"
#include "standalone/host/host_frame.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/message_boxes.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class TestHostFrame : public host::HostFrame {
 public:
  TestHostFrame(tarnhost* engine) : HostFrame("Velmor", engine, host::hostFrameStyle(), wxSize(0, 0)) {
    auto* file = new wxMenu;
    file->Append(wxID_NEW, "&New");
    file->Append(wxID_OPEN, "&Open...");
    file->Append(wxID_SAVE, "&Save");
    file->Append(wxID_SAVEAS, "Save &As...");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    SetMenuBar(bar);
    if (env("VELMOR_TEST_FAULT") == "unusable") {
      // The user chooses to quit at the plug-in path prompt.
      host::setMessageBoxHook([](const host::MessageBoxRequest&) { return host::BoxAnswer::No; });
      ShowPlugPathErrorDialog();
      host::setMessageBoxHook({});
    }
    const std::string plug = env("VELMOR_TEST_PLUGIN");
    if (!plug.empty() && loadPlugLibrary(plug, getLibrary(), false)) {
      if (AEffect* e = createPlugInstance(this, getLibrary(), false)) {
        openPlug(e);
        setEffect(e);
        storeSavedState();
        fitToEditor(0);
      }
    } else {
      SetClientSize(420, 160);
    }
    updateTitle();
  }
  ~TestHostFrame() override {
    if (AEffect* e = getEffect()) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  }
  void activateAndOpen(const std::string& path) override {
    wxLogMessage("Test frame: brought to the front, path \"%s\"", wxString::FromUTF8(path));
    HostFrame::activateAndOpen(path);
  }
  bool open(const std::string& path) override {
    const bool ok = HostFrame::open(path);
    wxLogMessage("Test frame: open \"%s\" %s", wxString::FromUTF8(path), ok ? "succeeded" : "failed");
    return ok;
  }
};

class TestHostApp : public host::HostApp {
 public:
  bool OnInit() override {
    host::displayName() = "Velmor";
    host::projectSuffix() = "vnmp";
    host::hostVersionText() = "2.1.4";
    host::hostBuildText() = "20885";
    prefsKey = "SOFTWARE/Harbeck/Velmor/Host64";
    if (!HostApp::OnInit()) return false;
    const std::string fault = env("VELMOR_TEST_FAULT");
    if ((fault == "segv" || fault == "throw") && frame) {
      // Raised from an event of the main loop, where a user's fault would happen.
      frame->CallAfter([fault] {
        if (fault == "segv") {
          // An unmapped page, not the null pointer, which the sanitizers catch first.
          volatile std::uintptr_t where = 64;
          *reinterpret_cast<volatile int*>(where) = 1;
        }
        throw std::runtime_error("test fault inside the main loop");
      });
    }
    return true;
  }
  void CreateHost() override {
    if (env("VELMOR_TEST_FAULT") == "host") throw std::runtime_error("no engine today");
    HostApp::CreateHost();
  }
  void CreateFrame() override {
    // An exception outside the guards reaches the toolkit's entry.
    if (env("VELMOR_TEST_FAULT") == "frame") throw std::runtime_error("no frame today");
    adoptFrame(new TestHostFrame(host));
  }
};

}  // namespace

wxIMPLEMENT_APP(TestHostApp);
