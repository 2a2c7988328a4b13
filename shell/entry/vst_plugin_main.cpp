// The library's exported entry: the host's callback in, the plug-in's record out.

#include "editor/velmor_editor.h"
#include "shell/velmor_plug.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
  installVelmorEditor();
  return velmorPluginMain(audioMaster);
}

// The older hosts' name of the same entry; an asm label because C++ reserves `main`.
extern "C" __attribute__((visibility("default"))) AEffect* velmorMainEntry(audioMasterCallback audioMaster)
    __asm__("main") __attribute__((alias("VSTPluginMain")));
