#include "shell/velmor_plug.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/trace_log.h"
#include "shell/support/version.h"

namespace {

// In the host's parameter order (VelmorPlug::kParamShape ...).
constexpr const char* kParamNames[VelmorPlug::kNumParams] = {"Shape1", "Shape2", "Output", "Input"};
constexpr const char* kHostVendorVelmor = "Harbeck";
constexpr const char* kHostProductVelmor = "Velmor";
constexpr float kFadeOutSeconds = 0.005f;
constexpr float kFadeInSeconds = 0.06f;
// A preset change crossfades over the fade-in's length.
constexpr float kCrossfadeSeconds = kFadeInSeconds;
constexpr double kPi = 3.14159265358979323846;
// Before it is heard, a new engine plays this long on silence: gains that glide in from
// their start values once a frame (4 % of the way) have then arrived.
constexpr float kWarmUpSeconds = 0.1f;

// Both fades: a ramp value x in 0..1 gives 120 * (x - 1) dB.
const float kFadeK = static_cast<float>(std::log(10.0) * 120.0 / 20.0);
// The input gain law's two constants.
const double kInputSlope = std::log(10.0) * 48.0 / 20.0;
const double kInputOffset = std::log(10.0) * -36.0 / 20.0;

float blockPeak(const float* x, VstInt32 frames) {
  // Eight independent maxima: the order of a maximum does not change it, and the lanes
  // keep the loop from waiting on one comparison chain.
  float lane[8] = {};
  VstInt32 k = 0;
  for (; k + 8 <= frames; k += 8) {
    for (int j = 0; j < 8; ++j) {
      const float a = std::fabs(x[k + j]);
      lane[j] = a > lane[j] ? a : lane[j];
    }
  }
  float peak = 0.0f;
  for (; k < frames; ++k) peak = std::max(peak, std::fabs(x[k]));
  for (float l : lane) peak = std::max(peak, l);
  return peak;
}

void raise(std::atomic<float>& held, float value) {
  if (value > held.load(std::memory_order_relaxed)) held.store(value, std::memory_order_relaxed);
}

// The largest input magnitude the engine gets (+60 dBFS): a host or a plug-in before us
// that sends NaN, infinity or garbage of that size would otherwise leave it in the state
// of every filter and envelope of the mix, and the track would stay silent or NaN.
constexpr float kSaneInputBound = 1000.0f;

inline float saneSample(float x) {
  if (std::fabs(x) <= kSaneInputBound) return x;
  return std::isfinite(x) ? std::copysign(kSaneInputBound, x) : 0.0f;
}

// out = sane(in) * gain; in and out may be the same buffer.
void scaleInto(float* out, const float* in, VstInt32 frames, float gain) {
  VstInt32 k = 0;
  for (; k + 4 <= frames; k += 4) {
    out[k] = saneSample(in[k]) * gain;
    out[k + 1] = saneSample(in[k + 1]) * gain;
    out[k + 2] = saneSample(in[k + 2]) * gain;
    out[k + 3] = saneSample(in[k + 3]) * gain;
  }
  for (; k < frames; ++k) out[k] = saneSample(in[k]) * gain;
}

void copySane(float* out, const float* in, VstInt32 frames) {
  for (VstInt32 k = 0; k < frames; ++k) out[k] = saneSample(in[k]);
}

// The input gain's glide: a straight line from where it stands to the new gain over a
// host block (at least kInputGlideMin samples), so a control the host moves once per
// block changes the gain piecewise linearly, reaching each value as the next arrives.
constexpr int32_t kInputGlideMin = 256;

// out = sane(in) * gain along the glide; `left` samples of it remain (updated).
void glideInto(float* out, const float* in, VstInt32 frames, float from, float step, int32_t left) {
  for (VstInt32 k = 0; k < frames; ++k) {
    const int32_t done = std::min<int32_t>(k + 1, left);
    out[k] = saneSample(in[k]) * (from + step * static_cast<float>(done));
  }
}
bool allocateStereo(AudioEffectX& effect, VstSpeakerArrangement** arrangement, VstInt32 channels) {
  if (!effect.allocateArrangement(arrangement, channels)) return false;
  (*arrangement)->type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
  return true;
}

VstInt32 channelsOf(const VstSpeakerArrangement* arrangement) {
  return arrangement ? arrangement->numChannels : 0;
}

std::string moduleFolder() {
  std::string path = ownModulePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash > 0 ? slash : 1);
}

// Runs a new engine on silence for kWarmUpSeconds, on the thread that built it.
void warmUp(EngineHolder& holder, int numInputs, int numOutputs, float rate) {
  constexpr int kPiece = 2048;
  constexpr int kMaxChannels = 8;
  const int channels = std::clamp(std::max(numInputs, numOutputs), 1, kMaxChannels);
  std::vector<float> silence(static_cast<size_t>(channels * kPiece), 0.0f);
  float* io[kMaxChannels];
  for (int c = 0; c < channels; ++c) io[c] = silence.data() + c * kPiece;
  for (int left = static_cast<int>(rate * kWarmUpSeconds); left > 0; left -= kPiece) {
    std::fill(silence.begin(), silence.end(), 0.0f);  // processing is in place
    holder.process(io, numInputs, numOutputs, kPiece);
  }
}

}  // namespace

// ---------------------------------------------------------------------------- factory

DkhProduct velmorProduct() {
  DkhProduct product;
  // Installed plug-ins keep their data beside the library.
  product.homeFolder = moduleFolder();
  product.writeableSubPath = "/Harbeck/Velmor";
  product.writeableFlags = DkhProduct::kUserData | DkhProduct::kCommonData;
  return product;
}

VstInt32 vendorVersionFromText(const char* text) {
  const uint32_t packed = parseVersionString(text);
  const VstInt32 major = versionMajor(packed), minor = versionMinor(packed), patch = versionBuild(packed);
  if (packed > 0x9FFFF || minor > 9 || patch > 9) return major * 10000000 + minor * 100000 + patch * 1000;
  return major * 1000 + minor * 100 + patch * 10;
}

VelmorPlug* createVelmorPlug(audioMasterCallback audioMaster) {
  // Nothing may leave towards the host: a failed construction gives no plug-in.
  try {
    return new VelmorPlug(audioMaster);
  } catch (...) {
    return nullptr;
  }
}

AEffect* velmorPluginMain(audioMasterCallback audioMaster) {
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  VelmorPlug* plug = createVelmorPlug(audioMaster);
  return plug ? plug->getAeffect() : nullptr;
}

// ---------------------------------------------------------------------------- life cycle

VelmorPlug::VelmorPlug(audioMasterCallback master) : Dkh(master, kNumPrograms, kNumParams, velmorProduct()) {
  debugTrace("VelmorPlug::constructor %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  // The engine's data files live in the product's writable common folder, beside the packs.
  static std::once_flag dataFolderOnce;
  std::call_once(dataFolderOnce, [] { engineSetDataFolder(Dkh::folders().WriteableComPath.c_str()); });
  // The pack folder (WriteableComPath + "/Presets/") is set by the pack model.
  ringBuffer.store(new AudioRingBuffer(kInitialRingCapacity, 2));
  hostIsVelmor = std::strcmp(hostVendor, kHostVendorVelmor) == 0 && std::strcmp(hostProduct, kHostProductVelmor) == 0;
  if (master) {
    setNumInputs(2);
    setNumOutputs(2);
    allocateStereo(*this, &inputArrangement, 2);
    allocateStereo(*this, &outputArrangement, 2);
    canProcessReplacing(true);
    isSynth(false);
    setUniqueID(vstFourCC("vlor"));
    programsAreChunks(true);
    setChunkHandler(this);
    chunkReady = 1;
  }
  inputChannels.store(channelsOf(inputArrangement));
  outputChannels.store(channelsOf(outputArrangement));
  setEditor(createVelmorEditor(this));
  updateInputGain();
  presetLibrary().registerInstance(this);
}

VelmorPlug::~VelmorPlug() {
  presetLibrary().unregisterInstance(this);
  debugTrace("VelmorPlug::destructor %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  selectPreset(nullptr);
  delete engineHolder.exchange(nullptr);
  for (const Replaced& r : replaced) delete r.holder;  // the audio thread has stopped
  delete ringBuffer.exchange(nullptr);
  deallocateArrangement(&inputArrangement);
  deallocateArrangement(&outputArrangement);
}

void VelmorPlug::open() {
  if (opened) return;
  // Pack discovery, once per process, under the shared lock.
  presetLibrary().discoverPacks();
  Dkh::open();
  sendKnobModeToHost();
}

void VelmorPlug::suspend() {
  debugTrace("Suspend\n");
  collectEngines();
  for (auto& p : inputPeak) p.store(0.0f);
  for (auto& p : outputPeak) p.store(0.0f);
}

void VelmorPlug::resume() {
  debugTrace("Resume\n");
  collectEngines();
  ensureEngine();
  if (EngineHolder* holder = engineHolder.load()) {
    holder->setLayout(getNumInputChannels(), getNumOutputChannels());
    holder->reset();
  }
  engineCuts.fetch_add(1);  // the stream starts anew: nothing to crossfade from
  engineResetPending.store(false);
  frameFifoClearPending.store(true);
  inputGainJumpPending.store(true);
  // The audio thread empties the ring before its next block; clearing it here could
  // meet a block that is still running.
  ringClearPending.store(true);
  if (!currentPreset.load()) loadDefaultPreset();
  Dkh::resume();
  if (inactiveLocks.load() == 0) {
    GoActive();
    refreshEditor();
  }
  debugTrace("Resume End\n");
}

VstInt32 VelmorPlug::startProcess() {
  if (EngineHolder* holder = engineHolder.load()) holder->reset();
  engineCuts.fetch_add(1);
  engineResetPending.store(false);
  frameFifoClearPending.store(true);
  inputGainJumpPending.store(true);
  ringClearPending.store(true);
  return 0;
}

VstInt32 VelmorPlug::stopProcess() {
  for (auto& p : inputPeak) p.store(0.0f);
  for (auto& p : outputPeak) p.store(0.0f);
  return 0;
}

void VelmorPlug::loadChunk(const std::string& text, const char* name) {
  switchPreset([&] { readChunk(text, name); });
  if (inactiveLocks.load() == 0) {
    GoActive();
    refreshEditor();
  }
}

void VelmorPlug::requestRefresh() {
  engineResetPending.store(true);
  ringClearPending.store(true);
}

// ---------------------------------------------------------------------------- engine

template <typename T>
void VelmorPlug::retireAfterAudio(T* old) {
  if (!old) return;
  // The audio thread counts its block before it reads the pointers, so only the block
  // running at the exchange can still hold the old object: wait for that one to end. An
  // audio thread busy with block after block does not hold it up.
  const uint64_t seen = processEpoch.load();
  if (seen & 1) {
    for (int i = 0; i < 50000 && processEpoch.load() == seen; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (processEpoch.load() == seen) return;  // an audio thread stuck in a block: keep the object rather than free it under it
  }
  delete old;
}

void VelmorPlug::replaceEngineHolder(EngineHolder* next, bool crossfade) {
  {
    std::lock_guard<std::mutex> hold(replacedLock);
    EngineHolder* old = engineHolder.exchange(next);
    if (!crossfade) engineCuts.fetch_add(1);
    if (old) replaced.push_back({old, processEpoch.load()});
  }
  collectEngines();
}

void VelmorPlug::collectEngines() {
  std::vector<EngineHolder*> freed;
  {
    std::lock_guard<std::mutex> hold(replacedLock);
    // A cut the audio thread has not taken yet means it lets go of everything it holds
    // at its next block without touching it; read before the block count, so that a
    // block starting after the count has seen the cut.
    const bool cutPending = cutsTaken.load() != engineCuts.load();
    const uint64_t now = processEpoch.load();
    const bool betweenBlocks = (now & 1) == 0;
    for (auto it = replaced.begin(); it != replaced.end();) {
      // A block running at the replacement may have taken the engine; once it has ended,
      // what the audio thread holds is published, and it never takes a replaced engine.
      const bool settled = (it->epoch & 1) == 0 || now != it->epoch;
      const bool held = it->holder == playingHeld.load() || it->holder == fadingHeld.load();
      if (settled && (!held || (cutPending && betweenBlocks))) {
        freed.push_back(it->holder);
        it = replaced.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (EngineHolder* holder : freed) delete holder;
}

void VelmorPlug::makeFreshEngine() {
  setEngineHasPreset(false);
  engineSampleRate = sampleRate;
  auto* next = new EngineHolder(engineSampleRate);
  next->setLayout(getNumInputChannels(), getNumOutputChannels());
  if (EngineHolder* staged = stagedHolder.load()) {
    // The change being built starts over in a new engine; the audio thread never saw it.
    stagedHolder.store(next);
    delete staged;
    return;
  }
  replaceEngineHolder(next);
  refreshPlayable();
}

// ---------------------------------------------------------------------------- controls

float VelmorPlug::inputGainFor(float value) {
  return static_cast<float>(std::exp(kInputSlope * static_cast<double>(value) + kInputOffset));
}

void VelmorPlug::updateInputGain() { inputGain.store(inputGainFor(input.load())); }

EngineHolder* VelmorPlug::hostEngine() const {
  EngineHolder* staged = stagedHolder.load();
  return staged ? staged : engineHolder.load();
}

bool VelmorPlug::hostHasPreset() const { return stagedHolder.load() ? stagedHasPreset : engineHasPreset.load(); }

void VelmorPlug::setEngineHasPreset(bool on) {
  if (stagedHolder.load()) {
    stagedHasPreset = on;
    return;
  }
  engineHasPreset.store(on);
  refreshPlayable();
}

void VelmorPlug::refreshPlayable() {
  if (stagedHolder.load()) return;  // set when the change is handed over
  if (EngineHolder* holder = engineHolder.load()) holder->setPlayable(engineHasPreset.load() && currentPreset.load());
}

void VelmorPlug::pushShape() {
  EngineHolder* holder = hostEngine();
  if (holder && presetHasShape.load()) holder->setParameter(kEngineShape, shape.load());
}

void VelmorPlug::pushBlend() {
  EngineHolder* holder = hostEngine();
  if (holder && presetHasBlend.load()) holder->setParameter(kEngineBlend, blend.load());
}

void VelmorPlug::pushLevel() {
  if (EngineHolder* holder = hostEngine()) holder->setParameter(kEngineLevel, level.load());
}

void VelmorPlug::setParameterAutomated(VstInt32 index, float value) {
  if (index >= 0 && index < kNumParams && reportThread.load() == std::this_thread::get_id()) {
    setParameter(index, value);
    reportPending[index] = true;
    return;
  }
  Dkh::setParameterAutomated(index, value);
}

void VelmorPlug::beginControlReport() {
  const std::thread::id me = std::this_thread::get_id();
  if (reportThread.load() == me) {
    ++controlReportDepth;
    return;
  }
  // A load on another thread holds the report: this thread's changes go out as they come.
  std::thread::id none;
  if (!reportThread.compare_exchange_strong(none, me)) return;
  controlReportDepth = 1;
  for (VstInt32 i = 0; i < kNumParams; ++i) {
    reportedBefore[i] = getParameter(i);
    reportPending[i] = false;
  }
}

void VelmorPlug::endControlReport() {
  if (reportThread.load() != std::this_thread::get_id() || --controlReportDepth > 0) return;
  // Only the end state, and only what changed: a host writing automation records no
  // gesture and no passing value.
  for (VstInt32 i : {kParamLevel, kParamBlend, kParamShape, kParamInput}) {  // the order a load sets them in
    const float value = getParameter(i);
    if (reportPending[i] && !(value == reportedBefore[i])) callHost(audioMasterAutomate, i, 0, nullptr, value);
  }
  reportThread.store(std::thread::id());
}

void VelmorPlug::setParameter(VstInt32 index, float value) {
  // Callers inside the process (wrappers, automation echoes) reach this without the
  // host entry's check, so the value is checked here as well.
  if (!sanitizeParameterValue(value)) return;
  switch (index) {
    case kParamShape:
      if (value == shape.load()) return;
      shape.store(value);
      if (presetHasShape.load()) {
        pushShape();
        showShapeInEditor();
      }
      return;
    case kParamBlend:
      if (value == blend.load()) return;
      blend.store(value);
      if (presetHasBlend.load()) {
        pushBlend();
        showBlendInEditor();
      }
      return;
    case kParamLevel:
      if (value == level.load()) return;
      level.store(value);
      pushLevel();
      showLevelInEditor();
      return;
    case kParamInput:
      if (value == input.load()) return;
      input.store(value);
      updateInputGain();
      showInputInEditor();
      return;
    default:
      return;
  }
}

float VelmorPlug::getParameter(VstInt32 index) {
  switch (index) {
    case kParamShape: return shape.load();
    case kParamBlend: return blend.load();
    case kParamLevel: return level.load();
    case kParamInput: return input.load();
    default: return 0.0f;
  }
}

void VelmorPlug::getParameterName(VstInt32 index, char* text) {
  vst_strncpy(text, index >= 0 && index < kNumParams ? kParamNames[index] : "", kVstMaxParamStrLen);
  text[kVstMaxParamStrLen] = 0;
}

void VelmorPlug::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams) {
    *text = 0;
    return;
  }
  float2string(getParameter(index), text, kVstMaxParamStrLen);
}

void VelmorPlug::getParameterLabel(VstInt32, char* label) { *label = 0; }

void VelmorPlug::setShape(float value) {
  if (!sanitizeParameterValue(value)) return;
  shape.store(value);
  pushShape();
  setParameterAutomated(kParamShape, value);
}

void VelmorPlug::setBlend(float value) {
  if (!sanitizeParameterValue(value)) return;
  blend.store(value);
  pushBlend();
  setParameterAutomated(kParamBlend, value);
}

void VelmorPlug::setLevel(float value) {
  if (!sanitizeParameterValue(value)) return;
  level.store(value);
  pushLevel();
  setParameterAutomated(kParamLevel, value);
}

void VelmorPlug::setInput(float value) {
  if (!sanitizeParameterValue(value)) return;
  input.store(value);
  updateInputGain();
  setParameterAutomated(kParamInput, value);
}

// ---------------------------------------------------------------------------- editor

VelmorEditorSeam* VelmorPlug::editorSeam() const { return dynamic_cast<VelmorEditorSeam*>(editor); }

void VelmorPlug::showShapeInEditor() {
  if (VelmorEditorSeam* e = editorSeam()) e->setShapeKnob(shape.load());
}
void VelmorPlug::showBlendInEditor() {
  if (VelmorEditorSeam* e = editorSeam()) e->setBlendKnob(blend.load());
}
void VelmorPlug::showLevelInEditor() {
  if (VelmorEditorSeam* e = editorSeam()) e->setLevelKnob(level.load());
}
void VelmorPlug::showInputInEditor() {
  if (VelmorEditorSeam* e = editorSeam()) e->setInputKnob(input.load());
}
void VelmorPlug::updateEditorPresetInfo() {
  if (VelmorEditorSeam* e = editorSeam()) e->updatePresetInfo();
}

// ---------------------------------------------------------------------------- speaker arrangements

bool VelmorPlug::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
  *input = inputArrangement;
  *output = outputArrangement;
  return true;
}

bool VelmorPlug::setSpeakerArrangement(VstSpeakerArrangement* hostInput, VstSpeakerArrangement* hostOutput) {
  if (!hostInput || !hostOutput) return false;
  bool ok = true;
  bool answer;
  if (hostInput->numChannels > 2) {
    ok = false;
    if (channelsOf(inputArrangement) != 2) allocateStereo(*this, &inputArrangement, 2);
  } else {
    matchArrangement(&inputArrangement, hostInput);
  }
  const VstInt32 n = channelsOf(inputArrangement);
  if (hostOutput->numChannels < n) {
    if (channelsOf(outputArrangement) != n) matchArrangement(&outputArrangement, inputArrangement);
    answer = false;
  } else if (hostOutput->numChannels > 2) {
    if (channelsOf(outputArrangement) != 2) allocateStereo(*this, &outputArrangement, 2);
    answer = false;
  } else {
    matchArrangement(&outputArrangement, hostOutput);
    answer = ok;
  }
  inputChannels.store(channelsOf(inputArrangement));
  outputChannels.store(channelsOf(outputArrangement));
  if (EngineHolder* holder = engineHolder.load()) holder->setLayout(getNumInputChannels(), getNumOutputChannels());
  return answer;
}

// ---------------------------------------------------------------------------- transport

TransportUpdate followTransport(const VstTimeInfo& info, float& lastTempo, double& lastSongPosition) {
  TransportUpdate update;
  // A host value that is not a number never reaches the engine.
  const float tempo = static_cast<float>(info.tempo);
  if ((info.flags & kVstTempoValid) && std::isfinite(tempo) && tempo != lastTempo) {
    lastTempo = tempo;
    update.sendTempo = true;
    update.tempo = tempo;
  }
  if ((info.flags & kVstPpqPosValid) && std::isfinite(info.ppqPos) && info.ppqPos != lastSongPosition) {
    lastSongPosition = info.ppqPos;
    update.sendPosition = true;
    update.position = static_cast<float>(info.ppqPos * 0.25);
  }
  return update;
}

// ---------------------------------------------------------------------------- audio road

void VelmorPlug::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  process(inputs, outputs, frames);
}

void VelmorPlug::process(float** inputs, float** outputs, VstInt32 frames) {
  processCalls.fetch_add(1);
  if (!active.load()) {
    Dkh::clearOutputs(outputs, frames, getNumOutputChannels());
    roadHeard = false;
    return;
  }
  inProcess.store(1);
  processEpoch.fetch_add(1);
  followEngine();
  EngineHolder* holder = playing;
  if (holder && queryTransportEnabled) {
    const VstTimeInfo* info = getTimeInfo(kVstTempoValid | kVstPpqPosValid);
    if (!info) {
      queryTransportEnabled = 0;
    } else {
      const TransportUpdate update = followTransport(*info, lastTempo, lastSongPosition);
      if (update.sendTempo) holder->setTempo(update.tempo);
      if (update.sendPosition) holder->setSongPosition(update.position);
    }
  }
  if (inputs && outputs && frames > 0) processAudio(inputs, outputs, frames);
  processEpoch.fetch_add(1);
  inProcess.store(0);
}

void VelmorPlug::processAudio(float** inputs, float** outputs, VstInt32 frames) {
  const VstInt32 nIn = getNumInputChannels();
  const VstInt32 nOut = getNumOutputChannels();
  if (nOut == 0) {
    roadHeard = false;
    return;
  }
  if (nIn == 0) {
    // Nothing to pass on: stale host buffers would otherwise repeat as a buzz.
    Dkh::clearOutputs(outputs, frames, nOut);
    roadHeard = false;
    return;
  }
  if (!crossfade.active || frames <= kPassPiece) {
    processRoad(inputs, outputs, nIn, nOut, frames);
    return;
  }
  // A crossfade with the pass-through delays the dry input in its own lane, a piece at a time.
  constexpr VstInt32 kMaxChannels = 8;
  float* in[kMaxChannels];
  float* out[kMaxChannels];
  const VstInt32 ins = std::min(nIn, kMaxChannels), outs = std::min(nOut, kMaxChannels);
  for (VstInt32 at = 0; at < frames; at += kPassPiece) {
    const VstInt32 n = std::min<VstInt32>(kPassPiece, frames - at);
    for (VstInt32 c = 0; c < ins; ++c) in[c] = inputs[c] + at;
    for (VstInt32 c = 0; c < outs; ++c) out[c] = outputs[c] + at;
    processRoad(in, out, ins, outs, n);
  }
}

void VelmorPlug::processRoad(float** inputs, float** outputs, VstInt32 nIn, VstInt32 nOut, VstInt32 frames) {
  EngineHolder* holder = playing;
  const bool bypass = bypassed.load();
  const bool engineMode = holder && !bypass && holder->playable();
  // A bypass, or a change between two pass-throughs, has nothing to crossfade.
  if (crossfade.active && (bypass || (!engineMode && !crossfade.fromEngine))) endCrossfade();
  if (engineMode && engineResetPending.exchange(false)) {
    endCrossfade();
    holder->reset();
    frameFifo.clear();
  }
  const bool fading = crossfade.active;
  const bool passIn = fading && !engineMode;              // the pass-through fades in
  const bool passOut = fading && !crossfade.fromEngine;   // the pass-through fades out
  const bool throughEngine = engineMode || (fading && crossfade.fromEngine);
  if (passIn || passOut) {
    // The dry input for the pass-through's lane, before the engine's input overwrites it.
    for (VstInt32 i = 0; i < std::min<VstInt32>(nOut, 2); ++i)
      std::memcpy(passLane[i], inputs[i < nIn ? i : 0], sizeof(float) * static_cast<size_t>(frames));
  }

  const float gain = inputGain.load(std::memory_order_relaxed);
  // From a start the gain stands where it is set; it glides only when it changes.
  if (inputGainJumpPending.exchange(false) || !throughEngine) {
    appliedInputGain = inputGlideTarget = gain;
    inputGlideLeft = 0;
  }
  if (!(gain == inputGlideTarget)) {
    inputGlideTarget = gain;
    inputGlideLeft = std::max<int32_t>(frames, kInputGlideMin);
    inputGlideStep = (gain - appliedInputGain) / static_cast<float>(inputGlideLeft);
  }
  const bool gliding = inputGlideLeft > 0;

  for (VstInt32 i = 0; i < nOut; ++i) {
    VstInt32 source = i;
    if (i >= nIn) {
      if (throughEngine) break;
      source = 0;
    }
    if (gliding) {
      glideInto(outputs[i], inputs[source], frames, appliedInputGain, inputGlideStep, inputGlideLeft);
    } else if (throughEngine && gain != 1.0f) {
      scaleInto(outputs[i], inputs[source], frames, gain);
    } else if (throughEngine) {
      copySane(outputs[i], inputs[source], frames);
    } else if (outputs[i] != inputs[source]) {
      std::memmove(outputs[i], inputs[source], sizeof(float) * static_cast<size_t>(frames));
    }
  }
  if (gliding) {
    const int32_t done = std::min<int32_t>(frames, inputGlideLeft);
    inputGlideLeft -= done;
    appliedInputGain = inputGlideLeft > 0 ? appliedInputGain + inputGlideStep * static_cast<float>(done) : inputGlideTarget;
  }

  if (!bypass) {
    raise(inputPeak[0], blockPeak(outputs[0], frames));
    if (nIn > 1) raise(inputPeak[1], blockPeak(outputs[1], frames));
  } else {
    inputPeak[0].store(0.0f);
    inputPeak[1].store(0.0f);
  }

  if (throughEngine) {
    // After pass-through or a clear request the FIFO starts from silence, so nothing the
    // engine played before comes out again.
    if (frameFifoClearPending.exchange(false) || !frameFifo.inUse) frameFifo.clear();
    frameFifo.inUse = true;
    processEngineFramed(engineMode ? holder : nullptr, outputs, nIn, nOut, frames,
                        fading && crossfade.fromEngine ? crossfade.from : nullptr);
  } else {
    frameFifo.inUse = false;
  }
  if (passIn || passOut) {
    float* lane[2] = {passLane[0], passLane[1]};
    const int32_t latency = passIn ? reportedLatency.load() : crossfade.fromLatency;
    if (latency != 0) passThroughDelay(lane, std::min<VstInt32>(nOut, 2), frames, latency, passIn);
    if (passIn) passLatency = latency;
    mixPassLane(outputs, nOut, frames, passIn);
  } else if (!throughEngine) {
    const int32_t latency = reportedLatency.load();
    // A reset the engine is due stays pending until the engine plays again: resetting
    // an idle engine here could meet a preset being installed on another thread.
    if (latency != 0) passThroughDelay(outputs, nOut, frames, latency);
    passLatency = latency;
  }
  if (fading) {
    crossfade.at += frames;
    if (crossfade.at >= crossfade.preroll + crossfade.length) endCrossfade();
  }
  roadHeard = true;
  roadEngine = engineMode;

  if (fadeIn.active.load()) applyFadeIn(outputs, nOut, frames);
  if (fadeOut.active.load()) applyFadeOut(outputs, nOut, frames);

  if (!bypass) {
    raise(outputPeak[0], blockPeak(outputs[0], frames));
    if (nOut > 1) raise(outputPeak[1], blockPeak(outputs[1], frames));
  } else {
    outputPeak[0].store(0.0f);
    outputPeak[1].store(0.0f);
  }
}

float VelmorPlug::Crossfade::inputGain(int32_t sinceHandOver) const {
  if (sinceHandOver < 0) return 0.0f;
  if (sinceHandOver + 1 >= inputLength) return 1.0f;
  return static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(sinceHandOver + 1) /
                                                 static_cast<double>(inputLength)));
}

float VelmorPlug::Crossfade::gainIn(int32_t sample) const {
  const int32_t j = at + sample - preroll + 1;
  if (j <= 0) return 0.0f;
  if (j >= length) return 1.0f;
  return static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(j) / static_cast<double>(length)));
}

void VelmorPlug::mixPassLane(float** outputs, int32_t channels, VstInt32 frames, bool passIsIncoming) {
  for (int32_t c = 0; c < std::min<int32_t>(channels, 2); ++c) {
    float* out = outputs[c];
    const float* dry = passLane[c];
    for (VstInt32 k = 0; k < frames; ++k) {
      const float g = crossfade.gainIn(k);
      out[k] = passIsIncoming ? (1.0f - g) * out[k] + g * dry[k] : (1.0f - g) * dry[k] + g * out[k];
    }
  }
}

void VelmorPlug::followEngine() {
  EngineHolder* newest = engineHolder.load();
  const uint32_t cuts = engineCuts.load();
  if (cuts != cutsSeen || !roadHeard) {
    // At once: the host replaced the engine outright, or nothing played before.
    endCrossfade();
    if (newest != playing) adoptEngine(newest);
    if (cuts != cutsSeen) {
      cutsSeen = cuts;
      cutsTaken.store(cuts);
    }
    return;
  }
  if (newest == playing || crossfade.active) return;  // a change waits for the crossfade before it
  const bool toEngine = newest && newest->playable() && !bypassed.load();
  if (roadEngine || toEngine) {
    Crossfade& x = crossfade;
    x.active = true;
    x.from = roadEngine ? playing : nullptr;
    x.fromEngine = roadEngine;
    x.fromLatency = passLatency;
    x.at = 0;
    const float rate = newest ? newest->sampleRate() : 0.0f;
    x.length = std::max(1, static_cast<int32_t>(rate * kCrossfadeSeconds));
    x.inputLength = std::max(1, static_cast<int32_t>(rate * kFadeOutSeconds));
    // Published before the playing engine moves on, so it is always held.
    fadingHeld.store(x.from);
    constexpr int32_t F = EngineFrameFifo::kFrame;
    if (roadEngine) {
      // The new engine takes the other lane, its ready samples silent; the waiting input
      // is the same for both.
      frameFifo.lane ^= 1;
      for (auto& channel : frameFifo.ready[frameFifo.lane]) std::fill(std::begin(channel), std::end(channel), 0.0f);
    }
    if (toEngine) {
      x.preroll = newest->startLatency() + (frameFifo.inUse ? F - frameFifo.pending : F);
    } else {
      ringClearPending.store(true);  // the delay starts from silence, as after a clear
      x.preroll = reportedLatency.load();
    }
  }
  adoptEngine(newest);
}

void VelmorPlug::adoptEngine(EngineHolder* next) {
  playing = next;
  playingHeld.store(next);
  // The engine has not heard the transport yet.
  lastTempo = -1.0f;
  lastSongPosition = -99.0;
}

void VelmorPlug::endCrossfade() {
  if (!crossfade.active) return;
  crossfade.active = false;
  crossfade.from = nullptr;
  fadingHeld.store(nullptr);
}

void VelmorPlug::EngineFrameFifo::clear() {
  pending = 0;
  for (auto& l : ready)
    for (auto& channel : l) std::fill(std::begin(channel), std::end(channel), 0.0f);
}

int32_t VelmorPlug::roadLatency(const EngineHolder* holder) {
  return holder ? holder->latency() + EngineFrameFifo::kFrame : 0;
}

void VelmorPlug::processEngineFramed(EngineHolder* holder, float** outputs, VstInt32 nIn, VstInt32 nOut,
                                     VstInt32 frames, EngineHolder* fading) {
  constexpr int32_t F = EngineFrameFifo::kFrame;
  EngineFrameFifo& q = frameFifo;
  const int32_t channels = std::min<int32_t>(nOut, 2);
  // The playing engine runs in its lane, the fading one in the other.
  EngineHolder* const engines[2] = {holder, fading};
  const int lanes[2] = {q.lane, q.lane ^ 1};
  const bool mixing = holder && fading;
  // Each piece: the waiting samples and the new ones go to the engine in whole frames; the
  // output is the ready samples followed by the engine's, and the rest is kept. Waiting
  // plus ready samples stay 16, so the delay stays 16.
  for (VstInt32 at = 0; at < frames;) {
    const int32_t n = std::min<int32_t>(frames - at, EngineFrameFifo::kPiece);
    const int32_t p = q.pending;
    const int32_t whole = (p + n) / F * F;
    const int32_t rest = p + n - whole;
    const int32_t readyCount = F - p;
    // The samples left waiting: the last `rest` of the waiting ones and this piece's.
    float next[2][F];
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < rest; ++i) {
        const int32_t k = whole + i;
        next[c][i] = k < p ? q.waiting[c][k] : outputs[c][at + k - p];
      }
    // A new engine's input fades in, so it never hears the input start with a step.
    const int32_t sinceHandOver = crossfade.active ? crossfade.at + at - p : 0;
    const bool rampInput = crossfade.active && sinceHandOver < crossfade.inputLength;
    for (int e = 0; e < 2; ++e) {
      if (!engines[e]) continue;
      float* work[2] = {q.work[lanes[e]][0], q.work[lanes[e]][1]};
      for (int32_t c = 0; c < channels; ++c) {
        std::memcpy(work[c], q.waiting[c], sizeof(float) * static_cast<size_t>(p));
        std::memcpy(work[c] + p, outputs[c] + at, sizeof(float) * static_cast<size_t>(n));
        if (e == 0 && rampInput)
          for (int32_t i = 0; i < p + n; ++i) work[c][i] *= crossfade.inputGain(sinceHandOver + i);
      }
      if (whole > 0) engines[e]->process(work, nIn, nOut, whole);
    }
    for (int32_t c = 0; c < channels; ++c) {
      std::memcpy(q.waiting[c], next[c], sizeof(float) * static_cast<size_t>(rest));
      float* out = outputs[c] + at;
      if (mixing) {
        // The crossfade: the fading engine's output falls as the playing one's rises.
        const float* readyOld = q.ready[lanes[1]][c];
        const float* readyNew = q.ready[lanes[0]][c];
        const float* workOld = q.work[lanes[1]][c];
        const float* workNew = q.work[lanes[0]][c];
        for (int32_t k = 0; k < n; ++k) {
          const float a = k < readyCount ? readyOld[k] : workOld[k - readyCount];
          const float b = k < readyCount ? readyNew[k] : workNew[k - readyCount];
          const float g = crossfade.gainIn(at + k);
          out[k] = (1.0f - g) * a + g * b;
        }
      }
      for (int e = 0; e < 2; ++e) {
        if (!engines[e]) continue;
        float* ready = q.ready[lanes[e]][c];
        const float* work = q.work[lanes[e]][c];
        if (n < readyCount) {
          if (!mixing) std::memcpy(out, ready, sizeof(float) * static_cast<size_t>(n));
          std::memmove(ready, ready + n, sizeof(float) * static_cast<size_t>(readyCount - n));
        } else {
          if (!mixing) {
            std::memcpy(out, ready, sizeof(float) * static_cast<size_t>(readyCount));
            std::memcpy(out + readyCount, work, sizeof(float) * static_cast<size_t>(n - readyCount));
          }
          std::memcpy(ready, work + (n - readyCount), sizeof(float) * static_cast<size_t>(F - rest));
        }
      }
    }
    q.pending = rest;
    at += n;
  }
}

void VelmorPlug::passThroughDelay(float** outputs, int32_t channels, VstInt32 frames, int32_t latency,
                                  bool clearable) {
  AudioRingBuffer* ring = ringBuffer.load();
  if (clearable && ringClearPending.exchange(false)) ring->clear();
  if (ring->getCapacity() < 2 * latency || ring->getChannelCount() < channels || ring->getFill() > latency) {
    // Never seen with the ordering of setLatency; silence beats reading out of range.
    ring->clear();
    Dkh::clearOutputs(outputs, frames, channels);
    return;
  }
  const int32_t fill = ring->getFill();
  const int32_t m = std::min(latency, frames);
  ring->write(outputs, channels, frames - m, m);
  if (frames > latency) {
    for (int32_t c = 0; c < channels; ++c)
      std::memmove(outputs[c] + latency, outputs[c], sizeof(float) * static_cast<size_t>(frames - latency));
  }
  const int32_t z = latency - fill;
  const int32_t silent = z > 0 ? std::min(z, frames) : 0;
  if (silent > 0) Dkh::clearOutputs(outputs, silent, channels);
  if (m - silent > 0) {
    ring->read(outputs, channels, silent, m - silent);
  }
}

void VelmorPlug::applyFadeIn(float** outputs, int32_t channels, VstInt32 frames) {
  const float step = fadeIn.step;
  for (int32_t c = 0; c < channels; ++c) {
    float* out = outputs[c];
    float x = static_cast<float>(fadeIn.position) * step;
    for (VstInt32 k = 0; k < frames; ++k) {
      x += step;
      if (x > 1.0f) break;
      out[k] *= std::exp(kFadeK * (x - 1.0f));
    }
  }
  fadeIn.position += frames;
  if (fadeIn.position >= fadeIn.length) fadeIn.active.store(0);
}

void VelmorPlug::applyFadeOut(float** outputs, int32_t channels, VstInt32 frames) {
  FadeOutState& f = fadeOut;
  VstInt32 start = 0;
  if (frames > f.length - f.position) {
    if (f.position == 0) {
      start = frames - f.length;
    } else {
      // The rest of the ramp is squeezed into this block and reaches 0 on its last frame.
      const float v = static_cast<float>(f.position) * f.slope + f.offset;
      f.slope = -v / static_cast<float>(frames);
      f.offset = -static_cast<float>(frames + f.position) * f.slope;
    }
  }
  for (int32_t c = 0; c < channels; ++c) {
    float* out = outputs[c];
    float x = static_cast<float>(f.position) * f.slope + f.offset;
    for (VstInt32 k = start; k < frames; ++k) {
      x += f.slope;
      out[k] *= std::exp(kFadeK * (x - 1.0f));
    }
  }
  f.position += frames - start;
  if (f.position >= f.length) {
    active.store(0);
    f.active.store(0);
  }
}

bool VelmorPlug::setBypass(bool on) {
  if (on == bypassed.load()) return true;
  bypassed.store(on);
  if (on) {
    ringClearPending.store(true);
  } else {
    engineResetPending.store(true);
  }
  return true;
}

void VelmorPlug::setLatency(int32_t frames, bool resetEngine) {
  frames = std::max<int32_t>(frames, 0);
  if (frames == reportedLatency.load()) return;
  AudioRingBuffer* ring = ringBuffer.load();
  if (ring->getCapacity() < 2 * frames) {
    AudioRingBuffer* larger = nullptr;
    try {
      larger = new AudioRingBuffer(2 * frames, 2);
    } catch (const std::bad_alloc&) {
      return;  // the delay could not be made: keep reporting what we can delay by
    }
    // Published before the new latency, so a block that sees the latency has the ring.
    retireAfterAudio(ringBuffer.exchange(larger));
  }
  if (resetEngine) engineResetPending.store(true);
  ringClearPending.store(true);
  reportedLatency.store(frames);
  setInitialDelay(frames);
  ioChanged();
}

void VelmorPlug::setReportLatency(bool on) {
  reportLatency.store(on);
  EngineHolder* holder = engineHolder.load();
  setLatency(on ? roadLatency(holder) : 0);
}

bool VelmorPlug::startFadeOut() {
  if (!active.load() || (bypassed.load() && !reportLatency.load())) return false;
  fadeOut.offset = 1.0f;
  fadeOut.position = 0;
  fadeOut.length = std::max(1, static_cast<int32_t>(sampleRate * kFadeOutSeconds));
  fadeOut.slope = -1.0f / static_cast<float>(fadeOut.length);
  fadeOut.active.store(1);
  if (!waitForFadeOut()) {
    // The host stopped processing: switch off without the ramp.
    active.store(0);
    fadeOut.active.store(0);
  }
  if (inactiveLocks.fetch_add(1) == 0) savedActive = 1;
  outputPeak[0].store(0.0f);
  outputPeak[1].store(0.0f);
  return true;
}

bool VelmorPlug::waitForFadeOut() {
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fadeOut.active.load() == 0) return true;
  }
  return false;
}

void VelmorPlug::startFadeIn() {
  fadeIn.position = 0;
  fadeIn.length = std::max(1, static_cast<int32_t>(sampleRate * kFadeInSeconds));
  fadeIn.step = 1.0f / static_cast<float>(fadeIn.length);
  fadeIn.active.store(1);
  popInactive();
}

float VelmorPlug::readInputPeak(int channel) {
  return channel == 0 || channel == 1 ? inputPeak[channel].exchange(0.0f) : 0.0f;
}

float VelmorPlug::readOutputPeak(int channel) {
  return channel == 0 || channel == 1 ? outputPeak[channel].exchange(0.0f) : 0.0f;
}

// ---------------------------------------------------------------------------- switching while audio runs

void VelmorPlug::switchPreset(const std::function<void()>& change) {
  std::lock_guard<std::mutex> hold(switchLock);
  collectEngines();
  beginControlReport();
  // Bypassed without latency the engine is not heard: nothing to crossfade.
  const bool audible = active.load() && !(bypassed.load() && !reportLatency.load());
  if (!audible) {
    change();
    endControlReport();
    return;
  }
  ensureEngine();
  auto* staged = new EngineHolder(sampleRate);
  staged->setLayout(getNumInputChannels(), getNumOutputChannels());
  stagedHasPreset = false;
  stagedLatencyReport = false;
  stagedHolder.store(staged);
  change();
  EngineHolder* built = stagedHolder.exchange(nullptr);  // a failed load may have made it anew
  if (tunerActive.load()) built->setTuner(true);
  warmUp(*built, getNumInputChannels(), getNumOutputChannels(), sampleRate);
  built->setStartLatency(built->latency());
  built->setPlayable(stagedHasPreset && currentPreset.load());
  engineHasPreset.store(stagedHasPreset);
  // The audio thread takes it at its next block and crossfades.
  replaceEngineHolder(built, true);
  if (stagedLatencyReport) setLatency(reportLatency.load() ? roadLatency(built) : 0, false);
  endControlReport();
}
