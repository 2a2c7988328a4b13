/*
 * The host's main window: it loads the plug-in library, prepares the effect and turns menu
 * commands into calls on the engine and on the plug-in's dispatcher. Opening goes from
 * openProject, which lets one request run at a time, through open, which reads the file, to
 * readProject, which checks it and hands its parts to engine and plug-in. Saving runs the other
 * way in writeProject, which gathers settings and chunk into one text and commits it. Both
 * directions keep projectPath and savedChunk in step, and isModified compares the plug-in's
 * present chunk with savedChunk to decide whether the user is asked before state is lost.
 */
#include "standalone/host/host_frame.h"

#include <sys/stat.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/os/posix_file.h"
#include "platform/vst/aeffect.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/audio_settings_dialog.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/instance_handoff.h"
#include "standalone/host/metronome_dialog.h"
#include "standalone/host/project_v1.h"
#include "standalone/host/tempo_dialog.h"
#include "standalone/host/window_placement.h"

namespace host {
namespace {

constexpr int kOpenBlockSize = 2048;            // the engine's largest block
// Passed to readRegularFile as the size limit; a file beyond it is refused as too large.
constexpr size_t kMaxProjectBytes = 256u << 20;  // far above any chunk the plug-in writes
constexpr const char* kLoadFailureCaption = "Plug-in load failure";

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

void errorBox(wxWindow* parent, const std::string& text, const std::string& caption) {
  MessageBoxRequest r;
  r.parent = parent;
  r.text = text;
  r.caption = caption;
  r.icon = BoxIcon::Error;
  showMessageBox(r);
}

// Cuts at either kind of slash, whereas folderOf cuts at "/" only. A path without a slash is
// returned whole.
std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string folderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The toolkit's filter form is a description, a bar and a pattern: with the suffix "abc" the
// pattern part is "*.abc".
std::string projectFilter() {
  return displayName() + " Project (*." + projectSuffix() + ")|*." + projectSuffix();
}

// True for folders and devices as well, since only stat's success counts; open sorts those out
// later by the read status. A link whose target is gone counts as missing.
bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The path for the plug-in's 'save' message: 7-bit text, every byte above 127 as "_".
std::string sevenBitPath(const std::string& utf8) {
  std::string out;
  const wxString wide = wx(utf8);
  // The loop runs over characters, not UTF-8 bytes, so the two bytes of "é" become a single
  // underscore.
  for (wxUniChar c : wide) out += c.GetValue() > 127 ? '_' : static_cast<char>(c.GetValue());
  return out;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(HostFrame, wxFrame);

// The toolkit searches a derived class's table before this one, so a derived frame can take over
// an id listed here.
wxBEGIN_EVENT_TABLE(HostFrame, wxFrame)
  EVT_MENU(wxID_EXIT, HostFrame::OnExit)
  EVT_MENU(wxID_OPEN, HostFrame::OnOpen)
  EVT_MENU(wxID_NEW, HostFrame::OnNew)
  EVT_MENU(wxID_SAVE, HostFrame::OnSave)
  EVT_MENU(wxID_SAVEAS, HostFrame::OnSaveAs)
  EVT_MENU(kMenuAudioSettings, HostFrame::OnAudioSettings)
  EVT_MENU(kMenuMetronomeSettings, HostFrame::OnMetronomeSettings)
  EVT_MENU(kMenuMetronomeToggle, HostFrame::OnMetronomeToggle)
  EVT_MENU(kMenuTempo, HostFrame::OnTempo)
  EVT_MENU(kMenuPlugPath, HostFrame::OnPlugPath)
  EVT_MENU(10, HostFrame::OnNothing)
  EVT_MENU(11, HostFrame::OnNothing)
  EVT_MENU(12, HostFrame::OnNothing)
  EVT_MENU(13, HostFrame::OnNothing)
  EVT_MENU(22, HostFrame::OnNothing)
  EVT_MENU(24, HostFrame::OnNothing)
  EVT_MENU(25, HostFrame::OnNothing)
  EVT_MENU(26, HostFrame::OnNothing)
  EVT_TIMER(wxID_ANY, HostFrame::OnEditorTimer)
  EVT_MOUSEWHEEL(HostFrame::OnMouseWheel)
  EVT_ACTIVATE(HostFrame::OnActivate)
  EVT_CLOSE(HostFrame::OnClose)
wxEND_EVENT_TABLE()

HostFrame::HostFrame() : library(std::make_unique<PlugLibrary>()) {}

HostFrame::HostFrame(const wxString& title, tarnhost* engine, long style, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size, style, "frame"),
      host(engine),
      library(std::make_unique<PlugLibrary>()) {
  // Ticks arrive at this frame and reach OnEditorTimer through the table's wxID_ANY entry. The
  // timer is not started here.
  editorTimer.SetOwner(this);
  ddeServer = std::make_unique<VnhostServer>(this);
  ddeServer->Create(kHandoffService);  // a failed registration only loses the hand-off
}

HostFrame::~HostFrame() {
  // Stopped before the library goes, because a tick calls into the plug-in's code.
  editorTimer.Stop();
  ddeServer.reset();  // its thread is gone before the frame is
  library.reset();
}

// ---- What the engine calls ----

void HostFrame::onPlugVendorMessage(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {}
void HostFrame::onMetronomeSwitched(bool) {}

void HostFrame::sizeWindow(int index, int width, int height) {
  // Only editor 0 sizes the frame. The client size is set, so caption and borders come on top of
  // the editor's own width and height.
  if (index == 0) SetClientSize(width, height);
}

void HostFrame::showAudioSettings(int page) { runAudioSettingsDialog(page); }

bool HostFrame::onUiThread() const { return wxIsMainThread(); }

// CallAfter queues the task as an event of this frame, so it may be called from another thread;
// the task runs later, from the event loop, and not before this call returns.
void HostFrame::postToUiThread(std::function<void()> task) { CallAfter(std::move(task)); }

// ---- Plug-in loading ----

bool HostFrame::loadPlugLibrary(const std::string& path, PlugLibrary* lib, bool quiet) {
  // A library that is already loaded is kept and the path is not looked at. With quiet set the
  // failures are still logged, but no box appears.
  bool failed = false;
  if (!lib->isLoaded()) failed = !lib->load(path);
  if (failed) {
    if (!quiet) {
      wxLogError("Failed to load plug-in: %s", wx(path));
      errorBox(this, "Failed to load plug-in.", kLoadFailureCaption);
    }
    lib->free();
    return false;
  }
  wxLogMessage("Loaded plug-in");
  if (lib->getMainEntry()) {
    wxLogMessage("Found main entry");
    return true;
  }
  wxLogError("Plug-in main entry was not found.");
  if (!quiet) errorBox(this, "Plug-in main entry was not found.", kLoadFailureCaption);
  // A library without an entry point is of no use and is released, so that runPlugPathDialog does
  // not take it for a loaded plug-in.
  lib->free();
  return false;
}

AEffect* HostFrame::createPlugInstance(wxWindow* parent, PlugLibrary* lib, bool quiet) {
  wxLogMessage("Creating plug-in instance");
  VstPluginMainProc entry = lib->getMainEntry();
  // The plug-in may call HostCallback from inside its entry function, before the instance pointer
  // has come back. A null result means either that there is no entry or that the plug-in declined.
  AEffect* created = entry ? entry(&tarnhost::HostCallback) : nullptr;
  if (created) {
    wxLogMessage("Created plug-in instance");
    return created;
  }
  wxLogError("Failed to create plug-in instance.");
  if (!quiet) errorBox(parent, "Failed to create plug-in instance.", kLoadFailureCaption);
  return nullptr;
}

// The order matters: a VST 2 plug-in is opened first, learns sample rate and block size while it
// is suspended, and only then is switched on by effMainsChanged with value 1.
void HostFrame::openPlug(AEffect* e) {
  wxLogMessage("Opening plug-in");
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, currentSampleRate());
  e->dispatcher(e, effSetBlockSize, 0, kOpenBlockSize, nullptr, 0.0f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  // Held in local strings because the dispatcher takes a writable pointer; the texts live until
  // both calls have returned.
  std::string version = hostVersionText(), build = hostBuildText();
  e->dispatcher(e, effVendorSpecific, vstFourCC("harb"), vstFourCC("vers"), version.data(), 0.0f);
  e->dispatcher(e, effVendorSpecific, vstFourCC("harb"), vstFourCC("bldn"), build.data(), 0.0f);
  wxLogMessage("Opened plug-in");
}

void HostFrame::sampleRateChanged(double rate) {
  // An unchanged rate ends here, which spares the plug-in a needless suspend and resume. Common
  // rates such as 44100 and 48000 are exact in a float, so the comparison holds for them.
  if (rate == static_cast<double>(currentSampleRate())) return;
  setCurrentSampleRate(static_cast<float>(rate));
  if (effect) {
    // Processing is halted around the whole change: the plug-in is suspended, given the new rate
    // and resumed before the engine may ask it for audio again.
    if (host) host->setProcessing(false);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, currentSampleRate());
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (host) host->setProcessing(true);
  }
  // The engine learns the rate even when no plug-in is loaded.
  if (host) host->setSampleRate(rate);
}

double HostFrame::getSampleRate() { return currentSampleRate(); }

void HostFrame::ShowPlugPathErrorDialog() {
  runPlugPathDialog("\"" + plugLibraryName() + "\" was not found in the selected directory.");
}

// Repeats question and folder chooser until a library is loaded or the user quits. A cancelled
// chooser, a folder without the file and a failed load all lead back to the question.
void HostFrame::runPlugPathDialog(const std::string& notFoundText) {
  const std::string name = displayName();
  MessageBoxRequest box;
  box.parent = this;
  box.caption = "Error loading the " + name + " plug-in";
  box.text = "The " + name +
             " plug-in could not be found in the location expected. This may be the result of manually moving it to "
             "a different location. Please set the path to your custom location, or alternatively quit this "
             "application and reinstall " +
             name + ".";
  box.buttons = BoxButtons::YesNo;
  box.yesLabel = "&Set Path...";
  box.noLabel = "&Quit";
  box.icon = BoxIcon::Exclamation;
  ChooserRequest chooser;
  chooser.parent = this;
  chooser.kind = ChooserKind::Folder;
  chooser.message = "Set path to the " + name + " 64-bit VST plug-in";
  for (;;) {
    if (showMessageBox(box) == BoxAnswer::No) {
      // Makes isUsable answer false, on which HostApp::adoptFrame closes the frame and drops it.
      quitRequested = true;
      return;
    }
    // Read anew in each round, so the chooser starts in the folder that was tried last.
    chooser.folder = customPlugFolder();
    const std::string folder = showChooser(chooser);
    if (!folder.empty()) {
      customPlugFolder() = folder;
      plugPath = folder;
      // back() needs a non-empty string, which the test on folder guarantees. "/opt/vst" and
      // "/opt/vst/" both end up with exactly one slash before the library name.
      if (plugPath.back() != '/') plugPath += '/';
      plugPath += plugLibraryName();
      if (fileExists(plugPath)) {
        loadPlugLibrary(plugPath, library.get(), false);
      } else {
        errorBox(nullptr, notFoundText, "Failed to load " + name);
      }
    }
    if (library->isLoaded()) {
      wxLogMessage("Writing custom plug-in path to preferences.");
      // Written only once the library is loaded, so a folder that failed does not reach the
      // preferences from here.
      prefs.writeString("Path0", customPlugFolder());
      return;
    }
  }
}

// ---- Frame operations ----

bool HostFrame::isUsable() { return !quitRequested; }
std::string HostFrame::plugLibraryName() { return std::string(); }

void HostFrame::fitToEditor(int index) {
  if (index != 0 || !effect) return;
  // The plug-in points this at a rectangle of its own, which is not freed here. It stays null when
  // the plug-in gives no answer, and the frame then keeps its size.
  ERect* rect = nullptr;
  effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
  if (rect) SetClientSize(rect->right - rect->left, rect->bottom - rect->top);
}

// Must follow each change of projectPath. For "/music/song.x" the title starts with "song.x"; with
// no path it starts with "Untitled".
void HostFrame::updateTitle() {
  const std::string name = projectPath.empty() ? std::string("Untitled") : baseName(projectPath);
  SetTitle(wx(name) + wxGetTranslation(" - ") + wx(displayName()));
}

void HostFrame::activateAndOpen(const std::string& path) {
  Show(true);
  if (IsIconized()) Restore();
  Raise();
  SetFocus();
  // An empty path only brings the window forward; passed on, it would make open show the file
  // chooser.
  if (!path.empty()) openProject(path);
}

int HostFrame::getChunk(void** data) {
  *data = nullptr;
  // The buffer belongs to the plug-in and may change with its next call, so callers compare or
  // copy the bytes at once. Zero with a null pointer stands for no chunk.
  if (!effect) return 0;
  return static_cast<int>(effect->dispatcher(effect, effGetChunk, 0, 0, data, 0.0f));
}

// Makes the plug-in's present state the one that isModified measures against. Call it after the
// state has been loaded or cleared, not before.
void HostFrame::storeSavedState() {
  void* data = nullptr;
  const int size = getChunk(&data);
  if (size > 0 && data) savedChunk.assign(static_cast<const char*>(data), static_cast<size_t>(size));
  else savedChunk.clear();
}

bool HostFrame::isModified() {
  if (!effect) return false;
  void* data = nullptr;
  const int size = getChunk(&data);
  // A plug-in that yields no chunk counts as changed only if it had yielded one when the state was
  // last stored.
  if (size <= 0 || !data) return !savedChunk.empty();
  // The sizes are compared first; the bytes are looked at only when they agree.
  return savedChunk.size() != static_cast<size_t>(size) || savedChunk.compare(0, savedChunk.size(),
                                                                                 static_cast<const char*>(data),
                                                                                 static_cast<size_t>(size)) != 0;
}

void HostFrame::newProject() {
  if (!effect) return;
  // Any answer but Cancel may go on: Yes comes back only after a successful save, and No gives the
  // changes up.
  if (isModified() && askSaveChanges() == BoxAnswer::Cancel) return;
  effect->dispatcher(effect, effVendorSpecific, vstFourCC("harb"), vstFourCC("clr1"), nullptr, 0.0f);
  // Taken after the plug-in was told to clear itself, so the new project starts out unmodified.
  storeSavedState();
  projectPath.clear();
  updateTitle();
  if (IsIconized()) Restore();
}

BoxAnswer HostFrame::askSaveChanges() {
  const std::string name = projectPath.empty() ? std::string("Untitled") : baseName(projectPath);
  return showSaveChangesDialog("Do you want to save changes to \"" + name + "\"?", displayName());
}

BoxAnswer HostFrame::showSaveChangesDialog(const std::string& message, const std::string& caption) {
  if (IsIconized()) Restore();
  // Yes is returned only when save() succeeded. A failed write or a cancelled file chooser asks
  // the question again, so the caller can't lose the changes by mistake.
  for (;;) {
    MessageBoxRequest box;
    box.parent = this;
    box.text = message;
    box.caption = caption;
    box.buttons = BoxButtons::YesNoCancel;
    // The dots announce the file chooser, which save() shows only when the project has no path
    // yet.
    box.yesLabel = projectPath.empty() ? "&Save..." : "&Save";
    box.noLabel = "Do&n't Save";
    const BoxAnswer answer = showMessageBox(box);
    if (answer == BoxAnswer::Cancel) return BoxAnswer::Cancel;
    if (answer == BoxAnswer::No) return BoxAnswer::No;
    if (save()) return BoxAnswer::Yes;
  }
}

void HostFrame::openProject(const std::string& path) {
  static std::atomic<bool> running{false};
  // Asked for while an open is under way (its save question or an error box on
  // screen, say, when another launch hands a project over): opened after it, in turn.
  static std::deque<std::string> queued;
  // exchange returns the old value, so the first caller sees false and goes on, while a call that
  // arrives from within a message box sees true. Such a call leaves its path in the queue; an
  // empty path, which asks for the chooser, is dropped.
  if (running.exchange(true)) {
    if (!path.empty()) queued.push_back(path);
    return;
  }
  // Runs on every way out, an exception included; otherwise the flag would stay set and no project
  // could be opened again.
  struct Reset {
    ~Reset() {
      queued.clear();
      running.store(false);
    }
  } reset;
  std::string next = path;
  // If B and C arrive while A's question is on screen, the order is A, B, C. Each has its own
  // check for changes, and Cancel skips that one project only.
  for (;;) {
    if (!isModified() || askSaveChanges() != BoxAnswer::Cancel) open(next);
    if (queued.empty()) break;
    next = queued.front();
    queued.pop_front();
  }
}

void HostFrame::refuseFile(const std::string& path, const std::string& what, const std::string& why) {
  errorBox(this, what + "\n\n" + path + "\n\n" + why, "File Error");
}

// True only when the project was read and applied. A cancelled chooser returns false silently; the
// refusals below tell the user why.
bool HostFrame::open(const std::string& requested) {
  std::string path = requested;
  try {
    if (path.empty()) path = showChooser(projectChooser(ChooserKind::OpenFile, "Open Project"));
    if (path.empty()) return false;
    if (!fileExists(path)) {
      // Named on the command line or by another launch: the user learns why nothing opened.
      wxLogError("Project file \"%s\" not found", wx(path));
      refuseFile(path, "Failed to open file.", "The file cannot be found.");
      return false;
    }
    std::string bytes;
    const os::ReadFileStatus status = os::readRegularFile(path, bytes, kMaxProjectBytes);
    // Copied at once, because logging and message boxes make system calls that can overwrite
    // errno.
    const int error = errno;
    // A FIFO or device where the file should be cannot be opened as a project.
    if (status == os::ReadFileStatus::CannotOpen || status == os::ReadFileStatus::NotARegularFile) {
      wxLogError("Failed to open project \"%s\"", wx(path));
      refuseFile(path, "Failed to open file.",
                 status == os::ReadFileStatus::NotARegularFile ? std::string("It is not a regular file.")
                                                               : std::string(std::strerror(error)) + ".");
      return false;
    }
    // The new path stands while the file is read and applied, and a refused file puts the old one
    // back.
    const std::string previous = projectPath;
    projectPath = path;
    // Cleared so that the reason given for an earlier file cannot appear for this one.
    readRefusal.clear();
    if (status == os::ReadFileStatus::Read && readProject(bytes)) {
      // The comparison state comes from the plug-in and not from the file, since a plug-in may
      // write the same settings as different bytes.
      storeSavedState();
      updateTitle();
      // The dialog shows whole beats, and the cast drops the fraction: 120.7 appears as 120.
      if (tempoDialog) showTempoInDialog(static_cast<int>(getTempo()));
      if (IsIconized()) Restore();
      return true;
    }
    projectPath = previous;
    wxLogError("Failed to read project file \"%s\"", wx(path));
    // readProject leaves its reason here. It does not run when the read itself failed, so the next
    // two lines supply the reason for those cases.
    std::string why = readRefusal;
    if (status == os::ReadFileStatus::TooLarge) why = "It is larger than any project file.";
    if (status == os::ReadFileStatus::ReadError) why = std::string(std::strerror(error)) + ".";
    refuseFile(path, "Failed to read file.", why.empty() ? std::string("It is not a project this program reads.") : why);
    return false;
  } catch (...) {
    wxLogError("Caught an exception when trying to open/read \"%s\"", wx(path));
    return false;
  }
}

bool HostFrame::readProject(const std::string& bytes) {
  ProjectV1Contents contents;
  const ProjectReadStatus status = parseProjectV1(bytes, projectSuffix(), contents);
  if (status != ProjectReadStatus::Read) {
    readRefusal = projectReadStatusText(status);
    return false;
  }
  // Everything was checked before anything is applied: a refused file changes nothing.
  if (host) {
    // A setting the file does not hold leaves the engine's present value alone; this is true of
    // each field below.
    if (contents.tempo) host->setTempo(*contents.tempo);
    if (contents.timeSigNum) host->setTimeSigNumerator(*contents.timeSigNum);
    if (contents.timeSigDenum) host->setTimeSigDenominator(*contents.timeSigDenum);
    if (contents.clickDelta) host->setBeatLength(*contents.clickDelta);
    if (contents.click1) host->setFirstBeatClick(static_cast<size_t>(host->findClickIndex(*contents.click1)));
    if (contents.click2) host->setOtherBeatClick(static_cast<size_t>(host->findClickIndex(*contents.click2)));
    if (contents.click1Vol) host->setFirstBeatVolume(*contents.click1Vol);
    if (contents.click2Vol) host->setOtherBeatVolume(*contents.click2Vol);
  }
  if (contents.chunk && effect) {
    // The plug-in copies what it needs; the bytes are ours again after the call.
    std::string chunk = *contents.chunk;
    effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f);
  }
  return true;
}

// False when the user cancels the chooser or the write fails; showSaveChangesDialog relies on this
// to ask again.
bool HostFrame::save() { return projectPath.empty() ? saveAs() : writeProject(projectPath); }

ChooserRequest HostFrame::projectChooser(ChooserKind kind, const std::string& message) {
  ChooserRequest chooser;
  chooser.parent = this;
  chooser.kind = kind;
  chooser.message = message;
  // A project that has a file starts the chooser in that file's folder, a new one in the default
  // folder.
  chooser.folder = projectPath.empty() ? defaultProjectFolder : folderOf(projectPath);
  chooser.filter = projectFilter();
  return chooser;
}

bool HostFrame::saveAs() {
  const ChooserRequest chooser = projectChooser(ChooserKind::SaveFile, "Save Project As...");
  for (;;) {
    std::string path = showChooser(chooser);
    if (path.empty()) return false;
    // The project suffix replaces any other extension of the file name.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Only a dot after the last slash starts an extension. "/a/take.1.wav" loses ".wav" and keeps
    // "take.1", while "/my.songs/take" is not cut at all.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += "." + projectSuffix();
    // Checked on the final name: the chooser saw the name before the suffix was changed and could
    // not know that this file exists.
    if (!fileExists(path)) return writeProject(path);
    MessageBoxRequest ask;
    ask.text = "A file with this name already exists.\n\nOverwrite the file?";
    ask.caption = "File already exists!";
    ask.buttons = BoxButtons::YesNoCancel;
    // Pressing Enter without reading must not overwrite a file. No goes round the loop to the
    // chooser again, while Cancel ends the whole save.
    ask.noIsDefault = true;
    ask.icon = BoxIcon::Information;
    const BoxAnswer answer = showMessageBox(ask);
    if (answer == BoxAnswer::Yes) return writeProject(path);
    if (answer == BoxAnswer::Cancel) return false;
  }
}

bool HostFrame::writeProject(const std::string& path) {
  // The old file stays until the new one is complete on disk; the file (its mode, and a
  // link to it) stays what it was.
  os::AtomicFile file;
  // Comes before anything is gathered, so a place that can't be written to is reported before the
  // plug-in hears of a save.
  if (!file.create(path, 0666, os::AtomicFile::Existing::Keep)) {
    errorBox(this, "Could not create file.", "File Error");
    return false;
  }
  // Without an engine the settings keep their defaults and are still written.
  ProjectV1Settings settings;
  if (host) {
    settings.tempo = host->getTempo();
    settings.timeSigNum = host->getTimeSigNumerator();
    settings.timeSigDenum = host->getTimeSigDenominator();
    settings.clickDelta = host->getBeatLength();
    settings.click1 = host->getFirstBeatClickName();
    settings.click2 = host->getOtherBeatClickName();
    settings.click1Vol = host->getFirstBeatVolume();
    settings.click2Vol = host->getOtherBeatVolume();
  }
  std::string text = composeProjectV1Header(projectSuffix(), settings);
  if (effect) {
    std::string seven = sevenBitPath(path);
    // Sent before the chunk is fetched, so whatever the plug-in changes in answer to the path is
    // part of the saved bytes.
    effect->dispatcher(effect, effVendorSpecific, vstFourCC("harb"), vstFourCC("save"), seven.data(), 0.0f);
  }
  void* data = nullptr;
  const int size = getChunk(&data);
  // Copied right away, because the buffer is the plug-in's. The same copy goes into the file and
  // later becomes savedChunk, so the two cannot differ.
  const std::string chunk = size > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                                             : std::string();
  appendProjectV1Chunk(text, chunk);
  if (!file.write(text.data(), text.size()) || !file.commit()) {
    // Nothing counts as saved: the project stays modified and the old file is intact.
    errorBox(this, "Could not write project to disk.", "Write Error");
    return false;
  }
  // Reached only after commit succeeded; until then path, title and comparison state still
  // describe the old file.
  savedChunk = chunk;
  projectPath = path;
  updateTitle();
  return true;
}

void HostFrame::setTempo(double bpm) {
  // Accepts values above 0 up to and including 300; 0, 300.5 and not-a-number are ignored without
  // a message.
  if (bpm > 0.0 && bpm <= 300.0 && host) host->setTempo(bpm);
}

double HostFrame::getTempo() { return host ? host->getTempo() : 0.0; }

wxDialog* HostFrame::createTempoDialog() { return new TempoDialog(this, "Set Tempo"); }

void HostFrame::showTempoInDialog(int bpm) {
  // The cast gives null both when no dialog is open and when the open one is not a TempoDialog,
  // and the call then does nothing.
  if (auto* dialog = dynamic_cast<TempoDialog*>(tempoDialog)) dialog->showTempo(bpm);
}

void HostFrame::runMetronomeDialog() {
  if (!host) return;
  std::vector<std::string> clicks;
  for (size_t i = 0; i < host->getClickCount(); ++i) clicks.push_back(host->getClickName(i));
  MetronomeDialog dialog(this, clicks, host, MetronomeDialog::kNoTimeSignature | MetronomeDialog::kSwitch);
  // The controls are filled from the engine before ShowModal, which blocks until the dialog is
  // closed.
  dialog.showFirstBeatVolume(host->getFirstBeatVolume());
  dialog.showOtherBeatVolume(host->getOtherBeatVolume());
  dialog.showDenominator(host->getTimeSigDenominator());
  dialog.showNumerator(host->getTimeSigNumerator());
  dialog.showBeatLength(host->getBeatLength());
  dialog.applyMetronomeOn(host->isMetronomeOn());
  dialog.selectFirstClick(host->getFirstBeatClickName());
  dialog.selectOtherClick(host->getOtherBeatClickName());
  dialog.ShowModal();
}

void HostFrame::runAudioSettingsDialog(int page) {
  AudioSettingsDialog dialog(host, this, wxID_ANY, AudioSettingsDialog::kTitle, wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE, page);
  // OK takes effect here, after the modal loop has ended but while the dialog and its pages still
  // exist. Any other way of closing carries nothing over at this point.
  if (dialog.ShowModal() == wxID_OK) dialog.applyAll();
}

void HostFrame::placeTempoDialog(wxDialog* dialog) {
  const wxRect f = GetRect();
  const wxSize d = dialog->GetSize();
  // Only the dialog's width is passed on, d.x being the horizontal part of its size; the height
  // plays no part in the choice of place.
  const Spot s = besideFrame(getDisplayClientArea(this), {f.x, f.y, f.width, f.height}, d.x);
  dialog->Move(s.x, s.y);
}

// ---- Commands ----

void HostFrame::OnExit(wxCommandEvent&) { Close(false); }
void HostFrame::OnOpen(wxCommandEvent&) { openProject(std::string()); }
void HostFrame::OnNew(wxCommandEvent&) { newProject(); }
void HostFrame::OnSave(wxCommandEvent&) { save(); }
void HostFrame::OnSaveAs(wxCommandEvent&) { saveAs(); }
void HostFrame::OnAudioSettings(wxCommandEvent&) { showAudioSettings(0); }
void HostFrame::OnMetronomeSettings(wxCommandEvent&) { runMetronomeDialog(); }

void HostFrame::OnMetronomeToggle(wxCommandEvent&) {
  if (host) host->setMetronomeOn(!host->isMetronomeOn());
}

void HostFrame::OnTempo(wxCommandEvent&) {
  // There is one tempo dialog at most. It is not modal, so a repeated command brings the existing
  // one forward instead of making another.
  if (!tempoDialog) {
    tempoDialog = createTempoDialog();
    if (!tempoDialog) return;
    // Forgets the pointer as the dialog closes, so the next command creates a new one. Skip lets
    // the dialog's own close handling go on; without it this handler would swallow the event.
    tempoDialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      tempoDialog = nullptr;
      e.Skip();
    });
    placeTempoDialog(tempoDialog);
  }
  tempoDialog->Show(true);
  tempoDialog->Raise();
  tempoDialog->SetFocus();
}

void HostFrame::OnPlugPath(wxCommandEvent&) {
  MessageBoxRequest box;
  box.parent = this;
  box.caption = displayName() + " Plug-In Path";
  box.text = "The loaded plug-in has the following path:\n\n" + plugPath + "\n";
  showMessageBox(box);
}

void HostFrame::OnEditorTimer(wxTimerEvent&) {
  // VST 2 editors count on regular idle calls from the host to redraw and update themselves.
  if (effect) effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
}

void HostFrame::OnMouseWheel(wxMouseEvent& e) { sendWheel(e.GetWheelRotation()); }

void HostFrame::sendWheel(int rotation) {
  if (!effect || rotation == 0) return;
  // Only the direction is passed on: a rotation of 120 or 360 gives 1.0, and -120 gives -1.0.
  effect->dispatcher(effect, effVendorSpecific, vstFourCC("stCA"), vstFourCC("Whee"), nullptr,
                     rotation > 0 ? 1.0f : -1.0f);
}

}  // namespace host
