#pragma once
// The product's main window: a rack of up to five plug-in instances in series on the
// audio device, with the channel strip as its content, one effect window per instance,
// the File, Settings, Window and Help menus, start-up (library, device, first effect),
// the close sequence that writes the audio preferences, and the keys of the main window.

#include <wx/event.h>

#include <array>
#include <memory>
#include <string>

#include "standalone/engine/audio_host.h"
#include "standalone/host/host_frame.h"
#include "standalone/host/project_v2.h"
#include "standalone/strip/channel_strip.h"

class wxMenu;
class wxMenuItem;
class wxKeyEvent;

namespace velmor {

class VelmorWindow;

// Menu identifiers of the product frame (the shared ones are host::HostMenuId).
enum VelmorMenuId : int {
  kMenuRack = 39,
  kMenuEffect0 = 40,  // .. 44: effect 1 .. 5
  kMenuCloseWindow = 45,
  kMenuCloseAll = 46,
  kMenuAddEffect = 47,
};

// One effect of the rack: the instance (owned: closed with the slot), its window while
// it exists, where the window was when last closed, and its bypass switch.
struct RackSlot {
  explicit RackSlot(AEffect* e) : effect(e) {}
  AEffect* effect;
  VelmorWindow* window = nullptr;
  int windowX = 0;
  int windowY = 100;
  bool bypassed = false;
};

// Posted by the frame at the end of its start-up, delivered by the main loop.
wxDECLARE_EVENT(EVT_VELMOR_STARTUP_COMPLETE, wxCommandEvent);

// The VST 2 virtual key and modifier bits of a toolkit key event (Tab 2, Space 7,
// Delete 22, arrows 11..14, else 0; Shift 1, Alt 2, Control 4 + 8).
uint8_t vstVirtualKey(int wxKeyCode);
uint8_t vstModifiers(const wxKeyEvent& event);

class VelmorFrame : public host::HostFrame, public VelmorChannelStripHandler {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kCascadeX = 460, kCascadeY = 25;
  static constexpr int kCascadeStepX = 21, kCascadeStepY = 24;

  VelmorFrame();  // for dynamic creation; no window
  VelmorFrame(const wxString& title, tarnhost* host);
  ~VelmorFrame() override;

  // Start-up: on failure `quitRequested` is left set and the frame is not usable.
  void InitFrame();
  void setUpFirstEffect();

  // HostFrame
  void onPlugVendorMessage(AEffect* sender, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) override;
  std::string plugLibraryName() override;
  void onMetronomeSwitched(bool on) override;
  void fitToEditor(int index) override;
  void sizeWindow(int index, int width, int height) override;
  void updateTitle() override;
  void openProject(const std::string& path) override;
  void activateAndOpen(const std::string& path) override;
  // Project state (kept apart in velmor_project.cpp).
  void storeSavedState() override;
  bool writeProject(const std::string& path) override;
  void newProject() override;
  bool isModified() override;
  bool readProject(const std::string& bytes) override;
  // AudioHost::Listener
  void sampleRateChanged(double rate) override;
  // Hands the notice to the user-interface thread (onAudioDeviceStopped).
  void audioDeviceStopped() override;

  virtual void OnClose(wxCloseEvent& event);
  virtual void ShowPlugPathDialog();

  // VelmorChannelStripHandler
  void addEffect(int index) override;
  void removeEffect(int index) override;
  void setBypass(int index, bool bypassed) override;
  void showEffect(int index) override;
  void moveEffect(int from, int to) override;
  void setTempo(double bpm) override;
  void setMetronomeOn(bool on) override;
  void setMetronomeVolume(float gain) override;
  void setTimeSignature(int numerator, int denominator) override;
  void setMasterVolume(float gain) override;
  void setMute(bool mute) override;
  float getPeakLeft() override;
  float getPeakRight() override;
  void resetPeakLeft() override;
  void resetPeakRight() override;

  void locatePlugLibrary();
  void showRack();
  void onStartupComplete(wxCommandEvent& event);
  void onExit(wxCommandEvent& event);
  bool queryClose();
  void shutdown();
  void closeAllSlots();
  void placeWindow(wxFrame* window);
  wxTopLevelWindow* findActiveWindow();
  void updateCloseAllItem();
  // The main window's menu shortcuts for a key typed in an effect window: true when one
  // matched an enabled item and its command ran.
  bool translateAccelerator(const wxKeyEvent& event);
  // A key of the main window: true when the channel strip took it.
  bool routeKeyToStrip(const wxKeyEvent& event);

  // The rack as the project code, the tests and the effect windows see it.
  int getSlotCount() const { return slotCount; }
  RackSlot* getSlot(int i) const { return i >= 0 && i < slotCount ? slots[static_cast<size_t>(i)] : nullptr; }
  int findSlotOfWindow(const VelmorWindow* window) const;
  VelmorChannelStrip* getStrip() const { return channelStrip; }
  wxMenu* getWindowMenu() const { return windowMenu; }
  wxMenuItem* getCloseAllItem() const { return closeAllItem; }
  wxMenuItem* getAddEffectItem() const { return addEffectItem; }
  // The process-wide audio host (the settings dialog may replace it), or none.
  AudioHost* getAudioHost() const { return AudioHost::current(); }
  bool isReady() const { return ready; }
  const std::string& getPendingProjectPath() const { return pendingProjectPath; }
  int getNextWindowX() const { return nextWindowX; }
  int getNextWindowY() const { return nextWindowY; }
  void resetCascade() {
    nextWindowX = kCascadeX;
    nextWindowY = kCascadeY;
  }

 protected:
  // The audio settings on their first page; a seam the settings dialog fills.
  virtual void openAudioSettings() { showAudioSettings(0); }
  // The slot's window made and titled (hidden, at the slot's stored place).
  VelmorWindow* createWindow(RackSlot* slot);
  // "Effect &n\tCtrl+n" for the slot at index, identifier 40 + index.
  void appendEffectItem(int index);

  bool ready = false;
  std::string pendingProjectPath;
  wxMenu* fileMenu = nullptr;
  wxMenu* windowMenu = nullptr;
  wxMenuItem* closeWindowItem = nullptr;
  wxMenuItem* closeAllItem = nullptr;
  wxMenuItem* addEffectItem = nullptr;
  std::array<RackSlot*, kSlots> slots{};
  int slotCount = 0;
  VelmorChannelStrip* channelStrip = nullptr;
  int nextWindowX = kCascadeX;
  int nextWindowY = kCascadeY;
  host::ProjectSnapshot snapshot;
  float savedFirstBeatVolume = 0.0f, savedOtherBeatVolume = 0.0f, savedMasterVolume = 0.0f;
  bool savedMute = false, savedMetronomeOn = false;
  bool closeQuestionOpen = false;
  std::string outputDeviceName;
  bool deviceStoppedBoxOpen = false;
  std::unique_ptr<ChannelStripParent> stripParent;

 private:
  void buildMenus();
  void openAudioDevice();
  // The audio error box with its two choices; true when the user asks for the settings.
  bool askToOpenAudioSettings(const std::string& text);
  // The stream's device stopped by itself: the stream ends and the user is told.
  void onAudioDeviceStopped();
  // The audio preferences from the audio host and the engine.
  void writeAudioPreferences(AudioHost* audio);
  void setDefaultInputChannels(int deviceInputs);
  void OnAddEffect(wxCommandEvent&);
  void OnShowRack(wxCommandEvent&);
  void OnShowEffect(wxCommandEvent& event);
  void OnCloseWindow(wxCommandEvent&);
  void OnCloseAll(wxCommandEvent&);
  void OnStripTimer(wxTimerEvent&);
  void OnCharHook(wxKeyEvent& event);
  // The project operations rebuild the rack slot by slot (velmor_project.cpp).
  friend class FrameProjectRack;
  wxDECLARE_DYNAMIC_CLASS(VelmorFrame);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace velmor
