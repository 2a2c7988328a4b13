/*
 * Routes a plug-in's host requests to the object that owns it. emulatedHostCallback takes the
 * owner from the effect's resvd1 field, or from the module-wide currentOwner while that field is
 * zero, and hostCallback turns the opcode into a call of one of the owner's hooks. An owner calls
 * becomeCurrentOwner before the plug-in is made and adopt once its effect exists.
 */
#include "wrappers/common/emulated_vst_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wrappers {

namespace {
// The owner whose plug-in is being made; one per loaded module.
std::atomic<EmulatedHostOwner*> currentOwner{nullptr};
}  // namespace

EmulatedHostOwner::~EmulatedHostOwner() {
  EmulatedHostOwner* self = this;
  // The exchange succeeds only while this owner is still the current one, so an owner registered
  // since then keeps its place. A failed exchange overwrites its first argument, hence the local
  // copy of this.
  currentOwner.compare_exchange_strong(self, nullptr);
}

void EmulatedHostOwner::becomeCurrentOwner() { currentOwner.store(this); }

void EmulatedHostOwner::adopt(AEffect* effect) {
  if (effect) effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
  EmulatedHostOwner* self = this;
  currentOwner.compare_exchange_strong(self, nullptr);
}

void EmulatedHostOwner::release(AEffect* effect) {
  // A link to another owner is left alone. Once the field is zero, further requests go to the
  // current owner, or get 0 when there is none.
  if (effect && effect->resvd1 == reinterpret_cast<VstIntPtr>(this)) effect->resvd1 = 0;
  EmulatedHostOwner* self = this;
  currentOwner.compare_exchange_strong(self, nullptr);
}

EmulatedHostOwner* currentEmulatedHostOwner() { return currentOwner.load(); }

void clearCurrentEmulatedHostOwner() { currentOwner.store(nullptr); }

void copyHostString(char* destination, const char* text, size_t capacity) {
  if (!destination || capacity == 0) return;
  // One byte is kept for the terminator: with a capacity of 64, a text of 70 characters is cut to
  // 63. A null text gives an empty string.
  const size_t n = text ? std::min(std::strlen(text), capacity - 1) : 0;
  if (n) std::memcpy(destination, text, n);
  destination[n] = 0;
}

VstIntPtr EmulatedHostOwner::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt) {
  // Gestures without an effect or with a bad index never reach a hook; with numParams 4, index 4
  // is dropped.
  const bool inRange = effect && index >= 0 && index < effect->numParams;
  switch (opcode) {
    case audioMasterAutomate:
      if (inRange) automate(index, opt);
      return 0;
    case audioMasterVersion:
      return kEmulatedHostVersion;
    case audioMasterIdle:
      masterIdle();
      return 0;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(timeInfo(static_cast<VstInt32>(value)));
    case audioMasterProcessEvents:
      sendEvents(static_cast<VstEvents*>(ptr));
      return 0;
    case audioMasterIOChanged:
      ioChanged(effect);
      return 0;
    case audioMasterSizeWindow:
      // The width travels in index and the height in value.
      return sizeWindow(index, static_cast<VstInt32>(value));
    case audioMasterGetVendorString:
      copyHostString(static_cast<char*>(ptr), vendorString(), kVstMaxVendorStrLen);
      return 0;
    case audioMasterGetProductString:
      copyHostString(static_cast<char*>(ptr), productString(), kVstMaxProductStrLen);
      return 0;
    case audioMasterBeginEdit:
      if (inRange) beginEdit(index);
      return 0;
    case audioMasterEndEdit:
      if (inRange) endEdit(index);
      return 0;
    default:
      return 0;
  }
}

VstIntPtr emulatedHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
  EmulatedHostOwner* owner = effect && effect->resvd1 ? reinterpret_cast<EmulatedHostOwner*>(effect->resvd1)
                                                      : currentOwner.load();
  return owner ? owner->hostCallback(effect, opcode, index, value, ptr, opt) : 0;
}

}  // namespace wrappers
