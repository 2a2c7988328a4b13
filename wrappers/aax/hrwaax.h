#pragma once
// The effect-parameters object of the VST-in-AAX wrapper, one per instance: it owns the
// plug-in (made with the emulated VST host callback), maps the AAX parameters onto the
// plug-in's parameters and a master bypass, keeps the plug-in's state chunk as the
// chunk 'vstc', renders a context through the plug-in's replacing process and answers
// the plug-in's host requests from the AAX side.

#include <atomic>
#include <memory>

#include "platform/aax/effect_parameters.h"
#include "platform/aax/midi_transport.h"
#include "wrappers/common/emulated_vst_host.h"
#include "wrappers/common/wrapped_plugin.h"

class HRWAAX_GUI;

constexpr AAX_CTypeID kVstChunkId = aaxFourCC("vstc");
// The longest block one processReplacing call gets.
constexpr int32_t kMaxPluginBlock = 1024;
// The most channels a render passes on.
constexpr int32_t kMaxRenderChannels = 32;
// Musical positions count this many ticks per quarter note unless the transport says.
constexpr double kDefaultTicksPerQuarter = 960000.0;
constexpr int32_t kParameterIdCapacity = 32;
constexpr int32_t kParameterNameCapacity = 64;

// The context's private block holds the instance's address in its first word.
class HRWAAX_CInstr : public AAX_CEffectParameters {
 public:
  AAX_Result ResetFieldData(int32_t fieldIndex, void* data, uint32_t size) const override;
};

class HRWAAX : public HRWAAX_CInstr, public wrappers::EmulatedHostOwner {
 public:
  HRWAAX();
  ~HRWAAX() override;

  AAX_Result EffectInit() override;
  AAX_Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source) override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
  AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const override;

  // One block of this instance (the render callback's per-instance step).
  virtual void RenderAudio(AAX_Context* context);
  // The AAX identifier of VST parameter `index` (empty: none) into a buffer of
  // kParameterIdCapacity; may rewrite the name (a buffer of kParameterNameCapacity).
  virtual void parameterIdFromIndex(char* id, int32_t index, char* name);
  // The VST index of an identifier, or -1.
  virtual int32_t parameterIndexFromId(const char* id);

  // Fills the time record from the last render's transport; false without one.
  bool getTimeInfo(VstInt32 requestFlags, VstTimeInfo* record);
  void sendMidiToHost(const VstEvents* events);

  AEffect* effect() const { return effect_; }
  wrappers::WrappedPlugin* plugin() const { return plugin_.get(); }
  AAX_IParameter* bypassParameter() const { return bypass_; }
  bool pluginHandlesBypass() const { return pluginHandlesBypass_; }
  const VstTimeInfo& timeInfoRecord() const { return timeInfo_; }
  HRWAAX_GUI* gui() const { return gui_; }
  void setGUI(HRWAAX_GUI* gui) { gui_ = gui; }

 protected:
  // ---- the emulated host
  void automate(VstInt32 index, float value) override;
  void beginEdit(VstInt32 index) override;
  void endEdit(VstInt32 index) override;
  VstTimeInfo* timeInfo(VstInt32 requestFlags) override;
  void sendEvents(VstEvents* events) override;
  void ioChanged(AEffect* effect) override;
  VstIntPtr sizeWindow(VstInt32 width, VstInt32 height) override;
  const char* vendorString() override { return "Avid"; }
  const char* productString() override { return "ProTools"; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const;

 private:
  // The manager's parameter that stands for VST parameter `index`.
  AAX_IParameter* parameterForVstIndex(VstInt32 index) const;

  AAX_IParameter* bypass_ = nullptr;
  std::unique_ptr<wrappers::WrappedPlugin> plugin_;
  AEffect* effect_ = nullptr;
  std::atomic<AAX_ITransport*> transport_{nullptr};
  std::atomic<AAX_IMIDINode*> midiOutput_{nullptr};
  VstTimeInfo timeInfo_{};
  // The plug-in's chunk of the last size request (the plug-in owns the bytes).
  mutable void* chunkData_ = nullptr;
  mutable int32_t chunkSize_ = 0;
  bool pluginHandlesBypass_ = false;
  bool lastBypass_ = false;
  HRWAAX_GUI* gui_ = nullptr;
};

// The product's effect: its four parameters under their own identifiers.
class HRWAAX_Velmor final : public HRWAAX {
 public:
  void parameterIdFromIndex(char* id, int32_t index, char* name) override;
  int32_t parameterIndexFromId(const char* id) override;
};

// The native render callback.
void renderInstances(AAX_Context* const instancesBegin[], const void* instancesEnd);

// What the effect description enabled, for every instance of the module.
struct AaxNodeFlags {
  std::atomic<bool> midiInput{false};
  std::atomic<bool> midiOutput{false};
  std::atomic<bool> transport{false};
};
AaxNodeFlags& aaxNodeFlags();
