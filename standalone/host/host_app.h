#pragma once
// The standalone program's application: start-up and exit, the command line with its
// log option and project argument, the single-instance rule with its hand-off, the
// engine and the main frame, the main loop under the crash guard.

#include <wx/app.h>

#include <cstdio>
#include <string>

class tarnhost;
class wxSingleInstanceChecker;

namespace host {

class HostFrame;

class HostApp : public wxApp {
 public:
  HostApp();
  // Also reached when start-up ends in an exception, where OnExit is never called.
  ~HostApp() override;

  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;
  bool OnCmdLineError(wxCmdLineParser& parser) override;
  void OnUnhandledException() override;

  virtual void CreateFrame();
  virtual void CreateHost();
  virtual std::string getPrefsKey();

  HostFrame* getFrame() const { return frame; }
  tarnhost* getHost() const { return host; }

 protected:
  tarnhost* host = nullptr;
  HostFrame* frame = nullptr;
  FILE* logFile = nullptr;
  std::string startupProject;
  std::string prefsKey;
  wxSingleInstanceChecker* instanceChecker = nullptr;

  // What CreateFrame does with the frame it made: a usable frame becomes the engine's;
  // an unusable one is closed at once and dropped.
  void adoptFrame(HostFrame* created);

 private:
  // Second launch: hands the project to the running instance.
  void handOff();
  // The command line as the system passed it, decoded as UTF-8.
  void takeArgumentsAsUtf8();
  wxDECLARE_DYNAMIC_CLASS(HostApp);
};

// Window style of the generic frame: caption, system menu, minimise and close boxes,
// clipped children, all keys; no resize border, no maximise box.
long hostFrameStyle();

}  // namespace host
