#pragma once
// The window of one effect of the rack: the plug-in's own editor inside a top-level
// window, its idle calls, its size taken from the editor, and the keys typed in it
// (the main window's shortcuts first, then the plug-in). Closing it keeps the effect and
// hands the window's place back to the slot.

#include <wx/frame.h>
#include <wx/timer.h>

namespace velmor {

struct RackSlot;
class VelmorFrame;

class VelmorWindow : public wxFrame {
 public:
  static constexpr int kIdleMs = 50;

  // Opens the editor; the window starts hidden at the slot's stored place.
  VelmorWindow(const wxString& title, RackSlot* slot, VelmorFrame* frame);
  ~VelmorWindow() override;

  void fitToEditor();
  void onClose(wxCloseEvent& event);
  // A key typed in this window: true when a shortcut or the plug-in took it.
  bool routeKey(const wxKeyEvent& event);

  RackSlot* getSlot() const { return slot; }

 private:
  void onIdleTimer(wxTimerEvent&);
  void onCharHook(wxKeyEvent& event);

  RackSlot* slot;
  // The plug-in's editor opens inside this child: it fills the client area and holds the
  // keyboard focus, so the keys typed in the window reach the key routing.
  wxWindow* editorHost;
  wxTimer idleTimer;
  VelmorFrame* frame;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace velmor
