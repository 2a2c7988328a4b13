#pragma once
// The VST host the RTAS and AAX wrappers play for the plug-in they own. The plug-in's
// host callback is `emulatedHostCallback`: it finds its owner in the effect's first
// reserved field, or, while the plug-in is still being made (the field is not set yet),
// in the module's current owner; with neither it answers 0. The owner answers through
// `answer`, which serves the opcodes the wrappers share and leaves the rest to the
// owner's hooks; opcodes no hook takes answer 0.

#include "platform/vst/aeffect.h"

namespace wrappers {

// The VST version the emulated hosts report.
constexpr VstIntPtr kEmulatedHostVersion = 2200;

class EmulatedHostOwner {
 public:
  virtual ~EmulatedHostOwner();

  // The whole request; the default serves the shared table through the hooks below.
  virtual VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

 protected:
  // Parameter gestures, only for indices 0 .. numParams - 1.
  virtual void automate(VstInt32 /*index*/, float /*value*/) {}
  virtual void beginEdit(VstInt32 /*index*/) {}
  virtual void endEdit(VstInt32 /*index*/) {}
  virtual void masterIdle() {}
  // The record the plug-in reads; filled as far as the host can.
  virtual VstTimeInfo* timeInfo(VstInt32 requestFlags) = 0;
  virtual void sendEvents(VstEvents* /*events*/) {}
  virtual void ioChanged(AEffect* /*effect*/) {}
  virtual VstIntPtr sizeWindow(VstInt32 /*width*/, VstInt32 /*height*/) { return 0; }
  virtual const char* vendorString() = 0;
  virtual const char* productString() = 0;

  // Before the plug-in is made with emulatedHostCallback: its requests during the
  // making reach this owner.
  void becomeCurrentOwner();
  // Links the effect to this owner and clears the current owner.
  void adopt(AEffect* effect);
  // Clears the link (before the plug-in is closed) and the current owner when it is this.
  void release(AEffect* effect);

};

// The plug-ins' host callback (see above).
VstIntPtr emulatedHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt);
// The module's current owner, for tests.
EmulatedHostOwner* currentEmulatedHostOwner();
// Before a plug-in is made that no owner answers for: its requests all answer 0.
void clearCurrentEmulatedHostOwner();

// Copies a host text with its terminator into a buffer of at least `capacity` bytes,
// cut to fit.
void copyHostString(char* destination, const char* text, size_t capacity);

}  // namespace wrappers
