/*
 * Implements the parts of a plug-in process that the host drives: attaching, control changes,
 * chunk heads and MIDI nodes, plus a check of dropped MIDI files. Attach comes first, as it stores
 * the links to DAE, group and type that the other calls read. Host calls then reach a control by
 * its number or a chunk by its id, and the virtual methods let the plug-in add its own behaviour.
 * MIDI nodes register with the DAE separately, through the link they copy from their process.
 */
#include "platform/rtas/effect_process.h"

#include <algorithm>

// ---------------------------------------------------------------------------- process

CEffectProcess::~CEffectProcess() = default;

ComponentResult CEffectProcess::Attach(IDaeHost* dae, CEffectGroup* group, CEffectType* type) {
  // A second attach is refused, so EffectInit runs at most once through here and the links never
  // change afterwards.
  if (attached_) return kRtasErrParam;
  dae_ = dae;
  group_ = group;
  type_ = type;
  attached_ = true;
  // Runs last because EffectInit may build MIDI nodes, and a node copies the DAE link in its
  // constructor. One built before the links were set would keep a null DAE and refuse every
  // channel mask.
  EffectInit();
  return kRtasNoErr;
}

ComponentResult CEffectProcess::GetChunkSize(OSType, int32_t*) { return kRtasErrUnknownChunk; }

ComponentResult CEffectProcess::GetChunk(OSType, SFicPlugInChunk*, int32_t) { return kRtasErrUnknownChunk; }

ComponentResult CEffectProcess::SetChunk(OSType, const SFicPlugInChunk*, int32_t) { return kRtasErrUnknownChunk; }

ComponentResult CEffectProcess::CompareActiveChunk(OSType, const SFicPlugInChunk*, int32_t, bool* isEqual) {
  if (isEqual) *isEqual = false;
  return kRtasErrUnknownChunk;
}

ComponentResult CEffectProcess::HostGetChunk(OSType chunkId, SFicPlugInChunk* chunk, int32_t reserved) {
  // The head is written before GetChunk sees the buffer, so the reserved bytes must at least cover
  // it.
  if (!chunk || reserved < kRtasChunkHeaderSize) return kRtasErrBadChunk;
  if (!IsChunkRegistered(chunkId)) return kRtasErrUnknownChunk;
  std::memset(static_cast<SFicPlugInChunkHeader*>(chunk), 0, sizeof(SFicPlugInChunkHeader));
  chunk->fSize = kRtasChunkHeaderSize;
  chunk->fVersion = 1;
  chunk->fManufacturerID = group_ ? group_->GetManufacturerID() : 0;
  chunk->fProductID = type_ ? type_->GetProductID() : 0;
  chunk->fPlugInID = type_ ? type_->GetTypeID() : 0;
  chunk->fChunkID = chunkId;
  const std::string name = GetChunkName(chunkId);
  // Copies at most one byte less than the field; the zeroed head then guarantees a terminating
  // null, and a longer name is cut.
  std::memcpy(chunk->fName, name.data(), std::min(name.size(), sizeof(chunk->fName) - 1));
  return GetChunk(chunkId, chunk, reserved);
}

ComponentResult CEffectProcess::SetControlValue(int32_t control, int32_t value) {
  CPluginControl* c = GetControl(control);
  if (!c) return kRtasErrBadControl;
  // The comparison is made on the constrained value: an on/off control at 1 that is sent 5 stays
  // at 1, so neither update runs and the call still succeeds. The graphic gets the stored value,
  // not the requested one.
  if (c->SetValue(value)) {
    UpdateControlValue(control);
    UpdateControlGraphic(control, c->GetValue());
  }
  return kRtasNoErr;
}

ComponentResult CEffectProcess::GetControlValue(int32_t control, int32_t* value) {
  CPluginControl* c = GetControl(control);
  if (!c || !value) return kRtasErrBadControl;
  *value = c->GetValue();
  return kRtasNoErr;
}

ComponentResult CEffectProcess::GetControlDefaultValue(int32_t control, int32_t* value) {
  CPluginControl* c = GetControl(control);
  if (!c || !value) return kRtasErrBadControl;
  *value = c->GetDefaultValue();
  return kRtasNoErr;
}

ComponentResult CEffectProcess::ProcessTouchControl(int32_t control) {
  if (!GetControl(control)) return kRtasErrBadControl;
  // Touches are a set, not a count: after two touches, a single release ends the touched state.
  touched_.insert(control);
  return kRtasNoErr;
}

ComponentResult CEffectProcess::ProcessReleaseControl(int32_t control) {
  if (!GetControl(control)) return kRtasErrBadControl;
  touched_.erase(control);
  return kRtasNoErr;
}

ComponentResult CEffectProcess::SetControlHighliteInfo(int32_t, int16_t, int16_t) { return kRtasNoErr; }

ComponentResult CEffectProcess::ChooseControl(Point, int32_t* control) {
  if (control) *control = 0;
  return kRtasNoErr;
}

CPluginControl* CEffectProcess::GetControl(int32_t control) const {
  // Control 1 is controls_[0]. Number 0 gives null, so a process that never defines a master
  // bypass index, which starts at 0, reads as not bypassed.
  return control >= 1 && control <= GetNumControls() ? controls_[static_cast<size_t>(control - 1)].get() : nullptr;
}

bool CEffectProcess::IsMasterBypassed() const {
  const CPluginControl* c = GetControl(masterBypassIndex_);
  return c && c->GetValue() != 0;
}

void CEffectProcess::AddChunk(OSType chunkId, const char* name, int32_t flags) {
  chunks_.push_back(ChunkRegistration{chunkId, name ? name : "", flags});
}

bool CEffectProcess::IsChunkRegistered(OSType chunkId) const {
  return std::any_of(chunks_.begin(), chunks_.end(), [chunkId](const ChunkRegistration& c) { return c.id == chunkId; });
}

std::string CEffectProcess::GetChunkName(OSType chunkId) const {
  // When an id is registered twice, the first name wins.
  for (const ChunkRegistration& c : chunks_)
    if (c.id == chunkId) return c.name;
  return {};
}

std::string CEffectProcess::GetStringProperty(int32_t property) const {
  if (property == kRtasTypeNameProperty && type_) return type_->GetTypeName();
  return {};
}

// ---------------------------------------------------------------------------- MIDI

bool CEffectProcessMIDI::RegisterAsMIDIInstance() {
  // The group must derive from CEffectGroupMIDI; otherwise the DAE is not asked at all.
  return GetDAE() && dynamic_cast<CEffectGroupMIDI*>(GetGroup()) && GetDAE()->registerMidiInstance(this);
}

CMIDINode::CMIDINode(CEffectProcess* owner, bool output, std::string name)
    : dae_(owner ? owner->GetDAE() : nullptr), output_(output), name_(std::move(name)) {}

CMIDINode::~CMIDINode() {
  // The node keeps a plain pointer, so the DAE must outlive every node registered with it.
  if (id_ >= 0 && dae_) dae_->deleteMidiNode(id_);
}

bool CMIDINode::SetChannelMask(uint16_t mask) {
  if (!dae_) return false;
  // Changing the mask replaces the node, so its id may change. If the DAE refuses the new one, the
  // old is already gone, while mask_ holds the new mask.
  if (id_ >= 0) dae_->deleteMidiNode(id_);
  mask_ = mask;
  id_ = dae_->createMidiNode(output_, name_, mask, buffer_);
  return id_ >= 0;
}

CBufferedMIDIInputNode::CBufferedMIDIInputNode(CEffectProcess* owner, std::string name)
    : CMIDINode(owner, false, std::move(name)) {
  // Must be set before SetChannelMask, which passes this pointer to the DAE.
  buffer_ = &events_;
}

void CMIDIOutputNode::PostPacket(int32_t deltaFrames, const uint8_t bytes[3]) {
  // Without a registered node the packet is silently dropped.
  if (dae_ && GetNodeId() >= 0) dae_->postMidiPacket(GetNodeId(), deltaFrames, bytes);
}

// ---------------------------------------------------------------------------- drops

namespace {
uint32_t bigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
         static_cast<uint32_t>(p[3]);
}
}  // namespace

bool isCompleteStandardMidiFile(const uint8_t* data, size_t size) {
  // 14 bytes are the 8-byte chunk head plus the 6 data bytes a header needs, which also keeps size
  // - 8 below from wrapping.
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
  const uint32_t headerLength = bigEndian32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return false;
  const unsigned tracks = (static_cast<unsigned>(data[10]) << 8) | data[11];
  size_t at = 8 + headerLength;
  for (unsigned t = 0; t < tracks; ++t) {
    // `at` never passes size, so the subtractions cannot wrap. With a 6-byte header and 26 bytes
    // in all, the track starts at 14, leaving 12; a length of 4 just fits and moves `at` to 26.
    // Bytes after the last announced track are ignored.
    if (size - at < 8 || std::memcmp(data + at, "MTrk", 4) != 0) return false;
    const uint32_t length = bigEndian32(data + at + 4);
    if (length > size - at - 8) return false;
    at += 8 + length;
  }
  return tracks > 0;
}
