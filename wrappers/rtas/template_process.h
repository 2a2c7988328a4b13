#pragma once
// The generic VST-in-RTAS process: one per plug-in instance. It makes the custom view
// that owns the plug-in, maps the library's controls onto the plug-in's parameters and
// bypass, keeps the plug-in's state chunk as the chunk 'vstc', passes sample rate,
// block size and latency, renders through the plug-in's replacing process, passes MIDI
// both ways, answers time requests from the DAE's transport and hosts the view.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtas/effect_process.h"
#include "wrappers/rtas/template_custom_ui.h"
#include "wrappers/rtas/template_interfaces.h"

constexpr OSType kVstChunkId = rtasCode("vstc");
constexpr const char* kVstChunkName = "VSTChunk";
constexpr int32_t kVstChunkRegistration = -152;
// Musical positions from the DAE count this many ticks per quarter note.
constexpr double kTicksPerQuarter = 960000.0;
// The block size a host that reports no quantum gets.
constexpr int32_t kDefaultQuantum = 32;
// The most channels a render call passes on.
constexpr int32_t kMaxRenderChannels = 32;

class CTemplateNoUIProcess : public CEffectProcessMIDI,
                             public CEffectProcessRTAS,
                             public CFicIdleClient,
                             public ITemplateProcess {
 public:
  explicit CTemplateNoUIProcess(int32_t creationFlag = 0);
  ~CTemplateNoUIProcess() override;

  // ---- the library's operations
  ComponentResult GetExtendedStatus() override { return kRtasErrUnimplemented; }
  void EffectInit() override;
  void SetSampleRate(double rate) override;
  ComponentResult GetChunkSize(OSType chunkId, int32_t* size) override;
  ComponentResult GetChunk(OSType chunkId, SFicPlugInChunk* chunk, int32_t reserved) override;
  ComponentResult SetChunk(OSType chunkId, const SFicPlugInChunk* chunk, int32_t available) override;
  ComponentResult SetControlValue(int32_t control, int32_t value) override;
  ComponentResult GetControlValue(int32_t control, int32_t* value) override;
  ComponentResult GetControlDefaultValue(int32_t control, int32_t* value) override;
  void UpdateControlValue(int32_t control) override;
  void UpdateControlGraphic(int32_t control, int32_t value) override;
  ComponentResult ProcessTouchControl(int32_t control) override;
  ComponentResult ProcessReleaseControl(int32_t control) override;
  void RenderAudio(float** inputs, float** outputs, int32_t frames) override;
  void HandleMidiEvent(const RtasMidiEventRecord& event) override;
  int32_t GetDelaySamplesLatency() override;
  void SetViewPort(GrafPort* port) override;
  void GetViewRect(Rect* rect) override;
  CPlugInView* CreateCPlugInView() override;
  ComponentResult SetControlHighliteInfo(int32_t control, int16_t isHighlighted, int16_t color) override;
  ComponentResult ChooseControl(Point point, int32_t* control) override;
  void DoIdle() override;
  ComponentResult BeginDrop() override;
  ComponentResult AddDropItem(const RtasDropItem& item) override;
  ComponentResult DropAtPoint(Point point) override;
  ComponentResult Idle() override;

  // ---- ITemplateProcess
  void MasterIdle() override;
  rtas::sys::ModuleHandle ModuleHandleQuery() override { return moduleHandle_; }
  rtas::sys::ModuleHandle GetModuleHandle() override { return rtasModuleHandle(); }
  void SetModuleHandle(rtas::sys::ModuleHandle handle) override { setRtasModuleHandle(handle); }
  void InstallIdleClient() override;
  int32_t Resize(int32_t width, int32_t height) override;
  int32_t GetTimeInfo(VstInt32 requestFlags, VstTimeInfo* record) override;
  void SendVstEvents(VstEvents* events) override;
  int32_t VstParamToControl(int32_t index) override { return index + GetMasterBypassControlIndex() + 1; }
  int32_t ControlToVstParam(int32_t control) override { return control - GetMasterBypassControlIndex() - 1; }

  // ---- for the product's process and tests
  AEffect* effect() const { return effect_; }
  CTemplateCustomUI* customView() const { return customView_.get(); }
  const Rect& viewRect() const { return viewRect_; }
  int32_t creationFlag() const { return creationFlag_; }
  CBufferedMIDIInputNode* midiInput() const { return midiIn_.get(); }
  CMIDIOutputNode* midiOutput() const { return midiOut_.get(); }
  bool hasTransportReader() const { return transport_ != nullptr; }

 protected:
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

 private:
  std::unique_ptr<CTemplateCustomUI> customView_;
  AEffect* effect_ = nullptr;
  Rect viewRect_;
  Point portOrigin_;
  GrafPort* keptPort_ = nullptr;
  rtas::sys::ModuleHandle moduleHandle_ = 0;
  int32_t creationFlag_;
  bool idleInstalled_ = false;
  std::unique_ptr<CBufferedMIDIInputNode> midiIn_;
  std::unique_ptr<CMIDIOutputNode> midiOut_;
  std::unique_ptr<CMIDIOutputNode> midiOutDummy_;
  std::unique_ptr<CTransportReader> transport_;
  // The plug-in's chunk of the current request (the plug-in owns the bytes).
  const uint8_t* chunkData_ = nullptr;
  int32_t chunkSize_ = 0;
  std::vector<std::string> droppedFiles_;
  std::vector<std::vector<uint8_t>> droppedMidi_;
  int32_t cachedQuantum_ = 0;
};
