/*
 * Records what a plug-in declares about its effects so that the host can read it back. The
 * collection and the effect descriptor make their children and own them, but making a child does
 * not publish it: a descriptor from NewDescriptor shows up in effects() only after AddEffect, and
 * a component in components() only after AddComponent. The field calls of a component build a
 * record and pass it to declare, which alone writes the field table. Refused calls return an error
 * code and leave the records unchanged.
 */
#include "platform/aax/description.h"

#include <algorithm>

namespace {
// Accepts 0 up to kAaxContextFieldCount - 1, the indexes of the fields_ array.
bool validField(int32_t field) { return field >= 0 && field < kAaxContextFieldCount; }
// Members other than the kind keep their defaults, such as nodeType -1 and size 0.
AaxFieldRecord fieldOf(AaxFieldKind kind) {
  AaxFieldRecord r;
  r.kind = kind;
  return r;
}
}  // namespace

// A repeated property overwrites the earlier value.
AAX_Result AAX_CPropertyMap::AddProperty(int32_t property, int32_t value) {
  properties_[property] = value;
  return kAaxSuccess;
}

bool AAX_CPropertyMap::GetProperty(int32_t property, int32_t* value) const {
  auto it = properties_.find(property);
  if (it == properties_.end()) return false;
  // A null value pointer is allowed, for a caller that only asks whether the property is there.
  if (value) *value = it->second;
  return true;
}

// The range test comes first so that a bad index never reaches the array. kNone marks a free slot,
// so a record of another kind blocks the field for good.
AAX_Result AAX_CComponentDescriptor::declare(int32_t field, AaxFieldRecord record) {
  // A field is declared once; a second declaration is the plug-in's mistake.
  if (!validField(field) || fields_[field].kind != AaxFieldKind::kNone) return kAaxErrInvalidArgument;
  fields_[field] = std::move(record);
  return kAaxSuccess;
}

AAX_Result AAX_CComponentDescriptor::AddAudioIn(int32_t field) { return declare(field, fieldOf(AaxFieldKind::kAudioIn)); }
AAX_Result AAX_CComponentDescriptor::AddAudioOut(int32_t field) { return declare(field, fieldOf(AaxFieldKind::kAudioOut)); }
AAX_Result AAX_CComponentDescriptor::AddAudioBufferLength(int32_t field) {
  return declare(field, fieldOf(AaxFieldKind::kBufferLength));
}
AAX_Result AAX_CComponentDescriptor::AddClock(int32_t field) { return declare(field, fieldOf(AaxFieldKind::kClock)); }

AAX_Result AAX_CComponentDescriptor::AddMIDINode(int32_t field, int32_t nodeType, const char* name,
                                                 uint32_t channelMask) {
  // Checked before declare, so a refused type leaves the field free for another try.
  if (nodeType < kAaxMidiNodeLocalInput || nodeType > kAaxMidiNodeTransport) return kAaxErrInvalidArgument;
  AaxFieldRecord r = fieldOf(AaxFieldKind::kMidiNode);
  r.nodeType = nodeType;
  r.name = name ? name : "";
  r.channelMask = channelMask;
  return declare(field, std::move(r));
}

AAX_Result AAX_CComponentDescriptor::AddPrivateData(int32_t field, uint32_t size) {
  AaxFieldRecord r = fieldOf(AaxFieldKind::kPrivateData);
  r.size = size;
  return declare(field, std::move(r));
}

AAX_Result AAX_CComponentDescriptor::AddMeters(int32_t field, const AAX_CTypeID* ids, uint32_t count) {
  // A null list is accepted only with a count of 0, which gives an empty meterIds.
  if (!ids && count) return kAaxErrInvalidArgument;
  AaxFieldRecord r = fieldOf(AaxFieldKind::kMeters);
  r.meterIds.assign(ids, ids + count);
  return declare(field, std::move(r));
}

// The placeholder occupies its slot like a real field, so a later declaration there is refused.
AAX_Result AAX_CComponentDescriptor::AddReservedField(int32_t field, uint32_t size) {
  AaxFieldRecord r = fieldOf(AaxFieldKind::kPlaceholder);
  r.size = size;
  return declare(field, std::move(r));
}

AAX_Result AAX_CComponentDescriptor::AddAuxOutputStem(const char* name, int32_t format) {
  auxStems_.push_back({name ? name : "", format});
  return kAaxSuccess;
}

// The map is held by unique_ptr, so its address stays valid when maps_ grows.
AAX_CPropertyMap* AAX_CComponentDescriptor::NewPropertyMap() {
  maps_.push_back(std::make_unique<AAX_CPropertyMap>());
  return maps_.back().get();
}

AAX_Result AAX_CComponentDescriptor::AddProcessProc_Native(AAX_RenderProc proc, const AAX_CPropertyMap* properties) {
  if (!proc) return kAaxErrNullObject;
  // Only the map's address is kept: properties added to it later are seen through the record, and
  // it must outlive the record's use. Null is stored as it is.
  procs_.push_back({proc, properties});
  return kAaxSuccess;
}

AAX_Result AAX_CEffectDescriptor::AddName(const char* name) {
  if (!name) return kAaxErrNullObject;
  names_.emplace_back(name);
  return kAaxSuccess;
}

AAX_Result AAX_CEffectDescriptor::AddCategory(uint32_t category) {
  categories_.push_back(category);
  return kAaxSuccess;
}

AAX_Result AAX_CEffectDescriptor::AddResourceInfo(int32_t type, const char* file) {
  if (!file) return kAaxErrNullObject;
  resources_.push_back({type, file});
  return kAaxSuccess;
}

AAX_Result AAX_CEffectDescriptor::AddProcPtr(void* proc, int32_t procId) {
  if (!proc) return kAaxErrNullObject;
  // A second procedure under the same id replaces the first.
  procs_[procId] = proc;
  return kAaxSuccess;
}

void* AAX_CEffectDescriptor::procPtr(int32_t procId) const {
  auto it = procs_.find(procId);
  return it == procs_.end() ? nullptr : it->second;
}

AAX_CComponentDescriptor* AAX_CEffectDescriptor::NewComponentDescriptor() {
  made_.push_back(std::make_unique<AAX_CComponentDescriptor>());
  return made_.back().get();
}

AAX_Result AAX_CEffectDescriptor::AddComponent(AAX_CComponentDescriptor* component) {
  if (!component) return kAaxErrNullObject;
  components_.push_back(component);
  return kAaxSuccess;
}

AAX_CEffectDescriptor* AAX_CCollection::NewDescriptor() {
  made_.push_back(std::make_unique<AAX_CEffectDescriptor>());
  return made_.back().get();
}

AAX_Result AAX_CCollection::AddEffect(const char* effectId, AAX_CEffectDescriptor* descriptor) {
  if (!effectId || !descriptor) return kAaxErrNullObject;
  // Ids are unique within the collection: a second "a.b" is refused and the first stays.
  if (effect(effectId)) return kAaxErrInvalidArgument;
  effects_.push_back({effectId, descriptor});
  return kAaxSuccess;
}

AAX_Result AAX_CCollection::SetManufacturerName(const char* name) {
  if (!name) return kAaxErrNullObject;
  manufacturer_ = name;
  return kAaxSuccess;
}

AAX_Result AAX_CCollection::AddPackageName(const char* name) {
  if (!name) return kAaxErrNullObject;
  packageNames_.emplace_back(name);
  return kAaxSuccess;
}

AAX_Result AAX_CCollection::SetPackageVersion(uint32_t version) {
  packageVersion_ = version;
  return kAaxSuccess;
}

const AAX_CEffectDescriptor* AAX_CCollection::effect(const std::string& effectId) const {
  auto it = std::find_if(effects_.begin(), effects_.end(), [&](const AaxEffectRecord& e) { return e.id == effectId; });
  return it == effects_.end() ? nullptr : it->descriptor;
}
