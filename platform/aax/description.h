#pragma once
// What a plug-in library describes of its effects: the collection the registration
// entry fills, an effect descriptor per effect (names, category, resources, factories,
// components), the component descriptor of its algorithm (context fields, MIDI nodes,
// stems, the render procedure with its property map) and property maps. The plug-in
// fills them through the calls; the host reads the records back.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/aax_types.h"

class AAX_CPropertyMap {
 public:
  virtual ~AAX_CPropertyMap() = default;
  virtual AAX_Result AddProperty(int32_t property, int32_t value);
  // False when the map does not hold the property.
  bool GetProperty(int32_t property, int32_t* value) const;
  const std::map<int32_t, int32_t>& properties() const { return properties_; }

 private:
  std::map<int32_t, int32_t> properties_;
};

struct AaxFieldRecord {
  AaxFieldKind kind = AaxFieldKind::kNone;
  int32_t nodeType = -1;  // MIDI nodes
  std::string name;
  uint32_t channelMask = 0;
  uint32_t size = 0;  // private data and placeholders
  std::vector<AAX_CTypeID> meterIds;
};

struct AaxAuxStemRecord {
  std::string name;
  int32_t format = 0;
};

struct AaxProcessProcRecord {
  AAX_RenderProc native = nullptr;
  const AAX_CPropertyMap* properties = nullptr;
};

class AAX_CComponentDescriptor {
 public:
  virtual ~AAX_CComponentDescriptor() = default;
  virtual AAX_Result AddAudioIn(int32_t field);
  virtual AAX_Result AddAudioOut(int32_t field);
  virtual AAX_Result AddAudioBufferLength(int32_t field);
  virtual AAX_Result AddClock(int32_t field);
  virtual AAX_Result AddMIDINode(int32_t field, int32_t nodeType, const char* name, uint32_t channelMask);
  virtual AAX_Result AddPrivateData(int32_t field, uint32_t size);
  virtual AAX_Result AddMeters(int32_t field, const AAX_CTypeID* ids, uint32_t count);
  virtual AAX_Result AddReservedField(int32_t field, uint32_t size);
  virtual AAX_Result AddAuxOutputStem(const char* name, int32_t format);
  // The map belongs to the descriptor; none when it cannot make one.
  virtual AAX_CPropertyMap* NewPropertyMap();
  virtual AAX_Result AddProcessProc_Native(AAX_RenderProc proc, const AAX_CPropertyMap* properties);

  const AaxFieldRecord& field(int32_t index) const { return fields_[static_cast<size_t>(index)]; }
  const std::vector<AaxAuxStemRecord>& auxOutputStems() const { return auxStems_; }
  const std::vector<AaxProcessProcRecord>& processProcs() const { return procs_; }

 private:
  AAX_Result declare(int32_t field, AaxFieldRecord record);
  AaxFieldRecord fields_[kAaxContextFieldCount];
  std::vector<AaxAuxStemRecord> auxStems_;
  std::vector<std::unique_ptr<AAX_CPropertyMap>> maps_;
  std::vector<AaxProcessProcRecord> procs_;
};

struct AaxResourceRecord {
  int32_t type;
  std::string file;
};

class AAX_CEffectDescriptor {
 public:
  virtual ~AAX_CEffectDescriptor() = default;
  virtual AAX_Result AddName(const char* name);
  virtual AAX_Result AddCategory(uint32_t category);
  virtual AAX_Result AddResourceInfo(int32_t type, const char* file);
  virtual AAX_Result AddProcPtr(void* proc, int32_t procId);
  // The component belongs to the effect descriptor; none when it cannot make one.
  virtual AAX_CComponentDescriptor* NewComponentDescriptor();
  virtual AAX_Result AddComponent(AAX_CComponentDescriptor* component);

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<uint32_t>& categories() const { return categories_; }
  const std::vector<AaxResourceRecord>& resources() const { return resources_; }
  // None when no procedure of the id was added.
  void* procPtr(int32_t procId) const;
  const std::vector<const AAX_CComponentDescriptor*>& components() const { return components_; }

 private:
  std::vector<std::string> names_;
  std::vector<uint32_t> categories_;
  std::vector<AaxResourceRecord> resources_;
  std::map<int32_t, void*> procs_;
  std::vector<std::unique_ptr<AAX_CComponentDescriptor>> made_;
  std::vector<const AAX_CComponentDescriptor*> components_;
};

struct AaxEffectRecord {
  std::string id;
  const AAX_CEffectDescriptor* descriptor;
};

class AAX_CCollection {
 public:
  virtual ~AAX_CCollection() = default;
  // The descriptor belongs to the collection; none when it cannot make one.
  virtual AAX_CEffectDescriptor* NewDescriptor();
  virtual AAX_Result AddEffect(const char* effectId, AAX_CEffectDescriptor* descriptor);
  virtual AAX_Result SetManufacturerName(const char* name);
  virtual AAX_Result AddPackageName(const char* name);
  virtual AAX_Result SetPackageVersion(uint32_t version);

  const std::vector<AaxEffectRecord>& effects() const { return effects_; }
  // None when no effect of the id was added.
  const AAX_CEffectDescriptor* effect(const std::string& effectId) const;
  const std::string& manufacturerName() const { return manufacturer_; }
  const std::vector<std::string>& packageNames() const { return packageNames_; }
  uint32_t packageVersion() const { return packageVersion_; }

 private:
  std::vector<std::unique_ptr<AAX_CEffectDescriptor>> made_;
  std::vector<AaxEffectRecord> effects_;
  std::string manufacturer_;
  std::vector<std::string> packageNames_;
  uint32_t packageVersion_ = 0;
};
