/*
 * Runs a VST effect as an RTAS process: it turns the library's control, audio, MIDI, chunk, idle,
 * view and drop calls into calls on the effect or on the custom view that owns it. EffectInit
 * builds the view and borrows its AEffect pointer, so effect_ is valid only while customView_
 * lives and the two are dropped together. Either may be missing, and the methods then do without
 * the plug-in. Requests from the plug-in come back through ITemplateProcess, for time, outgoing
 * MIDI, resizing and idling. GetChunkSize and GetChunk share one borrowed pointer to the plug-in's
 * state, and viewRect_ holds the last editor rectangle for the view calls.
 */
#include "wrappers/rtas/template_process.h"

#include <algorithm>
#include <cstring>

#include "shell/support/trace_log.h"
#include "wrappers/common/vst_midi_events.h"

namespace {
// Keeps the low 32 bits, so that a pointer-sized handle matches the %d it is printed with.
int asInt(uintptr_t v) { return static_cast<int>(static_cast<uint32_t>(v)); }
}  // namespace

CTemplateNoUIProcess::CTemplateNoUIProcess(int32_t creationFlag) : creationFlag_(creationFlag) {
  debugTrace("CTemplateNoUIProcess\n");
  moduleHandle_ = rtasModuleHandle();
  // Must be set before EffectInit makes the view, because views register their window class for
  // this handle.
  CTemplateCustomUI::setModuleHandle(moduleHandle_);
  debugTrace("CTemplateNoUIProcess hInstance %d\n", asInt(moduleHandle_));
  AddChunk(kVstChunkId, kVstChunkName, kVstChunkRegistration);
  debugTrace("CTemplateNoUIProcess END\n");
}

// The order matters. The idle client goes first, so that no idle call reaches a view being torn
// down. The view goes next and takes the plug-in with it, while the MIDI nodes still exist for
// events the plug-in may send as it closes.
CTemplateNoUIProcess::~CTemplateNoUIProcess() {
  debugTrace("~CTemplateNoUIProcess\n");
  if (idleInstalled_ && GetDAE()) GetDAE()->removeIdleClient(this);
  idleInstalled_ = false;
  debugTrace("~C2TemplateNoUIProcess\n");
  customView_.reset();
  effect_ = nullptr;
  debugTrace("~CTemplateNoUIProcess END\n");
  midiIn_.reset();
  midiOut_.reset();
  midiOutDummy_.reset();
  droppedFiles_.clear();
  droppedMidi_.clear();
}

// Gives 0 without a plug-in, which callers read as "cannot do" or "no chunk", so they need no
// check of their own.
VstIntPtr CTemplateNoUIProcess::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

void CTemplateNoUIProcess::EffectInit() {
  debugTrace("CTemplateNoUIProcess EffectInit\n");
  try {
    customView_ = std::make_unique<CTemplateCustomUI>(GetNumOutputs(), creationFlag_, this);
  } catch (...) {
    // A view whose window class cannot be registered: the process runs without plug-in.
    customView_.reset();
  }
  if (customView_) {
    // GetRect leaves its outputs alone when the editor gives no rectangle, so viewRect_ then keeps
    // the value it had.
    customView_->GetRect(&viewRect_.left, &viewRect_.top, &viewRect_.right, &viewRect_.bottom);
    effect_ = customView_->getAeffect();
  }
  // The transport reader is made only for a MIDI instance; for others GetTimeInfo answers 0.
  // Without a plug-in both effCanDo questions give 0, so no MIDI node is made.
  if (RegisterAsMIDIInstance()) {
    const std::string name = GetStringProperty(kRtasTypeNameProperty);
    char receive[] = "receiveVstMidiEvent";
    char send[] = "sendVstMidiEvent";
    if (dispatch(effCanDo, 0, 0, receive) > 0) {
      midiIn_ = std::make_unique<CBufferedMIDIInputNode>(this, name);
      // The mask has one bit per channel, so 0xFFFF asks for all 16. A node that refuses its mask
      // is dropped, and later code takes the null pointer to mean there is no MIDI in that
      // direction.
      if (!midiIn_->SetChannelMask(0xFFFF)) midiIn_.reset();
    }
    if (dispatch(effCanDo, 0, 0, send) > 0) {
      midiOut_ = std::make_unique<CMIDIOutputNode>(this, name + " out");
      if (!midiOut_->SetChannelMask(0xFFFF)) midiOut_.reset();
      midiOutDummy_ = std::make_unique<CMIDIOutputNode>(this, name + " out" + " dummy");
      if (!midiOutDummy_->SetChannelMask(3)) midiOutDummy_.reset();
    }
    transport_ = std::make_unique<CTransportReader>(this);
  }
  debugTrace("CTemplateNoUIProcess EffectInit END\n");
}

void CTemplateNoUIProcess::SetSampleRate(double rate) {
  CEffectProcess::SetSampleRate(rate);
  const int32_t quantum = GetMaximumRTASQuantum();
  // A host that reports no quantum yet, 0 or less, gets the default block size, so the plug-in is
  // not told to expect empty blocks.
  const int32_t blockSize = quantum > 0 ? quantum : kDefaultQuantum;
  debugTrace("CTemplateNoUIProcessRTAS::SetSampleRate %d blocksize %d\n", static_cast<int>(rate), blockSize);
  if (!effect_) return;
  // Rate and block size go in before effMainsChanged switches the plug-in on, since plug-ins
  // commonly size their buffers from both at that point.
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  dispatch(effSetBlockSize, 0, blockSize);
  dispatch(effMainsChanged, 0, 1);
  // Copies the plug-in's present parameters into the host's controls, so both sides start from the
  // same values. Each float is clamped to 0 .. 1 and spread over the 32-bit control range.
  for (VstInt32 i = 0; i < effect_->numParams; ++i)
    SetControlValue(VstParamToControl(i), vstValueToControl(effect_->getParameter(effect_, i)));
}

// ---------------------------------------------------------------------------- controls

ComponentResult CTemplateNoUIProcess::SetControlValue(int32_t control, int32_t value) {
  debugTrace("CTemplateNoUIProcess::SetControlValue\n");
  // The qualified name picks the library's version; a plain call would come back to this override
  // without end.
  return CEffectProcess::SetControlValue(control, value);
}

ComponentResult CTemplateNoUIProcess::GetControlValue(int32_t control, int32_t* value) {
  return CEffectProcess::GetControlValue(control, value);
}

ComponentResult CTemplateNoUIProcess::GetControlDefaultValue(int32_t control, int32_t* value) {
  return CEffectProcess::GetControlDefaultValue(control, value);
}

void CTemplateNoUIProcess::UpdateControlValue(int32_t control) {
  if (!effect_) return;
  // Master bypass is a control of the host with no plug-in parameter behind it, so it is sent as
  // effSetBypass and must return before the index mapping below.
  if (control == GetMasterBypassControlIndex()) {
    dispatch(effSetBypass, 0, IsMasterBypassed() ? 1 : 0);
    return;
  }
  const CPluginControl* c = GetControl(control);
  if (!c) return;
  effect_->setParameter(effect_, ControlToVstParam(control), controlToVstValue(c->GetValue()));
}

void CTemplateNoUIProcess::UpdateControlGraphic(int32_t control, int32_t value) {
  debugTrace("CTemplateNoUIProcess::UpdateControlGraphic\n");
  if (customView_) customView_->UpdateGraphicsControl(control, value);
}

ComponentResult CTemplateNoUIProcess::ProcessTouchControl(int32_t control) {
  debugTrace("CTemplateNoUIProcess::ProcessTouchControl %d\n", control);
  return CEffectProcess::ProcessTouchControl(control);
}

ComponentResult CTemplateNoUIProcess::ProcessReleaseControl(int32_t control) {
  debugTrace("CTemplateNoUIProcess::ProcessReleaseControl %d\n", control);
  return CEffectProcess::ProcessReleaseControl(control);
}

// ---------------------------------------------------------------------------- audio and MIDI

void CTemplateNoUIProcess::RenderAudio(float** inputs, float** outputs, int32_t frames) {
  // Queued MIDI is delivered before the audio call, so that the plug-in has the events when it
  // renders the block they belong to. The buffer is emptied even without a plug-in; otherwise the
  // same events would be played again in the next block.
  if (midiIn_) {
    RtasMidiBuffer& events = midiIn_->GetBuffer();
    for (int i = 0; i < events.count(); ++i) HandleMidiEvent(events.at(i));
    events.clear();
  }
  if (!effect_) return;
  // The host's buffers as they are, in arrays as long as the plug-in may look, with no
  // buffer where the host has no channel.
  float* in[kMaxRenderChannels] = {};
  float* out[kMaxRenderChannels] = {};
  // Capping at the array length keeps the copies inside in and out when the host has more
  // channels. A null inputs or outputs ends its loop at once and leaves all those slots null.
  const int32_t nIn = std::min(GetNumInputs(), kMaxRenderChannels);
  const int32_t nOut = std::min(GetNumOutputs(), kMaxRenderChannels);
  for (int32_t c = 0; c < nIn && inputs; ++c) in[c] = inputs[c];
  for (int32_t c = 0; c < nOut && outputs; ++c) out[c] = outputs[c];
  effect_->processReplacing(effect_, in, out, frames);
}

void CTemplateNoUIProcess::HandleMidiEvent(const RtasMidiEventRecord& event) {
  const uint8_t status = event.status();
  // Only channel messages pass. Bytes below 0x80 are not a status, and 0xF0 and up are system
  // messages without a channel. Status 0x93, for example, goes on as message 0x90 on channel 3,
  // counted from 0.
  if (status < 0x80 || status > 0xEF || !customView_) return;
  customView_->HandleMidi(status & 0xF0, status & 0x0F, event.data1(), event.data2(), event.frameOffset());
}

void CTemplateNoUIProcess::SendVstEvents(VstEvents* events) {
  debugTrace("CTRemplateProcess SendVstEvents\n");
  if (!midiOut_ || !events) return;
  debugTrace("CTRemplateProcess SendVstEvents %d\n", events->numEvents);
  wrappers::forEachMidiEvent(events, [this](VstInt32 deltaFrames, const uint8_t* bytes) {
    midiOut_->PostPacket(deltaFrames, bytes);
    return true;
  });
}

int32_t CTemplateNoUIProcess::GetDelaySamplesLatency() { return effect_ ? effect_->initialDelay : 0; }

int32_t CTemplateNoUIProcess::GetTimeInfo(VstInt32 request, VstTimeInfo* info) {
  // The record is left untouched here, so a caller must look at the 0 before reading it.
  if (!transport_ || !info) return 0;
  const bool playing = transport_->IsPlaying();
  // The flags are built up from what the transport really answered, not from what was asked. A
  // requested field whose flag is missing at the end must not be relied on.
  VstInt32 flags = playing ? kVstTransportPlaying : 0;
  if (request & kVstTempoValid) {
    double tempo = 0.0;
    const bool ok = transport_->GetTempo(&tempo);
    info->tempo = ok ? tempo : 0.0;
    if (ok) flags |= kVstTempoValid;
  }
  // A bar request needs the position too, because the bar start below is worked out from samplePos
  // and ppqPos.
  if (request & (kVstPpqPosValid | kVstBarsValid)) {
    int64_t location = 0;
    if (!transport_->GetCurrentSampleLocation(&location)) location = 0;
    info->samplePos = static_cast<double>(location);
    int64_t tick = 0;
    if (transport_->GetTickAtSample(location, &tick)) {
      flags |= kVstPpqPosValid;
      // Ticks become quarter notes: a tick count of two and a half times kTicksPerQuarter gives
      // 2.5.
      info->ppqPos = static_cast<double>(tick) / kTicksPerQuarter;
    } else {
      info->ppqPos = 0.0;
    }
  }
  if (request & kVstCyclePosValid) {
    int64_t start = 0, end = 0;
    bool looping = false;
    if (transport_->GetLoop(&start, &end, &looping)) {
      info->cycleStartPos = static_cast<double>(start) / kTicksPerQuarter;
      info->cycleEndPos = static_cast<double>(end) / kTicksPerQuarter;
      flags |= kVstCyclePosValid;
      if (looping) flags |= kVstTransportCycleActive;
    } else {
      info->cycleStartPos = 0.0;
      info->cycleEndPos = 0.0;
    }
  }
  // A bar request also needs the meter, whose denominator gives the length of a beat.
  if (request & (kVstTimeSigValid | kVstBarsValid)) {
    int32_t numerator = 0, denominator = 0;
    if (transport_->GetMeter(&numerator, &denominator)) {
      flags |= kVstTimeSigValid;
      info->timeSigNumerator = numerator;
      info->timeSigDenominator = denominator;
      int32_t bar = 0, beat = 0;
      int64_t tickInBeat = 0;
      if (playing && (request & kVstBarsValid) &&
          transport_->GetBarBeat(static_cast<int64_t>(info->samplePos), &bar, &beat, &tickInBeat)) {
        // Steps back from the present position by the whole beats passed, in quarter notes, plus
        // the part of the current beat. Beats count from 1. In 4/4 at ppqPos 10.5, on beat 3 and
        // half a quarter in, this is 10.5 - (2 * 4 / 4 + 0.5) = 8. In 6/8 each beat counts 0.5.
        info->barStartPos = info->ppqPos - ((beat - 1) * 4.0 / denominator + static_cast<double>(tickInBeat) / kTicksPerQuarter);
        flags |= kVstBarsValid;
      }
    }
  }
  info->flags = flags;
  return 1;
}

// ---------------------------------------------------------------------------- chunk

ComponentResult CTemplateNoUIProcess::GetChunkSize(OSType chunkId, int32_t* size) {
  debugTrace("CTemplateNoUIProcess::GetChunkSize\n");
  if (chunkId != kVstChunkId) return CEffectProcess::GetChunkSize(chunkId, size);
  debugTrace("  CTemplateNoUIProcess::GetChunkSize VSTCHUNK\n");
  if (!size) return kRtasErrParam;
  void* data = nullptr;
  // Index 0 asks for the whole bank rather than one program. The plug-in keeps ownership of the
  // buffer, and only its address is held until GetChunk copies it.
  const VstIntPtr count = dispatch(effGetChunk, 0, 0, &data);
  chunkData_ = count > 0 ? static_cast<const uint8_t*>(data) : nullptr;
  // The cap leaves room for the header, so that adding it below cannot overflow. A plug-in that
  // returns a count but no data is treated as having an empty chunk.
  chunkSize_ = chunkData_ ? static_cast<int32_t>(std::min<VstIntPtr>(count, INT32_MAX - kRtasChunkHeaderSize)) : 0;
  *size = chunkSize_ + kRtasChunkHeaderSize;
  return kRtasNoErr;
}

ComponentResult CTemplateNoUIProcess::GetChunk(OSType chunkId, SFicPlugInChunk* chunk, int32_t reserved) {
  debugTrace("CTemplateNoUIProcess::GetChunk\n");
  if (chunkId != kVstChunkId) return CEffectProcess::GetChunk(chunkId, chunk, reserved);
  debugTrace("  CTemplateNoUIProcess::GetChunk VSTCHUNK\n");
  if (!chunk || reserved < kRtasChunkHeaderSize) return kRtasErrBadChunk;
  // A request that did not ask the size first gets the plug-in's present chunk.
  if (!chunkData_) {
    int32_t size = 0;
    GetChunkSize(chunkId, &size);
  }
  // Written before the room check, so that it is there on failure as well. With 100 bytes of state
  // and room for the header plus 60, the host gets kRtasErrBadChunk and an fSize of the header
  // plus 100.
  chunk->fSize = chunkSize_ + kRtasChunkHeaderSize;
  // A chunk the host made no room for is not cut short: the host learns the size it needs.
  if (chunkSize_ > reserved - kRtasChunkHeaderSize) {
    chunkData_ = nullptr;
    return kRtasErrBadChunk;
  }
  if (chunkSize_ > 0) std::memcpy(chunk->data(), chunkData_, static_cast<size_t>(chunkSize_));
  // The plug-in's buffer is good only until its next chunk request.
  chunkData_ = nullptr;
  return kRtasNoErr;
}

ComponentResult CTemplateNoUIProcess::SetChunk(OSType chunkId, const SFicPlugInChunk* chunk, int32_t available) {
  debugTrace("CTemplateNoUIProcess::SetChunkSize\n");
  if (chunkId != kVstChunkId) return CEffectProcess::SetChunk(chunkId, chunk, available);
  debugTrace("  CTemplateNoUIProcess::SetChunk VSTCHUNK\n");
  // A chunk shorter than its head, or a head shorter than itself, carries no state.
  if (!chunk || available < kRtasChunkHeaderSize || chunk->fSize < kRtasChunkHeaderSize) return kRtasErrBadChunk;
  // Takes the smaller of the size the chunk claims and the bytes on hand, so the plug-in is not
  // told of more than there is. A claim of the header plus 100 with the header plus 60 available
  // gives 60.
  const int32_t length = std::min(chunk->fSize, available) - kRtasChunkHeaderSize;
  // Loading new state may change or free the buffer from an earlier effGetChunk, so the held
  // pointer is dropped first and the next GetChunk asks again.
  chunkData_ = nullptr;
  dispatch(effSetChunk, 0, length, const_cast<uint8_t*>(chunk->data()));
  return kRtasNoErr;
}

// ---------------------------------------------------------------------------- idle

void CTemplateNoUIProcess::DoIdle() {
  CEffectProcess::DoIdle();
  if (customView_) customView_->EditorIdle();
  cachedQuantum_ = GetMaximumRTASQuantum();
}

ComponentResult CTemplateNoUIProcess::Idle() {
  DoIdle();
  return kRtasNoErr;
}

void CTemplateNoUIProcess::MasterIdle() {
  // Calls the library's idle pass rather than this class's DoIdle, which would also run
  // EditorIdle. The plug-in may ask for this idle from inside its own editor code.
  CEffectProcess::DoIdle();
  if (GetDAE()) GetDAE()->globalIdle();
}

void CTemplateNoUIProcess::InstallIdleClient() {
  // Without a DAE the flag stays false, so a later call can still install. The destructor relies
  // on the flag to remove only what was installed.
  if (idleInstalled_ || !GetDAE()) return;
  GetDAE()->installIdleClient(this);
  idleInstalled_ = true;
}

// ---------------------------------------------------------------------------- view

void CTemplateNoUIProcess::SetViewPort(GrafPort* port) {
  debugTrace("CTemplateNoUIProcess::SetViewPort\n");
  // Also kept when null: DropAtPoint refuses drops while there is no port.
  keptPort_ = port;
  CEffectProcess::SetViewPort(port);
  debugTrace("1CTemplateNoUIProcess::SetViewPort\n");
  if (port) {
    portOrigin_ = port->origin;
    debugTrace("2CTemplateNoUIProcess::SetViewPort\n");
    if (customView_) {
      bool raised = false;
      try {
        customView_->Open(port->window);
      } catch (const RtasSystemError& e) {
        // A window that cannot be made leaves the plug-in running without its editor.
        debugTrace("3CTemplateNoUIProcess::SetViewPort error %u\n", e.code);
        raised = true;
      }
      debugTrace("4CTemplateNoUIProcess::SetViewPort\n");
      if (!raised) {
        // The view is switched on and drawn only after Open came back without an error. Only
        // RtasSystemError is caught here; any other exception goes on to the caller.
        SetViewOn(true);
        debugTrace("5CTemplateNoUIProcess::SetViewPort\n");
        customView_->Draw(viewRect_.left, viewRect_.top, viewRect_.right, viewRect_.bottom);
      }
    }
  } else {
    debugTrace("6CTemplateNoUIProcess::SetViewPort\n");
    if (customView_) customView_->Close();
    SetViewOn(false);
    debugTrace("7CTemplateNoUIProcess::SetViewPort\n");
  }
  debugTrace("CTempla8teNoUIProcess::SetViewPort End\n");
}

void CTemplateNoUIProcess::GetViewRect(Rect* rect) {
  if (customView_) {
    debugTrace("CTemplateNoUIProcess::GetViewRect %d %d\n", viewRect_.left, viewRect_.top);
    // Asks the editor again each time, as its size may have changed since EffectInit. The stored
    // rectangle is refreshed even when the caller passes no rect.
    customView_->GetRect(&viewRect_.left, &viewRect_.top, &viewRect_.right, &viewRect_.bottom);
    debugTrace("CTemplateNoUIProcess::GetViewRect %d %d\n", viewRect_.right, viewRect_.bottom);
  }
  debugTrace("CTemplateNoUIProcess::GetViewRect %d %d %d %d\n", viewRect_.top, viewRect_.left, viewRect_.bottom,
             viewRect_.right);
  if (rect) *rect = viewRect_;
}

CPlugInView* CTemplateNoUIProcess::CreateCPlugInView() {
  debugTrace("CTemplateNoUIProcess::CreatePlugInView\n");
  CNoResourceView* view = nullptr;
  try {
    const int32_t width = viewRect_.right - viewRect_.left, height = viewRect_.bottom - viewRect_.top;
    view = new CNoResourceView(width, height);
    // Without a group, or when it makes no custom view, the outer view is still returned, just
    // with nothing in it.
    CCustomView* custom = GetGroup() ? GetGroup()->CreateCustomView("!QNRWView[('NoID')]") : nullptr;
    if (custom) {
      custom->SetLocation(0, 0);
      custom->SetSize(width, height);
      // Hands over a bare pointer while customView_ keeps ownership.
      custom->AttachCustomUI(static_cast<ITemplateCustomUI*>(customView_.get()));
      view->AddSubview(custom);
    }
    return view;
  } catch (...) {
    debugTrace("CTemplateNoUIProcess::CreatePlugInView Catastrophe abort\n");
    // The view owns the plug-in, so effect_ has to be cleared with it, or later calls would use a
    // freed effect. The process then goes on as one without a plug-in.
    customView_.reset();
    effect_ = nullptr;
    delete view;
    return nullptr;
  }
}

ComponentResult CTemplateNoUIProcess::SetControlHighliteInfo(int32_t control, int16_t isHighlighted, int16_t color) {
  if (control == GetMasterBypassControlIndex()) {
    CEffectProcess::SetControlHighliteInfo(control, isHighlighted, color);
  } else if (control == 2 && customView_) {
    customView_->SetControlHighlight(control, isHighlighted != 0, color);
  }
  // Highlights for other controls are accepted and ignored.
  return kRtasNoErr;
}

ComponentResult CTemplateNoUIProcess::ChooseControl(Point point, int32_t* control) {
  // Set first, so that the caller reads 0 when there is no view or the view picks nothing.
  if (control) *control = 0;
  if (customView_) customView_->ChooseControl(point.v, point.h, control);
  return kRtasNoErr;
}

int32_t CTemplateNoUIProcess::Resize(int32_t width, int32_t height) {
  debugTrace("CTemplateNoUIProcess::Resize %d %d\n", width, height);
  RtasDispatchToken token;
  const int32_t handle = GetHostHandle();
  token.put32(0, handle);
  token.put32(4, static_cast<int32_t>(rtasCode("SETV")));
  token.put32(8, static_cast<int32_t>(rtasCode("WNRS")));
  token.put32(12, static_cast<int32_t>(rtasCode("DGDN")));
  token.put32(16, static_cast<int32_t>(rtasCode("Proc")));
  token.put32(20, handle);
  token.put16(30, 0);
  token.put16(36, 38);
  const int32_t answer = GetDAE() ? GetDAE()->dispatchToken(token) : 0;
  debugTrace("CTemplateNoUIProcess::Resize dispatchtoken %d\n", answer);
  // The new rectangle is read back from the editor, not taken from the arguments, so viewRect_
  // follows what the plug-in reports. The host's answer is only traced and does not change the
  // result.
  if (customView_) customView_->GetRect(&viewRect_.left, &viewRect_.top, &viewRect_.right, &viewRect_.bottom);
  return 1;
}

// ---------------------------------------------------------------------------- drops

ComponentResult CTemplateNoUIProcess::BeginDrop() {
  // Clears what an earlier drop that never reached DropAtPoint may have left. The host then adds
  // items one by one, and DropAtPoint delivers them.
  droppedFiles_.clear();
  droppedMidi_.clear();
  return kRtasNoErr;
}

ComponentResult CTemplateNoUIProcess::AddDropItem(const RtasDropItem& item) {
  if (item.kind == RtasDropItem::kFileReference) {
    droppedFiles_.push_back(item.fileReference);
    return kRtasNoErr;
  }
  // Incomplete MIDI data is turned away here, so DropAtPoint can pass on the stored items without
  // checking them again.
  if (!isCompleteStandardMidiFile(item.data.data(), item.data.size())) return kRtasErrParam;
  droppedMidi_.push_back(item.data);
  return kRtasNoErr;
}

ComponentResult CTemplateNoUIProcess::DropAtPoint(Point point) {
  if (point.h < 0 || point.v < 0 || !keptPort_ || !customView_) return kRtasErrParam;
  int32_t x = point.h, y = point.v;
  // For these DAE versions the port's origin is added to the point: a drop at 10, 20 with an
  // origin of 5, 7 goes to the view as 15, 27.
  if (GetDAEVersion() > 4095) {
    x += portOrigin_.h;
    y += portOrigin_.v;
  }
  std::vector<std::string> seen;
  for (const std::string& file : droppedFiles_) {
    // A file added twice is delivered once, at its first place: a, b, a reaches the view as a, b.
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    // The path pointer is good only during this call, because the list is cleared below.
    customView_->FileDrop(x, y, reinterpret_cast<intptr_t>(file.c_str()), static_cast<intptr_t>(file.size()), 0, 0);
  }
  // The view gets the address of the whole vector, not of its bytes. The first item it refuses
  // ends the loop; the rest are discarded, and the drop still reports success.
  for (const std::vector<uint8_t>& data : droppedMidi_)
    if (!customView_->DataDrop(x, y, &data)) break;
  droppedFiles_.clear();
  droppedMidi_.clear();
  return kRtasNoErr;
}
