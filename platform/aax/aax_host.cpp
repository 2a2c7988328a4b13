/*
 * Plays the host for AAX effects: it opens a plug-in library, looks up its exports and runs single
 * effect instances. Creating an instance calls the effect's factory, then Initialize, then lays
 * out the context, whose slots point into the instance's own members. A render refills the audio
 * slots and updates those members. What the plug-in sends back collects in the controller and the
 * MIDI nodes.
 */
#include "platform/aax/aax_host.h"

#include <dlfcn.h>

// ---------------------------------------------------------------------------- library

namespace {
// Stores null for an absent export. `missing` keeps the first absent name only, so a library
// lacking several is reported by the first one looked up.
template <typename Proc>
bool resolve(void* handle, const char* name, Proc* out, std::string* missing) {
  *out = reinterpret_cast<Proc>(dlsym(handle, name));
  if (!*out && missing->empty()) *missing = name;
  return *out != nullptr;
}
}  // namespace

std::unique_ptr<AaxLibrary> AaxLibrary::load(const std::string& path, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded after it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return nullptr;
  }
  // The object owns the handle from here, so the early return below also closes the library.
  std::unique_ptr<AaxLibrary> lib(new AaxLibrary(handle));
  std::string missing;
  resolve(handle, kAcfRegisterPluginName, &lib->registerPlugin, &missing);
  resolve(handle, kAcfRegisterComponentName, &lib->registerComponent, &missing);
  resolve(handle, kAcfGetClassFactoryName, &lib->getClassFactory, &missing);
  resolve(handle, kAcfCanUnloadNowName, &lib->canUnloadNow, &missing);
  resolve(handle, kAcfStartupName, &lib->startup, &missing);
  resolve(handle, kAcfShutdownName, &lib->shutdown, &missing);
  resolve(handle, kAcfGetSDKVersionName, &lib->getSDKVersion, &missing);
  if (!missing.empty()) {
    if (error) *error = "no export " + missing + " in " + path;
    return nullptr;
  }
  return lib;
}

// May unmap the library's code, so its export pointers and objects must be out of use by now.
AaxLibrary::~AaxLibrary() { dlclose(handle_); }

// ---------------------------------------------------------------------------- controller

AAX_Result AaxHostController::GetInputStemFormat(int32_t* format) const {
  if (!format) return kAaxErrNullObject;
  *format = inputStem;
  return kAaxSuccess;
}

AAX_Result AaxHostController::GetOutputStemFormat(int32_t* format) const {
  if (!format) return kAaxErrNullObject;
  *format = outputStem;
  return kAaxSuccess;
}

AAX_Result AaxHostController::GetSampleRate(double* rate) const {
  if (!rate) return kAaxErrNullObject;
  *rate = sampleRate;
  return kAaxSuccess;
}

AAX_Result AaxHostController::SetSignalLatency(int32_t samples) {
  latency = samples;
  // Counts calls, not changes: reporting 64 twice adds two.
  ++latencyReports;
  return kAaxSuccess;
}

// Logged first, so the request stays in `automation` whatever the update answers. With applyTo
// set, the parameters object is called back before this returns. The id is copied into a string
// and must not be null.
AAX_Result AaxHostController::PostSetValueRequest(const char* id, double value) {
  automation.push_back({'s', id, value});
  return applyTo ? applyTo->UpdateParameterNormalizedValue(id, value, 1) : kAaxSuccess;
}

AAX_Result AaxHostController::PostTouchRequest(const char* id) {
  automation.push_back({'t', id, 0.0});
  return kAaxSuccess;
}

AAX_Result AaxHostController::PostReleaseRequest(const char* id) {
  automation.push_back({'r', id, 0.0});
  return kAaxSuccess;
}

// ---------------------------------------------------------------------------- transport

namespace {
// A cleared flag and a null out-pointer give the same refusal, and the output is written only on
// success.
template <typename T>
AAX_Result answer(bool ok, T* out, T value) {
  if (!ok || !out) return kAaxErrRefused;
  *out = value;
  return kAaxSuccess;
}
}  // namespace

AAX_Result AaxHostTransport::IsTransportPlaying(bool* p) const { return answer(true, p, playing); }
AAX_Result AaxHostTransport::GetCurrentTempo(double* bpm) const { return answer(tempoOk, bpm, tempo); }
AAX_Result AaxHostTransport::GetCurrentTicksPerBeat(int32_t* t) const { return answer(ticksPerBeatOk, t, ticksPerBeat); }
AAX_Result AaxHostTransport::GetTicksPerQuarter(uint32_t* t) const { return answer(ticksPerQuarterOk, t, ticksPerQuarter); }
AAX_Result AaxHostTransport::GetCurrentNativeSampleLocation(int64_t* s) const { return answer(locationOk, s, location); }

AAX_Result AaxHostTransport::GetCustomTickPosition(int64_t* ticks, int64_t sampleLocation) const {
  // Noted before the answer, so a refused query still shows which location was asked for.
  tickQueriedAt = sampleLocation;
  return answer(tickOk, ticks, tick);
}

AAX_Result AaxHostTransport::GetCurrentLoopPosition(bool* isLooping, int64_t* startTick, int64_t* endTick) const {
  // All three values or none: one null pointer refuses the call before anything is written.
  if (!loopOk || !isLooping || !startTick || !endTick) return kAaxErrRefused;
  *isLooping = looping;
  *startTick = loopStart;
  *endTick = loopEnd;
  return kAaxSuccess;
}

AAX_Result AaxHostTransport::GetCurrentMeter(int32_t* num, int32_t* den) const {
  if (!meterOk || !num || !den) return kAaxErrRefused;
  *num = numerator;
  *den = denominator;
  return kAaxSuccess;
}

AAX_Result AaxHostTransport::GetBarBeatPosition(int32_t* b, int32_t* bt, int64_t* ticks, int64_t sampleLocation) const {
  barBeatQueriedAt = sampleLocation;
  if (!barBeatOk || !b || !bt || !ticks) return kAaxErrRefused;
  *b = bars;
  *bt = beats;
  *ticks = displayTicks;
  return kAaxSuccess;
}

// ---------------------------------------------------------------------------- MIDI node

AaxHostMidiNode::AaxHostMidiNode() {
  incoming.reserve(256);
  posted.reserve(1024);
}

AAX_CMidiStream* AaxHostMidiNode::GetNodeBuffer() {
  // The stream points into the storage of `incoming`, so changing that vector afterwards can leave
  // the count or pointer stale until the next call.
  stream_.mBufferSize = static_cast<uint32_t>(incoming.size());
  stream_.mBuffer = incoming.empty() ? nullptr : incoming.data();
  return &stream_;
}

AAX_Result AaxHostMidiNode::PostMIDIPacket(AAX_CMidiPacket* packet) {
  // The capacity test keeps push_back from reallocating, even if acceptAtMost is raised past the
  // reserved room. Both limits look at the current size, so clearing `posted` makes room again.
  if (!packet || posted.size() >= acceptAtMost || posted.size() == posted.capacity()) return kAaxErrRefused;
  posted.push_back(*packet);
  return kAaxSuccess;
}

// ---------------------------------------------------------------------------- instance

std::unique_ptr<AaxHostInstance> AaxHostInstance::create(const AAX_CEffectDescriptor& effect, int32_t inputStem,
                                                         int32_t outputStem, double sampleRate,
                                                         AAX_Result* initResult) {
  auto factory = reinterpret_cast<AaxEffectParametersFactory>(effect.procPtr(kAaxProcEffectParameters));
  // A process procedure is required because render calls the first one without a check. This
  // return leaves initResult unwritten.
  if (!factory || effect.components().empty() || effect.components()[0]->processProcs().empty()) return nullptr;
  std::unique_ptr<AaxHostInstance> h(new AaxHostInstance);
  // Kept as plain pointers, so the effect and its component must outlive the instance.
  h->effect_ = &effect;
  h->component_ = effect.components()[0];
  h->controller_.inputStem = inputStem;
  h->controller_.outputStem = outputStem;
  h->controller_.sampleRate = sampleRate;
  h->parameters_.reset(factory());
  if (!h->parameters_) return nullptr;
  // Set before Initialize, so a value requested during initialisation already reaches the
  // parameters object.
  h->controller_.applyTo = h->parameters_.get();
  h->transportNode_.transport = &h->transport_;
  const AAX_Result r = h->parameters_->Initialize(&h->controller_);
  if (initResult) *initResult = r;
  if (r != kAaxSuccess) return nullptr;

  // The context as the component declared it.
  const AAX_CComponentDescriptor& c = *h->component_;
  // Sizes are counted in 8-byte words, rounded up, which keeps each block 8-byte aligned: 20 bytes
  // take (20 + 7) / 8 = 3 words. They are summed before a pointer is taken, because growing the
  // vectors later would move blocks already handed out.
  size_t privateWords = 0, placeholderWords = 0;
  for (int i = 0; i < kAaxContextFieldCount; ++i) {
    const AaxFieldRecord& f = c.field(i);
    if (f.kind == AaxFieldKind::kPrivateData) privateWords += (f.size + 7) / 8;
    if (f.kind == AaxFieldKind::kPlaceholder) placeholderWords += (f.size + 7) / 8;
  }
  h->privateData_.assign(privateWords, 0);
  h->placeholders_.assign(placeholderWords, 0);
  size_t privateAt = 0, placeholderAt = 0;
  for (int i = 0; i < kAaxContextFieldCount; ++i) {
    const AaxFieldRecord& f = c.field(i);
    void*& slot = h->context_.fields[i];
    switch (f.kind) {
      case AaxFieldKind::kBufferLength: slot = &h->frames_; break;
      case AaxFieldKind::kClock: slot = &h->clock_; break;
      case AaxFieldKind::kMidiNode:
        // The cast comes before the conversion to void*, so the slot holds the interface's
        // address. Types other than the three tested get the global node.
        slot = f.nodeType == kAaxMidiNodeLocalInput    ? static_cast<AAX_IMIDINode*>(&h->midiIn_)
               : f.nodeType == kAaxMidiNodeLocalOutput ? static_cast<AAX_IMIDINode*>(&h->midiOut_)
               : f.nodeType == kAaxMidiNodeTransport   ? static_cast<AAX_IMIDINode*>(&h->transportNode_)
                                                       : static_cast<AAX_IMIDINode*>(&h->globalMidi_);
        break;
      case AaxFieldKind::kPrivateData:
        slot = &h->privateData_[privateAt];
        // The block is still zeroed here, and Initialize has already succeeded.
        h->parameters_->ResetFieldData(i, slot, f.size);
        privateAt += (f.size + 7) / 8;
        break;
      case AaxFieldKind::kPlaceholder:
        slot = &h->placeholders_[placeholderAt];
        placeholderAt += (f.size + 7) / 8;
        break;
      case AaxFieldKind::kMeters:
        h->meters_.assign(f.meterIds.size(), 0.0f);
        slot = h->meters_.data();
        break;
      // Audio slots stay null until render fills them; undeclared fields keep their null.
      default: break;
    }
  }
  return h;
}

AaxHostInstance::~AaxHostInstance() = default;

void AaxHostInstance::render(float* const* inputs, float* const* outputs, int32_t frames) {
  for (int i = 0; i < kAaxContextFieldCount; ++i) {
    const AaxFieldKind k = component_->field(i).kind;
    if (k == AaxFieldKind::kAudioIn) context_.fields[i] = const_cast<float**>(inputs);
    if (k == AaxFieldKind::kAudioOut) context_.fields[i] = const_cast<float**>(outputs);
  }
  frames_ = frames;
  // An array of one instance, with contexts + 1 as its end pointer.
  AAX_Context* contexts[1] = {&context_};
  component_->processProcs()[0].native(contexts, contexts + 1);
  // Advanced after the call, so the procedure sees the block's start: with 512-frame blocks, 0
  // first, then 512.
  clock_ += frames;
}

std::unique_ptr<AAX_CEffectGUI> AaxHostInstance::createGUI() const {
  auto factory = reinterpret_cast<AaxEffectGUIFactory>(effect_->procPtr(kAaxProcEffectGUI));
  if (!factory) return nullptr;
  std::unique_ptr<AAX_CEffectGUI> gui(factory());
  // The GUI gets a borrowed pointer; the instance still owns the parameters object.
  if (gui) gui->Initialize(parameters_.get());
  return gui;
}
