#pragma once
// The standalone program's plug-in host engine: five plug-in slots run in series on every
// audio block, the transport that hosted plug-ins read as their VST time information, a
// metronome with two click sounds, mute, master volume and input monitoring, and the mix
// into the audio host's 32 output buffers. It also owns the VST 2 host callback that every
// hosted plug-in receives. Exactly one exists per process.
//
// Locks: the audio thread holds the audio host's lock, then the engine lock, then a slot's
// lock. A plug-in may call the host callback from inside its processing, so the engine
// lock is re-entrant for its holder. Settings the user interface changes without the lock
// are single atomic words read by the next block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/aeffect.h"
#include "standalone/engine/farray.h"
#include "standalone/engine/host_frame_interface.h"
#include "standalone/engine/metronome_listener.h"

// Four-character codes: first character in the highest byte.
constexpr VstInt32 tarnFourCC(const char (&c)[5]) {
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}

// One occupied slot: the plug-in (not owned) and its own 2048-frame buffers.
class PlugSlot {
 public:
  static constexpr int kFrames = 2048;
  static constexpr int kChainChannels = 32;

  PlugSlot() = default;
  ~PlugSlot();
  PlugSlot(const PlugSlot&) = delete;
  PlugSlot& operator=(const PlugSlot&) = delete;

  // False for a null effect or when the buffers cannot be had.
  bool attach(AEffect* effect);
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // Runs the plug-in on `inputs` (kChainChannels entries; null entries read the slot's
  // own zeroed input buffers) into the slot's outputs.
  void processReplacing(float** inputs, int frames);

  // kChainChannels entries: the plug-in's outputs, then null. A single-output plug-in's
  // second entry names its first buffer.
  float** getOutputs() { return outputs; }
  AEffect* getEffect() const { return effect; }
  int getOutputCount() const { return outputCount; }
  int getInputCount() const { return inputCount; }
  bool isInEditGesture() const { return inEditGesture.load(); }
  bool isDrumSamplerStarted() const { return drumSamplerStarted.load(); }

  std::atomic<bool> drumSamplerStarted{false};
  std::atomic<bool> inEditGesture{false};

 private:
  void freeBuffers();

  int32_t outputCount = 0;
  int32_t inputCount = 0;
  std::recursive_mutex lock;
  float* outputs[kChainChannels] = {};
  float* inputs[kChainChannels] = {};
  std::vector<float> storage;
  AEffect* effect = nullptr;
};

// Keys the engine passes to a plug-in's editor; the frame translates its toolkit's codes.
enum class TarnKey { Other, Tab, Space, Delete, Left, Up, Right, Down };
struct TarnKeyEvent {
  int keyCode = 0;  // the toolkit's key code, passed as the index
  TarnKey key = TarnKey::Other;
  bool shift = false;
  bool alt = false;
  bool control = false;
};

struct TarnClick {
  std::unique_ptr<Farray> samples;
  std::string name;
};

class tarnhost : public MetronomeListener {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kMaxFrames = 2048;
  static constexpr int kOutputBuffers = 32;
  static constexpr int kClickCount = 22;

  // Throws std::logic_error when an engine already exists.
  tarnhost();
  ~tarnhost() override;
  tarnhost(const tarnhost&) = delete;
  tarnhost& operator=(const tarnhost&) = delete;

  // The process-wide engine, or none.
  static tarnhost* instance();

  // MetronomeListener
  bool isMetronomeOn() override;
  void setMetronomeOn(bool on) override;
  void setBeatLength(float quarters) override;
  float getBeatLength() override;
  void setTimeSigNumerator(int numerator) override;
  void setTimeSigDenominator(int denominator) override;
  int getTimeSigNumerator() override;
  int getTimeSigDenominator() override;
  void setFirstBeatClick(size_t index) override;
  void setOtherBeatClick(size_t index) override;
  std::string getFirstBeatClickName() override;
  std::string getOtherBeatClickName() override;
  void setFirstBeatVolume(float volume) override;
  void setOtherBeatVolume(float volume) override;
  float getFirstBeatVolume() override;
  float getOtherBeatVolume() override;
  size_t getClickCount() override;
  std::string getClickName(size_t index) override;
  void setPreview(bool on) override;
  bool isOnlyWhilePlaying() override;
  void setOnlyWhilePlaying(bool on) override;
  void process(float** outputs, float** deviceInputs, int inputCount, int frames,
               OutputMask enabledOutputs) override;
  void setTimeSignature(int numerator, int denominator) override;
  void setMetronomeVolume(float volume) override;
  float getMetronomeVolume() override;

  // Slots. insertPlug refuses a slot outside 0..4; the caller removes any occupant first.
  bool insertPlug(AEffect* effect, int slot);
  void removePlug(int slot);
  void erasePlug(int slot);
  void moveSlot(int from, int to);
  int findSlot(AEffect* effect);
  PlugSlot* getSlot(int slot);
  bool keyDown(int slot, const TarnKeyEvent& event);

  void setMute(bool on) { mute.store(on); }
  bool getMute() const { return mute.load(); }
  void setMasterVolume(float volume) { masterVolume.store(volume); }
  float getMasterVolume() const { return masterVolume.load(); }
  void setInputMonitor(bool on) { inputMonitor.store(on); }
  bool getInputMonitor() const { return inputMonitor.load(); }
  void setMultiOut(bool on);
  bool getMultiOut() const { return multiOut.load(); }
  bool isMultiOutAllowed() const { return multiOutAllowed; }
  void setProcessing(bool on);
  bool isProcessing() const { return processingEnabled.load(); }
  void setSampleRate(double rate);
  void setInputChannels(int left, int right);
  int getInputChannelLeft() const { return inputChannelLeft.load(); }
  int getInputChannelRight() const { return inputChannelRight.load(); }
  double getTempo();
  // Stores the tempo into the time information (the application checks the range).
  void setTempo(double bpm);
  int getOutputCount() const { return outputCount; }
  int findClickIndex(const std::string& name);
  // The largest output sample since the last read; reading resets it to 0.
  float takePeakLeft() { return peakLeft.exchange(0.0f); }
  float takePeakRight() { return peakRight.exchange(0.0f); }
  bool isPlaying();
  // The time information as plug-ins see it (the audio thread writes it during a block).
  VstTimeInfo* getTimeInfo() { return &timeInfo; }

  void setFrame(HostFrameInterface* frame) { this->frame.store(frame); }
  HostFrameInterface* getFrame() const { return frame.load(); }

  // The callback handed to each plug-in's entry point.
  static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt);
  VstIntPtr dispatchHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

 private:
  struct ClickList {
    std::vector<TarnClick> entries;
  };
  void loadClicks();
  void restartGrid();
  void switchClicking(bool on);
  void passThruEffect(PlugSlot* slot, float** chain, int frames);
  VstIntPtr vendorSpecific(AEffect* effect, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  void notifyVendorMessage(AEffect* effect, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  void notifyMetronomeSwitched(bool on);
  void setFlag(VstInt32 flag, bool on);
  // Copies the transport settings into the time information; the caller holds the lock.
  void writeTimeInfo();
  const Farray* clickAt(int index) const;

  std::atomic<bool> multiOut{false};
  const bool multiOutAllowed = true;
  std::atomic<int32_t> inputChannelLeft{0};
  std::atomic<int32_t> inputChannelRight{0};
  std::recursive_mutex lock;
  std::atomic<HostFrameInterface*> frame{nullptr};
  std::atomic<PlugSlot*> slots[kSlots];
  VstTimeInfo timeInfo{};
  std::atomic<float> masterVolume{1.0f};
  std::atomic<bool> mute{false};
  std::atomic<bool> inputMonitor{false};
  std::unique_ptr<ClickList> clicks;
  int firstBeatClick = -1;
  int otherBeatClick = -1;
  double lastBeatPos = 0.0;
  std::atomic<float> firstBeatVolume{1.0f};
  std::atomic<float> otherBeatVolume{1.0f};
  std::atomic<float> beatLength{1.0f};
  std::atomic<float> barLength{4.0f};
  std::atomic<bool> metronomeOn{false};
  bool clickIsFirstBeat = true;
  std::atomic<bool> onlyWhilePlaying{true};
  std::atomic<bool> preview{false};
  bool clickActive = false;
  bool positionJumped = false;
  int32_t clickPosition = 0;
  std::atomic<float> metronomeVolume{1.0f};
  double pendingStart = 0.0;
  const int32_t outputCount = 2;
  float* chainInputs[2] = {nullptr, nullptr};
  std::atomic<float> peakLeft{0.0f};
  std::atomic<float> peakRight{0.0f};
  std::atomic<bool> processingEnabled{true};
  // Time-information words the user interface and plug-ins change between blocks.
  std::atomic<VstInt32> flags;
  std::atomic<double> tempo{120.0};
  std::atomic<VstInt32> timeSigNumerator{4};
  std::atomic<VstInt32> timeSigDenominator{4};
  std::vector<float> silence;
  float* chain[PlugSlot::kChainChannels] = {};
};

// The process delegate the audio host calls in its stream callback (not a system thread).
// `inputs` holds `inputCount` device input channels (none when null); `enabledOutputs`
// names the engine outputs the audio host plays this block.
class CWorkThread {
 public:
  virtual ~CWorkThread() = default;
  virtual bool run(float** outputs, float** inputs, int inputCount, int frames, int channelCount,
                   OutputMask enabledOutputs) = 0;
};

class TarnWorkThread : public CWorkThread {
 public:
  explicit TarnWorkThread(tarnhost* host) : host(host) {}
  bool run(float** outputs, float** inputs, int inputCount, int frames, int channelCount,
           OutputMask enabledOutputs) override;
  void setEnabled(bool on) { enabled.store(on); }
  int lastFrames() const { return frames; }
  int lastChannelCount() const { return channelCount; }
  int lastInputCount() const { return inputCount; }
  OutputMask lastEnabledOutputs() const { return enabledOutputs; }

 private:
  tarnhost* host;
  std::atomic<bool> enabled{true};
  float** outputs = nullptr;
  float** inputs = nullptr;
  int inputCount = 0;
  int frames = 0;
  int channelCount = 0;
  OutputMask enabledOutputs = 0;
};
