#pragma once
// The plug-in a wrapper owns, as the wrappers see it: its VST record, its editor (open,
// close, rectangle, idle, drawing, a value shown on a control), its MIDI event hook and
// the drop hooks. The product's plug-in is made by the shell's factory; tests may put a
// factory of their own in its place.

#include <cstdint>
#include <memory>

#include "platform/vst/audio_effect.h"

namespace wrappers {

class WrappedPlugin {
 public:
  virtual ~WrappedPlugin() = default;
  virtual AEffect* effect() = 0;
  // None when the plug-in has no editor.
  virtual AEffEditor* editor() = 0;
  virtual void editorDraw(ERect* /*area*/) {}
  virtual void editorSetParameter(VstInt32 /*index*/, float /*value*/) {}
  virtual void midiEvent(int /*status*/, int /*data1*/, int /*data2*/, VstInt32 /*frameOffset*/) {}
  virtual void fileDrop(int32_t /*x*/, int32_t /*y*/, intptr_t, intptr_t, intptr_t, intptr_t) {}
  virtual bool dataDrop(int32_t /*x*/, int32_t /*y*/, const void* /*data*/) { return false; }
  // effClose: the plug-in deletes itself; nothing of it may be used afterwards.
  void close();
};

// Makes a plug-in that talks to `host`; none when it cannot be made.
using WrappedPluginFactory = std::unique_ptr<WrappedPlugin> (*)(audioMasterCallback host);

// The product's plug-in with its editor, through the shell's factory.
std::unique_ptr<WrappedPlugin> createWrappedVelmor(audioMasterCallback host);
// The factory in use: the product's unless replaced (none restores it).
WrappedPluginFactory wrappedPluginFactory();
void setWrappedPluginFactory(WrappedPluginFactory factory);

}  // namespace wrappers
