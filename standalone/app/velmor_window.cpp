/*
 * Shows a plug-in's own editor in a top-level window that belongs to one rack slot. The
 * constructor opens the editor inside a child window, fits the frame to it and starts a timer that
 * gives the plug-in its idle calls. Keys go first to the main window's menu shortcuts and then to
 * the engine. Closing hands the position back to the slot and leaves the effect running in the
 * rack.
 */
#include "standalone/app/velmor_window.h"

#include <wx/icon.h>

#include "platform/vst/aeffect.h"
#include "standalone/app/app_icon.h"
#include "standalone/app/native_window.h"
#include "standalone/app/velmor_frame.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_app.h"
#include "standalone/host/window_placement.h"

namespace velmor {

wxBEGIN_EVENT_TABLE(VelmorWindow, wxFrame)
  EVT_TIMER(wxID_ANY, VelmorWindow::onIdleTimer)
  EVT_CLOSE(VelmorWindow::onClose)
  EVT_CHAR_HOOK(VelmorWindow::onCharHook)
wxEND_EVENT_TABLE()

VelmorWindow::VelmorWindow(const wxString& title, RackSlot* s, VelmorFrame* f)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(s->windowX, s->windowY), wxDefaultSize, host::hostFrameStyle(),
              "frame"),
      slot(s),
      editorHost(new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)),
      frame(f) {
  // Timer events go to the owner, so without this the event table would not see them.
  idleTimer.SetOwner(this);
  SetIcon(appIcon());
  AEffect* e = slot->effect;
  void* parentWindow = nativeClientWindow(editorHost);
  e->dispatcher(e, effEditOpen, 0, 0, parentWindow, 0.0f);
  fitToEditor();
  idleTimer.Start(kIdleMs, wxTIMER_CONTINUOUS);
}

VelmorWindow::~VelmorWindow() { idleTimer.Stop(); }

// Needs the slot, so it must not run after onClose. A plug-in that reports no rectangle leaves the
// size unchanged; one with left 10 and right 410 gives a client width of 400.
void VelmorWindow::fitToEditor() {
  AEffect* e = slot->effect;
  ERect* rect = nullptr;
  e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f);
  if (rect) SetClientSize(rect->right - rect->left, rect->bottom - rect->top);
  if (!host::keepOnScreen(this)) host::centreOnDisplay(this);
}

void VelmorWindow::onIdleTimer(wxTimerEvent&) {
  if (slot) slot->effect->dispatcher(slot->effect, effEditIdle, 0, 0, nullptr, 0.0f);
}

void VelmorWindow::onClose(wxCloseEvent&) {
  // Never vetoed: the effect stays in the rack, only its window goes.
  idleTimer.Stop();
  Hide();
  RackSlot* s = slot;
  // Cleared before the editor closes, so a late timer event or a second close finds no slot and
  // leaves the effect alone.
  slot = nullptr;
  if (s) {
    const wxPoint at = GetPosition();
    s->windowX = at.x;
    s->windowY = at.y;
    s->window = nullptr;
    // The editor closes while its parent window still exists, hence before Destroy.
    s->effect->dispatcher(s->effect, effEditClose, 0, 0, nullptr, 0.0f);
  }
  Destroy();
  // Destroy only queues a frame for deletion, so the members can still be read here.
  if (frame) frame->updateCloseAllItem();
}

bool VelmorWindow::routeKey(const wxKeyEvent& event) {
  if (frame->translateAccelerator(event)) return true;
  const int index = frame->findSlotOfWindow(this);
  tarnhost* engine = frame->getHost();
  if (index < 0 || !engine) return false;
  TarnKeyEvent key;
  key.keyCode = event.GetKeyCode();
  switch (vstVirtualKey(event.GetKeyCode())) {
    case 2: key.key = TarnKey::Tab; break;
    case 7: key.key = TarnKey::Space; break;
    case 22: key.key = TarnKey::Delete; break;
    case 11: key.key = TarnKey::Left; break;
    case 12: key.key = TarnKey::Up; break;
    case 13: key.key = TarnKey::Right; break;
    case 14: key.key = TarnKey::Down; break;
    default: key.key = TarnKey::Other; break;
  }
  key.shift = event.ShiftDown();
  key.alt = event.AltDown();
  // The raw test means the physical Control key on macOS too, where ControlDown would report
  // Command.
  key.control = event.RawControlDown();
  return engine->keyDown(index, key);
}

void VelmorWindow::onCharHook(wxKeyEvent& event) {
  // Skipping passes an unused key on to the toolkit's normal handling.
  if (!routeKey(event)) event.Skip();
}

}  // namespace velmor
