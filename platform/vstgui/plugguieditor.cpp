/*
 * Passes idle and draw requests on to the frame; without a frame they do nothing. The knob mode is
 * one atomic value shared by all editors.
 */
#include "platform/vstgui/plugguieditor.h"

#include <atomic>

namespace VSTGUI {

namespace {
constexpr uint32_t kIdleThrottleMs = 100;
std::atomic<int32_t> processKnobMode{0};
}  // namespace

PluginGUIEditor::~PluginGUIEditor() = default;

void PluginGUIEditor::doIdleStuff() {
  const uint32_t now = frame ? frame->getTicks() : 0;
  // The first call passes whatever the clock says. Unsigned subtraction keeps the interval right
  // when the tick counter wraps.
  if (idledOnce_ && now - lastIdle_ < kIdleThrottleMs) return;
  idledOnce_ = true;
  lastIdle_ = now;
  idle();
}

int32_t PluginGUIEditor::getKnobMode() const { return processKnobMode.load(); }
void PluginGUIEditor::setKnobMode(int32_t mode) { processKnobMode.store(mode); }

bool PluginGUIEditor::getRect(PluginGUIRect** rect) {
  *rect = &rect_;
  return true;
}

bool PluginGUIEditor::open(void* parentWindow) {
  parentWindow_ = parentWindow;
  return true;
}

void PluginGUIEditor::close() { parentWindow_ = nullptr; }

void PluginGUIEditor::idle() {
  // Work done inside frame->idle() may ask for idling again; the flag stops that recursion.
  if (inIdle_ || !frame) return;
  inIdle_ = true;
  frame->idle();
  inIdle_ = false;
}

void PluginGUIEditor::draw(const CRect* area) {
  if (!frame) return;
  if (area) frame->invalidFrameRect(*area);
  else frame->invalid();
  frame->redraw(false);
}

}  // namespace VSTGUI
