/*
 * Runs a VST 2 plug-in inside an AAX effect. EffectInit creates the plug-in and mirrors its
 * parameters; after that, host parameter changes, state chunks and audio blocks are turned into
 * calls on the AEffect, while the plug-in's own requests come back through the emulated host
 * methods at the end. The render callback finds its object through a pointer kept in the context's
 * private block. Each render stores the transport and MIDI output nodes in atomics, and the
 * plug-in's time and event requests read them from there.
 */
#include "wrappers/aax/hrwaax.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/support/trace_log.h"
#include "wrappers/aax/hrwaax_gui.h"
#include "wrappers/common/vst_midi_events.h"

// One set of flags serves all instances in the library; RenderAudio reads it to learn which
// context fields hold nodes.
AaxNodeFlags& aaxNodeFlags() {
  static AaxNodeFlags flags;
  return flags;
}

// ---------------------------------------------------------------------------- private block

AAX_Result HRWAAX_CInstr::ResetFieldData(int32_t fieldIndex, void* data, uint32_t size) const {
  if (fieldIndex != kAaxFieldPrivateData) return AAX_CEffectParameters::ResetFieldData(fieldIndex, data, size);
  if (!data || size < sizeof(void*)) return kAaxErrInvalidArgument;
  // The private block holds nothing but the address of this object; renderInstances reads it back
  // from there.
  std::memset(data, 0, size);
  // The pointer is stored as the base type because renderInstances reads that type. Storing it as
  // another class could give a different address under multiple inheritance.
  const HRWAAX_CInstr* self = this;
  std::memcpy(data, &self, sizeof(self));
  return kAaxSuccess;
}

void renderInstances(AAX_Context* const instancesBegin[], const void* instancesEnd) {
  for (AAX_Context* const* it = instancesBegin; it != instancesEnd; ++it) {
    // Empty slots, contexts without a private block and blocks still zeroed are passed over, so
    // one of them does not stop the other instances from rendering.
    if (!*it) continue;
    void* block = (*it)->fields[kAaxFieldPrivateData];
    if (!block) continue;
    HRWAAX_CInstr* instance = nullptr;
    std::memcpy(&instance, block, sizeof(instance));
    // The downcast is unchecked: each object that fills a private block must be an HRWAAX.
    if (instance) static_cast<HRWAAX*>(instance)->RenderAudio(*it);
  }
}

// ---------------------------------------------------------------------------- life

HRWAAX::HRWAAX() = default;

HRWAAX::~HRWAAX() {
  // The view goes first, so that it is detached before the plug-in behind it is closed.
  if (gui_) gui_->unbind();
  gui_ = nullptr;
  if (plugin_) {
    // Counterpart of adopt() in EffectInit. It takes the effect pointer, so it runs while the
    // plug-in still exists.
    release(effect_);
    plugin_->close();
    plugin_.reset();
  }
  effect_ = nullptr;
}

VstIntPtr HRWAAX::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
  // Without a plug-in each request answers 0, so callers need no check of their own; GetChunkSize,
  // for example, then reports an empty state.
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

AAX_Result HRWAAX::EffectInit() {
  std::string bypassId;
  GetMasterBypassParameter(&bypassId);
  auto* bypass = new AAX_CParameter<bool>(bypassId.c_str(), "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                          AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
  bypass->SetNumberOfSteps(2);
  bypass->SetType(kAaxParameterDiscrete);
  // The bypass must be the first parameter added: parameterForVstIndex counts on the plug-in's
  // parameters starting one place after it.
  mParameterManager.AddParameter(bypass);
  bypass_ = bypass;

  // A VST 2 plug-in may call its host while it is still being created, before there is an effect
  // pointer to tell instances apart. The current owner has to be set before the factory runs.
  becomeCurrentOwner();
  plugin_ = wrappers::wrappedPluginFactory()(&wrappers::emulatedHostCallback);
  // An instance without its plug-in cannot run: the host learns it here.
  if (!plugin_ || !plugin_->effect()) {
    plugin_.reset();
    wrappers::clearCurrentEmulatedHostOwner();
    return kAaxErrNullObject;
  }
  effect_ = plugin_->effect();
  adopt(effect_);

  dispatch(effOpen);
  char bypassText[] = "bypass";
  pluginHandlesBypass_ = dispatch(effCanDo, 0, 0, bypassText) != 0;

  if (!(effect_->flags & effFlagsIsSynth)) {
    int32_t inFormat = kAaxStemStereo, outFormat = kAaxStemStereo;
    Controller()->GetInputStemFormat(&inFormat);
    Controller()->GetOutputStemFormat(&outFormat);
    const int32_t in = aaxStemChannelCount(inFormat), out = aaxStemChannelCount(outFormat);
    // Only a stem narrower than the plug-in needs an arrangement. A stereo plug-in on a mono track
    // has 1 < 2 and is told mono; on a stereo track 2 < 2 fails and nothing is sent.
    if (in < effect_->numInputs || out < effect_->numOutputs) {
      auto input = std::make_unique<VstSpeakerArrangement>();
      auto output = std::make_unique<VstSpeakerArrangement>();
      std::memset(input.get(), 0, sizeof(VstSpeakerArrangement));
      std::memset(output.get(), 0, sizeof(VstSpeakerArrangement));
      input->numChannels = in;
      input->type = in == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
      output->numChannels = out;
      output->type = out == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
      // The input arrangement travels in the integer argument and the output one in the pointer.
      // Both are freed when this block ends, so they are good only during the call.
      dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(input.get()), output.get());
    }
  }

  Controller()->SetSignalLatency(effect_->initialDelay);
  double rate = 44100.0;
  Controller()->GetSampleRate(&rate);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  // RenderAudio splits host blocks to this size, so the plug-in is never handed more frames than
  // announced here.
  dispatch(effSetBlockSize, 0, kMaxPluginBlock);
  // Switched on last, so the plug-in already knows its rate and block size when it starts.
  dispatch(effMainsChanged, 0, 1);

  for (VstInt32 i = 0; i < effect_->numParams; ++i) {
    // This name stands if the plug-in writes none, and parameterIdFromIndex may still replace it.
    char name[kParameterNameCapacity] = "Noname";
    char id[kParameterIdCapacity] = {};
    dispatch(effGetParamName, i, 0, name);
    name[kParameterNameCapacity - 1] = 0;
    parameterIdFromIndex(id, i, name);
    id[kParameterIdCapacity - 1] = 0;
    // An empty id means the parameter is not shown to the host. Such gaps may only come after the
    // last shown parameter, or the one-place offset in parameterForVstIndex no longer fits.
    if (!id[0]) continue;
    // The default is the value the plug-in holds now, read after it was opened and switched on.
    auto* p = new AAX_CParameter<float>(id, name, effect_->getParameter(effect_, i),
                                        AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                        AAX_CNumberDisplayDelegate<float, 2, 0>(), true);
    p->SetNumberOfSteps(21);
    mParameterManager.AddParameter(p);
  }
  return kAaxSuccess;
}

// ---------------------------------------------------------------------------- parameters

void HRWAAX::parameterIdFromIndex(char* id, int32_t index, char*) {
  // At least two digits: index 7 gives pm07, index 12 gives pm12. parameterIndexFromId must stay
  // the inverse of this.
  std::snprintf(id, kParameterIdCapacity, "pm%.2d", static_cast<int>(index));
}

int32_t HRWAAX::parameterIndexFromId(const char* id) {
  if (!id || std::strncmp(id, "pm", 2) != 0 || id[2] < '0' || id[2] > '9') return -1;
  char* end = nullptr;
  const long n = std::strtol(id + 2, &end, 10);
  // The whole rest of the id has to be a number below 100: pm07 gives 7, while pm7x and pm100 give
  // -1. Base 10 is explicit, so the leading zero does not mean octal.
  return *end == 0 && n < 100 ? static_cast<int32_t>(n) : -1;
}

AAX_Result HRWAAX::UpdateParameterNormalizedValue(const char* id, double value, int32_t source) {
  const AAX_Result r = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value, source);
  if (r != kAaxSuccess) return r;
  const int32_t index = parameterIndexFromId(id);
  // The plug-in hears of a value only after the base class took it. An id that belongs to no
  // plug-in parameter stops here and still counts as success.
  if (effect_ && index >= 0 && index < effect_->numParams) effect_->setParameter(effect_, index, static_cast<float>(value));
  return kAaxSuccess;
}

AAX_IParameter* HRWAAX::parameterForVstIndex(VstInt32 index) const {
  // Skips the bypass in the first place: plug-in parameter 2 is looked up as 3. An index out of
  // range gives null, which the automation callbacks below ignore.
  return effect_ && index >= 0 && index < effect_->numParams ? mParameterManager.GetParameter(index + 1) : nullptr;
}

void HRWAAX_Velmor::parameterIdFromIndex(char* id, int32_t index, char* name) {
  // The position is the plug-in's index, so index 0 is sld3 with the name Shape. The switch in
  // parameterIndexFromId has to match this order, or host changes land on the wrong parameter.
  static constexpr const char* kIds[] = {"sld3", "sld2", "sld1", "sld4"};
  static constexpr const char* kNames[] = {"Shape", "Blend", "Level", "Input"};
  if (index < 0 || index > 3) {
    // Leaves the parameter out: EffectInit skips empty ids.
    id[0] = 0;
    return;
  }
  std::snprintf(id, kParameterIdCapacity, "%s", kIds[index]);
  std::snprintf(name, kParameterNameCapacity, "%s", kNames[index]);
}

int32_t HRWAAX_Velmor::parameterIndexFromId(const char* id) {
  if (!id || std::strncmp(id, "sld", 3) != 0) return -1;
  // The prefix matched, so this character exists; for a bare "sld" it is the terminator and falls
  // to the default.
  switch (id[3]) {
    case '3': return 0;
    case '2': return 1;
    case '1': return 2;
    case '4': return 3;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------- chunk

AAX_Result HRWAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
  if (!id) return kAaxErrNullObject;
  if (index != 0) return kAaxErrInvalidChunkIndex;
  *id = kVstChunkId;
  return kAaxSuccess;
}

AAX_Result HRWAAX::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
  if (id != kVstChunkId) return AAX_CEffectParameters::GetChunkSize(id, size);
  if (!size) return kAaxErrNullObject;
  void* data = nullptr;
  // Index 0 asks for the whole bank rather than a single program. The buffer stays the plug-in's;
  // only its address and length are kept, for the GetChunk that normally follows.
  const VstIntPtr count = dispatch(effGetChunk, 0, 0, &data);
  chunkData_ = count > 0 ? data : nullptr;
  chunkSize_ = chunkData_ ? static_cast<int32_t>(std::min<VstIntPtr>(count, INT32_MAX)) : 0;
  *size = static_cast<uint32_t>(chunkSize_);
  return kAaxSuccess;
}

AAX_Result HRWAAX::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
  if (id != kVstChunkId) return AAX_CEffectParameters::GetChunk(id, chunk);
  if (!chunk) return kAaxErrNullObject;
  // A request that did not ask the size first gets the plug-in's present chunk.
  if (!chunkData_) {
    uint32_t size = 0;
    GetChunkSize(id, &size);
  }
  // The field carries two meanings: the room on the way in, the real size on the way out. It must
  // be read before it is overwritten.
  const int32_t room = chunk->fSize;
  chunk->fSize = chunkSize_;
  // A state the host made no room for is not cut short: the host learns the size it needs.
  if (chunkSize_ > room) {
    // With room for 100 bytes and a state of 250, the host gets 250 in the size field and no data.
    // Dropping the pointer makes the next call ask the plug-in afresh.
    chunkData_ = nullptr;
    return kAaxErrChunkTooLarge;
  }
  if (chunkSize_ > 0) std::memcpy(chunk->fData, chunkData_, static_cast<size_t>(chunkSize_));
  // The plug-in's buffer is good only until its next chunk request.
  chunkData_ = nullptr;
  return kAaxSuccess;
}

AAX_Result HRWAAX::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
  if (id != kVstChunkId) return AAX_CEffectParameters::SetChunk(id, chunk);
  if (!chunk) return kAaxErrNullObject;
  // A negative size names no bytes; the plug-in never sees it.
  if (chunk->fSize < 0) return kAaxErrInvalidArgument;
  // Loading a state can change or move the plug-in's buffer, so a pointer left by GetChunkSize
  // must not outlive this.
  chunkData_ = nullptr;
  dispatch(effSetChunk, 0, chunk->fSize, const_cast<char*>(chunk->fData));
  return kAaxSuccess;
}

AAX_Result HRWAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const {
  if (!chunk || !equal) return kAaxErrNullObject;
  if (chunk->fChunkID != kVstChunkId) return AAX_CEffectParameters::CompareActiveChunk(chunk, equal);
  *equal = false;
  // The size field is all the host says of its block: a negative one names no bytes.
  if (chunk->fSize < 0) return kAaxErrInvalidArgument;
  // This request can replace the buffer that an earlier GetChunkSize remembered. The remembered
  // pointer is therefore dropped, and a later GetChunk fetches the state again.
  void* data = nullptr;
  const VstIntPtr count = dispatch(effGetChunk, 0, 0, &data);
  chunkData_ = nullptr;
  // Bytes are compared only up to the host's size, and only when the plug-in's is the same.
  *equal = count == chunk->fSize &&
           (count == 0 || (data && std::memcmp(data, chunk->fData, static_cast<size_t>(chunk->fSize)) == 0));
  return kAaxSuccess;
}

// ---------------------------------------------------------------------------- render

void HRWAAX::RenderAudio(AAX_Context* context) {
  const bool bypassed = bypass_ && bypass_->GetNormalizedValue() >= 0.5;
  // Sent only when the switch moves, not on each block. A plug-in that does its own bypass is also
  // left alone by the copy and silence code further down.
  if (pluginHandlesBypass_ && bypassed != lastBypass_) {
    dispatch(effSetBypass, 0, bypassed ? 1 : 0);
    lastBypass_ = bypassed;
  }
  const AaxNodeFlags& nodes = aaxNodeFlags();
  // A bypassed block takes no MIDI in and sets no output node, so events the plug-in sends during
  // it are dropped.
  if (!bypassed) {
    if (nodes.midiOutput.load(std::memory_order_relaxed))
      midiOutput_.store(static_cast<AAX_IMIDINode*>(context->fields[kAaxFieldMidiOutput]), std::memory_order_relaxed);
    auto* input = static_cast<AAX_IMIDINode*>(context->fields[kAaxFieldMidiInput]);
    if (nodes.midiInput.load(std::memory_order_relaxed) && input && plugin_) {
      if (const AAX_CMidiStream* stream = input->GetNodeBuffer()) {
        for (uint32_t i = 0; i < stream->mBufferSize && stream->mBuffer; ++i) {
          const AAX_CMidiPacket& p = stream->mBuffer[i];
          // Lets through channel messages only, note off (0x80) to pitch bend (0xEF). System
          // messages and stray data bytes are skipped.
          if (p.mData[0] >= 0x80 && p.mData[0] <= 0xEF)
            plugin_->midiEvent(p.mData[0], p.mData[1], p.mData[2], static_cast<VstInt32>(p.mTimestamp));
        }
      }
    }
  }
  // Read even when bypassed, since the plug-in still runs then and may ask for the time.
  if (nodes.transport.load(std::memory_order_relaxed)) {
    if (auto* node = static_cast<AAX_IMIDINode*>(context->fields[kAaxFieldTransport]))
      transport_.store(node->GetTransport(), std::memory_order_relaxed);
  }

  const auto* framesField = static_cast<const int32_t*>(context->fields[kAaxFieldBufferLength]);
  const int32_t frames = framesField ? std::max(*framesField, 0) : 0;
  float* const* hostIn = static_cast<float* const*>(context->fields[kAaxFieldAudioIn]);
  float* const* hostOut = static_cast<float* const*>(context->fields[kAaxFieldAudioOut]);
  int32_t inFormat = 0, outFormat = 0;
  if (AAX_IController* controller = Controller()) {
    controller->GetInputStemFormat(&inFormat);
    controller->GetOutputStemFormat(&outFormat);
  }
  // Inputs are capped by the local arrays. The output count is not, because the last loop has to
  // silence each remaining host channel.
  const int32_t hostIns = hostIn ? std::min(aaxStemChannelCount(inFormat), kMaxRenderChannels) : 0;
  const int32_t hostOuts = hostOut ? aaxStemChannelCount(outFormat) : 0;
  const int32_t effectOuts = effect_ ? std::min(effect_->numOutputs, kMaxRenderChannels) : 0;

  // Slots without a host channel stay null, and the loop below leaves those null when it moves the
  // others on.
  float* in[kMaxRenderChannels] = {};
  float* out[kMaxRenderChannels] = {};
  for (int32_t c = 0; c < hostIns; ++c) in[c] = hostIn[c];
  const int32_t passedOuts = std::min(effectOuts, hostOuts);
  for (int32_t c = 0; c < passedOuts; ++c) out[c] = hostOut[c];

  if (effect_) {
    for (int32_t done = 0; done < frames;) {
      // With a limit of 1024, a host block of 2500 frames runs as 1024, 1024 and 452. Only the
      // local pointers advance; hostIn and hostOut still mark the block's start for the code after
      // the loop.
      const int32_t n = std::min(frames - done, kMaxPluginBlock);
      effect_->processReplacing(effect_, in, out, n);
      for (int32_t c = 0; c < kMaxRenderChannels; ++c) {
        if (in[c]) in[c] += n;
        if (out[c]) out[c] += n;
      }
      done += n;
    }
  }

  const size_t bytes = sizeof(float) * static_cast<size_t>(frames);
  if (bypassed && !pluginHandlesBypass_) {
    // The plug-in has already run, which keeps its state moving; its output is now replaced. Input
    // is copied only when the plug-in has inputs and the host's input count equals its outputs. A
    // synth, or one input against two outputs, gives silence.
    if (effect_ && effect_->numInputs != 0 && hostIns == effectOuts) {
      for (int32_t c = 0; c < passedOuts; ++c)
        if (hostIn[c] && hostOut[c]) std::memmove(hostOut[c], hostIn[c], bytes);
    } else {
      for (int32_t c = 0; c < passedOuts; ++c)
        if (hostOut[c]) std::memset(hostOut[c], 0, bytes);
    }
  }
  // Host channels the plug-in has no output for are silent. Without a plug-in, all are.
  for (int32_t c = effect_ ? effectOuts : 0; c < hostOuts; ++c)
    if (hostOut[c]) std::memset(hostOut[c], 0, bytes);

  // The node belongs to this callback's context. Cleared here, it makes sendMidiToHost ignore
  // events sent between blocks.
  midiOutput_.store(nullptr, std::memory_order_relaxed);
}

void HRWAAX::sendMidiToHost(const VstEvents* events) {
  AAX_IMIDINode* node = midiOutput_.load(std::memory_order_relaxed);
  if (!node || !events) return;
  wrappers::forEachMidiEvent(events, [node](VstInt32 deltaFrames, const uint8_t* bytes) {
    AAX_CMidiPacket packet{};
    packet.mTimestamp = static_cast<uint32_t>(deltaFrames);
    packet.mLength = 3;
    for (int b = 0; b < 3; ++b) packet.mData[b] = bytes[b];
    packet.mIsImmediate = false;
    return node->PostMIDIPacket(&packet) == kAaxSuccess;
  });
}

// ---------------------------------------------------------------------------- time

bool HRWAAX::getTimeInfo(VstInt32 request, VstTimeInfo* info) {
  const AAX_ITransport* t = transport_.load(std::memory_order_relaxed);
  // No transport has been seen yet, and `info` is left as it was.
  if (!t || !info) return false;
  bool playing = false;
  t->IsTransportPlaying(&playing);
  double ticksPerQuarter = kDefaultTicksPerQuarter;
  uint32_t tpq = 0;
  if (t->GetTicksPerQuarter(&tpq) == kAaxSuccess && tpq > 0) ticksPerQuarter = tpq;
  VstInt32 flags = playing ? kVstTransportPlaying : 0;
  if (request & kVstTempoValid) {
    double tempo = 0.0;
    if (t->GetCurrentTempo(&tempo) == kAaxSuccess) {
      flags |= kVstTempoValid;
      int32_t ticksPerBeat = 0;
      // Turns host beats into quarter notes. With 960000 ticks per quarter and 480000 per beat,
      // 120 eighth-note beats a minute become 120 * 0.5 = 60.
      if (t->GetCurrentTicksPerBeat(&ticksPerBeat) == kAaxSuccess) tempo *= ticksPerBeat / ticksPerQuarter;
      info->tempo = tempo;
    } else {
      info->tempo = 0.0;
    }
  }
  int64_t location = 0;
  // A bar start is worked out from the quarter-note position, so asking for bars alone fetches the
  // position too. The meter below is read for the same reason.
  if (request & (kVstPpqPosValid | kVstBarsValid)) {
    if (t->GetCurrentNativeSampleLocation(&location) == kAaxSuccess) {
      info->samplePos = static_cast<double>(location);
      int64_t ticks = 0;
      if (t->GetCustomTickPosition(&ticks, location) == kAaxSuccess) {
        flags |= kVstPpqPosValid;
        info->ppqPos = static_cast<double>(ticks) / ticksPerQuarter;
      } else {
        info->ppqPos = 0.0;
      }
    } else {
      location = 0;
      info->samplePos = 0.0;
      info->ppqPos = 0.0;
    }
  }
  if (request & kVstCyclePosValid) {
    bool looping = false;
    int64_t start = 0, end = 0;
    if (t->GetCurrentLoopPosition(&looping, &start, &end) == kAaxSuccess) {
      flags |= kVstCyclePosValid;
      info->cycleStartPos = static_cast<double>(start) / ticksPerQuarter;
      info->cycleEndPos = static_cast<double>(end) / ticksPerQuarter;
      // Valid and active are separate: with looping off the plug-in still gets the loop's ends,
      // but not the active flag.
      if (looping) flags |= kVstTransportCycleActive;
    } else {
      info->cycleStartPos = 0.0;
      info->cycleEndPos = 0.0;
    }
  }
  if (request & (kVstTimeSigValid | kVstBarsValid)) {
    int32_t numerator = 0, denominator = 0;
    if (t->GetCurrentMeter(&numerator, &denominator) == kAaxSuccess) {
      flags |= kVstTimeSigValid;
      info->timeSigNumerator = numerator;
      info->timeSigDenominator = denominator;
    }
    int32_t bars = 0, beats = 0;
    int64_t displayTicks = 0;
    // A meter without a denominator gives no bar start.
    if (playing && (request & kVstBarsValid) && (flags & kVstPpqPosValid) && info->timeSigDenominator != 0 &&
        t->GetBarBeatPosition(&bars, &beats, &displayTicks, location) == kAaxSuccess) {
      flags |= kVstBarsValid;
      // Goes back from the position by the whole beats and ticks since the bar began. Beats count
      // from 1: on beat 4 of a 6/8 bar at quarter 4.5, with no extra ticks, 3 * 4 / 8 = 1.5, so
      // the bar starts at 3.0.
      info->barStartPos = info->ppqPos - ((beats - 1) * 4.0 / info->timeSigDenominator +
                                          static_cast<double>(displayTicks) / ticksPerQuarter);
    }
  }
  info->flags = flags;
  return true;
}

// ---------------------------------------------------------------------------- emulated host

void HRWAAX::automate(VstInt32 index, float value) {
  // A change made in the plug-in goes to the AAX parameter, so the host knows of it;
  // UpdateParameterNormalizedValue is what carries values to the plug-in.
  if (AAX_IParameter* p = parameterForVstIndex(index)) p->SetNormalizedValue(value);
}

void HRWAAX::beginEdit(VstInt32 index) {
  // Opens a gesture on the parameter; endEdit has to close it with the same index.
  if (AAX_IParameter* p = parameterForVstIndex(index)) p->Touch();
}

void HRWAAX::endEdit(VstInt32 index) {
  if (AAX_IParameter* p = parameterForVstIndex(index)) p->Release();
}

VstTimeInfo* HRWAAX::timeInfo(VstInt32 requestFlags) {
  // The result is not looked at: without a transport the plug-in gets the structure as last
  // filled, never a null pointer. The same structure is reused for each request.
  getTimeInfo(requestFlags, &timeInfo_);
  return &timeInfo_;
}

void HRWAAX::sendEvents(VstEvents* events) {
  debugTrace("AudioMaster send Events\n");
  sendMidiToHost(events);
}

void HRWAAX::ioChanged(AEffect* effect) {
  // Only the delay is reported again; channel counts and parameters stay as EffectInit set them
  // up.
  if (effect && Controller()) Controller()->SetSignalLatency(effect->initialDelay);
}

VstIntPtr HRWAAX::sizeWindow(VstInt32 width, VstInt32 height) {
  AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr;
  // A size request counts only while a view is bound and the plug-in's editor is open.
  if (gui_ && editor && editor->isOpen()) gui_->requestViewSize(static_cast<float>(height), static_cast<float>(width));
  return 0;
}
