// The rack of the product frame: its slots, the fifteen operations through which the
// channel strip drives it, the Window menu, titles and the cascade of effect windows,
// and the answers to the plug-in's messages. The frame's slots and the engine's slots
// always change together.

#include <wx/menu.h>

#include "standalone/app/velmor_frame.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/window_placement.h"

namespace velmor {

// Works only as an append: index has to equal slotCount, and a full rack or a failed instance
// returns before anything has changed. The slot is stored and counted first, then the strip and
// the menu learn of it, and the instance is opened before the engine receives it.
void VelmorFrame::addEffect(int index) {
  if (index != slotCount || slotCount >= kSlots) return;
  AEffect* instance = createPlugInstance(this, library.get(), false);
  if (!instance) return;
  RackSlot* slot = new RackSlot(instance);
  slots[static_cast<size_t>(index)] = slot;
  ++slotCount;
  if (channelStrip) channelStrip->addSlot(index);
  appendEffectItem(index);
  if (slotCount == kSlots && addEffectItem) addEffectItem->Enable(false);
  openPlug(instance);
  host->insertPlug(instance, index);
  VelmorWindow* window = createWindow(slot);
  placeWindow(window);
  window->Show(true);
  if (closeAllItem) closeAllItem->Enable(true);
}

// Closes the window while the slot still exists, takes the instance out of the engine, and only
// then sends effClose and deletes the slot, so the engine is told to let go before the effect
// ends. Without a slot at index nothing happens.
void VelmorFrame::removeEffect(int index) {
  RackSlot* slot = getSlot(index);
  if (!slot) return;
  if (slot->window) slot->window->Close(false);
  host->erasePlug(index);
  slot->effect->dispatcher(slot->effect, effClose, 0, 0, nullptr, 0.0f);
  delete slot;
  if (channelStrip) channelStrip->removeSlot(index);
  // Closes the gap so the used slots stay contiguous. With four slots and index 1, slots 2 and 3
  // move to 1 and 2, slot 3 becomes null and the count drops to 3, which is then also the offset
  // of the last menu item.
  for (int i = index; i + 1 < slotCount; ++i) slots[static_cast<size_t>(i)] = slots[static_cast<size_t>(i) + 1];
  slots[static_cast<size_t>(slotCount) - 1] = nullptr;
  --slotCount;
  // The items are positional: the last one goes.
  if (wxMenuItem* last = windowMenu->FindItem(kMenuEffect0 + slotCount)) windowMenu->Destroy(last);
  if (addEffectItem) addEffectItem->Enable(true);
  updateTitle();
}

void VelmorFrame::setBypass(int index, bool bypassed) {
  RackSlot* slot = getSlot(index);
  if (!slot) return;
  slot->bypassed = bypassed;
  slot->effect->dispatcher(slot->effect, effSetBypass, 0, bypassed ? 1 : 0, nullptr, 0.0f);
  if (channelStrip) channelStrip->setSlotBypass(index, bypassed);
  updateTitle();
}

void VelmorFrame::showEffect(int index) {
  RackSlot* slot = getSlot(index);
  if (!slot) return;
  // A slot can be without a window, which is then made here. The result is ignored because
  // createWindow is relied on to set slot->window, which the next line reads.
  if (!slot->window) createWindow(slot);
  VelmorWindow* window = slot->window;
  window->Show(true);
  if (window->IsIconized()) window->Restore();
  window->Raise();
  window->SetFocus();
  if (closeAllItem) closeAllItem->Enable(true);
}

void VelmorFrame::moveEffect(int from, int to) {
  // A move outside the used slots would leave a hole in the chain.
  if (from < 0 || from >= slotCount || to < 0 || to >= slotCount || from == to) return;
  host->moveSlot(from, to);
  RackSlot* moving = slots[static_cast<size_t>(from)];
  // Shifts the slots between the two positions by one to fill the gap. With A B C, moving 0 to 2
  // gives B C A, and moving 2 to 0 gives C A B; the engine was given the same pair of indices.
  if (from < to) {
    for (int i = from; i < to; ++i) slots[static_cast<size_t>(i)] = slots[static_cast<size_t>(i) + 1];
  } else {
    for (int i = from; i > to; --i) slots[static_cast<size_t>(i)] = slots[static_cast<size_t>(i) - 1];
  }
  slots[static_cast<size_t>(to)] = moving;
  updateTitle();
}

// This and the setters below pass straight to the engine and do nothing while host is null.
void VelmorFrame::setTempo(double bpm) {
  if (host) host->setTempo(bpm);
}
void VelmorFrame::setMetronomeOn(bool on) {
  if (host) host->setMetronomeOn(on);
}
void VelmorFrame::setMetronomeVolume(float gain) {
  if (host) host->setMetronomeVolume(gain);
}
void VelmorFrame::setTimeSignature(int numerator, int denominator) {
  if (host) host->setTimeSignature(numerator, denominator);
}
void VelmorFrame::setMasterVolume(float gain) {
  if (host) host->setMasterVolume(gain);
}
void VelmorFrame::setMute(bool mute) {
  if (host) host->setMute(mute);
}
// The engine hands its peak over and clears it in one step, so a block that ends
// between the strip's read and its reset is not lost.
float VelmorFrame::getPeakLeft() { return host ? host->takePeakLeft() : 0.0f; }
float VelmorFrame::getPeakRight() { return host ? host->takePeakRight() : 0.0f; }
void VelmorFrame::resetPeakLeft() {}
void VelmorFrame::resetPeakRight() {}

// Runs from the last slot to the first, so no slot has to shift and the indices given to the
// engine stay valid. Unlike removeEffect it leaves the strip, the menu items and the titles alone.
void VelmorFrame::closeAllSlots() {
  for (int i = slotCount - 1; i >= 0; --i) {
    RackSlot* slot = slots[static_cast<size_t>(i)];
    if (slot->window) slot->window->Close(false);
    if (host) host->removePlug(i);
    slot->effect->dispatcher(slot->effect, effClose, 0, 0, nullptr, 0.0f);
    delete slot;
    slots[static_cast<size_t>(i)] = nullptr;
    --slotCount;
  }
}

int VelmorFrame::findSlotOfWindow(const VelmorWindow* window) const {
  for (int i = 0; i < slotCount; ++i) {
    // A null window must not match, since slots without a window hold null too; the answer is then
    // -1.
    if (window && slots[static_cast<size_t>(i)]->window == window) return i;
  }
  return -1;
}

wxTopLevelWindow* VelmorFrame::findActiveWindow() {
  if (IsActive()) return this;
  for (int i = 0; i < slotCount; ++i) {
    VelmorWindow* w = slots[static_cast<size_t>(i)]->window;
    if (w && w->IsActive()) return w;
  }
  return nullptr;
}

// Only disables the item, and just when no slot has a window left; addEffect and showEffect enable
// it.
void VelmorFrame::updateCloseAllItem() {
  for (int i = 0; i < slotCount; ++i) {
    if (slots[static_cast<size_t>(i)]->window) return;
  }
  if (closeAllItem) closeAllItem->Enable(false);
}

void VelmorFrame::placeWindow(wxFrame* window) {
  wxTopLevelWindow* reference = findActiveWindow();
  const host::Box area = host::getDisplayClientArea(reference ? reference : this);
  const int x = area.x + nextWindowX, y = area.y + nextWindowY;
  window->Move(x, y);
  host::keepOnScreen(window);
  // A position other than the requested one means the window did not fit there, so the cascade
  // starts over at its first offset instead of piling windows up at the edge.
  if (window->GetPosition() != wxPoint(x, y)) {
    resetCascade();
    window->Move(area.x + kCascadeX, area.y + kCascadeY);
    host::keepOnScreen(window);
  }
  nextWindowX += kCascadeStepX;
  nextWindowY += kCascadeStepY;
}

void VelmorFrame::updateTitle() {
  const size_t cut = projectPath.find_last_of("/\\");
  const std::string name =
      projectPath.empty() ? std::string("Untitled") : cut == std::string::npos ? projectPath : projectPath.substr(cut + 1);
  const wxString base = wxString::FromUTF8(name) + " - " + wxString::FromUTF8(host::displayName());
  SetTitle(base + " - Effect Rack");
  for (int i = 0; i < slotCount; ++i) {
    RackSlot* slot = slots[static_cast<size_t>(i)];
    if (!slot->window) continue;
    const char* preset = channelStrip ? channelStrip->getSlotPresetName(i) : nullptr;
    wxString title = base + wxString::Format(" - [Effect %d] ", i + 1) + wxString::FromUTF8(preset ? preset : "");
    if (slot->bypassed) title += " (BYPASSED)";
    slot->window->SetTitle(title);
  }
}

void VelmorFrame::onPlugVendorMessage(AEffect* sender, VstInt32, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt) {
  if (index != tarnFourCC("harb") || !channelStrip) return;
  if (value == tarnFourCC("knob")) {
    // Adding 0.5 before the cast rounds a non-negative opt to the nearest integer: 1.0 gives 1 and
    // 1.6 gives 2.
    channelStrip->setKnobMode(static_cast<int>(opt + 0.5f));
  } else if (value == tarnFourCC("pres")) {
    for (int i = 0; i < slotCount; ++i) {
      RackSlot* slot = slots[static_cast<size_t>(i)];
      if (slot->effect != sender) continue;
      // The strip gets the name first because updateTitle reads it back through getSlotPresetName.
      channelStrip->setSlotPresetName(i, ptr ? static_cast<const char*>(ptr) : "");
      if (slot->window) updateTitle();
    }
  }
}

void VelmorFrame::onMetronomeSwitched(bool) {
  if (channelStrip && host) channelStrip->setMetronome(host->isMetronomeOn());
}

void VelmorFrame::sizeWindow(int index, int width, int height) {
  RackSlot* slot = getSlot(index);
  if (slot && slot->window) slot->window->SetClientSize(width, height);
}

void VelmorFrame::fitToEditor(int index) {
  RackSlot* slot = getSlot(index);
  if (slot && slot->window) slot->window->fitToEditor();
}

// ---- Window menu ----

void VelmorFrame::OnAddEffect(wxCommandEvent&) {
  if (slotCount < kSlots) addEffect(slotCount);
}

void VelmorFrame::OnShowRack(wxCommandEvent&) { showRack(); }

// Effect items are numbered from kMenuEffect0 by position, so the id kMenuEffect0 + 2 shows slot
// 2.
void VelmorFrame::OnShowEffect(wxCommandEvent& event) { showEffect(event.GetId() - kMenuEffect0); }

void VelmorFrame::OnCloseWindow(wxCommandEvent&) {
  // The active window can be the rack frame itself; nothing happens when neither it nor an effect
  // window is active.
  if (wxTopLevelWindow* active = findActiveWindow()) active->Close(false);
}

void VelmorFrame::OnCloseAll(wxCommandEvent&) {
  for (int i = 0; i < slotCount; ++i) {
    if (VelmorWindow* w = slots[static_cast<size_t>(i)]->window) w->Close(false);
  }
}

}  // namespace velmor
