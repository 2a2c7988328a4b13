/*
 * Implements the registration and factory lookup behind a library's exports. Registering runs the
 * describe function on a new collection, then copies its factory pointers into one registry that
 * later lookups read. Startups are counted in that same registry, and one mutex guards it.
 */
#include "platform/aax/acf_glue.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/aax/live_objects.h"

namespace {

// The factories of the last successful registration: effect id and procedure id.
struct Registry {
  std::mutex lock;
  std::map<std::pair<std::string, int32_t>, void*> procs;
  int startups = 0;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

AAX_Result acfRegisterPlugin(AaxDescribeProc describe, AAX_CCollection** collection) {
  if (!describe || !collection) return kAaxErrNullObject;
  *collection = nullptr;
  auto* made = new AAX_CCollection;
  // Runs before the registry is locked or changed, so a failed describe leaves the earlier
  // registration's factories in place.
  const AAX_Result r = describe(made);
  if (r != kAaxSuccess) {
    delete made;
    return r;
  }
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  reg.procs.clear();
  for (const AaxEffectRecord& e : made->effects())
    for (int32_t id : {kAaxProcEffectParameters, kAaxProcEffectGUI})
      if (void* p = e.descriptor->procPtr(id)) reg.procs[{e.id, id}] = p;
  *collection = made;
  return kAaxSuccess;
}

// This layer keeps no components beside its effects.
AAX_Result acfRegisterComponent(void*, const char*, void** component) {
  if (component) *component = nullptr;
  return kAaxErrUnimplemented;
}

AAX_Result acfGetClassFactory(const char* effectId, int32_t procId, void** factory) {
  if (!effectId || !factory) return kAaxErrNullObject;
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  // An unknown effect and an effect without that procedure end the same way, as null procedures
  // are not stored.
  auto it = reg.procs.find({effectId, procId});
  *factory = it == reg.procs.end() ? nullptr : it->second;
  return *factory ? kAaxSuccess : kAaxErrInvalidArgument;
}

AAX_Result acfCanUnloadNow() { return aaxLiveObjects().load() == 0 ? kAaxSuccess : kAcfObjectsAlive; }

AAX_Result acfStartup(void*) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  ++reg.startups;
  return kAaxSuccess;
}

AAX_Result acfShutdown(void*) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  // The last matching shutdown empties the registry: after two startups, the second one does it.
  // Lookups then fail until the next registration. A surplus shutdown changes nothing.
  if (reg.startups > 0 && --reg.startups == 0) reg.procs.clear();
  return kAaxSuccess;
}

AAX_Result acfGetSDKVersion(uint64_t* version) {
  if (!version) return kAaxErrNullObject;
  *version = kAaxLayerVersion;
  return kAaxSuccess;
}
