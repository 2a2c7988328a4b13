#include "standalone/host/plug_library.h"

#include <dlfcn.h>

#include "platform/vst/vst_host.h"

namespace host {

PlugLibrary::~PlugLibrary() { free(); }

void PlugLibrary::free() {
  if (module_) dlclose(module_);
  module_ = nullptr;
  mainEntry_ = nullptr;
}

bool PlugLibrary::load(const std::string& utf8Path) {
  free();
  // The plug-in keeps its symbols to itself; RTLD_NOW finds a broken library here
  // rather than at its first call.
  if (!utf8Path.empty()) module_ = dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module_ != nullptr;
}

VstPluginMainProc PlugLibrary::getMainEntry() {
  if (!mainEntry_ && module_) mainEntry_ = vstFindEntry(module_);
  return mainEntry_;
}

}  // namespace host
