#pragma once
// The product's VST 2 plug-in object: identity, the four automatable controls, the
// answers to the host, the maker's vendor messages, the tuner, and the audio road from
// the host's buffers through the engine and back (pass-through with latency delay,
// fades around preset switches, peak meters).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "shell/audio_ring_buffer.h"
#include "shell/dkh.h"

class EngineHolder;
class PresetEntry;
class VelmorEditorSeam;

class VelmorPlug : public Dkh, public ChunkHandler {
 public:
  static constexpr VstInt32 kNumPrograms = 1;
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
  // Engine parameter indices the controls drive.
  static constexpr int kEngineLevel = 35;
  static constexpr int kEngineShape = 38;
  static constexpr int kEngineBlend = 39;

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
  void processAudio(float** inputs, float** outputs, VstInt32 frames) override;
  VstInt32 getNumOutputChannels() override;
  VstInt32 getNumInputChannels() override;
  void requestRefresh() override;
  // Makes sure an engine exists (and, once presets can be selected, holds the selected one).
  virtual void ensurePresetLoaded();

  // ---- chunk commands (the state chunk's reader and writer join here)
  void readChunk(const std::string& text, const char* name) override;
  void writeChunk(TextStream& stream) override;

  // ---- controls from the editor: stored, sent on, and reported to the host
  void setShape(float value);
  void setBlend(float value);
  void setLevel(float value);
  void setInput(float value);
  float getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
  // 10^((48 * input - 36) / 20): 0 gives -36 dB, 0.75 unity, 1 +12 dB.
  static float inputGainFor(float input);

  // ---- audio road
  void setLatency(int32_t frames);
  int32_t getReportedLatency() const { return reportedLatency.load(); }
  void setReportLatency(bool on);
  bool getReportLatency() const { return reportLatency.load(); }
  // Fades around a preset switch, on the editor's thread: the fade-out ends with
  // processing off and an inactive lock held, which the fade-in releases.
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
  // Makes a new engine for the current sample rate when there is none or the rate changed.
  void ensureEngine();
  // Without a default preset to load, empties an engine that held a preset.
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

  void pushShape();
  void pushBlend();
  void pushLevel();
  void updateInputGain();
  // A fresh, empty engine for the current sample rate in place of the present one.
  void makeFreshEngine();
  void replaceEngineHolder(EngineHolder* next);
  // Deletes an object the audio thread may still be using once it has left its block.
  template <typename T>
  void retireAfterAudio(T* old);
  void applyFadeIn(float** outputs, int32_t channels, VstInt32 frames);
  void applyFadeOut(float** outputs, int32_t channels, VstInt32 frames);
  void passThroughDelay(float** outputs, int32_t channels, VstInt32 frames, int32_t latency);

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
  std::atomic<EngineHolder*> engineHolder{nullptr};
  float engineSampleRate = 0.0f;
  // Counts engine creations; the audio thread sends the transport anew to a new engine.
  std::atomic<uint32_t> engineGeneration{0};
  // Odd while the audio thread is inside a block, even between blocks: a replaced object
  // may be freed once the block that could still hold it has ended.
  std::atomic<uint64_t> processEpoch{0};
  uint32_t transportGeneration = 0;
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
  std::atomic<bool> engineHasPreset{false};
  bool presetApplied = false;
  std::atomic<int32_t> reportedLatency{0};
  std::atomic<bool> reportLatency{true};
  std::atomic<AudioRingBuffer*> ringBuffer{nullptr};
  std::atomic<bool> ringClearPending{false};
  bool inputSeen = false;
  std::atomic<float> inputGain{1.0f};
  FadeOutState fadeOut;
  FadeInState fadeIn;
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

// The factory the VST entry and the other plug-in formats' wrappers share: none when the
// object cannot be made.
VelmorPlug* createVelmorPlug(audioMasterCallback audioMaster);

// The VST entry: no plug-in for a host that answers 0 to the version request.
AEffect* velmorPluginMain(audioMasterCallback audioMaster);

// The product's description for the base's folders.
DkhProduct velmorProduct();

// The vendor version from a "major.minor.patch" text: 2140 for "2.1.4".
VstInt32 vendorVersionFromText(const char* text);
