/*
 * Hands the host a plug-in group and finds the types and views that group holds. rtasLibraryEntry
 * notes the library's module, then returns the group its factory makes; Initialize must follow for
 * CreateEffectTypes to run. The module handle is one atomic value shared by the library, not kept
 * per group.
 */
#include "platform/rtas/effect_group.h"

#include <dlfcn.h>

#include <atomic>

CEffectType::CEffectType(OSType typeId, OSType productId, uint32_t category)
    : typeId_(typeId), productId_(productId), category_(category) {}

void CEffectGroup::Initialize() {
  if (initialized_) return;
  // Set before CreateEffectTypes, so a repeated or nested call returns early instead of adding the
  // types twice.
  initialized_ = true;
  CreateEffectTypes();
}

CEffectType* CEffectGroup::GetEffectType(int32_t index) const {
  return index >= 0 && index < GetEffectTypeCount() ? types_[static_cast<size_t>(index)].get() : nullptr;
}

CCustomView* CEffectGroup::CreateCustomView(const std::string& reference) const {
  std::string name, id;
  if (!parseCustomViewReference(reference, &name, &id)) return nullptr;
  auto it = views_.find(name);
  // A name registered with a null creator is answered like an unknown one.
  if (it == views_.end() || !it->second) return nullptr;
  CCustomView* view = it->second();
  if (view) view->SetNameAndId(name, id);
  return view;
}

namespace {
std::atomic<rtas::sys::ModuleHandle> moduleHandle{0};
}

rtas::sys::ModuleHandle rtasModuleHandle() { return moduleHandle.load(); }
void setRtasModuleHandle(rtas::sys::ModuleHandle handle) { moduleHandle.store(handle); }

ComponentResult rtasLibraryEntry(PlugInGroupFactory factory, IDaeHost*, CEffectGroup** group, const void* anchor) {
  if (!group) return kRtasErrParam;
  *group = nullptr;
  Dl_info info{};
  // Stored before the factory runs, so a group's constructor can already read the handle. A null
  // anchor or a failed lookup leaves the earlier handle in place.
  if (anchor && dladdr(anchor, &info) && info.dli_fbase)
    setRtasModuleHandle(reinterpret_cast<rtas::sys::ModuleHandle>(info.dli_fbase));
  CEffectGroup* made = factory ? factory() : nullptr;
  if (!made) return kRtasErrNoPlugInGroup;
  *group = made;
  return kRtasNoErr;
}
