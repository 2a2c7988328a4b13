#include "framework/plugin/core/plugin_process.h"

namespace rk {

// Weak: a product's definitions win at link time without clashing with these.
__attribute__((weak)) void initialisePluginProcess() {}

__attribute__((weak)) PluginSetup* createPluginSetup() { return nullptr; }

}  // namespace rk
