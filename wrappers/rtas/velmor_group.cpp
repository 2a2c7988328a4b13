/*
 * Builds the plug-in group and its effect types and supplies the functions that create them. The
 * group's constructor sets the maker, product and version, CreateEffectTypes turns a table of rows
 * into registered types, and Initialize adds the custom view's factory. Processes come later,
 * through the creator function attached to each type.
 */
#include "wrappers/rtas/velmor_group.h"

#include <new>

#include "shell/support/trace_log.h"
#include "wrappers/common/velmor_identity.h"
#include "wrappers/rtas/velmor_process.h"

using namespace wrappers;

CEffectGroup* NewVelmorGroup() { return new (std::nothrow) CVelmorGroup; }

// An exception from the constructor ends here as a null result, so it can't unwind into the
// caller.
CEffectProcess* NewVelmorProcess() {
  try {
    return new CVelmorProcess(0);
  } catch (...) {
    return nullptr;
  }
}

CEffectProcess* NewVelmorMixdownProcess() {
  try {
    return new CVelmorProcess(1);
  } catch (...) {
    return nullptr;
  }
}

CVelmorGroup::CVelmorGroup() {
  DefineManufacturerNamesAndID(kVelmorManufacturerNames, kVelmorManufacturerId);
  DefinePlugInNamesAndVersion(kVelmorPlugInNames, 1);
  debugTrace("CVelmorGroup\n");
  AddGestalt(kGroupCapability);
}

CVelmorGroup::~CVelmorGroup() { debugTrace("~CVelmorGroup\n"); }

void CVelmorGroup::CreateEffectTypes() {
  debugTrace("CVelmorGroup::CreateEffectTypes\n");
  const OSType plugInId = kVelmorPlugInId;
  struct TypeRow {
    OSType id;
    const char* names;
    int32_t input, output;
  };
  const TypeRow rows[] = {
      {kMonoTypeId, kVelmorMonoTypeNames, kRtasStemMono, kRtasStemMono},
      {kStereoTypeId, kVelmorStereoTypeNames, kRtasStemStereo, kRtasStemStereo},
      {kMonoStereoTypeId, kVelmorMonoStereoTypeNames, kRtasStemMono, kRtasStemStereo},
  };
  for (const TypeRow& row : rows) {
    // A row without names is left out, which moves the later types down one index.
    if (!row.names) continue;
    auto* type = new CEffectTypeRTAS(row.id, plugInId, kRtasEffectCategoryEffect);
    type->DefineTypeNames(row.names);
    type->DefineSetting(kTypeSetting);
    type->AddGestalt(kTypeCapability);
    type->DefineStemFormats(row.input, row.output);
    type->AttachEffectProcessCreator(&NewVelmorProcess);
    type->AttachPageTable(kVelmorPageTable);
    // Added after kTypeCapability, so the type lists 8, 48, 55 in that order.
    for (int32_t capability : kTypeLateCapabilities) type->AddGestalt(capability);
    AddEffectType(type);
  }
}

namespace {
CCustomView* newTemplateView() { return new CTemplateNoUIView; }
}  // namespace

void CVelmorGroup::Initialize() {
  debugTrace("CVelmorGroup::Initialize\n");
  CEffectGroupMIDI::Initialize();
  RegisterCustomView(kCustomViewName, &newTemplateView);
}
