#pragma once
// The product's VST 2 plug-in object: identity, the four automatable controls, the
// answers to the host, the maker's vendor messages, the tuner, and the audio road from
// the host's buffers through the engine and back (pass-through with latency delay,
// crossfades between engines at preset changes, fades around a latency change, peak
// meters).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/engine_commands.h"
#include "shell/audio_ring_buffer.h"
#include "shell/dkh.h"

class EngineHolder;
class Favorite;
class PresetEntry;
class PresetPack;
class RawConfigFile;
class VelmorEditorSeam;

class VelmorPlug : public Dkh, public ChunkHandler {
 public:
  static constexpr VstInt32 kNumPrograms = 1;
  // The four controls in the host's parameter order: hosts keep automation and
  // editors' gestures by these numbers.
  static constexpr VstInt32 kParamShape = 0;
  static constexpr VstInt32 kParamBlend = 1;
  static constexpr VstInt32 kParamLevel = 2;
  static constexpr VstInt32 kParamInput = 3;
  static constexpr VstInt32 kNumParams = 4;
  static constexpr const char* kEffectName = "Velmor";
  static constexpr const char* kVersionText = "2.1.4";
  static constexpr const char* kProductId = "velmor2";
  static constexpr int32_t kInitialRingCapacity = 102;
  static constexpr float kDefaultLevel = 0.75f;
  static constexpr float kDefaultBlend = 0.5f;
  static constexpr float kDefaultShape = 0.5f;
  static constexpr float kDefaultInput = 0.75f;
  static constexpr float kTunerA4 = 440.0f;
  // Engine parameter indices the controls drive: Level is the Out volume, Shape and
  // Blend the preset's first two cross-faders.
  static constexpr int kEngineLevel = bridge::kOutVolume;
  static constexpr int kEngineShape = bridge::xfaderIndex(0);
  static constexpr int kEngineBlend = bridge::xfaderIndex(1);

  explicit VelmorPlug(audioMasterCallback audioMaster);
  ~VelmorPlug() override;

  // ---- SDK operations
  void open() override;
  void suspend() override;
  void resume() override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;
  bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
  bool setBypass(bool on) override;
  VstInt32 processEvents(VstEvents* events) override;
  VstInt32 startProcess() override;
  VstInt32 stopProcess() override;
  bool getEffectName(char* text) override;
  VstInt32 getVendorVersion() override;
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  VstInt32 canDo(char* text) override;
  VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }

  // ---- the base's operations
  bool isIdleUnconfirmed() override { return true; }
  void loadChunk(const std::string& text, const char* name) override;
  bool deactivatesForChunk() override { return false; }
  // A control change the plug-in makes itself; inside a preset or state load the host
  // hears only each control's final value, once, at the load's end (no gesture).
  void setParameterAutomated(VstInt32 index, float value) override;
  void processAudio(float** inputs, float** outputs, VstInt32 frames) override;
  VstInt32 getNumOutputChannels() override;
  VstInt32 getNumInputChannels() override;
  void requestRefresh() override;
  // The editor's view build: an engine that holds the selected preset, else the default.
  virtual void ensurePresetLoaded();

  // ---- state chunk: a text of commands, one a line, numbers in the "C" locale
  void readChunk(const std::string& text, const char* name) override;
  void writeChunk(TextStream& stream) override;
  // One statement of the chunk; the reader's cursor is on its first token.
  int readChunkCommand(RawConfigFile& file);

  // ---- preset selection and switching
  // Makes `entry` the selection. A placeholder becomes the plug-in's own copy (with its
  // placeholder pack); the one it replaces is freed once no editor read is in progress.
  void selectPreset(PresetEntry* entry);
  void loadPreset(PresetEntry* entry, bool notifyEditor);
  void loadFavorite(const Favorite& favorite);
  float getLevelCompensation(const PresetEntry& entry);
  // The knobs differ from the preset's own values, or from a favourite's.
  bool isModified() const;
  bool levelDiffersFrom(const Favorite& favorite) const;
  // A Level change that ends where it began, so the host marks its project changed.
  void nudgeLevel();
  // Runs `change` (a preset, favourite or state load) so that no click is heard. While
  // processing is on, the change is built in a new engine beside the playing one and
  // handed to the audio thread, which takes it at its next block (on this thread too,
  // when the host processes here) and crossfades the two: the playing engine goes on
  // while the new one plays through its latency, then one fades out as the other fades
  // in. Nothing waits for the audio thread. Otherwise the change is made at once. The
  // host hears the controls' final values once, after the change.
  void switchPreset(const std::function<void()>& change);
  // The selection; the audio thread only tests it for none. Editor reads of the
  // selected entry go through the two calls below, which a change of selection waits for.
  PresetEntry* getCurrentPreset() const { return currentPreset.load(); }
  std::string getSelectedPresetName() const;
  bool isSelectedPresetPlaceholder() const;
  bool getPresetApplied() const { return presetApplied; }
  bool getPresetHasShape() const { return presetHasShape.load(); }
  bool getPresetHasBlend() const { return presetHasBlend.load(); }
  float getLoadedLevel() const { return loadedLevel; }
  float getLoadedBlend() const { return loadedBlend; }
  float getLoadedShape() const { return loadedShape; }
  bool getInputLock() const { return inputLock; }
  void setInputLock(bool on) { inputLock = on; }

  // ---- controls from the editor: stored, sent on, and reported to the host
  void setShape(float value);
  void setBlend(float value);
  void setLevel(float value);
  void setInput(float value);
  float getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
  // 10^((48 * input - 36) / 20): 0 gives -36 dB, 0.75 unity, 1 +12 dB.
  static float inputGainFor(float input);

  // ---- audio road
  // resetEngine: the engine restarts with the new delay (not for an engine just made).
  void setLatency(int32_t frames, bool resetEngine = true);
  int32_t getReportedLatency() const { return reportedLatency.load(); }
  void setReportLatency(bool on);
  bool getReportLatency() const { return reportLatency.load(); }
  // Fades around the window's latency setting, on the editor's thread: the fade-out ends
  // with processing off and an inactive lock held, which the fade-in releases.
  bool startFadeOut();
  void startFadeIn();
  bool waitForFadeOut();
  bool isFadingOut() const { return fadeOut.active.load() != 0; }
  bool isFadingIn() const { return fadeIn.active.load() != 0; }
  // Peaks since the last read; reading clears them (the editor does so at every idle).
  float readInputPeak(int channel);
  float readOutputPeak(int channel);
  bool isBypassed() const { return bypassed.load(); }

  // ---- tuner and engine meters
  void tunerOn();
  void tunerOff();
  bool isTunerActive() const { return tunerActive.load(); }
  float getTunerNote();
  void setTunerReference(float hz);
  void resetTunerReference() { tunerReference.store(kTunerA4); }
  bool isTunerAt440() const { return tunerReference.load() == kTunerA4; }
  float getTunerReference() const { return tunerReference.load(); }
  void refreshEditorTuner();
  float getEngineMeter();
  float getSecondEngineMeter();

  // ---- engine
  // Makes a new engine for the current sample rate when there is none or the rate
  // changed, and reads the selected preset into it again with the current controls.
  void ensureEngine();
  // "-None" of the factory pack; without it, empties the engine and the selection.
  void loadDefaultPreset();
  EngineHolder* getEngineHolder() const { return engineHolder.load(); }
  bool getEngineHasPreset() const { return engineHasPreset.load(); }
  float getEngineSampleRate() const { return engineSampleRate; }

  // ---- identity and vendor messages
  bool isHostVelmor() const { return hostIsVelmor; }
  std::string getHostVersionText() const;
  std::string getHostBuildText() const;
  void sendKnobModeToHost();
  VelmorEditorSeam* editorSeam() const;

  // ---- editor pushes
  void showShapeInEditor();
  void showBlendInEditor();
  void showLevelInEditor();
  void showInputInEditor();
  void updateEditorPresetInfo();

 protected:
  struct FadeOutState {
    std::atomic<int32_t> active{0};
    int32_t length = 0;
    int32_t position = 0;
    float slope = 0.0f;
    float offset = 0.0f;
  };
  struct FadeInState {
    std::atomic<int32_t> active{0};
    int32_t length = 0;
    int32_t position = 0;
    float step = 0.0f;
  };

  // The engine the host's calls reach: the one a preset change is being built in, else
  // the newest one.
  EngineHolder* hostEngine() const;
  bool hostHasPreset() const;
  void setEngineHasPreset(bool on);
  // The newest engine plays when it holds the selected preset.
  void refreshPlayable();
  // Host reports of the four controls (see setParameterAutomated).
  void beginControlReport();
  void endControlReport();
  void pushShape();
  void pushBlend();
  void pushLevel();
  void updateInputGain();
  // Reads the entry's preset from its pack into the present engine.
  bool loadIntoEngine(const PresetEntry& entry);
  // The reference values of a freshly loaded preset (0.5 for a control it lacks).
  void takeLoadedReferences(const PresetEntry& entry);
  void reportLatencyOfEngine();
  void switchTunerOnAgain();
  void sendPresetNameToHost();
  void showAlert(const char* format, const std::string& name);
  // A fresh, empty engine for the current sample rate in place of the present one.
  void makeFreshEngine();
  // Makes `next` the newest engine. The audio thread takes it at its next block, with a
  // crossfade or at once (a cut); the one it replaces is freed once the audio thread has
  // let go of it (collectEngines).
  void replaceEngineHolder(EngineHolder* next, bool crossfade = false);
  // Frees every replaced engine the audio thread no longer holds. Host threads only.
  void collectEngines();
  // Audio thread, at a block's start: takes the newest engine.
  void followEngine();
  void adoptEngine(EngineHolder* next);
  void endCrossfade();
  // Deletes an object the audio thread may still be using once it has left its block.
  template <typename T>
  void retireAfterAudio(T* old);
  void applyFadeIn(float** outputs, int32_t channels, VstInt32 frames);
  void applyFadeOut(float** outputs, int32_t channels, VstInt32 frames);
  // One block, or a piece of one while a crossfade with the pass-through runs.
  void processRoad(float** inputs, float** outputs, VstInt32 nIn, VstInt32 nOut, VstInt32 frames);
  // clearable: a pending ring clear is taken here (not while the delay fades out).
  void passThroughDelay(float** outputs, int32_t channels, VstInt32 frames, int32_t latency, bool clearable = true);
  // The engine block call through the frame FIFO (see EngineFrameFifo); with `fading`,
  // both engines run on the same input and the output is their crossfade.
  void processEngineFramed(EngineHolder* holder, float** outputs, VstInt32 nIn, VstInt32 nOut, VstInt32 frames,
                           EngineHolder* fading = nullptr);
  // Mixes the pass-through lane of a crossfade (passLane) into the engine's output.
  void mixPassLane(float** outputs, int32_t channels, VstInt32 frames, bool passIsIncoming);
  // The latency the plug-in reports for an engine: its own plus the frame FIFO's.
  static int32_t roadLatency(const EngineHolder* holder);

  VstSpeakerArrangement* inputArrangement = nullptr;
  VstSpeakerArrangement* outputArrangement = nullptr;
  // The arrangements' channel counts, for the audio thread.
  std::atomic<VstInt32> inputChannels{0};
  std::atomic<VstInt32> outputChannels{0};
  bool hostIsVelmor = false;
  mutable std::mutex hostTextLock;
  std::string hostVersionText;
  std::string hostBuildText;
  std::atomic<bool> bypassed{false};
  // The newest engine: the one the host's calls reach and the audio thread takes next.
  std::atomic<EngineHolder*> engineHolder{nullptr};
  float engineSampleRate = 0.0f;
  // Odd while the audio thread is inside a block, even between blocks: a replaced object
  // may be freed once the block that could still hold it has ended.
  std::atomic<uint64_t> processEpoch{0};
  // Engines replaced on host threads, each with the block count at its replacement, kept
  // until the audio thread has let go of them.
  struct Replaced {
    EngineHolder* holder;
    uint64_t epoch;
  };
  std::mutex replacedLock;
  std::vector<Replaced> replaced;
  // Counts the replacements that take effect at once (no crossfade): a new rate, a
  // restart, an engine emptied while nothing plays.
  std::atomic<uint32_t> engineCuts{0};
  // What the audio thread holds, published for collectEngines: the engine it plays, the
  // one it fades out, and the cuts it has taken.
  std::atomic<EngineHolder*> playingHeld{nullptr};
  std::atomic<EngineHolder*> fadingHeld{nullptr};
  std::atomic<uint32_t> cutsTaken{0};
  // The audio thread's own: the engine it plays and the road's last block.
  EngineHolder* playing = nullptr;
  uint32_t cutsSeen = 0;
  bool roadHeard = false;       // the last block was played (processing on)
  bool roadEngine = false;      // ... through the engine, not passed through
  int32_t passLatency = 0;      // the delay the last pass-through block used
  // A crossfade from the engine (or the delayed pass-through) that played to the newest
  // engine: the new one's input fades in over 5 ms (an input that starts with a step would
  // ring through its filters, delays and reverbs), its latency plays, then the old output
  // falls as the new one rises, raised-cosine gains that sum to one, so a preset chosen
  // again plays on unchanged. Audio thread only.
  struct Crossfade {
    bool active = false;
    EngineHolder* from = nullptr;  // the engine fading out; none for the pass-through
    bool fromEngine = false;
    int32_t fromLatency = 0;       // the pass-through's delay, when it fades out
    int32_t at = 0;                // samples since the hand-over
    int32_t preroll = 0;           // the new output's first silent samples
    int32_t length = 1;
    int32_t inputLength = 1;       // the new engine's input fades in over this
    float gainIn(int32_t sample) const;  // of the incoming side, `sample` into this block
    float inputGain(int32_t sinceHandOver) const;
  };
  Crossfade crossfade;
  static constexpr int32_t kPassPiece = 2048;  // pass-through lane samples per call
  static constexpr float kFadeOutSeconds = 0.005f;
  static constexpr float kFadeInSeconds = 0.06f;
  // A preset change crossfades over the fade-in's length.
  static constexpr float kCrossfadeSeconds = kFadeInSeconds;
  float passLane[2][kPassPiece] = {};
  float lastTempo = -1.0f;
  double lastSongPosition = -99.0;
  std::atomic<bool> engineResetPending{false};
  std::atomic<float> level{kDefaultLevel};
  std::atomic<float> blend{kDefaultBlend};
  std::atomic<float> shape{kDefaultShape};
  std::atomic<float> input{kDefaultInput};
  float loadedLevel = kDefaultLevel;
  float loadedBlend = kDefaultBlend;
  float loadedShape = kDefaultShape;
  std::atomic<bool> presetHasShape{false};
  std::atomic<bool> presetHasBlend{false};
  bool inputLock = false;
  std::atomic<PresetEntry*> currentPreset{nullptr};
  // A selected placeholder and its placeholder pack, owned here; changed under
  // `selectionLock`, which the editor's reads of the selection take too.
  std::unique_ptr<PresetEntry> ownedPreset;
  std::unique_ptr<PresetPack> ownedPack;
  mutable std::mutex selectionLock;
  std::atomic<bool> engineHasPreset{false};
  bool presetApplied = false;
  std::atomic<int32_t> reportedLatency{0};
  std::atomic<bool> reportLatency{true};
  std::atomic<AudioRingBuffer*> ringBuffer{nullptr};
  std::atomic<bool> ringClearPending{false};
  bool inputSeen = false;
  std::atomic<float> inputGain{1.0f};
  // The input gain as applied, on the audio thread: it glides to inputGain in a straight
  // line over a host block, so an automated Input does not step per block.
  float appliedInputGain = 1.0f;
  float inputGlideTarget = 1.0f;
  float inputGlideStep = 0.0f;
  int32_t inputGlideLeft = 0;
  std::atomic<bool> inputGainJumpPending{true};
  // A preset change being built beside the playing engine (see switchPreset): the new
  // engine, whether it holds a preset, and a latency report that waits for its end.
  std::mutex switchLock;
  std::atomic<EngineHolder*> stagedHolder{nullptr};
  bool stagedHasPreset = false;
  bool stagedLatencyReport = false;
  // The thread whose loads' control changes reach the host at their end, the nesting
  // depth of its loads, the values the host held before and which controls changed.
  std::atomic<std::thread::id> reportThread{};
  int controlReportDepth = 0;
  float reportedBefore[kNumParams] = {};
  bool reportPending[kNumParams] = {};
  FadeOutState fadeOut;
  FadeInState fadeIn;
  // The engine works in frames of 16 samples. Host blocks of any length reach it only in
  // whole frames through this FIFO, which always holds 16 samples: the output is the
  // engine's 16 samples late at every block size, and that is reported from the start,
  // instead of the engine switching to its own FIFO (and 16 samples later) on the first
  // block of an odd length.
  // During a crossfade two engines share the waiting input; each has its lane of ready
  // samples and work.
  struct EngineFrameFifo {
    static constexpr int32_t kFrame = 16;
    static constexpr int32_t kPiece = 2048;  // the longest engine call, a whole number of frames
    bool inUse = false;                      // the last block went through the engine
    int32_t pending = 0;                     // input samples waiting for a whole frame
    int32_t lane = 0;                        // the playing engine's lane
    float waiting[2][kFrame] = {};           // those samples
    float ready[2][2][kFrame] = {};          // per lane, kFrame - pending processed samples not yet played
    float work[2][2][kPiece + kFrame] = {};
    void clear();
  };
  EngineFrameFifo frameFifo;
  std::atomic<bool> frameFifoClearPending{true};
  std::atomic<float> inputPeak[2] = {0.0f, 0.0f};
  std::atomic<float> outputPeak[2] = {0.0f, 0.0f};
  std::atomic<bool> tunerActive{false};
  std::atomic<float> tunerReference{kTunerA4};
};

// What one block's time information sends to the engine: each value only when the host
// marks it valid, it is a number, and it differs from the one last sent (which it updates).
// The song position goes to the engine in whole notes.
struct TransportUpdate {
  bool sendTempo = false;
  float tempo = 0.0f;
  bool sendPosition = false;
  float position = 0.0f;
};
TransportUpdate followTransport(const VstTimeInfo& info, float& lastTempo, double& lastSongPosition);

// An engine note (fractional MIDI number, A4 = 440 Hz) expressed on a scale whose A4 is
// `reference`; "no pitch" answers (not above -0.5) pass unchanged.
float noteAgainstReference(float note, float reference);

// One row of the per-preset level table: the pack id, and the preset path compared
// exactly or, with `prefixLength` above 0, by that many first characters.
struct LevelCompensationRow {
  const char* packId;
  const char* path;
  size_t prefixLength;
  float level;
};
// The table's level for a preset of `pack`, when the pack takes part (first generation,
// version 1.0.0, no factory pack) and a row matches; the first matching row wins.
bool levelCompensationFor(std::span<const LevelCompensationRow> rows, const PresetPack& pack,
                          const std::string& path, float& level);

// The factory the VST entry and the other plug-in formats' wrappers share: none when the
// object cannot be made.
VelmorPlug* createVelmorPlug(audioMasterCallback audioMaster);

// The VST entry: no plug-in for a host that answers 0 to the version request.
AEffect* velmorPluginMain(audioMasterCallback audioMaster);

// The product's description for the base's folders.
DkhProduct velmorProduct();

// The vendor version from a "major.minor.patch" text: 2140 for "2.1.4".
VstInt32 vendorVersionFromText(const char* text);
