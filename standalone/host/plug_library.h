#pragma once
// The holder of the plug-in library the frame loaded: the module handle and its cached
// VST 2 entry.

#include <string>

#include "platform/vst/aeffect.h"

namespace host {

class PlugLibrary {
 public:
  PlugLibrary() = default;
  ~PlugLibrary();
  PlugLibrary(const PlugLibrary&) = delete;
  PlugLibrary& operator=(const PlugLibrary&) = delete;

  // Frees a loaded module first; true when the library at the UTF-8 path is now loaded.
  bool load(const std::string& utf8Path);
  // The cached entry; otherwise looks up "VSTPluginMain", then "main", and caches what
  // it finds. None (and nothing cached) without a module.
  VstPluginMainProc getMainEntry();
  bool isLoaded() const { return module_ != nullptr; }
  // Frees the module and forgets the entry.
  void free();

 private:
  void* module_ = nullptr;
  VstPluginMainProc mainEntry_ = nullptr;
};

}  // namespace host
