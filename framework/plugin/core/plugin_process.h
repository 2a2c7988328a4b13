#pragma once
// The two free functions a product built on the framework supplies: the first plug-in
// core of a process calls the first, every setup (first one and replaced ones) comes from
// the second. The framework carries defaults so that any module linking it links; a
// product's own definitions take their place.

namespace rk {

class PluginSetup;

// Creates and initialises the process resources. The default creates none, so a core
// built without a product falls back to its silent processor.
void initialisePluginProcess();

// A new setup owned by the caller, or null. The default makes none.
PluginSetup* createPluginSetup();

}  // namespace rk
