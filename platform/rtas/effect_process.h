#pragma once
// The library's effect process: one per plug-in instance, made by its type's creator and
// attached by the host, which then drives it through these operations. The process
// base keeps the controls (numbered from 1), the master bypass index, the registered
// chunks, the view port and the link to the DAE; the RTAS and MIDI parts are virtual
// bases a plug-in's process derives from together.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtas/dae.h"
#include "platform/rtas/effect_group.h"
#include "platform/rtas/plugin_controls.h"
#include "platform/rtas/plugin_views.h"
#include "platform/rtas/rtas_types.h"

// A client of the DAE's idle loop.
class CFicIdleClient {
 public:
  virtual ~CFicIdleClient() = default;
  virtual ComponentResult Idle() = 0;
};

// An item dragged onto a plug-in's view: a file reference, or MIDI data.
struct RtasDropItem {
  enum Kind { kFileReference, kMidiData } kind = kFileReference;
  std::string fileReference;
  std::vector<uint8_t> data;
};

// A whole Standard MIDI File: the "MThd" header chunk and as many complete chunks as
// it announces tracks, each within the data.
bool isCompleteStandardMidiFile(const uint8_t* data, size_t size);

class CEffectProcessRTAS;
class CEffectProcessMIDI;

class CEffectProcess {
 public:
  CEffectProcess() = default;
  virtual ~CEffectProcess();
  CEffectProcess(const CEffectProcess&) = delete;
  CEffectProcess& operator=(const CEffectProcess&) = delete;

  // The process's RTAS and MIDI parts, for a host in another module.
  virtual CEffectProcessRTAS* AsRTAS() { return nullptr; }
  virtual CEffectProcessMIDI* AsMIDI() { return nullptr; }

  // ---- by the host: attaching runs EffectInit once
  ComponentResult Attach(IDaeHost* dae, CEffectGroup* group, CEffectType* type);

  // ---- the process's operations, in the order of the library's interface
  // A query of the library's interface that the host may make before EffectInit.
  virtual ComponentResult GetExtendedStatus() { return kRtasNoErr; }
  virtual void EffectInit() {}
  virtual void SetSampleRate(double rate) { sampleRate_ = rate; }
  virtual ComponentResult GetChunkSize(OSType chunkId, int32_t* size);
  // `reserved`: the bytes the host holds at `chunk` for the whole chunk.
  virtual ComponentResult GetChunk(OSType chunkId, SFicPlugInChunk* chunk, int32_t reserved);
  // `available`: the bytes the host holds at `chunk`.
  virtual ComponentResult SetChunk(OSType chunkId, const SFicPlugInChunk* chunk, int32_t available);
  virtual ComponentResult CompareActiveChunk(OSType chunkId, const SFicPlugInChunk* chunk, int32_t available,
                                             bool* isEqual);
  // Stores a control's value; a change runs UpdateControlValue and UpdateControlGraphic.
  virtual ComponentResult SetControlValue(int32_t control, int32_t value);
  virtual ComponentResult GetControlValue(int32_t control, int32_t* value);
  virtual ComponentResult GetControlDefaultValue(int32_t control, int32_t* value);
  virtual void UpdateControlValue(int32_t /*control*/) {}
  virtual void UpdateControlGraphic(int32_t /*control*/, int32_t /*value*/) {}
  virtual ComponentResult ProcessTouchControl(int32_t control);
  virtual ComponentResult ProcessReleaseControl(int32_t control);
  virtual int32_t GetDelaySamplesLatency() { return 0; }
  virtual void SetViewPort(GrafPort* port) { port_ = port; }
  virtual void GetViewRect(Rect* rect) { *rect = Rect{}; }
  // A new view the host owns; none when the process has none.
  virtual CPlugInView* CreateCPlugInView() { return nullptr; }
  virtual ComponentResult SetControlHighliteInfo(int32_t control, int16_t isHighlighted, int16_t color);
  virtual ComponentResult ChooseControl(Point point, int32_t* control);
  // The library's idle pass for the process.
  virtual void DoIdle() { ++idlePasses_; }
  // Dragging onto the view: start (queues cleared), items, and the drop at a point.
  virtual ComponentResult BeginDrop() { return kRtasErrUnimplemented; }
  virtual ComponentResult AddDropItem(const RtasDropItem&) { return kRtasErrUnimplemented; }
  virtual ComponentResult DropAtPoint(Point) { return kRtasErrUnimplemented; }

  // ---- by the host: a chunk with the library's head filled and the process's data
  ComponentResult HostGetChunk(OSType chunkId, SFicPlugInChunk* chunk, int32_t reserved);

  // ---- the library's state, for the process and the host
  int32_t GetNumControls() const { return static_cast<int32_t>(controls_.size()); }
  // Controls are numbered from 1; none outside.
  CPluginControl* GetControl(int32_t control) const;
  int32_t GetMasterBypassControlIndex() const { return masterBypassIndex_; }
  // The master bypass control is on.
  bool IsMasterBypassed() const;
  bool IsControlTouched(int32_t control) const { return touched_.count(control) != 0; }
  bool IsChunkRegistered(OSType chunkId) const;
  std::string GetChunkName(OSType chunkId) const;
  double GetSampleRate() const { return sampleRate_; }
  bool IsViewOn() const { return viewOn_; }
  int32_t GetIdlePasses() const { return idlePasses_; }
  int32_t GetNumInputs() const { return type_ ? type_->GetInputChannels() : 0; }
  int32_t GetNumOutputs() const { return type_ ? type_->GetOutputChannels() : 0; }
  int32_t GetMaximumRTASQuantum() const { return dae_ ? dae_->maximumRtasQuantum() : 0; }
  int32_t GetDAEVersion() const { return dae_ ? dae_->daeVersion() : 0; }
  int32_t GetHostHandle() const { return dae_ ? dae_->hostHandle() : 0; }
  // A string property of the process; kRtasTypeNameProperty is its type's name.
  std::string GetStringProperty(int32_t property) const;
  IDaeHost* GetDAE() const { return dae_; }
  CEffectGroup* GetGroup() const { return group_; }
  CEffectType* GetType() const { return type_; }
  GrafPort* GetPort() const { return port_; }

 protected:
  // Takes the control; it gets the next number.
  void AddControl(CPluginControl* control) { controls_.emplace_back(control); }
  void DefineMasterBypassControlIndex(int32_t control) { masterBypassIndex_ = control; }
  void AddChunk(OSType chunkId, const char* name, int32_t flags);
  void SetViewOn(bool on) { viewOn_ = on; }

 private:
  struct ChunkRegistration {
    OSType id;
    std::string name;
    int32_t flags;
  };
  IDaeHost* dae_ = nullptr;
  CEffectGroup* group_ = nullptr;
  CEffectType* type_ = nullptr;
  bool attached_ = false;
  double sampleRate_ = 0.0;
  std::vector<std::unique_ptr<CPluginControl>> controls_;
  int32_t masterBypassIndex_ = 0;
  std::set<int32_t> touched_;
  std::vector<ChunkRegistration> chunks_;
  GrafPort* port_ = nullptr;
  bool viewOn_ = false;
  int32_t idlePasses_ = 0;
};

class CEffectProcessRTAS : public virtual CEffectProcess {
 public:
  CEffectProcessRTAS* AsRTAS() override { return this; }
  // One render call: the host's channel buffers (the type's counts) and the frame count.
  virtual void RenderAudio(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
};

class CEffectProcessMIDI : public virtual CEffectProcess {
 public:
  CEffectProcessMIDI* AsMIDI() override { return this; }
  // Registers the process as a MIDI instance of its group; false when the DAE refuses.
  bool RegisterAsMIDIInstance();
  virtual void HandleMidiEvent(const RtasMidiEventRecord& /*event*/) {}
};

// A MIDI node of a process, named to the DAE when its channels are set.
class CMIDINode {
 public:
  CMIDINode(CEffectProcess* owner, bool output, std::string name);
  virtual ~CMIDINode();
  CMIDINode(const CMIDINode&) = delete;
  CMIDINode& operator=(const CMIDINode&) = delete;
  // False when the DAE refuses the node.
  bool SetChannelMask(uint16_t mask);
  const std::string& GetName() const { return name_; }
  uint16_t GetChannelMask() const { return mask_; }
  int32_t GetNodeId() const { return id_; }

 protected:
  IDaeHost* dae_;
  RtasMidiBuffer* buffer_ = nullptr;

 private:
  bool output_;
  std::string name_;
  uint16_t mask_ = 0;
  int32_t id_ = -1;
};

class CBufferedMIDIInputNode : public CMIDINode {
 public:
  CBufferedMIDIInputNode(CEffectProcess* owner, std::string name);
  RtasMidiBuffer& GetBuffer() { return events_; }

 private:
  RtasMidiBuffer events_;
};

class CMIDIOutputNode : public CMIDINode {
 public:
  CMIDIOutputNode(CEffectProcess* owner, std::string name) : CMIDINode(owner, true, std::move(name)) {}
  void PostPacket(int32_t deltaFrames, const uint8_t bytes[3]);
};

// Reads the DAE's transport for one process.
class CTransportReader {
 public:
  explicit CTransportReader(CEffectProcess* process) : dae_(process->GetDAE()) {}
  bool IsPlaying() { return dae_ && dae_->isTransportPlaying(); }
  bool GetTempo(double* bpm) { return dae_ && dae_->getTempo(bpm); }
  bool GetCurrentSampleLocation(int64_t* sample) { return dae_ && dae_->getCurrentSampleLocation(sample); }
  bool GetTickAtSample(int64_t sample, int64_t* tick) { return dae_ && dae_->getTickAtSample(sample, tick); }
  bool GetLoop(int64_t* start, int64_t* end, bool* looping) { return dae_ && dae_->getLoop(start, end, looping); }
  bool GetMeter(int32_t* numerator, int32_t* denominator) { return dae_ && dae_->getMeter(numerator, denominator); }
  bool GetBarBeat(int64_t sample, int32_t* bar, int32_t* beat, int64_t* tickInBeat) {
    return dae_ && dae_->getBarBeat(sample, bar, beat, tickInBeat);
  }

 private:
  IDaeHost* dae_;
};
