// The project operations of the product frame: project files of version 2 (also
// reading version 1), the saved state that decides whether the project is modified,
// and New. The rack is reached through `FrameProjectRack`; the format and the saved
// state are the project session's.

#include <wx/log.h>
#include <wx/menu.h>

#include "standalone/app/velmor_frame.h"
#include "standalone/app/velmor_project_session.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/message_boxes.h"
#include "standalone/host/window_placement.h"

namespace velmor {

// The frame's rack as the project session drives it.
class FrameProjectRack : public ProjectRack {
 public:
  explicit FrameProjectRack(VelmorFrame& frame) : f(frame) {}

  tarnhost* engine() override { return f.host; }
  VelmorChannelStrip* channelStrip() override { return f.channelStrip; }
  int slotCount() const override { return f.slotCount; }
  // The slot must lie in 0 .. slotCount() - 1, because getSlot gives null outside that range.
  AEffect* slotEffect(int slot) const override { return f.getSlot(slot)->effect; }
  bool slotBypassed(int slot) const override { return f.getSlot(slot)->bypassed; }
  host::ProjectWindow slotWindow(int slot) const override {
    const RackSlot* s = f.getSlot(slot);
    // A closed window has left its last place in the slot, so a project can store a position even
    // for an effect without a window.
    if (!s->window) return {s->windowX, s->windowY, false};
    const wxPoint at = s->window->GetPosition();
    return {at.x, at.y, true};
  }
  void framePosition(int& x, int& y) const override { f.GetPosition(&x, &y); }
  void moveFrame(int x, int y) override { host::placeOnScreen(&f, x, y); }
  void removeAllSlots() override {
    // Runs from the last slot down, so taking one out does not shift the indices still to be
    // handled. With three slots, the menu identifiers 42, 41 and 40 go in that order.
    for (int i = f.slotCount - 1; i >= 0; --i) {
      if (f.channelStrip) f.channelStrip->removeSlot(i);
      if (wxMenuItem* item = f.windowMenu ? f.windowMenu->FindItem(kMenuEffect0 + i) : nullptr)
        f.windowMenu->Destroy(item);
    }
    // The slots themselves end last, when neither the strip nor the Window menu refers to them any
    // more.
    f.closeAllSlots();
  }
  void resetCascade() override { f.resetCascade(); }
  bool appendSlot() override {
    if (f.slotCount >= VelmorFrame::kSlots) return false;
    // Both refusals, a full rack and a failed creation, come before the slot array, the strip or
    // the menu is touched, so false means that no slot was added.
    AEffect* instance = f.createPlugInstance(&f, f.library.get(), false);
    if (!instance) return false;
    const int index = f.slotCount;
    RackSlot* slot = new RackSlot(instance);
    f.slots[static_cast<size_t>(index)] = slot;
    // Counted before the instance opens: opening loads its first preset, whose name it
    // reports to the slot that holds it.
    f.slotCount = index + 1;
    if (f.channelStrip) f.channelStrip->addSlot(index);
    f.appendEffectItem(index);
    f.openPlug(instance);
    // The engine gets the instance only after it was opened, and at the index of its slot. Later
    // calls rely on the two agreeing: VelmorWindow::routeKey passes a slot index to the engine as
    // the target of a key.
    f.host->insertPlug(instance, index);
    f.placeWindow(f.createWindow(slot));  // hidden until the rack is complete
    return true;
  }
  void moveSlotWindow(int slot, int x, int y) override {
    if (VelmorWindow* w = f.getSlot(slot)->window) host::placeOnScreen(w, x, y);
  }
  void closeSlotWindow(int slot) override {
    // Close delivers its event before it returns, so by then VelmorWindow::onClose has stored the
    // position and set the slot's window to null. The pointer must not be used afterwards.
    if (VelmorWindow* w = f.getSlot(slot)->window) w->Close(false);
  }
  void setBypass(int slot, bool bypassed) override { f.setBypass(slot, bypassed); }
  void showEffect(int slot) override { f.showEffect(slot); }
  void enableAddEffect(bool enabled) override {
    if (f.addEffectItem) f.addEffectItem->Enable(enabled);
  }
  void updateTitle() override { f.updateTitle(); }
  void showRack() override { f.showRack(); }

 private:
  VelmorFrame& f;
};

namespace {

void fileErrorBox(wxWindow* parent, const std::string& text, const std::string& caption) {
  host::MessageBoxRequest r;
  r.parent = parent;
  r.text = text;
  r.caption = caption;
  r.icon = host::BoxIcon::Error;
  host::showMessageBox(r);
}

}  // namespace

// The rack and the session are adapters made for this one call; what lasts is the snapshot member.
// The session keeps a reference to the rack, so the rack is declared first and outlives it, here
// and in the methods below.
void VelmorFrame::storeSavedState() {
  FrameProjectRack rack(*this);
  RackProjectSession session(rack, AudioHost::current());
  host::storeSavedState(snapshot, session);
}

bool VelmorFrame::isModified() {
  // Without an engine there is nothing to compare, and the project counts as unmodified.
  if (!host) return false;
  FrameProjectRack rack(*this);
  RackProjectSession session(rack, AudioHost::current());
  return host::isModified(snapshot, session);
}

bool VelmorFrame::writeProject(const std::string& path) {
  FrameProjectRack rack(*this);
  RackProjectSession session(rack, AudioHost::current());
  switch (host::writeProjectFile(path, host::projectSuffix(), session, snapshot)) {
    case host::ProjectWriteStatus::CannotCreate:
      fileErrorBox(this, "Could not create file.", "File Error");
      return false;
    case host::ProjectWriteStatus::CannotWrite:
      // The old file is intact and the project stays modified.
      fileErrorBox(this, "Could not write project to disk.", "Write Error");
      return false;
    case host::ProjectWriteStatus::Written:
      break;
  }
  // Reached only when the file was written. A failed save has returned above, so the project keeps
  // its former path and title.
  projectPath = path;
  updateTitle();
  return true;
}

bool VelmorFrame::readProject(const std::string& bytes) {
  if (!host) return false;
  FrameProjectRack rack(*this);
  RackProjectSession session(rack, AudioHost::current());
  const host::ProjectReadStatus status = host::readProjectInto(bytes, host::projectSuffix(), session, snapshot);
  if (status == host::ProjectReadStatus::Read) return true;
  // Set only when the session refuses the bytes, so the reason can still be read after the return.
  // The early return for a missing engine leaves the former text in place.
  readRefusal = host::projectReadStatusText(status);
  wxLogMessage("Project not read: %s", wxString::FromUTF8(readRefusal));
  return false;
}

void VelmorFrame::newProject() {
  if (!host) return;
  // The question appears only for a modified project. Cancel returns before the path, the rack or
  // the snapshot is touched; other answers go on to the new project.
  if (isModified() && askSaveChanges() == host::BoxAnswer::Cancel) return;
  projectPath.clear();
  FrameProjectRack rack(*this);
  RackProjectSession session(rack, AudioHost::current());
  host::newProjectIn(session, snapshot);
  updateTitle();
}

}  // namespace velmor
