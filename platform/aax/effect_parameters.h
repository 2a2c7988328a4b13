#pragma once
// The effect-parameters object of one effect instance: the host calls Initialize with
// its controller, which calls EffectInit; parameters live in the manager; the chunk
// calls carry the instance's state; ResetFieldData fills the context's private blocks.
// The default chunk is the controls-state chunk: every parameter's normalized value in
// the manager's order.

#include <cstdint>
#include <string>

#include "platform/aax/controller.h"
#include "platform/aax/parameters.h"

constexpr AAX_CTypeID kAaxControlsChunkId = aaxFourCC("ctls");
// The id the master-bypass query looks for.
constexpr const char* kAaxMasterBypassId = "MasterBypassID";

// A chunk as host and plug-in pass it: the head, then fSize bytes of data. On a GetChunk
// call the host sets fSize to the room it made for the data (as GetChunkSize told it);
// the plug-in writes the data's real size.
struct AAX_SPlugInChunkHeader {
  int32_t fSize;
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  char fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader {
  char fData[1];
};
constexpr int32_t kAaxChunkHeaderSize = static_cast<int32_t>(sizeof(AAX_SPlugInChunkHeader));

class AAX_CEffectParameters {
 public:
  AAX_CEffectParameters();
  virtual ~AAX_CEffectParameters();
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // Keeps the controller, links the parameters to its automation, runs EffectInit.
  AAX_Result Initialize(AAX_IController* controller);
  virtual AAX_Result EffectInit() { return kAaxSuccess; }
  // Zero-fills the block.
  virtual AAX_Result ResetFieldData(int32_t fieldIndex, void* data, uint32_t size) const;
  // Stores the host's value in the parameter of that identifier.
  virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source);
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const;
  virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const;
  virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const;
  virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const;
  // kAaxMasterBypassId when a parameter of that identifier exists, else empty.
  virtual AAX_Result GetMasterBypassParameter(std::string* id) const;

  // For the host: the parameters in their order.
  int32_t NumberOfParameters() const { return mParameterManager.NumParameters(); }
  AAX_IParameter* ParameterAt(int32_t position) const { return mParameterManager.GetParameter(position); }
  AAX_IParameter* ParameterByID(const char* id) const { return mParameterManager.GetParameterByID(id); }
  AAX_IController* Controller() const { return controller_; }

  // Effect-parameters and GUI objects alive in this module.
  static int liveObjects();

 protected:
  AAX_CParameterManager mParameterManager;

 private:
  AAX_IController* controller_ = nullptr;
};
