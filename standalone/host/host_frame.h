#pragma once
// The generic main window of the standalone host: it owns the loaded plug-in library,
// knows the engine and one plug-in instance, answers the File, Settings and Help
// commands, keeps the current project and its modified state, and reads and writes
// project files of version 1. The product frame derives from it.

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "platform/vst/aeffect.h"
#include "standalone/engine/audio_host.h"
#include "standalone/engine/host_frame_interface.h"
#include "standalone/host/host_preferences.h"
#include "standalone/host/message_boxes.h"
#include "standalone/host/plug_library.h"

class tarnhost;
class TarnWorkThread;
class wxDialog;

namespace host {

class VnhostServer;

// Menu identifiers the frames share.
enum HostMenuId : int {
  kMenuAudioSettings = 15,
  kMenuTempo = 17,
  kMenuMetronomeSettings = 18,
  kMenuMetronomeToggle = 19,
  kMenuPlugPath = 21,
};

class HostFrame : public wxFrame, public AudioHost::Listener, public HostFrameInterface {
 public:
  HostFrame();  // for dynamic creation; no window
  HostFrame(const wxString& title, tarnhost* host, long style, const wxSize& size);
  ~HostFrame() override;

  // HostFrameInterface: what the engine calls.
  void onPlugVendorMessage(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) override;
  void onMetronomeSwitched(bool on) override;
  void sizeWindow(int index, int width, int height) override;
  void showAudioSettings(int page) override;
  bool onUiThread() const override;
  void postToUiThread(std::function<void()> task) override;

  // AudioHost::Listener
  void sampleRateChanged(double rate) override;
  double getSampleRate() override;

  virtual bool isUsable();
  virtual std::string plugLibraryName();
  virtual void ShowPlugPathErrorDialog();
  virtual int reserved() { return 0; }
  virtual bool open(const std::string& path);
  virtual void openProject(const std::string& path);
  virtual void fitToEditor(int index);
  virtual void updateTitle();
  virtual void activateAndOpen(const std::string& path);
  virtual void storeSavedState();
  virtual bool writeProject(const std::string& path);
  virtual bool save();
  virtual void newProject();
  virtual bool isModified();
  // Reads a whole project file (its bytes) and applies it; false when it is refused,
  // with `readRefusal` saying why.
  virtual bool readProject(const std::string& bytes);

  bool saveAs();
  BoxAnswer askSaveChanges();
  BoxAnswer showSaveChangesDialog(const std::string& message, const std::string& caption);
  // The instance's current chunk; 0 without an instance.
  int getChunk(void** data);
  void setTempo(double bpm);
  double getTempo();

  // Plug-in loading and instance set-up.
  bool loadPlugLibrary(const std::string& path, PlugLibrary* library, bool quiet);
  AEffect* createPlugInstance(wxWindow* parent, PlugLibrary* library, bool quiet);
  void openPlug(AEffect* effect);

  // Accessors the product frame and tests use.
  AEffect* getEffect() const { return effect; }
  void setEffect(AEffect* e) { effect = e; }
  PlugLibrary* getLibrary() const { return library.get(); }
  const std::string& getProjectPath() const { return projectPath; }
  const std::string& getPlugPath() const { return plugPath; }
  void setPlugPath(const std::string& p) { plugPath = p; }
  const std::string& getSavedChunk() const { return savedChunk; }
  tarnhost* getHost() const { return host; }
  VnhostServer* getServer() const { return ddeServer.get(); }
  void setDefaultProjectFolder(const std::string& f) { defaultProjectFolder = f; }
  wxDialog* getTempoDialog() const { return tempoDialog; }

  // The dialogs of the settings menus.
  virtual wxDialog* createTempoDialog();
  virtual void showTempoInDialog(int bpm);
  virtual void runMetronomeDialog();
  virtual void runAudioSettingsDialog(int page);

  // Command handlers (bound in the event table).
  void OnExit(wxCommandEvent&);
  void OnOpen(wxCommandEvent&);
  void OnNew(wxCommandEvent&);
  void OnSave(wxCommandEvent&);
  void OnSaveAs(wxCommandEvent&);
  void OnAudioSettings(wxCommandEvent&);
  void OnMetronomeSettings(wxCommandEvent&);
  void OnMetronomeToggle(wxCommandEvent&);
  void OnTempo(wxCommandEvent&);
  void OnPlugPath(wxCommandEvent&);
  void OnNothing(wxCommandEvent&) {}
  void OnEditorTimer(wxTimerEvent&);
  void OnMouseWheel(wxMouseEvent&);
  void OnActivate(wxActivateEvent& e) { e.Skip(); }
  // Nothing of its own: the toolkit closes the frame.
  void OnClose(wxCloseEvent& e) { e.Skip(); }

 protected:
  HostPreferences prefs;
  std::unique_ptr<VnhostServer> ddeServer;
  AEffect* effect = nullptr;
  wxTimer editorTimer;
  TarnWorkThread* workThread = nullptr;
  tarnhost* host = nullptr;
  std::string plugPath;
  std::string projectPath;
  std::string defaultProjectFolder;
  int bufferSize = 256;
  std::string savedChunk;  // the chunk as last saved or loaded
  std::unique_ptr<PlugLibrary> library;
  wxDialog* tempoDialog = nullptr;
  bool quitRequested = false;
  std::string readRefusal;  // what is wrong with the file readProject last refused

  // Places the tempo dialog beside the frame (left of a frame on the right half).
  void placeTempoDialog(wxDialog* dialog);
  // The path prompt and folder chooser until a library loads from the chosen folder
  // (stored as "Path0") or the user quits (`quitRequested`).
  void runPlugPathDialog(const std::string& notFoundText);
  // A file that is not opened: the box names it and what is wrong with it.
  void refuseFile(const std::string& path, const std::string& what, const std::string& why);
  // The file chooser for projects: the current project's folder, or the default one.
  ChooserRequest projectChooser(ChooserKind kind, const std::string& message);

 private:
  void sendWheel(int rotation);
  wxDECLARE_DYNAMIC_CLASS(HostFrame);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace host
