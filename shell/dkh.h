#pragma once
// The maker's base for VST 2 plug-ins, on our `AudioEffectX`. It adds a life cycle of
// its own (Initialized once, GoActive/GoUnActive, nesting inactive locks with a
// handshake that waits for the audio thread to pass), an audio entry that asks the host
// for the transport, runs the derived class's audio hook and sends the MIDI queued
// during the block, the state chunk as text through a chunk handler, and the host's
// identity texts.

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

#include "platform/os/known_folders.h"
#include "platform/vst/audio_effect.h"

// Text stream the chunk commands are written into; always in the classic "C" locale so
// numbers read back the same everywhere.
class TextStream : public std::ostringstream {
 public:
  TextStream() { imbue(std::locale::classic()); }
  std::string getText() const { return str(); }
};

// The object that writes and reads the chunk's commands (the product's plug-in object).
// `readChunk` gets the chunk text and the name it is read under ("Save Chunk").
class ChunkHandler {
 public:
  virtual ~ChunkHandler() = default;
  virtual void readChunk(const std::string& text, const char* name) = 0;
  virtual void writeChunk(TextStream& stream) = 0;
};

class MidiFileReader {
 public:
  virtual ~MidiFileReader() = default;
  virtual bool isMidiFileLoaded() const { return false; }
};

// What the base asks of the product's editor beyond the SDK editor's own operations.
// An editor that derives from it is found through the SDK editor pointer.
class DkhEditorHooks {
 public:
  virtual ~DkhEditorHooks() = default;
  virtual void onPluginOpened() {}
  virtual VstIntPtr onHostNotification(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }
  virtual void onSampleRateChanged() {}
  virtual void buildViewsIfNeeded() {}
  // The editor's numbered notification hooks (1 to 23) that the base's editor forwards
  // reach; 0 for a number the editor does not know.
  virtual VstIntPtr onEditorHook(int /*number*/, VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }
};

// What a product tells the base about itself, for the process-wide folders: its fixed
// home folder (used when the "HomePath" setting is missing), the sub-path of its writable
// folders with the known folders they go under, and its settings key (none: the
// module's own).
// An optional extension object of the maker's products; nothing in this system installs
// one. Its operations are numbered from 1: the base calls 1 on resetState, 14 when the
// host's transport starts, 15 once per active block (playing flag, frame count), and
// 2 and 4 to 13 through its forwards.
class DkhDelegate {
 public:
  virtual ~DkhDelegate() = default;
  virtual VstIntPtr operation(int number, VstIntPtr a, VstIntPtr b, VstIntPtr c) = 0;
};

struct DkhProduct {
  enum WriteableFlags { kUserData = 1, kDocuments = 2, kCommonData = 4 };
  std::string homeFolder;
  std::string writeableSubPath;
  int writeableFlags = 0;
  const char* settingsKey = nullptr;
};

// The five folders every instance of the process shares.
struct DkhFolders {
  std::string HomePath;
  std::string SourcePath;
  std::string WriteablePath;
  std::string WriteableComPath;
  std::string WriteableDocPath;
};

// The folders from the settings, else from the product's description under the known
// folders (each made when missing), then completed from each other so none stays empty
// while another is known.
DkhFolders computeDkhFolders(const DkhProduct& product);

class Dkh : public AudioEffectX, public MidiFileReader {
 public:
  static constexpr int kMidiQueueSize = 128;
  static constexpr const char* kMakerName = "Harbeck";
  static constexpr const char* kChunkName = "Save Chunk";

  // The first instance of the process computes the shared folders from `product`.
  Dkh(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams, const DkhProduct& product = {});
  ~Dkh() override;

  // ---- SDK operations
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void open() override;
  void close() override;
  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset = false) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  VstInt32 getNumMidiInputChannels() override { return 1; }
  VstInt32 processEvents(VstEvents* events) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return 1; }
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  VstInt32 canDo(char* text) override;
  VstInt32 getVstVersion() override { return kVstVersion; }
  VstInt32 fxIdle() override;
  using AudioEffect::dB2string;
  static void dB2string(float value, char* text) { AudioEffect::dB2string(value, text, kVstMaxParamStrLen); }

  // ---- the base's own operations
  // String settings under the product's registry key.
  virtual bool setSetting(const char* name, const char* value);
  virtual std::optional<std::string> getSetting(const char* name);
  virtual void resetState();
  virtual void resetProcessState();
  virtual void Initialized();
  virtual void afterInitialized() {}
  virtual void clearOutputs(float** outputs, VstInt32 frames, VstInt32 channels);
  virtual VstIntPtr notifyEditor(VstIntPtr a = 0, VstIntPtr b = 0, VstIntPtr c = 0);
  // The delegate forwards of slots 9 to 19 (delegate operations 2, 4, 9, 8, 5, 6, 7, 10,
  // 13, 12, 11 in that order): the arguments unchanged, the delegate's answer; 0 without one.
  virtual VstIntPtr delegateForward(int slot, VstIntPtr a = 0, VstIntPtr b = 0, VstIntPtr c = 0);
  // The thirteen editor forwards (1 to 13): the arguments unchanged to the editor hook of
  // the forward (editorHookOfForward), its answer; 0 without an editor.
  static constexpr int kEditorForwards = 13;
  static int editorHookOfForward(int forward);
  VstIntPtr editorForward(int forward, VstIntPtr a = 0, VstIntPtr b = 0, VstIntPtr c = 0);
  virtual VstTimeInfo* queryTimeInfo(VstInt32 filter) { return getTimeInfo(filter); }
  virtual bool isIdleUnconfirmed();
  virtual void writeDefaultChunk(TextStream&) {}
  virtual void loadChunk(const std::string& text, const char* name);
  // Processing stops while a state chunk loads, unless the product's loadChunk makes the
  // change without a click while audio runs.
  virtual bool deactivatesForChunk() { return true; }
  virtual void receiveMidi(int status, int data1, int data2, VstInt32 frameOffset);
  virtual void onMidiEvent(int, int, int, VstInt32) {}
  virtual void markMidiSeen() { midiSeenThisBlock = 1; }
  virtual VstInt32 queueMidiOut(int status, int data1, int data2, VstInt32 frameOffset);
  virtual void processAudio(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) {}
  virtual void onTransportQueryUnsupported() {}
  virtual void onTransportStarted() {}
  virtual void onTransportStopped() {}
  virtual int isInitialized() { return initialized; }
  virtual VstInt32 getNumOutputChannels() = 0;
  virtual VstInt32 getNumInputChannels() { return 0; }
  virtual void onFrontLocked() {}
  virtual void onDeactivatedByLock() {}
  virtual void GoActive();
  virtual void GoUnActive();
  virtual bool isInactive() { return active.load() == 0; }
  virtual void afterGoUnActive() {}
  virtual void requestRefresh() {}

  // ---- activity and handshake
  void setActive(int32_t on);
  void pushInactive();
  void pushInactiveWith(int32_t saved);
  void popInactive();
  bool isInactiveLocked() const { return inactiveLocks.load() != 0; }
  // Waits in 10 ms steps (at most 100) until the audio entry has been called again;
  // returns false at once while no audio runs (nothing to wait for).
  bool waitForProcessCycle();
  // Audio runs while a block is in progress, or when the audio entry was called since
  // the last look or within the last second before it.
  bool audioRunning();
  void lockFront();
  int isActive() const { return active.load(); }
  bool queryTransport(int mode, int* supported);
  bool isTransportPlaying(int* supported) { return queryTransport(0, supported); }
  void setChunkHandler(ChunkHandler* handler) { chunkHandler = handler; }
  void refreshEditor();

  // The process-wide folders (set by the first constructor).
  static const DkhFolders& folders();
  // With no instance alive: the next instance computes the folders again, as the first
  // of a process does (for programs that run many independent sessions in one process).
  static void forgetProcessFolders();

  // A parameter value from outside: false for a NaN (to be ignored), else clamped to 0..1.
  static bool sanitizeParameterValue(float& value);

  // A text the host hands over by pointer: at most maxBytes bytes up to its first NUL;
  // empty for a null pointer.
  static std::string copyHostText(const void* ptr, size_t maxBytes = 256);

  // Host identity, as asked at construction.
  const char* getHostVendor() const { return hostVendor; }
  const char* getHostProduct() const { return hostProduct; }
  int32_t getHostVersion() const { return hostVersion; }
  int32_t getProcessCalls() const { return processCalls.load(); }
  int32_t getTransportCountdown() const { return transportCountdown; }
  int32_t getInactiveLocks() const { return inactiveLocks.load(); }
  int32_t getMidiQueueCount() const { return midiOutCount; }
  bool isOpened() const { return opened != 0; }
  bool isHostMaker() const { return hostIsMaker != 0; }
  bool isHostOrion() const { return hostIsOrion != 0; }
  bool isHostSonar() const { return hostIsSonar != 0; }
  bool isHostCubaseVst() const { return hostIsCubaseVst != 0; }
  static int32_t instanceCount() { return instances.load(); }
  int32_t getToolTips() const { return toolTips; }

  // The delegate is owned by the instance; none by default.
  void setDelegate(std::unique_ptr<DkhDelegate> d) { delegate = std::move(d); }
  DkhDelegate* getDelegate() const { return delegate.get(); }

  // ---- idle scheme of the legacy entry (nothing in this system asks for idle calls)
  bool needIdle() override;
  // One timer tick: every listed instance gets fxIdle; those answering 0 leave the list.
  static void serviceIdleList();
  static size_t idleListSize();
  static bool idleTimerRunning();
  int32_t isIdleRegistered() const { return idleRegistered; }
  int32_t legacyEntryMode = 0;  // created through the legacy entry point
  int32_t hostIdleMode = 0;     // 0 not asked, 1 the host supplies idle calls, -1 it does not

  // ---- folder routines of the maker's drum product (keys and folder names are that
  // product's; each folder routine answers what it found the first time)
  static constexpr const char* kLegacyDrumKey = "SOFTWARE/Harbeck/Grandor/Batterow";
  static constexpr const char* kLegacyFlagshipKey = "SOFTWARE/Harbeck/Grandor/Grandor2";
  static const char* getLegacyDrumKey() { return kLegacyDrumKey; }
  // The "MidiPath" setting, else SourcePath/Midi.
  virtual std::string getMidiPath();
  std::optional<std::string> getQJWsFolder();
  std::optional<std::string> getMidiFolder();
  std::optional<std::string> getMyMidiFolder();
  std::optional<std::string> getUserMidiFolder();
  // A known folder joined with a sub-path: none when the folder cannot be named or the
  // path is too long; with create every missing level is made, else it must exist.
  static std::optional<std::string> makeShellFolder(os::KnownFolder root, const std::string& subPath, bool create);
  static std::optional<std::string> makeUserFolder(bool documents, const std::string& subPath, bool create);
  static std::optional<std::string> makeCommonFolder(const std::string& subPath, bool create);

  // ---- settings routines of the maker's products
  std::optional<std::string> getLoadPath() { return getSetting("LoadPath"); }
  bool setLoadPath(const char* path) { return setSetting("LoadPath", path); }
  bool setMidiPath(const char* path) { return setSetting("MidiPath", path); }
  // Stores the flag and writes "ToolTips" as "1" or "0".
  bool setToolTips(int32_t on);
  // The "MonoAll" setting as an integer is not 0 (false when absent).
  bool isMonoAll();
  // The process-wide writable folders, each under its own value name (scope 1).
  static bool storeWriteablePath();
  static bool storeWriteableComPath();
  static bool storeWriteableDocPath();
  // A copy of the text, or none.
  void setAuxText(const char* text);
  const std::optional<std::string>& getAuxText() const { return auxText; }

  // ---- cycle and beat positions
  // The host's cycle (loop) as sample offsets from the current position; false unless
  // the host gives position, tempo and cycle.
  bool getCycleSamples(int* start, int* end);
  // sample rate x 60 / tempo x beats, rounded half away from zero.
  int beatsToSamples(double beats, double tempo) const;
  int32_t getConveniences() const { return conveniences; }
  int32_t getProductRegistryNumber() const { return productRegistryNumber; }

 protected:
  DkhEditorHooks* editorHooks();

  int32_t hostVersion = 0;
  char hostVendor[kVstMaxVendorStrLen + 1] = {};
  char hostProduct[kVstMaxProductStrLen + 1] = {};
  int32_t firstIdleSeen = 0;
  int32_t idleRegistered = 0;
  std::unique_ptr<DkhDelegate> delegate;
  int32_t productRegistryNumber = 0;
  int32_t toolTips = 0;
  std::optional<std::string> auxText;
  std::optional<std::optional<std::string>> qjwsFolder, midiFolder, myMidiFolder, userMidiFolder;
  int32_t conveniences = 0;
  int32_t opened = 0;
  int32_t initialized = 0;
  int32_t chunkReady = 0;
  std::atomic<int32_t> active{0};
  int32_t savedActive = 0;
  std::atomic<int32_t> inactiveLocks{0};
  int32_t lastPlaying = 0;
  int32_t transportCountdown = 0;
  int32_t queryTransportEnabled = 0;
  std::atomic<int32_t> inProcess{0};
  int32_t inProcessEvents = 0;
  int32_t frontLocks = 0;
  std::atomic<int32_t> processCalls{0};
  int32_t observedProcessCalls = 0;  // host side: the count at the last look
  int64_t observedCallsAtMs = -1000000;  // steady clock, ms, of the last change seen
  int32_t midiSeenThisBlock = 0;
  ChunkHandler* chunkHandler = nullptr;
  std::string chunkText;
  std::string chunkInput;
  int32_t hostIsSonar = 0;
  int32_t hostIsMaker = 0;
  int32_t hostIsOrion = 0;
  int32_t hostIsCubaseVst = 0;
  int32_t deactivateOnSuspend = 0;
  char programName[kVstMaxProgNameLen + 1] = {};

 private:
  static void setParameterFromHost(AEffect* effect, VstInt32 index, float value);
  void sendMidiOut();

  int32_t midiOutCount = 0;
  VstMidiEvent midiOutEvents[kMidiQueueSize];
  VstEventsBlock<kMidiQueueSize> midiOutHeader;
  static std::atomic<int32_t> instances;
};
