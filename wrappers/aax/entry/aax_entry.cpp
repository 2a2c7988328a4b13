// The library's exports: the ACF entry points, over our AAX glue and the product's
// effect description.

#include "platform/aax/acf_glue.h"
#include "wrappers/aax/velmor_description.h"

// C linkage keeps the names unmangled for the host's lookup, and default visibility exports them
// even when the build hides symbols.
#define VELMOR_EXPORT extern "C" __attribute__((visibility("default")))

// The product enters the glue here, as a pointer to its description function.
VELMOR_EXPORT AAX_Result ACFRegisterPlugin(void*, AAX_CCollection** collection) {
  try {
    return acfRegisterPlugin(&GetEffectDescriptions, collection);
  } catch (...) {
    // No exception reaches the host.
    if (collection) *collection = nullptr;
    // The caller finds a null collection beside this code, so it cannot pick up a half-built one.
    return kAaxErrNullObject;
  }
}

VELMOR_EXPORT AAX_Result ACFRegisterComponent(void* host, const char* componentId, void** component) {
  return acfRegisterComponent(host, componentId, component);
}

VELMOR_EXPORT AAX_Result ACFGetClassFactory(const char* effectId, int32_t procId, void** factory) {
  return acfGetClassFactory(effectId, procId, factory);
}

VELMOR_EXPORT AAX_Result ACFCanUnloadNow() { return acfCanUnloadNow(); }
VELMOR_EXPORT AAX_Result ACFStartup(void* host) { return acfStartup(host); }
VELMOR_EXPORT AAX_Result ACFShutdown(void* host) { return acfShutdown(host); }
VELMOR_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version) { return acfGetSDKVersion(version); }
