#pragma once
// The editor base for programs that are not plug-ins: it keeps the frame, the native
// parent window, the editor's rectangle and the process-wide knob mode, and lets the
// frame idle. `doIdleStuff` (what the frame asks for while it is busy) runs `idle` at
// most about every 100 ms.

#include <cstdint>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

struct PluginGUIRect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};

class PluginGUIEditor : public VSTGUIEditorInterface {
 public:
  PluginGUIEditor() = default;
  ~PluginGUIEditor() override;

  // The throttled idle entry.
  void doIdleStuff() override;
  int32_t getKnobMode() const override;
  virtual bool getRect(PluginGUIRect** rect);
  // Takes the parent window (none: the frame draws offscreen only).
  virtual bool open(void* parentWindow);
  virtual void close();
  // Lets the frame idle (timers, animations, redraw).
  virtual void idle();
  virtual void draw(const CRect* area);
  virtual void setKnobMode(int32_t mode);

  void* getParentWindow() const { return parentWindow_; }
  using VSTGUIEditorInterface::getFrame;

 protected:
  void setFrame(CFrame* newFrame) { frame = newFrame; }
  PluginGUIRect rect_;
  void* parentWindow_ = nullptr;

 private:
  bool inIdle_ = false;
  uint32_t lastIdle_ = 0;
  bool idledOnce_ = false;
};

}  // namespace VSTGUI
