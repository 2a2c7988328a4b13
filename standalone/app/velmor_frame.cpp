/*
 * Runs the product's main window from start-up to exit. InitFrame makes one plug-in instance, the
 * audio host, the channel strip and the first rack slot; setUpFirstEffect puts that slot into the
 * engine, and a queued event then shows the windows and starts the audio. A project path that
 * arrives before that event waits in pendingProjectPath. Closing goes through queryClose, which
 * may ask about unsaved changes, and then shutdown, which takes everything down in a fixed order.
 * Keys go to the strip before the menu shortcuts.
 */
#include "standalone/app/velmor_frame.h"

#include <sys/stat.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <cerrno>

#include "platform/os/known_folders.h"
#include "standalone/app/app_icon.h"
#include "standalone/app/native_window.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_app.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/window_placement.h"
#include "standalone/strip/channel_strip_editor.h"

namespace velmor {

wxDEFINE_EVENT(EVT_VELMOR_STARTUP_COMPLETE, wxCommandEvent);

namespace {

constexpr int kStripIdleMs = 30;  // the strip's views, meter and timers run from here
constexpr const char* kNoInputDevice = " - None - ";
constexpr int kMinBufferSize = 64, kMaxBufferSize = 2048, kDefaultBufferSize = 256;

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

std::string indexed(const char* pattern, int i) { return wxString::Format(pattern, i).utf8_string(); }

// The channel strip's window: a child filling the frame's client area, which also holds
// the keyboard focus for the frame's key routing.
class FrameStripParent : public ChannelStripParent {
 public:
  // The frame owns the child as its wx parent and, with no other child, stretches it over the
  // client area. wxWANTS_CHARS lets keys such as Tab and Enter reach it.
  explicit FrameStripParent(wxFrame* frame)
      : frame_(frame), child_(new wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)) {}
  void* nativeWindow() override { return nativeClientWindow(child_); }
  void setClientSize(int width, int height) override { frame_->SetClientSize(width, height); }
  // The frame's key hook offers every key to the strip first, then to the shortcuts.
  bool handsKeysOn() const override { return true; }

 private:
  wxFrame* frame_;
  wxWindow* child_;
};

// Folders made as the user's own (not writable by others).
void makeFolder(const std::string& path) {
  // A folder that exists already counts as success, and another failure is only logged. mkdir
  // makes one level, so InitFrame makes the parent first.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) wxLogMessage("Could not create \"%s\"", wx(path));
}

}  // namespace

// Keys without an entry give 0; the strip then still has the plain key code that routeKeyToStrip
// passes beside this one.
uint8_t vstVirtualKey(int keyCode) {
  switch (keyCode) {
    case WXK_TAB: return 2;
    case WXK_SPACE: return 7;
    case WXK_DELETE: return 22;
    case WXK_LEFT: return 11;
    case WXK_UP: return 12;
    case WXK_RIGHT: return 13;
    case WXK_DOWN: return 14;
    default: return 0;
  }
}

// Each modifier adds its own bits, and the Control key sets two of them: Shift with Control gives
// 1 + 4 + 8 = 13.
uint8_t vstModifiers(const wxKeyEvent& event) {
  uint8_t m = 0;
  if (event.ShiftDown()) m += 1;
  if (event.AltDown()) m += 2;
  if (event.RawControlDown()) m += 4 + 8;
  return m;
}

wxIMPLEMENT_DYNAMIC_CLASS(VelmorFrame, host::HostFrame);

wxBEGIN_EVENT_TABLE(VelmorFrame, host::HostFrame)
  EVT_COMMAND(wxID_ANY, EVT_VELMOR_STARTUP_COMPLETE, VelmorFrame::onStartupComplete)
  EVT_CLOSE(VelmorFrame::OnClose)
  EVT_MENU(wxID_EXIT, VelmorFrame::onExit)
  EVT_MENU(kMenuAddEffect, VelmorFrame::OnAddEffect)
  EVT_MENU(kMenuRack, VelmorFrame::OnShowRack)
  EVT_MENU_RANGE(kMenuEffect0, kMenuEffect0 + kSlots - 1, VelmorFrame::OnShowEffect)
  EVT_MENU(kMenuCloseWindow, VelmorFrame::OnCloseWindow)
  EVT_MENU(kMenuCloseAll, VelmorFrame::OnCloseAll)
  EVT_TIMER(wxID_ANY, VelmorFrame::OnStripTimer)
  EVT_CHAR_HOOK(VelmorFrame::OnCharHook)
wxEND_EVENT_TABLE()

VelmorFrame::VelmorFrame() = default;

VelmorFrame::VelmorFrame(const wxString& title, tarnhost* engine)
    : HostFrame(title, engine, host::hostFrameStyle(), wxDefaultSize) {}

VelmorFrame::~VelmorFrame() {
  // A frame destroyed without its close sequence (a test's) still lets its instances go.
  destroyChannelStrip();
  closeAllSlots();
  if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  effect = nullptr;
  // The audio host goes before the work thread it still points to, and only if this frame is its
  // listener, since the current one may belong to another frame.
  if (AudioHost* audio = AudioHost::current(); audio && audio->getListener() == this) AudioHost::destroyCurrent();
  delete workThread;
  workThread = nullptr;
}

std::string VelmorFrame::plugLibraryName() { return "velmor.so"; }

// ---- Start-up ----

void VelmorFrame::InitFrame() {
  SetIcon(appIcon());
  locatePlugLibrary();
  if (quitRequested) return;
  // effect holds this instance until slots[0] takes it over near the end. After an early return in
  // between it stays here, and shutdown() or the destructor closes it.
  effect = createPlugInstance(this, library.get(), false);
  if (!effect) {
    quitRequested = true;
    return;
  }
  buildMenus();
  AudioHost* audio = nullptr;
  try {
    AudioHost::setClientName(host::displayName());
    audio = AudioHost::createCurrent(this);
  } catch (const pa::Error& e) {
    wxLogMessage("PortAudio initialization error: %s", wx(e.what()));
    host::MessageBoxRequest box;
    box.text = std::string("An error occurred in PortAudio initialization: ") + e.what();
    if (e.code() == pa::kUnanticipatedHostError) {
      box.text += "\n\nHost API error: ";
      if (!e.hostErrorText().empty()) {
        wxLogMessage("Host API error: %s", wx(e.hostErrorText()));
        box.text += e.hostErrorText();
      } else {
        wxLogMessage("Host API error: %ld", e.hostErrorCode());
        box.text += std::to_string(e.hostErrorCode());
      }
    }
    box.caption = host::displayName() + " Error";
    box.icon = host::BoxIcon::Error;
    host::showMessageBox(box);
    quitRequested = true;
    return;
  }
  // Held stopped until onStartupComplete calls start(), so that opening the device below does not
  // yet play a rack that is still being built.
  audio->stop();
  workThread = new TarnWorkThread(host);
  audio->setWorkThread(workThread);
  openAudioDevice();

  projectPath.clear();
  defaultProjectFolder.clear();
  const std::string documents = os::knownFolderPath(os::KnownFolder::Documents);
  if (!documents.empty()) {
    std::string folder = documents + "/Harbeck";
    makeFolder(folder);
    folder += "/Velmor";
    makeFolder(folder);
    defaultProjectFolder = folder;
  }

  stripParent = std::make_unique<FrameStripParent>(this);
  createChannelStrip(*stripParent);
  channelStrip = getChannelStrip();
  editorTimer.Start(kStripIdleMs, wxTIMER_CONTINUOUS);
  if (channelStrip && host) {
    channelStrip->setTempo(host->getTempo());
    channelStrip->setTimeSignature(host->getTimeSigNumerator(), host->getTimeSigDenominator());
  }
  slots[0] = new RackSlot(effect);
  slotCount = 1;
  // The slot holds the instance from here on; with this pointer cleared, shutdown() and the
  // destructor do not close it a second time.
  effect = nullptr;
  const host::Box area = host::getDisplayClientArea(this);
  Move(area.x + 15, area.y + 25);
  host::keepOnScreen(this);
  // Queued, not processed at once: the handler runs from the event loop, when InitFrame has
  // returned and CreateFrame has gone on to set up the first effect.
  QueueEvent(new wxCommandEvent(EVT_VELMOR_STARTUP_COMPLETE));
}

// Opens the stored device and then falls back step by step: default input channels if the stored
// pair does not fit, default routes if one stored route does not. Reasons to show Audio Setup are
// gathered in openSettings, so it opens once, at the end.
void VelmorFrame::openAudioDevice() {
  AudioHost* audio = AudioHost::current();
  outputDeviceName = prefs.readString("AudioOutDevice");
  const std::string api = prefs.readString("AudioAPI");
  const std::string inputDevice = prefs.readString("AudioInputDevice");
  // Absent values read as 0, which is also a channel: only both stored values are a pair.
  const bool inputsStored = !prefs.readString("InputChannelL").empty() && !prefs.readString("InputChannelR").empty();
  const int inputLeft = prefs.readInt("InputChannelL");
  const int inputRight = prefs.readInt("InputChannelR");
  bufferSize = prefs.readInt("BufferSize");
  // BufferSize is written at exit, so 0 means that it was never stored. The size itself falls back
  // to 256 whenever it is outside 64 to 2048: a stored 32 or 4096 both give 256.
  const bool firstRun = bufferSize == 0;
  if (bufferSize < kMinBufferSize || bufferSize > kMaxBufferSize) bufferSize = kDefaultBufferSize;

  const bool opened =
      audio->openNewDev(api.c_str(), outputDeviceName.c_str(), inputDevice.c_str(), bufferSize, -1, nullptr);
  bool defaultRouting = true;
  bool openSettings = false;
  auto askForSettings = [this](const char* text) { return askToOpenAudioSettings(text); };
  if (opened) {
    bufferSize = audio->getBufferSize();
    const int inputs = audio->getInputChannelCount();
    if (inputs == 0 && inputDevice != kNoInputDevice && !firstRun) {
      openSettings = askForSettings("Failed to open audio input device. Please check the Audio Device settings.");
    }
    if (inputsStored && inputLeft >= 0 && inputLeft < inputs && inputRight >= 0 && inputRight < inputs) {
      host->setInputChannels(inputLeft, inputRight);
    } else {
      setDefaultInputChannels(inputs);
    }
    defaultRouting = false;
    const int deviceOutputs = audio->getOutputChannelCount();
    for (int i = 0; i < host->getOutputCount(); ++i) {
      const int route = prefs.readInt(indexed("EffectRouting%i", i));
      // Routes are stored one higher than the channel, so an absent value, read as 0, is told from
      // channel 0. On a device with two outputs a stored 2 means channel 1, while a 3 is refused
      // and brings back the default routes for the first two outputs.
      if (route < 1 || route > deviceOutputs) {
        defaultRouting = true;
        break;
      }
      audio->setOutputRoute(i, route - 1);
    }
  } else {
    // The audio settings show this pair until a device opens (the engine plays no
    // channel a device does not have).
    setDefaultInputChannels(2);
    if (!firstRun) {
      openSettings = askForSettings("Failed to open audio output device. Please check the Audio Device settings.");
    }
  }
  audio->setOutputEnabled(0, true);
  audio->setOutputEnabled(1, true);
  if (defaultRouting) {
    audio->setOutputRoute(0, 0);
    audio->setOutputRoute(1, 1);
  }
  if (firstRun) {
    host::MessageBoxRequest box;
    box.parent = this;
    box.caption = "Important Information";
    box.text = "This seems to be the first time that you use " + host::displayName() +
               " standalone. The Audio Setup dialog will now open, so you can select input and output devices.\n\n"
               "Please note that an audio feedback loop may occur if you select an input device sitting close to "
               "your speakers. As an extra precaution, we recommend that you lower the volume of your speakers "
               "before closing the dialog.";
    box.icon = host::BoxIcon::Exclamation;
    host::showMessageBox(box);
    openSettings = true;
  }
  if (openSettings) {
    wxLogMessage("Opening the audio settings");
    openAudioSettings();
  }
}

bool VelmorFrame::askToOpenAudioSettings(const std::string& text) {
  host::MessageBoxRequest box;
  box.parent = this;
  box.text = text;
  box.caption = "Audio Error";
  box.buttons = host::BoxButtons::OkCancel;
  box.icon = host::BoxIcon::Error;
  box.okLabel = "Open Audio Device Settings";
  box.cancelLabel = "Continue Without Audio";
  return host::showMessageBox(box) == host::BoxAnswer::Ok;
}

// CallAfter leaves the work to the event loop, so whichever thread reports the stop, the box and
// the driver are handled on the GUI thread.
void VelmorFrame::audioDeviceStopped() { CallAfter(&VelmorFrame::onAudioDeviceStopped); }

void VelmorFrame::onAudioDeviceStopped() {
  AudioHost* audio = AudioHost::current();
  // Checked only now because things may have changed since the call was queued. The flag keeps a
  // second box from opening while the first runs its own event loop.
  if (!host || !audio || !audio->isDeviceLost() || deviceStoppedBoxOpen) return;
  wxLogMessage("The audio device stopped");
  // PortAudio can no longer run the stream; Audio Setup opens the device again.
  audio->unloadDriver();
  deviceStoppedBoxOpen = true;
  const bool openSettings =
      askToOpenAudioSettings("The audio device stopped. Please check the Audio Device settings.");
  deviceStoppedBoxOpen = false;
  // host is looked at again because the window can have been shut down while the box was open.
  if (openSettings && host) openAudioSettings();
}

void VelmorFrame::setDefaultInputChannels(int deviceInputs) {
  // A stereo input feeds the chain from its first two channels, a mono one from its only.
  host->setInputChannels(0, deviceInputs >= 2 ? 1 : 0);
}

void VelmorFrame::buildMenus() {
  fileMenu = new wxMenu;
  fileMenu->Append(wxID_NEW, "&New\tCtrl+N", "");
  fileMenu->Append(wxID_OPEN, "&Open...\tCtrl+O", "");
  fileMenu->AppendSeparator();
  closeWindowItem = fileMenu->Append(kMenuCloseWindow, "&Close Window\tCtrl+W", "");
  closeAllItem = fileMenu->Append(kMenuCloseAll, "Close &All Effect Windows\tCtrl+Alt+W", "");
  fileMenu->Append(wxID_SAVE, "&Save\tCtrl+S", "");
  fileMenu->Append(wxID_SAVEAS, "Save &As...\tCtrl+Shift+S", "");
  fileMenu->AppendSeparator();
  addEffectItem = fileMenu->Append(kMenuAddEffect, "Add New &Effect\tCtrl+Shift+N", "");
  fileMenu->AppendSeparator();
  fileMenu->Append(wxID_EXIT, "E&xit", "");
  auto* settings = new wxMenu;
  settings->Append(host::kMenuAudioSettings, "&Audio Setup...", "");
  settings->Append(host::kMenuMetronomeSettings, "&Metronome Settings...", "");
  settings->Append(host::kMenuMetronomeToggle, "Toggle Me&tronome\tCtrl+T", "");
  windowMenu = new wxMenu;
  windowMenu->Append(kMenuRack, "Effect &Rack\tCtrl+0", "");
  auto* help = new wxMenu;
  help->Append(host::kMenuPlugPath, "Show &Plug-In Path", "");
  auto* bar = new wxMenuBar;
  bar->Append(fileMenu, "&File");
  bar->Append(settings, "&Settings");
  bar->Append(windowMenu, "&Window");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
}

void VelmorFrame::appendEffectItem(int index) {
  windowMenu->Append(kMenuEffect0 + index, wxString::Format("Effect &%d\tCtrl+%d", index + 1, index + 1), "");
}

VelmorWindow* VelmorFrame::createWindow(RackSlot* slot) {
  slot->window = new VelmorWindow(wxEmptyString, slot, this);
  updateTitle();
  return slot->window;
}

// Brings the instance from InitFrame into strip, menu, engine and window under index 0. It is
// opened before the engine gets it, and the state is stored last, so that the untouched effect
// does not count as a change.
void VelmorFrame::setUpFirstEffect() {
  RackSlot* slot = slots[0];
  if (!slot) return;
  if (channelStrip) channelStrip->addSlot(0);
  appendEffectItem(0);
  openPlug(slot->effect);
  host->insertPlug(slot->effect, 0);
  placeWindow(createWindow(slot));
  storeSavedState();
}

void VelmorFrame::onStartupComplete(wxCommandEvent&) {
  // Must come before openProject below, which would otherwise only put the path back into
  // pendingProjectPath.
  ready = true;
  if (!pendingProjectPath.empty()) {
    const std::string path = pendingProjectPath;
    pendingProjectPath.clear();
    openProject(path);
  }
  if (projectPath.empty()) {
    showRack();
    showEffect(0);
  }
  if (AudioHost* audio = AudioHost::current()) audio->start();
  wxLogMessage("Start-up complete");
}

void VelmorFrame::openProject(const std::string& path) {
  if (ready) HostFrame::openProject(path);
  else pendingProjectPath = path;
}

// An empty path just brings the window to the front. Before start-up is complete it does nothing,
// so a path already waiting is not lost.
void VelmorFrame::activateAndOpen(const std::string& path) {
  if (!ready) {
    if (!path.empty()) pendingProjectPath = path;
    return;
  }
  if (IsIconized()) Restore();
  Raise();
  SetFocus();
  if (!path.empty()) openProject(path);
}

void VelmorFrame::showRack() {
  if (channelStrip) channelStrip->activate();
  Show(true);
  if (IsIconized()) Restore();
  Raise();
  SetFocus();
}

// ---- Close and exit ----

void VelmorFrame::onExit(wxCommandEvent&) {
  if (queryClose()) shutdown();
}

void VelmorFrame::OnClose(wxCloseEvent& event) {
  wxCommandEvent none;
  onExit(none);
  // shutdown() sets host to null, so a host still set here means that closing was declined, and
  // the event is vetoed where that is possible.
  if (host && event.CanVeto()) event.Veto();
}

// Answers true when the window may close. An unmodified project asks nothing, since the question
// is only reached when isModified() holds. While the question is open, a second close request gets
// false instead of a second box.
bool VelmorFrame::queryClose() {
  if (!host || !isUsable()) return true;
  if (closeQuestionOpen) return false;
  closeQuestionOpen = true;
  const bool answer = !(isModified() && askSaveChanges() == host::BoxAnswer::Cancel);
  closeQuestionOpen = false;
  return answer;
}

// host doubles as the mark that the teardown is still to be done; a second call skips to
// Destroy(). The strip and its timer go first, then the audio is stopped and loses the work
// thread, and only then are that thread and the effects let go.
void VelmorFrame::shutdown() {
  if (host) {
    AudioHost* audio = AudioHost::current();
    // First: a device that cannot be stopped does not cost the user's settings.
    if (audio) writeAudioPreferences(audio);
    Hide();
    destroyChannelStrip();
    channelStrip = nullptr;
    editorTimer.Stop();
    if (audio) {
      audio->stop();
      audio->setWorkThread(nullptr);
    }
    delete workThread;
    workThread = nullptr;
    savedChunk.clear();
    if (tempoDialog) tempoDialog->Close(true);
    closeAllSlots();
    // An instance made before a failed start-up never reached a slot.
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    if (audio) AudioHost::destroyCurrent();
    if (host->getFrame() == this) host->setFrame(nullptr);
    host = nullptr;
  }
  Destroy();
  if (wxTheApp) wxTheApp->ExitMainLoop();
}

void VelmorFrame::writeAudioPreferences(AudioHost* audio) {
  prefs.writeString("AudioOutDevice", audio->getOutputDeviceName());
  prefs.writeString("AudioAPI", audio->getHostApiName());
  prefs.writeString("AudioInputDevice", audio->getInputDeviceName());
  prefs.writeInt("BufferSize", audio->getBufferSize());
  const std::string api = audio->getHostApiName();
  if (audio->getInputChannelCount(api.c_str(), audio->getInputDeviceName().c_str()) > 0) {
    prefs.writeInt("InputChannelL", host->getInputChannelLeft());
    prefs.writeInt("InputChannelR", host->getInputChannelRight());
  }
  if (audio->getOutputChannelCount(api.c_str(), audio->getOutputDeviceName().c_str()) > 0) {
    for (int i = 0; i < AudioHost::kOutputs; ++i) {
      prefs.clearValue(indexed("OutChannel_L%i", i));
      prefs.clearValue(indexed("OutChannel_R%i", i));
    }
    for (int i = 0; i < host->getOutputCount(); ++i) {
      const std::string name = indexed("EffectRouting%i", i);
      prefs.clearValue(name);
      // Stored one higher to match openAudioDevice. An output with no route stays cleared, is read
      // as 0 at the next start and so leads to the default routes.
      if (audio->getOutputRoute(i) >= 0) prefs.writeInt(name, audio->getOutputRoute(i) + 1);
    }
  }
}

// ---- Keys of the main window ----

bool VelmorFrame::routeKeyToStrip(const wxKeyEvent& event) {
  if (!channelStrip) return false;
  return channelStrip->onKeyDown(event.GetKeyCode(), vstVirtualKey(event.GetKeyCode()), vstModifiers(event));
}

void VelmorFrame::OnCharHook(wxKeyEvent& event) {
  // Skipping passes the key on to the normal handling, menu shortcuts included; a key the strip
  // has used stops here.
  if (!routeKeyToStrip(event)) event.Skip();
}

// Looks for an enabled menu item whose shortcut is the key pressed and sends its command through
// this frame. Modifiers must match exactly and letters are compared in upper case, so Ctrl+Shift+S
// finds Save As and not Save.
bool VelmorFrame::translateAccelerator(const wxKeyEvent& event) {
  wxMenuBar* bar = GetMenuBar();
  if (!bar) return false;
  int flags = 0;
  if (event.RawControlDown()) flags |= wxACCEL_CTRL;
  if (event.AltDown()) flags |= wxACCEL_ALT;
  if (event.ShiftDown()) flags |= wxACCEL_SHIFT;
  const int key = event.GetKeyCode();
  const int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
    for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
      // GetAccel hands over a new object, or null for an item without a shortcut, so the pointer
      // has to own it.
      std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
      if (!accel || accel->GetFlags() != flags) continue;
      int code = accel->GetKeyCode();
      if (code >= 'a' && code <= 'z') code = code - 'a' + 'A';
      if (code != upper || !item->IsEnabled()) continue;
      wxCommandEvent command(wxEVT_MENU, item->GetId());
      command.SetEventObject(this);
      GetEventHandler()->ProcessEvent(command);
      return true;
    }
  }
  return false;
}

// ---- Sample rate ----

void VelmorFrame::sampleRateChanged(double rate) {
  for (int i = 0; i < slotCount; ++i) {
    AEffect* e = slots[static_cast<size_t>(i)]->effect;
    // VST effects take a new rate while switched off, so each is turned off, given the rate in the
    // float argument and turned on again.
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  }
  HostFrame::sampleRateChanged(rate);
}

void VelmorFrame::OnStripTimer(wxTimerEvent&) {
  if (VelmorChannelStripEditor* strip = getChannelStripEditor()) strip->idle();
}

}  // namespace velmor
