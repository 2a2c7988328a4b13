#include "standalone/host/host_app.h"

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>

#include <clocale>
#include <vector>

#include "platform/os/posix_file.h"
#include "platform/os/process_arguments.h"

#include "standalone/engine/host_globals.h"
#include "standalone/engine/host_log.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/crash_guard.h"
#include "standalone/host/host_frame.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/instance_handoff.h"

namespace host {
namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The engine's log lines reach the toolkit's log, with its levels.
void routeEngineLog() {
  setHostLogSink([](HostLogLevel level, const std::string& text) {
    if (level == HostLogLevel::Error) wxLogError("%s", wx(text));
    else wxLogMessage("%s", wx(text));
  });
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(HostApp, wxApp);

long hostFrameStyle() {
  return wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN | wxWANTS_CHARS;
}

HostApp::HostApp() = default;

void HostApp::takeArgumentsAsUtf8() {
  // The toolkit decoded the arguments in the environment's locale, where a name beyond
  // ASCII becomes other characters (in the C locale each byte one of Latin-1). Paths
  // and names are UTF-8 whatever the locale says: each argument the toolkit kept (it
  // removes the options it takes itself) is found among the system's own bytes, in
  // order, through the same decoding, and taken from them as UTF-8.
  const std::vector<std::string> raw = os::processArguments();
  const wxArrayString& given = argv.GetArguments();
  std::vector<wxString> taken;
  size_t k = 0;
  for (const wxString& arg : given) {
    while (k < raw.size() && wxString(raw[k].c_str(), wxConvLocal) != arg) ++k;
    if (k == raw.size()) return;  // not matched: the toolkit's list stays
    const wxString utf8 = wxString::FromUTF8(raw[k]);
    taken.push_back(utf8.empty() && !raw[k].empty() ? arg : utf8);  // bytes that are no UTF-8 stay as given
    ++k;
  }
  std::vector<wchar_t*> pointers;
  for (wxString& t : taken) pointers.push_back(const_cast<wchar_t*>(t.wc_str()));
  pointers.push_back(nullptr);
  argv.Init(static_cast<int>(taken.size()), pointers.data());
}

bool HostApp::OnInit() {
  // A process the crash guard started only tells the user about the report.
  if (showPendingCrashReport()) return false;
  host = nullptr;
  frame = nullptr;
  logFile = nullptr;
  instanceChecker = nullptr;
  startupProject.clear();
  takeArgumentsAsUtf8();
  std::setlocale(LC_ALL, "C");
  SetAppName(wx(displayName()));
  SetAppDisplayName(wx(displayName()));
  SetVendorName("Harbeck");
  if (!wxApp::OnInit()) return false;
  wxImage::AddHandler(new wxPNGHandler);
  wxLogMessage("Fetching module handle");
  // The editor kit finds its resources inside this executable; nothing to hand over.
  // The lock lies beside the hand-off socket, in the user's private runtime folder; only
  // when there is none does the toolkit put it in the home folder.
  instanceChecker = new wxSingleInstanceChecker(wx(displayName()), wx(handoffFolder()));
  if (instanceChecker->IsAnotherRunning()) {
    handOff();
    return false;
  }
  setCurrentSampleRate(44100.0f);
  setApplicationName(displayName());
  prefsKeyUtf8() = prefsKey;
  routeEngineLog();
  wxLogMessage("Creating main host");
  try {
    CreateHost();
  } catch (...) {
    wxLogError("Could not create host");
    delete instanceChecker;
    instanceChecker = nullptr;
    prefsKeyUtf8().clear();
    return false;
  }
  CreateFrame();
  if (frame) {
    wxLogMessage("Created frame");
    SetTopWindow(frame);
    frame->Show(true);
    if (!startupProject.empty()) frame->openProject(startupProject);
  }
  wxLogMessage("Basic app init done");
  return true;
}

void HostApp::handOff() {
  VnhostClient client;
  auto connection = client.MakeConnection(wxGetHostName().utf8_string(), kHandoffService, kHandoffTopic);
  if (!connection) {
    delete instanceChecker;
    instanceChecker = nullptr;
    return;
  }
  // The running instance has a current folder of its own: a relative path is made
  // absolute here, where it was given. The path's bytes and one NUL follow; an empty
  // path is the NUL alone.
  const std::string data = os::absolutePath(startupProject) + '\0';
  connection->Poke(kHandoffItem, data.data(), data.size(), kIpcUtf8Text);
  connection->Disconnect();
  delete instanceChecker;
  instanceChecker = nullptr;
  wxLogError(wxGetTranslation("Another ") + wx(displayName()) + wxGetTranslation(" is already running, aborting."));
}

void HostApp::CreateHost() { host = new tarnhost(); }

void HostApp::CreateFrame() { adoptFrame(new HostFrame(wx(displayName()), host, hostFrameStyle(), wxSize(0, 0))); }

void HostApp::adoptFrame(HostFrame* created) {
  frame = created;
  if (frame->isUsable()) {
    host->setFrame(frame);
  } else {
    frame->Close(true);
    frame = nullptr;
  }
}

std::string HostApp::getPrefsKey() { return std::string(); }

int HostApp::OnRun() {
  if (!frame) return 0;
  installCrashGuard();
  int result = 0;
  try {
    result = wxApp::OnRun();
  } catch (...) {
    // An exception that left the main loop: the terminate handler writes the report.
    std::terminate();
  }
  uninstallCrashGuard();  // the guard covers the main loop only
  return result;
}

HostApp::~HostApp() {
  delete instanceChecker;
}

int HostApp::OnExit() {
  wxLogMessage("Stopping audio rendering");
  if (host) host->setFrame(nullptr);
  delete host;
  host = nullptr;
  delete instanceChecker;
  instanceChecker = nullptr;
  prefsKeyUtf8().clear();
  wxLogMessage("Host closed");
  if (logFile) {
    delete wxLog::SetActiveTarget(nullptr);
    std::fclose(logFile);
    logFile = nullptr;
  }
  setHostLogSink({});
  return 0;
}

void HostApp::OnInitCmdLine(wxCmdLineParser& parser) {
  static const wxCmdLineEntryDesc desc[] = {
      {wxCMD_LINE_OPTION, "log", nullptr, "debug log file path", wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_PARAM, nullptr, nullptr, "project file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
  };
  parser.SetDesc(desc);
}

bool HostApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  wxString logPath;
  if (parser.Found("log", &logPath)) {
    logFile = std::fopen(logPath.utf8_str(), "w");
    if (!logFile) {
      std::fputs("Could not open log file.\n", stderr);
      return false;
    }
    // Log lines are UTF-8 whatever the locale.
    delete wxLog::SetActiveTarget(new wxLogStderr(logFile, wxConvUTF8));
    wxLog::SetLogLevel(wxLOG_Info);
    wxLogMessage("Starting host");
  } else {
    wxLog::SetLogLevel(wxLOG_FatalError);
  }
  if (parser.GetParamCount() == 1) {
    startupProject = parser.GetParam(0).utf8_string();
    if (!endsWith(startupProject, "." + projectSuffix())) {
      startupProject.clear();
      wxLogMessage("Project argument does not have the right suffix.");
      std::fprintf(stderr, "Project argument is not a %s file.\n", projectSuffix().c_str());
      return false;
    }
  }
  wxLogMessage("Successfully parsed command line arguments");
  return true;
}

bool HostApp::OnCmdLineError(wxCmdLineParser& parser) {
  parser.Usage();
  return false;
}

void HostApp::OnUnhandledException() {
  wxLogError("Unhandled exception, terminating.");
  if (frame) {
    frame->Close(true);
    frame = nullptr;
  }
}

}  // namespace host
