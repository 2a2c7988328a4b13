#pragma once
// Host side of our VST 2 layer: loading a plug-in library, creating its plug-in through
// the library's entry with our host callback, and driving it through its dispatcher and
// process entries. Used by the command-line host and by the standalone program.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/aeffect.h"

// The entry of an open library: `VSTPluginMain`, or `main` only when that is absent.
// `name` (when given) receives the name found.
VstPluginMainProc vstFindEntry(void* libraryHandle, std::string* name = nullptr);

// A loaded plug-in library. The entry is `VSTPluginMain`, or `main` for libraries that
// export only the older name.
class VstLibrary {
 public:
  // None when the library cannot be loaded or has neither entry; `error` says why.
  static std::unique_ptr<VstLibrary> load(const std::string& path, std::string* error = nullptr);
  ~VstLibrary();
  VstLibrary(const VstLibrary&) = delete;
  VstLibrary& operator=(const VstLibrary&) = delete;

  VstPluginMainProc entry() const { return entry_; }
  const std::string& entryName() const { return entryName_; }
  const std::string& path() const { return path_; }

 private:
  VstLibrary(void* handle, VstPluginMainProc entry, std::string entryName, std::string path)
      : handle_(handle), entry_(entry), entryName_(std::move(entryName)), path_(std::move(path)) {}
  void* handle_;
  VstPluginMainProc entry_;
  std::string entryName_;
  std::string path_;
};

// What the host tells a plug-in about itself.
struct VstHostIdentity {
  std::string vendor = "Velmor Project";
  std::string product = "vsthost";
  VstInt32 vendorVersion = 1;
};

// One hosted plug-in instance and the host callback that serves it. The plug-in's calls
// of the callback reach the virtual `hostCallback`, which hosts may extend.
class VstHostedPlugin {
 public:
  explicit VstHostedPlugin(VstHostIdentity identity = {});
  virtual ~VstHostedPlugin();
  VstHostedPlugin(const VstHostedPlugin&) = delete;
  VstHostedPlugin& operator=(const VstHostedPlugin&) = delete;

  // Calls the entry with our callback. False when it gives no plug-in or a record
  // without the magic; `error` says why.
  bool create(VstPluginMainProc entry, std::string* error = nullptr);
  // Sends effClose (the plug-in deletes itself) once; also done by the destructor.
  void close();

  AEffect* effect() const { return effect_; }
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);

  // effOpen, sample rate and block size, then resume and startProcess.
  void start(double sampleRate, VstInt32 blockSize);
  // stopProcess and suspend.
  void stop();
  // Replacing when the plug-in can, else the accumulating entry over cleared outputs.
  void process(float** inputs, float** outputs, VstInt32 frames);

  // Texts the plug-in reports, bounded and always terminated.
  std::string effectName();
  std::string vendorString();
  std::string productString();
  std::string parameterName(VstInt32 index);
  std::string parameterDisplay(VstInt32 index);
  std::string parameterLabel(VstInt32 index);
  VstInt32 vendorVersion();
  VstInt32 vstVersion();
  VstInt32 canDo(const char* text);

  // The transport the host reports through audioMasterGetTime.
  VstTimeInfo& timeInfo() { return timeInfo_; }
  double sampleRate() const { return sampleRate_; }
  VstInt32 blockSize() const { return blockSize_; }
  const VstHostIdentity& identity() const { return identity_; }

  // Last automation the plug-in reported (index -1 before any).
  VstInt32 lastAutomatedIndex() const { return lastAutomatedIndex_.load(); }
  float lastAutomatedValue() const { return lastAutomatedValue_.load(); }
  int ioChangedCount() const { return ioChangedCount_.load(); }

 protected:
  virtual VstIntPtr hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  static VstIntPtr callbackEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);
  std::string textQuery(VstInt32 opcode, VstInt32 index);

  VstHostIdentity identity_;
  AEffect* effect_ = nullptr;
  double sampleRate_ = 44100.0;
  VstInt32 blockSize_ = 512;
  bool started_ = false;
  VstTimeInfo timeInfo_{};
  std::atomic<VstInt32> lastAutomatedIndex_{-1};
  std::atomic<float> lastAutomatedValue_{0.0f};
  std::atomic<int> ioChangedCount_{0};
};
