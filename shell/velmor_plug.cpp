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
// Before it is heard, a new engine plays this long on silence: gains that glide in from
// their start values once a frame (4 % of the way) have then arrived.
constexpr float kWarmUpSeconds = 0.1f;

// The input gain law's two constants.
const double kInputSlope = std::log(10.0) * 48.0 / 20.0;
const double kInputOffset = std::log(10.0) * -36.0 / 20.0;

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
