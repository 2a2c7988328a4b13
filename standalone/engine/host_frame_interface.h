#pragma once
// What the host engine needs of the application frame. The frame (the app layer's
// `HostFrame`) implements these operations; the engine calls them from whichever thread
// a hosted plug-in called its host callback on.
//
// A call that arrives off the user-interface thread must not open a dialog or touch a
// window there: the engine then hands it to `postToUiThread` and answers the plug-in at
// once. The defaults run everything in place, for frames that have no UI thread.

#include <functional>

#include "platform/vst/aeffect.h"

class HostFrameInterface {
 public:
  virtual ~HostFrameInterface() = default;

  // Every vendor-specific request of a hosted plug-in, after the engine has handled it.
  // On a posted call ptr is null, except for the text of a 'harb' 'pres' message, which
  // is copied for the call.
  virtual void onPlugVendorMessage(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) = 0;
  // After every switch of the metronome.
  virtual void onMetronomeSwitched(bool on) = 0;
  // A size request of the editor of the plug-in in slot `index`.
  virtual void sizeWindow(int index, int width, int height) = 0;
  // A plug-in asked for the audio set-up ('harb' 'aset'): the settings dialog on `page`.
  virtual void showAudioSettings(int page) = 0;

  // True on the thread that owns the windows (wxIsMainThread in the frame).
  virtual bool onUiThread() const { return true; }
  // Runs the task later on the user-interface thread (CallAfter in the frame).
  virtual void postToUiThread(std::function<void()> task) { task(); }
};
