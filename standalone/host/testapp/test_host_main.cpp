// The generic host as a program of its own, for the tests that run it as a real
// process: the product's process-wide values, the generic frame, and hooks a test sets
// through the environment (a plug-in library to open, a fault to raise once the frame
// is up, an audio device to open, a file where it describes its dialogs). The frame
// writes what it does to the log, where the tests read it.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "standalone/engine/audio_host.h"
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

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

std::string text(const wxString& s) { return s.utf8_string(); }

// The label standing left of a control in its row: what a user reads as its name.
std::string rowLabel(wxWindow* control) {
  const wxRect r = control->GetScreenRect();
  std::string best;
  int bestX = -1;
  for (wxWindow* sibling : control->GetParent()->GetChildren()) {
    auto* label = dynamic_cast<wxStaticText*>(sibling);
    if (!label || !label->IsShown()) continue;
    const wxRect l = label->GetScreenRect();
    const int centre = l.y + l.height / 2;
    if (l.GetRight() <= r.x && centre >= r.y && centre <= r.GetBottom() && l.x > bestX) {
      bestX = l.x;
      best = text(label->GetLabel());
    }
  }
  return best;
}

// One line per control: kind, name, screen rectangle, enabled, shown, value.
void describe(wxWindow* parent, std::ostringstream& out) {
  for (wxWindow* w : parent->GetChildren()) {
    std::string kind, name, value;
    if (auto* c = dynamic_cast<wxChoice*>(w)) {
      kind = "choice";
      name = rowLabel(w);
      value = text(c->GetStringSelection()) + "\t";
      for (unsigned i = 0; i < c->GetCount(); ++i) value += (i ? "|" : "") + text(c->GetString(i));
    } else if (auto* t = dynamic_cast<wxToggleButton*>(w)) {
      kind = "toggle", name = text(t->GetLabelText()), value = t->GetValue() ? "1" : "0";
    } else if (auto* b = dynamic_cast<wxButton*>(w)) {
      kind = "button", name = text(b->GetLabelText());
    } else if (auto* k = dynamic_cast<wxCheckBox*>(w)) {
      kind = "check", name = text(k->GetLabelText()), value = k->GetValue() ? "1" : "0";
    } else if (auto* l = dynamic_cast<wxListBox*>(w)) {
      kind = "list", value = std::to_string(l->GetSelection());
      for (unsigned i = 0; i < l->GetCount(); ++i) {
        // Each entry as its own line, for clicks on it.
        wxRect item = l->GetScreenRect();
        const int h = l->GetCount() ? l->GetCharHeight() + 8 : 0;
        out << "entry\t" << text(l->GetString(i)) << "\t" << item.x << "\t" << item.y + static_cast<int>(i) * h
            << "\t" << item.width << "\t" << h << "\t1\t1\t\n";
      }
    } else if (auto* sp = dynamic_cast<wxSpinCtrl*>(w)) {
      kind = "spin", name = rowLabel(w), value = std::to_string(sp->GetValue()) + "\t" + text(sp->GetTextValue());
    } else if (auto* sl = dynamic_cast<wxSlider*>(w)) {
      kind = "slider", name = rowLabel(w), value = std::to_string(sl->GetValue());
    } else if (auto* st = dynamic_cast<wxStaticText*>(w)) {
      kind = "text", name = text(st->GetLabel());
    }
    if (!kind.empty()) {
      const wxRect r = w->GetScreenRect();
      out << kind << "\t" << name << "\t" << r.x << "\t" << r.y << "\t" << r.width << "\t" << r.height << "\t"
          << (w->IsEnabled() ? 1 : 0) << "\t" << (w->IsShownOnScreen() ? 1 : 0) << "\t" << value << "\n";
    }
    describe(w, out);
  }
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
    auto* settings = new wxMenu;
    settings->Append(host::kMenuAudioSettings, "&Audio Setup...\tF5");
    settings->Append(host::kMenuTempo, "&Tempo...\tF6");
    settings->Append(host::kMenuMetronomeSettings, "&Metronome Settings...\tF7");
    bar->Append(settings, "&Settings");
    // "host API|output device|input device|buffer size": the device the program plays on.
    const std::vector<std::string> audio = split(env("VELMOR_TEST_AUDIO"), '|');
    if (audio.size() == 4) {
      try {
        AudioHost* a = AudioHost::createCurrent(this);
        workThread = new TarnWorkThread(engine);
        a->setWorkThread(workThread);
        const bool ok = a->openNewDev(audio[0].c_str(), audio[1].c_str(), audio[2].c_str(), std::stoi(audio[3]),
                                      -1, nullptr);
        wxLogMessage("Test frame: audio device %s", ok ? "open" : "failed");
      } catch (const pa::Error& e) {
        wxLogMessage("Test frame: PortAudio did not start: %s", e.what());
      }
    }
    dumpPath = env("VELMOR_TEST_DUMP");
    if (!dumpPath.empty()) {
      dumpTimer.SetOwner(this, wxID_HIGHEST + 1);
      Bind(wxEVT_TIMER, [this](wxTimerEvent&) { dump(); }, wxID_HIGHEST + 1);
      dumpTimer.Start(100);
    }
    updateTitle();
  }
  ~TestHostFrame() override {
    dumpTimer.Stop();
    AudioHost::destroyCurrent();  // its stream ends before the engine goes
    delete workThread;
    if (AEffect* e = getEffect()) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  }

  // What the test reads instead of looking at pixels: every shown dialog with its
  // controls, the audio host and the engine, written whenever it changes.
  void dump() {
    std::ostringstream out;
    for (wxWindow* top : wxTopLevelWindows) {
      if (top == this || !top->IsShown()) continue;
      const wxRect r = top->GetScreenRect();
      out << "window\t" << text(top->GetLabel()) << "\t" << r.x << "\t" << r.y << "\t" << r.width << "\t"
          << r.height << "\n";
      describe(top, out);
    }
    if (AudioHost* a = AudioHost::current()) {
      out << "audio\t" << a->getHostApiName() << "\t" << a->getOutputDeviceName() << "\t" << a->getInputDeviceName()
          << "\t" << a->getBufferSize() << "\t" << (a->isStreamOpen() ? "open" : "closed") << "\t";
      for (int i = 0; i < 4; ++i) out << a->isOutputEnabled(i) << ":" << a->getOutputRoute(i) << " ";
      out << "\n";
    }
    if (tarnhost* e = getHost()) {
      char line[200];
      std::snprintf(line, sizeof(line), "engine\t%.3f\t%d\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.3f\n", e->getTempo(),
                    e->isMetronomeOn() ? 1 : 0, e->getInputChannelLeft(), e->getInputChannelRight(),
                    e->getBeatLength(), e->getFirstBeatVolume(), e->getOtherBeatVolume(), e->getTimeInfo()->ppqPos);
      out << line;
    }
    if (out.str() == lastDump) return;
    lastDump = out.str();
    const std::string tmp = dumpPath + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fputs(lastDump.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), dumpPath.c_str());
    }
  }

 private:
  std::string dumpPath, lastDump;
  wxTimer dumpTimer;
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
