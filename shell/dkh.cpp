/*
 * Implements the common base of a VST 2 plug-in, between the host's calls and the hooks a derived
 * plug-in fills in. Audio blocks pass through process to processAudio, and MIDI events reach
 * onMidiEvent, only while the active flag is set. Control code clears that flag through setActive,
 * which waits for another block to begin before going on. open and Initialized do their work once
 * and are called from several entry points, as hosts differ in their order of calls. Folders are
 * shared by the whole process, and the idle list serves several instances, each under its own
 * mutex.
 */
#include "shell/dkh.h"

#include "platform/os/known_folders.h"
#include "shell/support/file_helpers.h"
#include "shell/support/registry.h"
#include "shell/support/trace_log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<int32_t> Dkh::instances{0};

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A setting's integer: an optional minus sign and decimal digits (none without a digit).
// Saturates instead of overflowing on long digit runs.
std::optional<int32_t> parseSettingInt(const std::optional<std::string>& text) {
  // Reading stops at the first character that is not a digit: "12ab" gives 12, while "-", "+5" and
  // " 5" give nothing.
  if (!text) return std::nullopt;
  const char* p = text->c_str();
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return std::nullopt;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication by ten well inside 64 bits. A long
    // negative run therefore ends at -2147483647, not at INT32_MIN.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// A folder text without its final separator (a lone separator stays).
std::string withoutFinalSeparator(std::string text) {
  if (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

// Treats an empty stored text like a missing one, so the fallbacks of the callers apply to both.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// Joins root and subPath, adding a slash only if subPath does not begin with one; an empty subPath
// gives the root itself. With create false, a folder that does not exist yields nothing.
std::optional<std::string> Dkh::makeShellFolder(os::KnownFolder root, const std::string& subPath, bool create) {
  // The file helpers' path limit on this system (the Windows builders' 260 would cut
  // ordinary XDG paths).
  constexpr size_t kMaxFolderPath = 1024;
  const std::string base = os::knownFolderPath(root);
  if (base.empty()) return std::nullopt;
  std::string path = base;
  if (!subPath.empty() && subPath.front() != '/') path += '/';
  path += subPath;
  path = withoutFinalSeparator(path);
  if (path.size() >= kMaxFolderPath) return std::nullopt;
  if (create) {
    makeDirectories(path, 0, 1);  // XDG folders need not exist yet
  } else if (!isDirectoryPath(path)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> Dkh::makeUserFolder(bool documents, const std::string& subPath, bool create) {
  return makeShellFolder(documents ? os::KnownFolder::Documents : os::KnownFolder::RoamingAppData, subPath, create);
}

std::optional<std::string> Dkh::makeCommonFolder(const std::string& subPath, bool create) {
  return makeShellFolder(os::KnownFolder::CommonAppData, subPath, create);
}

namespace {

std::optional<std::string> productFolder(os::KnownFolder root, const std::string& subPath) {
  return Dkh::makeShellFolder(root, subPath, true);
}

std::mutex foldersLock;
bool foldersComputed = false;  // guarded by foldersLock
DkhFolders sharedFolders;

}  // namespace

DkhFolders computeDkhFolders(const DkhProduct& product) {
  DkhFolders f;
  f.HomePath = withoutFinalSeparator(nonEmpty(getSettingString("HomePath")).value_or(product.homeFolder));
  const auto source = nonEmpty(getSettingString("SourcePath"));
  // An explicit SourcePath wins; otherwise the source folder is the home folder found just above.
  f.SourcePath = source ? withoutFinalSeparator(*source) : f.HomePath;

  std::optional<std::string> user = nonEmpty(readRegistryString(2, "WriteablePath"));
  std::optional<std::string> common = nonEmpty(readRegistryString(2, "WriteableComPath"));
  std::optional<std::string> documents = nonEmpty(readRegistryString(2, "WriteableDocPath"));
  // Stored paths take precedence. Only for a missing one is the system folder tried, and only if
  // the product's flag asks for it, because productFolder also creates directories.
  if (!user || !common || !documents) {
    const int flags = product.writeableFlags;
    const std::string& sub = product.writeableSubPath;
    if (!user && (flags & DkhProduct::kUserData)) user = productFolder(os::KnownFolder::RoamingAppData, sub);
    if (!documents && (flags & DkhProduct::kDocuments)) documents = productFolder(os::KnownFolder::Documents, sub);
    if (!common && (flags & DkhProduct::kCommonData)) common = productFolder(os::KnownFolder::CommonAppData, sub);
  }
  const std::string& home = f.HomePath;
  // Each path falls back on the other two in its own order and last on the home folder. If only
  // the documents folder was found, all three paths name it.
  f.WriteablePath = user ? *user : documents ? *documents : common ? *common : home;
  f.WriteableComPath = common ? *common : user ? *user : documents ? *documents : home;
  f.WriteableDocPath = documents ? *documents : user ? *user : common ? *common : home;
  return f;
}

const DkhFolders& Dkh::folders() { return sharedFolders; }

void Dkh::forgetProcessFolders() {
  std::lock_guard<std::mutex> hold(foldersLock);
  // folders() hands out a reference without taking the lock, so the shared values must stay as
  // they are while an instance exists.
  if (instances.load() != 0) return;
  foldersComputed = false;
  sharedFolders = DkhFolders();
}

Dkh::Dkh(audioMasterCallback master, VstInt32 programs, VstInt32 params, const DkhProduct& product)
    : AudioEffectX(master, programs, params) {
  vst_strncpy(programName, "Basic", kVstMaxProgNameLen);
  std::memset(midiOutEvents, 0, sizeof(midiOutEvents));
  std::memset(&midiOutHeader, 0, sizeof(midiOutHeader));
  // Type, size and the header's pointers are set once here. Queueing later changes only the MIDI
  // bytes, the frame offset and the event count.
  for (int i = 0; i < kMidiQueueSize; ++i) {
    midiOutEvents[i].type = kVstMidiType;
    midiOutEvents[i].byteSize = sizeof(VstMidiEvent);
    midiOutHeader.events[i] = reinterpret_cast<VstEvent*>(&midiOutEvents[i]);
  }
  // Comes before computeDkhFolders, which reads settings, and is paired with releaseSettingsKey in
  // the destructor.
  productRegistryNumber = initSettingsKey(product.settingsKey);
  // Counted before foldersLock is taken: a concurrent forgetProcessFolders either sees this
  // instance and keeps the folders, or finishes its reset before the check below computes them
  // again.
  instances.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(foldersLock);
    if (!foldersComputed) {
      foldersComputed = true;
      sharedFolders = computeDkhFolders(product);
      debugTrace("WriteableDir %s\n", sharedFolders.WriteablePath.c_str());
      if (!sharedFolders.WriteableComPath.empty()) setWriteableComFolder(sharedFolders.WriteableComPath);
    }
  }
  // Host values pass a sanitising entry before they reach setParameter.
  cEffect.setParameter = &Dkh::setParameterFromHost;

  getHostVendorString(hostVendor);
  getHostProductString(hostProduct);
  hostVersion = getHostVendorVersion();
  debugTrace("Host Vendor '%s'\n", hostVendor);
  debugTrace("Host Product '%s'\n", hostProduct);
  debugTrace("Host Version %d\n", hostVersion);
  // The maker and adapter tests accept any text after the given prefix; the other hosts must match
  // in full.
  hostIsMaker = startsWith(hostVendor, kMakerName) ? 1 : 0;
  hostIsOrion = (std::strcmp(hostVendor, "Synapse Audio") == 0 && std::strcmp(hostProduct, "Orion") == 0) ? 1 : 0;
  hostIsSonar = (startsWith(hostProduct, "Cakewalk VST Adapter") || startsWith(hostProduct, "Cakewalk VST Wizard")) ? 1 : 0;
  hostIsCubaseVst = std::strcmp(hostProduct, "Cubase VST") == 0 ? 1 : 0;
  if (hostIsSonar) debugTrace("Sonar detected, no early resize\n");
}

namespace {
// The instances waiting for idle calls (head first) and the state of the timer that serves
// them. Instances may be made and dropped on several host threads.
std::recursive_mutex idleMutex;  // an idle call may register again
std::vector<Dkh*> idleList;
bool idleTimer = false;
}  // namespace

Dkh::~Dkh() {
  {
    // serviceIdleList holds this mutex for its whole pass, so a destructor on another thread waits
    // until the pass is over, and later passes no longer find the instance.
    std::lock_guard<std::recursive_mutex> lock(idleMutex);
    idleList.erase(std::remove(idleList.begin(), idleList.end(), this), idleList.end());
    if (idleList.empty()) idleTimer = false;
  }
  delegate.reset();
  releaseSettingsKey();
  instances.fetch_sub(1);
}

bool Dkh::setSetting(const char* name, const char* value) { return setSettingString(name, value); }

std::optional<std::string> Dkh::getSetting(const char* name) { return getSettingString(name); }

bool Dkh::sanitizeParameterValue(float& value) {
  // A NaN would become NaN audio, a value outside 0..1 an out-of-range gain.
  if (std::isnan(value)) return false;
  if (value < 0.0f) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  return true;
}

// The effect structure holds a plain function pointer, so this is static and gets the instance
// from effect->object. After a NaN the parameter keeps its old value; 1.5 arrives as 1.0.
void Dkh::setParameterFromHost(AEffect* effect, VstInt32 index, float value) {
  if (sanitizeParameterValue(value)) static_cast<Dkh*>(effect->object)->setParameter(index, value);
}

std::string Dkh::copyHostText(const void* ptr, size_t maxBytes) {
  if (!ptr) return {};
  const char* text = static_cast<const char*>(ptr);
  // strnlen looks at no more than maxBytes, so a text without a terminator is cut there instead of
  // being read past its end.
  return std::string(text, strnlen(text, maxBytes));
}

// Gives null both without an editor and with one that does not implement the hooks, so callers
// test the result.
DkhEditorHooks* Dkh::editorHooks() { return dynamic_cast<DkhEditorHooks*>(editor); }

// ---- SDK operations

VstIntPtr Dkh::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // A host may open the editor before it first calls resume; the state must be set up before the
  // base class passes the opcode on.
  if (opcode == effEditOpen && !initialized) {
    debugTrace("displatch doing initialize\n");
    Initialized();
    debugTrace("displatch doing initialize\n");
  }
  return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void Dkh::open() {
  // setSampleRate, setBlockSize, setChunk and Initialized also call open, so whichever comes first
  // loads the settings and later calls do nothing.
  if (opened) return;
  opened = 1;
  debugTrace("Dkh::open()\n");
  if (const auto tips = parseSettingInt(getSetting("ToolTips"))) toolTips = *tips;
  conveniences = 0;
  if (const auto on = parseSettingInt(getSetting("Conveniences")); on && *on != 0) conveniences = 1;
  if (DkhEditorHooks* hooks = editorHooks()) hooks->onPluginOpened();
}

void Dkh::close() {
  if (editor && editor->isOpen()) editor->close();
}

void Dkh::suspend() {
  debugTrace("Suspend\n");
  if (deactivateOnSuspend && active.load()) {
    // Under an inactive lock this only waits for a block; otherwise GoUnActive clears the flag,
    // and its setActive does the waiting.
    if (isInactiveLocked()) {
      waitForProcessCycle();
    } else {
      GoUnActive();
    }
  }
}

void Dkh::resume() {
  if (!initialized) Initialized();
  AudioEffectX::resume();
}

void Dkh::setSampleRate(float rate) {
  debugTrace("Dkh::setSampleRate %g\n", static_cast<double>(rate));
  // Set before open so that the onPluginOpened hook already finds the new rate, and again after it
  // so that this rate stands when onSampleRateChanged runs.
  sampleRate = rate;
  open();
  sampleRate = rate;
  if (DkhEditorHooks* hooks = editorHooks()) hooks->onSampleRateChanged();
}

void Dkh::setBlockSize(VstInt32 size) {
  debugTrace("Dkh::setBlockSize %ld\n", static_cast<long>(size));
  open();
  blockSize = size;
}

void Dkh::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  const VstInt32 outputCount = getNumOutputChannels();
  if (!active.load()) {
    // While inactive, buffers shared with the input are cleared too, so the output is silent.
    // process is still called below, for its block count.
    Dkh::clearOutputs(outputs, frames, outputCount);
  } else if (!inputs || !outputs) {
    clearOutputs(outputs, frames, outputCount);
  } else {
    // Hosts that process in place hand the same arrays as inputs and outputs; clearing
    // those would silence the input before the audio hook reads it.
    for (VstInt32 c = 0; c < outputCount; ++c) {
      bool inPlace = false;
      // Each output is compared with every input, not just the one of the same index, since a host
      // may hand over the arrays crosswise.
      for (VstInt32 i = 0; i < cEffect.numInputs && !inPlace; ++i) inPlace = outputs[c] == inputs[i];
      if (!inPlace) clearOutputs(outputs + c, frames, 1);
    }
  }
  process(inputs, outputs, frames);
}

void Dkh::process(float** inputs, float** outputs, VstInt32 frames) {
  // Counted even while inactive: waitForProcessCycle watches this number after the flag is cleared
  // and would otherwise wait its full second.
  processCalls.fetch_add(1);
  midiSeenThisBlock = 0;
  if (!active.load()) return;
  inProcess.store(1);
  if (transportCountdown > 0) --transportCountdown;
  int playing = 0;
  if (queryTransportEnabled) {
    int supported = 0;
    playing = isTransportPlaying(&supported) ? 1 : 0;
    // A host that cannot tell its transport state is not asked again until resetState turns the
    // query back on.
    if (!supported) {
      debugTrace("Host does not support querying for transport status\n");
      queryTransportEnabled = 0;
      playing = 0;
      onTransportQueryUnsupported();
    } else if (playing != lastPlaying) {
      // Set after this block's decrement, so the countdown is 1 in the next active block and 0 in
      // the one after.
      transportCountdown = 2;
      if (playing) {
        onTransportStarted();
        if (delegate) delegate->operation(14, 0, 0, 0);
      } else {
        onTransportStopped();
      }
      lastPlaying = playing;
    }
  }
  // Sent in every active block before the audio hook, so the delegate learns the play state and
  // frame count first. A start has already been reported as operation 14.
  if (delegate) delegate->operation(15, playing, frames, 0);
  processAudio(inputs, outputs, frames);
  // Events queued during processAudio leave with the same block; a queue that filled up earlier
  // has already been sent by queueMidiOut.
  if (midiOutCount > 0) sendMidiOut();
  inProcess.store(0);
}

void Dkh::setParameter(VstInt32, float) {}

float Dkh::getParameter(VstInt32) { return 0.0f; }

void Dkh::setProgram(VstInt32 program) { curProgram = program; }

void Dkh::setProgramName(char* name) { vst_strncpy(programName, name, kVstMaxProgNameLen); }

void Dkh::getProgramName(char* name) { vst_strncpy(name, programName, kVstMaxProgNameLen); }

void Dkh::getParameterLabel(VstInt32, char* label) { *label = 0; }

void Dkh::getParameterDisplay(VstInt32, char* text) { *text = 0; }

void Dkh::getParameterName(VstInt32, char* text) { *text = 0; }

VstInt32 Dkh::getChunk(void** data, bool) {
  // No chunk is given before Initialized has run; the host then gets size 0 and data is left
  // untouched.
  if (!chunkReady) return 0;
  debugTrace("g1etChunk\n");
  TextStream stream;
  if (chunkHandler) {
    chunkHandler->writeChunk(stream);
  } else {
    writeDefaultChunk(stream);
  }
  debugTrace("g1etC4hunk\n");
  stream.put('\0');
  // Kept in a member because the host reads through the returned pointer after this call has
  // ended.
  chunkText = stream.getText();
  *data = chunkText.data();
  debugTrace("ge2tChunk\n");
  // The size includes the terminator: the text "abc" is reported as 4 bytes.
  return static_cast<VstInt32>(std::strlen(chunkText.c_str()) + 1);
}

VstInt32 Dkh::setChunk(void* data, VstInt32 byteSize, bool) {
  if (!opened) open();
  // Clearing the flag waits for a block boundary, so the chunk is not loaded while a block that
  // began as active is still running.
  if (active.load() && deactivatesForChunk()) GoUnActive();
  chunkInput.clear();
  if (byteSize > 0 && data) {
    const char* bytes = static_cast<const char*>(data);
    size_t length = static_cast<size_t>(byteSize);
    // strlen is used only when the last byte is zero and thus bounds it: the four bytes "ab" plus
    // two zeros give length 2. Otherwise the whole block is text.
    if (bytes[length - 1] == 0) length = std::strlen(bytes);
    chunkInput.assign(bytes, length);
  }
  loadChunk(chunkInput, kChunkName);
  return 1;
}

bool Dkh::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= numPrograms) return false;
  // Every valid index reports the same current name, as one program name is kept for all.
  vst_strncpy(text, programName, kVstMaxProgNameLen);
  return true;
}

VstInt32 Dkh::processEvents(VstEvents* events) {
  if (!active.load()) return 1;
  inProcessEvents = 1;
  // Marks only the first events of a block; process clears the flag when the next block starts.
  if (!midiSeenThisBlock) markMidiSeen();
  for (VstInt32 i = 0; events && i < events->numEvents; ++i) {
    VstEvent* event = eventPointers(events)[i];
    if (!event || event->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    // The two data bytes are masked to seven bits, so char's sign cannot make them negative; the
    // status byte keeps its top bit.
    onMidiEvent(static_cast<unsigned char>(midi->midiData[0]), midi->midiData[1] & 0x7F, midi->midiData[2] & 0x7F,
                midi->deltaFrames);
  }
  inProcessEvents = 0;
  return 1;
}

bool Dkh::getVendorString(char* text) {
  vst_strncpy(text, kMakerName, kVstMaxVendorStrLen);
  return true;
}

bool Dkh::getProductString(char* text) { return getEffectName(text); }

VstIntPtr Dkh::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  const uint32_t u = static_cast<uint32_t>(index);
  // Spells the code out for the trace, highest byte first.
  const char indexText[5] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                             static_cast<char>(u), 0};
  debugTrace("vendorSpecific lArg2 '%s' %d %p %g\n", indexText, static_cast<int>(value), ptr,
             static_cast<double>(opt));
  if (editor && index == vstFourCC("stCA") && value == vstFourCC("Whee")) return editor->onWheel(opt) ? 1 : 0;
  return 0;
}

VstInt32 Dkh::canDo(char* text) {
  for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"}) {
    if (std::strcmp(text, yes) == 0) return 1;
  }
  // In VST 2 a -1 is a definite no, whereas 0 would mean that the answer is unknown.
  return -1;
}

bool Dkh::needIdle() {
  debugTrace("1needIdle %d\n", hostIdleMode);
  if (legacyEntryMode) {
    debugTrace("n2eedIdle\n");
    if (hostIdleMode == 0) {
      debugTrace("ne3edIdle\n");
      char supplyIdle[] = "supplyIdle";
      // The host's answer is remembered: 0 means not asked yet, 1 that it supplies idle calls and
      // -1 that it does not. Only 1 hands the request to the base class; otherwise the instance
      // joins the idle list.
      hostIdleMode = canHostDo(supplyIdle) == 1 ? 1 : -1;
    }
    debugTrace("nee4dIdle %d\n", hostIdleMode);
    if (hostIdleMode == 1) return AudioEffectX::needIdle();
  }
  debugTrace("need5Idle\n");
  if (idleRegistered) return false;
  debugTrace("needI6dle\n");
  idleRegistered = 1;
  std::lock_guard<std::recursive_mutex> lock(idleMutex);
  idleList.insert(idleList.begin(), this);
  idleTimer = true;
  return false;
}

void Dkh::serviceIdleList() {
  std::lock_guard<std::recursive_mutex> lock(idleMutex);
  const std::vector<Dkh*> listed = idleList;  // an idle call may change the list
  for (Dkh* plug : listed) {
    // A result other than 0 asks for more idle calls. With 0 the instance leaves the list and its
    // mark is cleared, so needIdle can register it again.
    if (plug->fxIdle() != 0) continue;
    plug->idleRegistered = 0;
    idleList.erase(std::remove(idleList.begin(), idleList.end(), plug), idleList.end());
  }
  if (idleList.empty()) idleTimer = false;
}

size_t Dkh::idleListSize() {
  std::lock_guard<std::recursive_mutex> lock(idleMutex);
  return idleList.size();
}

bool Dkh::idleTimerRunning() {
  std::lock_guard<std::recursive_mutex> lock(idleMutex);
  return idleTimer;
}

VstIntPtr Dkh::delegateForward(int slot, VstIntPtr a, VstIntPtr b, VstIntPtr c) {
  static constexpr int kOperationOfSlot[11] = {2, 4, 9, 8, 5, 6, 7, 10, 13, 12, 11};
  if (!delegate || slot < 9 || slot > 19) return 0;
  // Slots 9 to 19 index the table from 0, so slot 11 reads entry 2 and calls operation 9. Other
  // slots, or no delegate, give 0.
  return delegate->operation(kOperationOfSlot[slot - 9], a, b, c);
}

int Dkh::editorHookOfForward(int forward) {
  // The hooks that nothing else reaches: 1, 4, 5, 10 and 15 have their own callers.
  static constexpr int kHookOfForward[kEditorForwards] = {2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18};
  // Forwards count from 1, so forward 3 reads entry 2 and gives hook 6. The result 0 stands for no
  // hook, which editorForward checks.
  return forward >= 1 && forward <= kEditorForwards ? kHookOfForward[forward - 1] : 0;
}

VstIntPtr Dkh::editorForward(int forward, VstIntPtr a, VstIntPtr b, VstIntPtr c) {
  DkhEditorHooks* hooks = editorHooks();
  const int hook = editorHookOfForward(forward);
  return hooks && hook ? hooks->onEditorHook(hook, a, b, c) : 0;
}

VstInt32 Dkh::fxIdle() {
  if (!firstIdleSeen) debugTrace("First Idle\n");
  firstIdleSeen = 1;
  return 0;
}

// ---- the base's own operations

void Dkh::resetState() {
  queryTransportEnabled = 1;
  active.store(0);
  savedActive = 0;
  inactiveLocks.store(0);
  // Starting from stopped means that a transport already running is reported as a start in the
  // first active block.
  lastPlaying = 0;
  transportCountdown = 0;
  if (delegate) delegate->operation(1, 0, 0, 0);
}

void Dkh::resetProcessState() {
  inProcessEvents = 0;
  frontLocks = 0;
  inProcess.store(0);
  resetState();
}

void Dkh::Initialized() {
  if (initialized) return;
  debugTrace("Dkh::Initialized()\n");
  // Settings are loaded before the state is reset, and the chunk is released only afterwards.
  // afterInitialized comes last, so it finds all of this in place.
  if (!opened) open();
  resetProcessState();
  initialized = 1;
  chunkReady = 1;
  afterInitialized();
}

void Dkh::clearOutputs(float** outputs, VstInt32 frames, VstInt32 channels) {
  if (!outputs || frames <= 0) return;
  for (VstInt32 c = 0; c < channels; ++c) {
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
  }
}

VstIntPtr Dkh::notifyEditor(VstIntPtr a, VstIntPtr b, VstIntPtr c) {
  DkhEditorHooks* hooks = editorHooks();
  return hooks ? hooks->onHostNotification(a, b, c) : 0;
}

bool Dkh::isIdleUnconfirmed() { return !(hostIsCubaseVst == 0 && firstIdleSeen && active.load()); }

void Dkh::loadChunk(const std::string& text, const char* name) {
  if (chunkHandler) chunkHandler->readChunk(text, name);
}

void Dkh::receiveMidi(int status, int data1, int data2, VstInt32 frameOffset) {
  // Takes the same way as host events in processEvents, but passes the bytes on without masking
  // them.
  if (!active.load()) return;
  if (!midiSeenThisBlock) markMidiSeen();
  onMidiEvent(status, data1, data2, frameOffset);
}

VstInt32 Dkh::queueMidiOut(int status, int data1, int data2, VstInt32 frameOffset) {
  if (midiOutCount >= kMidiQueueSize) return 0;
  VstMidiEvent& event = midiOutEvents[midiOutCount++];
  event.midiData[0] = static_cast<char>(status);
  event.midiData[1] = static_cast<char>(data1);
  event.midiData[2] = static_cast<char>(data2);
  event.deltaFrames = frameOffset;
  // The event that fills the queue sends it at once, so the result is then the host's answer.
  // Before that, 1 only means that the event was queued.
  if (midiOutCount == kMidiQueueSize) {
    midiOutHeader.numEvents = midiOutCount;
    midiOutCount = 0;
    return sendVstEventsToHost(midiOutHeader.asEvents()) ? 1 : 0;
  }
  return 1;
}

void Dkh::sendMidiOut() {
  midiOutHeader.numEvents = midiOutCount;
  midiOutCount = 0;
  sendVstEventsToHost(midiOutHeader.asEvents());
}

void Dkh::GoActive() {
  debugTrace("GoActive %d\n", active.load());
  if (isInactive()) {
    debugTrace("GoActive 2\n");
    setActive(1);
    debugTrace("END GoActive\n");
  }
}

void Dkh::GoUnActive() {
  debugTrace("GoUnActive\n");
  setActive(0);
  // Called after setActive has finished its wait for the audio thread, not before.
  afterGoUnActive();
  debugTrace("END GoUnActive\n");
}

// ---- activity and handshake

void Dkh::setActive(int32_t on) {
  const int32_t old = active.exchange(on);
  debugTrace("SetActive %d %d\n", on, old);
  // Only the change from on to off waits; clearing a flag that is already clear returns at once.
  if (old != on && on == 0) waitForProcessCycle();
}

void Dkh::pushInactive() {
  // Locks nest, and only the outermost saves the state and switches it off. Starting active, two
  // pushes and one pop leave the plug-in off; the second pop switches it on again.
  if (inactiveLocks.fetch_add(1) == 0) {
    savedActive = active.load();
    setActive(0);
    if (savedActive) onDeactivatedByLock();
  }
}

void Dkh::pushInactiveWith(int32_t saved) {
  inactiveLocks.fetch_add(1);
  // The caller chooses the state that the last popInactive will restore; the current activity is
  // not changed here.
  savedActive = saved;
}

void Dkh::popInactive() {
  // fetch_sub returns the old count, so 1 is subtracted to see whether this was the last lock.
  if (inactiveLocks.fetch_sub(1) - 1 <= 0) setActive(savedActive);
}

// ---- settings routines

// ---- folder routines of the maker's drum product

std::string Dkh::getMidiPath() {
  if (auto path = getSetting("MidiPath")) return *path;
  return sharedFolders.SourcePath + "/Midi";
}

std::optional<std::string> Dkh::getQJWsFolder() {
  // The lookup is done once and its answer kept, so a later change in the registry goes unnoticed.
  if (!qjwsFolder) {
    auto path = nonEmpty(readRegistryString(3, "SourcePath", kLegacyDrumKey));
    if (!path) path = nonEmpty(readRegistryString(3, "HomePath", kLegacyDrumKey));
    // No program-files folder of 32-bit programs here: without the key there is none.
    qjwsFolder = path;
    debugTrace("QJWsPath %s\n", path ? path->c_str() : "");
  }
  return *qjwsFolder;
}

std::optional<std::string> Dkh::getMidiFolder() {
  if (!midiFolder) {
    auto path = nonEmpty(readRegistryString(3, "MidiPath", kLegacyDrumKey));
    if (!path) {
      auto home = nonEmpty(readRegistryString(3, "SourcePath", kLegacyDrumKey));
      if (!home) home = nonEmpty(readRegistryString(3, "HomePath", kLegacyDrumKey));
      if (home) {
        // A home of "/drums" and one of "/drums/" both lead to "/drums/Midi".
        if (home->back() != '/' && home->back() != '\\') *home += '/';
        path = *home + "Midi";
      }
    }
    midiFolder = path;
  }
  return *midiFolder;
}

std::optional<std::string> Dkh::getMyMidiFolder() {
  if (!myMidiFolder) {
    const std::string sub = "/Harbeck/MY MIDIFILES";
    // The stored mark selects the documents folder. Without it a known MIDI folder is used, and
    // only if there is none is the mark written, so that later lookups take the first branch. If
    // writing fails, the folder lies under getMidiPath.
    if (readRegistryString(3, "NewMyMidiPath", kLegacyDrumKey)) {
      myMidiFolder = makeUserFolder(true, sub, true);
    } else if (auto midi = getMidiFolder()) {
      myMidiFolder = *midi + "/MY MIDIFILES";
    } else if (writeRegistryString(1, "NewMyMidiPath", "1", kLegacyDrumKey)) {
      myMidiFolder = makeUserFolder(true, sub, true);
    } else {
      myMidiFolder = getMidiPath() + "/MY MIDIFILES";
    }
  }
  return *myMidiFolder;
}

std::optional<std::string> Dkh::getUserMidiFolder() {
  if (!userMidiFolder) userMidiFolder = makeUserFolder(true, "/Harbeck/Batterow/User MIDI", true);
  return *userMidiFolder;
}

bool Dkh::setToolTips(int32_t on) {
  // The new value holds in memory even if saving fails; the result tells only about the saving.
  // Any value but 0 is stored as "1".
  toolTips = on;
  return setSetting("ToolTips", on ? "1" : "0");
}

bool Dkh::isMonoAll() {
  const auto v = parseSettingInt(getSetting("MonoAll"));
  return v && *v != 0;
}

bool Dkh::storeWriteablePath() {
  return writeRegistryString(1, "WriteablePath", sharedFolders.WriteablePath.c_str());
}
bool Dkh::storeWriteableComPath() {
  return writeRegistryString(1, "WriteableComPath", sharedFolders.WriteableComPath.c_str());
}
bool Dkh::storeWriteableDocPath() {
  return writeRegistryString(1, "WriteableDocPath", sharedFolders.WriteableDocPath.c_str());
}

void Dkh::setAuxText(const char* text) {
  // Null removes the text, while an empty string is kept as a text that is set.
  if (text) {
    auxText = text;
  } else {
    auxText.reset();
  }
}

// ---- cycle and beat positions

int Dkh::beatsToSamples(double beats, double tempo) const {
  // At 48000 Hz and 120 beats a minute one beat is 24000 samples. Negative beats give negative
  // counts, and tempo must not be 0.
  return static_cast<int>(std::lround(static_cast<double>(sampleRate) * 60.0 / tempo * beats));
}

bool Dkh::getCycleSamples(int* start, int* end) {
  const VstTimeInfo* info = queryTimeInfo(kVstPpqPosValid | kVstTempoValid | kVstCyclePosValid);
  if (!info) return false;
  const bool ppq = (info->flags & kVstPpqPosValid) != 0;
  const bool tempo = (info->flags & kVstTempoValid) != 0;
  const bool cycle = (info->flags & kVstCyclePosValid) != 0;
  debugTrace("G2ETCYCLEPOS%s%s%s\n", ppq ? " PpqPos" : "", tempo ? " Tempo" : "", cycle ? " Cycle" : "");
  // All three values must be valid, and the negated comparison also turns away a NaN tempo. On
  // failure start and end stay unwritten. The results count from the current position: at beat 6,
  // a cycle from 4 to 8 gives -48000 and 48000 at 48000 Hz and tempo 120.
  if (!(ppq && tempo && cycle) || !(info->tempo > 0.0)) return false;
  *start = beatsToSamples(info->cycleStartPos - info->ppqPos, info->tempo);
  *end = beatsToSamples(info->cycleEndPos - info->ppqPos, info->tempo);
  debugTrace("GE3TCYCLEPOS %g %g %g %g\n", info->ppqPos, info->tempo, info->cycleStartPos, info->cycleEndPos);
  return true;
}

bool Dkh::audioRunning() {
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  const int32_t calls = processCalls.load();
  // Each call compares the count with the one it saw last and notes the time of a change. Without
  // a change, audio still counts as running inside a block or for a second after that time.
  if (calls != observedProcessCalls) {
    observedProcessCalls = calls;
    observedCallsAtMs = nowMs;
    return true;
  }
  return inProcess.load() != 0 || nowMs - observedCallsAtMs < 1000;
}

bool Dkh::waitForProcessCycle() {
  // Without audio no block can still see the old state: loading a session of many
  // instances must not cost a second each.
  if (!audioRunning()) return false;
  const int32_t seen = processCalls.load();
  // Looks every 10 ms, at most 100 times, so for about a second. Called from the thread that runs
  // process, it could not see the count rise and would use up all that time.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (processCalls.load() != seen) {
      audioRunning();  // note the change
      return true;
    }
  }
  return false;
}

void Dkh::lockFront() {
  const bool first = frontLocks++ == 0;
  if (first) debugTrace("Front locked\n");
  if (active.load()) {
    // Only the outermost lock waits for a block, but the hook runs for nested ones too while the
    // plug-in is active.
    if (first) waitForProcessCycle();
    onFrontLocked();
  }
}

bool Dkh::queryTransport(int mode, int* supported) {
  VstTimeInfo* info = queryTimeInfo(0);
  if (!info) {
    if (supported) *supported = 0;
    return false;
  }
  if (supported) *supported = 1;
  const bool playing = (info->flags & kVstTransportPlaying) != 0;
  const bool changed = (info->flags & kVstTransportChanged) != 0;
  // The modes differ when the changed flag is set: while playing, mode 1 and the default say true
  // and mode 2 false; when stopped, only mode 1 says true.
  switch (mode) {
    case 1:
      return playing || changed;
    case 2:
      return playing && !changed;
    default:
      return playing;
  }
}

void Dkh::refreshEditor() {
  if (DkhEditorHooks* hooks = editorHooks()) hooks->buildViewsIfNeeded();
}
