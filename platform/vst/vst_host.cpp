/*
 * Opens a plug-in library with dlopen, calls its entry to get an AEffect record, and drives that
 * record through its dispatcher and process functions. Calls back from the plug-in arrive at the
 * static callbackEntry, which finds the owning object through the record's user field, or through
 * gCreating while the entry still runs, and passes them to hostCallback. The expected order is
 * create, start, process for each block, stop, close. timeInfo_ is shared: process advances it and
 * the plug-in reads it through a pointer.
 */
#include "platform/vst/vst_host.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// The plug-in calls the host back from inside its entry, before it has a record the
// host could recognise; the instance being created is known to this thread meanwhile.
thread_local VstHostedPlugin* gCreating = nullptr;

// Writes up to capacity text bytes plus a terminating zero, so ptr must have room for capacity + 1
// bytes. Longer text is cut; a null ptr is ignored.
void copyBounded(void* ptr, const std::string& text, size_t capacity) {
  if (!ptr) return;
  char* out = static_cast<char*>(ptr);
  const size_t n = text.size() < capacity ? text.size() : capacity;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

VstPluginMainProc vstFindEntry(void* libraryHandle, std::string* name) {
  if (!libraryHandle) return nullptr;
  for (const char* candidate : {"VSTPluginMain", "main"}) {
    if (void* symbol = dlsym(libraryHandle, candidate)) {
      if (name) *name = candidate;
      return reinterpret_cast<VstPluginMainProc>(symbol);
    }
  }
  return nullptr;
}

std::unique_ptr<VstLibrary> VstLibrary::load(const std::string& path, std::string* error) {
  // RTLD_NOW resolves symbols here, so a missing function fails the load instead of a later call.
  // RTLD_LOCAL keeps this library's symbols from being used by libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* why = dlerror();
      *error = why ? why : "cannot load library";
    }
    return nullptr;
  }
  std::string name;
  if (VstPluginMainProc entry = vstFindEntry(handle, &name))
    return std::unique_ptr<VstLibrary>(new VstLibrary(handle, entry, name, path));
  dlclose(handle);
  if (error) *error = "no VSTPluginMain or main entry in " + path;
  return nullptr;
}

// The entry and the plug-in's code may be unmapped here, so close hosted plug-ins before their
// library is destroyed.
VstLibrary::~VstLibrary() { dlclose(handle_); }

VstHostedPlugin::VstHostedPlugin(VstHostIdentity identity) : identity_(std::move(identity)) {
  timeInfo_.sampleRate = sampleRate_;
  timeInfo_.tempo = 120.0;
  timeInfo_.timeSigNumerator = 4;
  timeInfo_.timeSigDenominator = 4;
  timeInfo_.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
}

// Runs after a derived class's part is gone, so callbacks during this close reach the base
// hostCallback, not an override.
VstHostedPlugin::~VstHostedPlugin() { close(); }

bool VstHostedPlugin::create(VstPluginMainProc entry, std::string* error) {
  if (effect_ || !entry) {
    if (error) *error = effect_ ? "a plug-in is already created" : "no entry";
    return false;
  }
  // Saved and restored rather than reset to null, so a create nested inside another entry on the
  // same thread leaves the outer one findable.
  VstHostedPlugin* previous = gCreating;
  gCreating = this;
  AEffect* made = entry(&VstHostedPlugin::callbackEntry);
  gCreating = previous;
  if (!made) {
    if (error) *error = "the entry gave no plug-in";
    return false;
  }
  if (made->magic != kEffectMagic) {
    if (error) *error = "the plug-in record has no VstP magic";
    return false;
  }
  // From here callbackEntry finds this object through the record, on whichever thread the plug-in
  // calls.
  made->user = this;
  effect_ = made;
  return true;
}

void VstHostedPlugin::close() {
  if (!effect_) return;
  if (started_) stop();
  effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  effect_ = nullptr;
}

VstIntPtr VstHostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

void VstHostedPlugin::start(double rate, VstInt32 size) {
  // Stored before the first dispatch, so a plug-in that asks the host for rate or block size
  // during effOpen gets the new values.
  sampleRate_ = rate;
  blockSize_ = size;
  timeInfo_.sampleRate = rate;
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  dispatch(effSetBlockSize, 0, size);
  dispatch(effMainsChanged, 0, 1);
  dispatch(effStartProcess);
  started_ = true;
}

void VstHostedPlugin::stop() {
  if (!started_) return;
  dispatch(effStopProcess);
  dispatch(effMainsChanged, 0, 0);
  started_ = false;
}

void VstHostedPlugin::process(float** inputs, float** outputs, VstInt32 frames) {
  if (!effect_) return;
  if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
  } else if (effect_->process) {
    for (VstInt32 c = 0; c < effect_->numOutputs; ++c) std::memset(outputs[c], 0, sizeof(float) * frames);
    effect_->process(effect_, inputs, outputs, frames);
  }
  // Moves on after the block, so during it the plug-in sees the position of the first frame. 480
  // frames at 120 bpm and 48000 Hz add 480 * 120 / (60 * 48000) = 0.02 quarter notes.
  timeInfo_.samplePos += frames;
  if (timeInfo_.tempo > 0.0 && sampleRate_ > 0.0) timeInfo_.ppqPos += frames * timeInfo_.tempo / (60.0 * sampleRate_);
}

std::string VstHostedPlugin::textQuery(VstInt32 opcode, VstInt32 index) {
  // Generous room: some plug-ins write more than the interface's limits.
  char buffer[512] = {};
  // The buffer starts zeroed, so a plug-in that writes nothing, or no plug-in at all, gives an
  // empty string.
  dispatch(opcode, index, 0, buffer);
  buffer[sizeof(buffer) - 1] = 0;
  return buffer;
}

std::string VstHostedPlugin::effectName() { return textQuery(effGetEffectName, 0); }
std::string VstHostedPlugin::vendorString() { return textQuery(effGetVendorString, 0); }
std::string VstHostedPlugin::productString() { return textQuery(effGetProductString, 0); }
std::string VstHostedPlugin::parameterName(VstInt32 index) { return textQuery(effGetParamName, index); }
std::string VstHostedPlugin::parameterDisplay(VstInt32 index) { return textQuery(effGetParamDisplay, index); }
std::string VstHostedPlugin::parameterLabel(VstInt32 index) { return textQuery(effGetParamLabel, index); }
VstInt32 VstHostedPlugin::vendorVersion() { return static_cast<VstInt32>(dispatch(effGetVendorVersion)); }
VstInt32 VstHostedPlugin::vstVersion() { return static_cast<VstInt32>(dispatch(effGetVstVersion)); }

VstInt32 VstHostedPlugin::canDo(const char* text) {
  // dispatch takes a writable pointer, so the text goes in as a copy, cut to 127 characters; null
  // is asked as an empty string.
  char buffer[128];
  copyBounded(buffer, text ? text : "", sizeof(buffer) - 1);
  return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, buffer));
}

VstIntPtr VstHostedPlugin::callbackEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                         void* ptr, float opt) {
  VstHostedPlugin* host = nullptr;
  if (effect && effect->magic == kEffectMagic && effect->user) {
    host = static_cast<VstHostedPlugin*>(effect->user);
  } else {
    host = gCreating;
  }
  // No owner is known, for instance when another thread calls during creation, as gCreating is per
  // thread. The version is still answered.
  if (!host) return opcode == audioMasterVersion ? kVstVersion : 0;
  return host->hostCallback(opcode, index, value, ptr, opt);
}

VstIntPtr VstHostedPlugin::hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt) {
  switch (opcode) {
    case audioMasterAutomate:
      lastAutomatedIndex_.store(index);
      lastAutomatedValue_.store(opt);
      return 0;
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterGetTime:
      (void)value;
      // Hands out the member itself, so the pointer lasts as long as this object and shows later
      // changes.
      return reinterpret_cast<VstIntPtr>(&timeInfo_);
    case audioMasterProcessEvents:
      return 1;  // accepted and dropped: this host routes no MIDI
    case audioMasterIOChanged:
      ioChangedCount_.fetch_add(1);
      return 1;
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize:
      return blockSize_;
    case audioMasterGetVendorString:
      copyBounded(ptr, identity_.vendor, kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetProductString:
      copyBounded(ptr, identity_.product, kVstMaxProductStrLen);
      return 1;
    case audioMasterGetVendorVersion:
      return identity_.vendorVersion;
    case audioMasterCanDo: {
      if (!ptr) return 0;
      const char* text = static_cast<const char*>(ptr);
      for (const char* yes : {"sendVstTimeInfo", "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                              "receiveVstMidiEvent"}) {
        if (std::strcmp(text, yes) == 0) return 1;
      }
      return 0;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay:
      return 1;
    default:
      return 0;
  }
}
