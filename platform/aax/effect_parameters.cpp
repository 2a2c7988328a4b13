/*
 * Connects one effect instance to the host's controller and saves and restores its state as a
 * chunk. Initialize has to come first, since it runs EffectInit, where a derived class can add its
 * parameters, and the chunk's layout follows from them. The chunk is a plain array of doubles with
 * no identifiers, so a value is matched to its parameter by position alone. Saving and restoring
 * thus need the same parameters in the same order.
 */
#include "platform/aax/effect_parameters.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/aax/live_objects.h"

AAX_CEffectParameters::AAX_CEffectParameters() { aaxLiveObjects().fetch_add(1); }
AAX_CEffectParameters::~AAX_CEffectParameters() { aaxLiveObjects().fetch_sub(1); }

int AAX_CEffectParameters::liveObjects() { return aaxLiveObjects().load(); }

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
  if (!controller) return kAaxErrNullObject;
  controller_ = controller;
  // Set before EffectInit so that parameters added there, and code in it that changes them,
  // already have the delegate.
  mParameterManager.SetAutomationDelegate(controller->GetAutomationDelegate());
  const AAX_Result r = EffectInit();
  // Parameters made in EffectInit join the automation too.
  mParameterManager.SetAutomationDelegate(controller->GetAutomationDelegate());
  return r;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(int32_t, void* data, uint32_t size) const {
  if (!data) return kAaxErrNullObject;
  std::memset(data, 0, size);
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value, int32_t) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return kAaxErrInvalidParameterId;
  // Stores directly instead of calling SetNormalizedValue, which could post the host's own value
  // back to its automation.
  p->UpdateNormalizedValue(value);
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
  if (!count) return kAaxErrNullObject;
  *count = 1;
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
  if (!id) return kAaxErrNullObject;
  if (index != 0) return kAaxErrInvalidChunkIndex;
  *id = kAaxControlsChunkId;
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
  if (id != kAaxControlsChunkId) return kAaxErrInvalidChunkId;
  if (!size) return kAaxErrNullObject;
  *size = static_cast<uint32_t>(NumberOfParameters()) * sizeof(double);
  return kAaxSuccess;
}

// fSize is the room on entry and the data size on return. With two parameters 16 bytes are needed:
// an fSize of 8 is raised to 16 and the call fails before any value is written.
AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
  if (id != kAaxControlsChunkId) return kAaxErrInvalidChunkId;
  if (!chunk) return kAaxErrNullObject;
  const int32_t needed = NumberOfParameters() * static_cast<int32_t>(sizeof(double));
  if (chunk->fSize < needed) {
    chunk->fSize = needed;
    return kAaxErrChunkTooLarge;
  }
  for (int32_t i = 0; i < NumberOfParameters(); ++i) {
    const double v = ParameterAt(i)->GetNormalizedValue();
    std::memcpy(chunk->fData + static_cast<size_t>(i) * sizeof(double), &v, sizeof(double));
  }
  chunk->fSize = needed;
  chunk->fChunkID = id;
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
  if (id != kAaxControlsChunkId) return kAaxErrInvalidChunkId;
  if (!chunk) return kAaxErrNullObject;
  // Takes whole doubles only: 20 bytes with three parameters give two values, and the third
  // parameter keeps its own. Surplus data is ignored.
  const int32_t n = std::min<int32_t>(NumberOfParameters(), chunk->fSize / static_cast<int32_t>(sizeof(double)));
  for (int32_t i = 0; i < n; ++i) {
    double v = 0.0;
    std::memcpy(&v, chunk->fData + static_cast<size_t>(i) * sizeof(double), sizeof(double));
    // Goes through the virtual call, so an override sees the restored values too.
    UpdateParameterNormalizedValue(ParameterAt(i)->Identifier().c_str(), v, 0);
  }
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const {
  if (!chunk || !equal) return kAaxErrNullObject;
  if (chunk->fChunkID != kAaxControlsChunkId) return kAaxErrInvalidChunkId;
  uint32_t size = 0;
  GetChunkSize(kAaxControlsChunkId, &size);
  // The values are compared as bytes, so 0.0 and -0.0 count as different.
  std::vector<double> mine(static_cast<size_t>(NumberOfParameters()));
  for (int32_t i = 0; i < NumberOfParameters(); ++i) mine[static_cast<size_t>(i)] = ParameterAt(i)->GetNormalizedValue();
  *equal = chunk->fSize == static_cast<int32_t>(size) && std::memcmp(chunk->fData, mine.data(), size) == 0;
  return kAaxSuccess;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(std::string* id) const {
  if (!id) return kAaxErrNullObject;
  *id = mParameterManager.GetParameterByID(kAaxMasterBypassId) ? kAaxMasterBypassId : "";
  return kAaxSuccess;
}
