#pragma once
// The library's plug-in group and its effect types. A plug-in library's entry makes one
// group through the plug-in's factory; the host initialises it (the group then creates
// its effect types), lists the types and creates processes through their creators.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtas/plugin_views.h"
#include "platform/rtas/rtas_types.h"

class CEffectProcess;
class IDaeHost;

using EffectProcessCreator = CEffectProcess* (*)();

class CEffectType {
 public:
  CEffectType(OSType typeId, OSType productId, uint32_t category);
  virtual ~CEffectType() = default;

  void DefineTypeNames(const char* names) { names_ = names ? names : ""; }
  void DefineSetting(int32_t setting) { settings_.push_back(setting); }
  void AddGestalt(int32_t capability) { capabilities_.push_back(capability); }
  void DefineStemFormats(int32_t input, int32_t output) {
    inputStem_ = input;
    outputStem_ = output;
  }
  void AttachEffectProcessCreator(EffectProcessCreator creator) { creator_ = creator; }
  void AttachPageTable(const char* name) { pageTable_ = name ? name : ""; }

  OSType GetTypeID() const { return typeId_; }
  OSType GetProductID() const { return productId_; }
  uint32_t GetCategory() const { return category_; }
  const std::string& GetTypeNames() const { return names_; }
  // The first of the names.
  std::string GetTypeName() const { return names_.substr(0, names_.find('\n')); }
  const std::vector<int32_t>& GetSettings() const { return settings_; }
  const std::vector<int32_t>& GetCapabilities() const { return capabilities_; }
  int32_t GetInputStem() const { return inputStem_; }
  int32_t GetOutputStem() const { return outputStem_; }
  int32_t GetInputChannels() const { return rtasStemChannels(inputStem_); }
  int32_t GetOutputChannels() const { return rtasStemChannels(outputStem_); }
  const std::string& GetPageTable() const { return pageTable_; }
  // A new process of this type (none when the creator makes none).
  CEffectProcess* CreateProcess() const { return creator_ ? creator_() : nullptr; }

 private:
  OSType typeId_, productId_;
  uint32_t category_;
  std::string names_;
  std::vector<int32_t> settings_;
  std::vector<int32_t> capabilities_;
  int32_t inputStem_ = kRtasStemStereo, outputStem_ = kRtasStemStereo;
  EffectProcessCreator creator_ = nullptr;
  std::string pageTable_;
};

class CEffectTypeRTAS : public CEffectType {
 public:
  using CEffectType::CEffectType;
};

class CEffectGroup {
 public:
  CEffectGroup() = default;
  virtual ~CEffectGroup() = default;
  CEffectGroup(const CEffectGroup&) = delete;
  CEffectGroup& operator=(const CEffectGroup&) = delete;

  virtual void CreateEffectTypes() = 0;
  // The library's initialisation: the plug-in's effect types are created here.
  virtual void Initialize();

  void DefineManufacturerNamesAndID(const char* names, OSType id) {
    manufacturerNames_ = names ? names : "";
    manufacturerId_ = id;
  }
  void DefinePlugInNamesAndVersion(const char* names, int32_t version) {
    plugInNames_ = names ? names : "";
    version_ = version;
  }
  void AddGestalt(int32_t capability) { capabilities_.push_back(capability); }
  // Takes the type.
  void AddEffectType(CEffectType* type) { types_.emplace_back(type); }
  void RegisterCustomView(const char* name, CustomViewCreator creator) { views_[name] = creator; }

  const std::string& GetManufacturerNames() const { return manufacturerNames_; }
  OSType GetManufacturerID() const { return manufacturerId_; }
  const std::string& GetPlugInNames() const { return plugInNames_; }
  int32_t GetVersion() const { return version_; }
  const std::vector<int32_t>& GetCapabilities() const { return capabilities_; }
  bool IsInitialized() const { return initialized_; }
  int32_t GetEffectTypeCount() const { return static_cast<int32_t>(types_.size()); }
  CEffectType* GetEffectType(int32_t index) const;
  // The custom view a reference "!Name[('Id')]" names, made by its registered creator;
  // none for an unknown name.
  CCustomView* CreateCustomView(const std::string& reference) const;
  bool HasCustomView(const std::string& name) const { return views_.count(name) != 0; }

 private:
  std::string manufacturerNames_;
  OSType manufacturerId_ = 0;
  std::string plugInNames_;
  int32_t version_ = 0;
  std::vector<int32_t> capabilities_;
  std::vector<std::unique_ptr<CEffectType>> types_;
  std::map<std::string, CustomViewCreator> views_;
  bool initialized_ = false;
};

// A group whose processes may take part in MIDI.
class CEffectGroupMIDI : public CEffectGroup {};

// ---- the plug-in library's entry

using PlugInGroupFactory = CEffectGroup* (*)();

// The entry every plug-in library exports under kRtasEntryName: the host's DAE in, the
// group out. The library's part is rtasLibraryEntry, which the exported function calls
// with the plug-in's group factory.
using RtasEntryProc = ComponentResult (*)(IDaeHost* dae, CEffectGroup** group);
constexpr const char* kRtasEntryName = "RTASPlugInEntry";
// Makes the group (kRtasErrNoPlugInGroup when the factory makes none) and notes the
// module that holds `anchor` as the library's module.
ComponentResult rtasLibraryEntry(PlugInGroupFactory factory, IDaeHost* dae, CEffectGroup** group, const void* anchor);

// The module handle of the plug-in library (0 before its entry ran).
rtas::sys::ModuleHandle rtasModuleHandle();
void setRtasModuleHandle(rtas::sys::ModuleHandle handle);
