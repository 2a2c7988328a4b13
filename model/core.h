#pragma once
// The engine object of one plug-in instance: it owns the current mix preset, keeps the
// layout and tempo, installs new presets while audio runs (prepared on the host thread,
// swapped in by the audio thread at its next block) and forwards the mix model's editing
// operations to the preset.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "dsp/published_pointer.h"
#include "model/core_base.h"
#include "model/preset.h"

namespace rk {

// Counts the live objects of a class: the first one runs T::firstInstanceCreated, the
// last one T::lastInstanceDeleted. The hooks run under the set's lock, so a creation
// can never meet a teardown of the shared state halfway.
template <class T>
class InstanceCounter {
 public:
  explicit InstanceCounter(T* owner) : owner_(owner) {
    const juce::ScopedLock scoped(lock());
    if (instances().empty()) T::firstInstanceCreated();
    instances().insert(owner_);
  }
  virtual ~InstanceCounter() {
    const juce::ScopedLock scoped(lock());
    instances().erase(owner_);
    if (instances().empty()) T::lastInstanceDeleted();
  }
  InstanceCounter(const InstanceCounter&) = delete;
  InstanceCounter& operator=(const InstanceCounter&) = delete;

  static int getNumInstances() {
    const juce::ScopedLock scoped(lock());
    return static_cast<int>(instances().size());
  }

 private:
  static juce::CriticalSection& lock() {
    static juce::CriticalSection section;
    return section;
  }
  static std::set<T*>& instances() {
    static std::set<T*> set;
    return set;
  }
  T* owner_;
};

}  // namespace rk

class Core;

// Told of the editing operations that change cross-faders and pad axes. Not owned.
class CoreListener {
 public:
  virtual ~CoreListener() = default;
  virtual void xfaderInserted(Core*, int /*xfader*/) {}
  virtual void xfaderChanged(Core*, int /*xfader*/) {}
  virtual void xfaderTargetAdded(Core*, int /*xfader*/, int /*target*/) {}
  virtual void xfaderTargetRemoved(Core*, int /*xfader*/, int /*target*/) {}
  virtual void padAxisChanged(Core*, int /*axis*/) {}
};

class Core : public rk::legacy::CoreBase, public rk::InstanceCounter<Core> {
 public:
  static constexpr int kMaxChannels = 8;
  using LivePreset = PublishedPointer<Preset>::Read;

  Core();
  ~Core() override;

  // The number of live engine objects (the process-wide list).
  static int getNumCores();
  static void firstInstanceCreated();
  static void lastInstanceDeleted();

  // One block in place: channels[0 .. max(in, out) - 1] are inputs and outputs alike;
  // side-chain channels follow the inputs. Counts are kept within 0..8. The block is
  // played within the layout last prepared: a count the host did not announce never
  // re-prepares the engine here, on the audio thread.
  static void process(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                      int numSideChainChannels);

  // The layout, on a host thread: channel counts are kept within 0..8.
  void prepare(double sampleRate, int blockSize, int numInputs, int numOutputs, juce::AudioProcessor* processor);
  void processBlock(float** channels, int numInputs, int numOutputs, int numSamples, float** side, int numSide,
                    juce::AudioProcessor* processor);

  void configurationChanged(bool inputsChanged, int numInputs, bool outputsChanged, int numOutputs,
                            bool sampleRateChanged, float sampleRate) override;
  // Posted to the next block, which passes them to the preset at its start: callable from
  // any thread without the lock.
  void tempoChanged(float tempo) override;
  void songPositionChanged(double position) override;
  int getLatencySamples(int blockSize) override;
  float readMeter(int index) { return live()->getMeter(index); }
  float getTunerPitch() { return live()->getTunerPitch(); }

  bool loadPresetFile(const juce::File& file, bool notify);
  bool loadPresetXml(const juce::XmlElement& element, bool notify);
  // Prepares the preset on this thread and hands it to the audio thread, which swaps it in
  // at the start of its next block, so the block never waits for this thread; when no
  // block comes (no audio runs), swaps it in under the lock itself. Returns once the new
  // preset is current; the replaced one is freed once no reader on another thread still
  // holds it. Must not be called while this thread holds a LivePreset or from a block.
  bool install(std::unique_ptr<Preset> preset, bool notify);
  bool clearPreset();
  bool savePresetFile(const juce::File& file);
  // The current preset, for the thread that installs presets.
  Preset* getPreset() const { return preset_.get(); }
  // The current preset for any thread, kept alive while the handle lives.
  LivePreset live() const { return LivePreset(preset_); }

  bool loadState(const juce::XmlElement& element, bool notify);
  std::unique_ptr<juce::XmlElement> createStateXml() const;
  void storeSnapshot(bool b);
  void discardSnapshot(bool b);
  const Preset* getSnapshot(bool b) const { return (b ? snapshotB_ : snapshotA_).get(); }
  bool setSelection(int first, int second);
  void getSelection(int& first, int& second) const;

  void addListener(CoreListener* listener);
  void removeListener(CoreListener* listener);

  // ---- forwarders to the current preset
  bool setSlotBypassed(int channel, int slot, bool bypassed, bool) { return live()->setSlotBypassed(channel, slot, bypassed); }
  bool setNormalValue(const MixParamAddress& a, float v, bool) { return live()->setNormalValue(a, v); }
  bool setBoolValue(const MixParamAddress& a, bool v, bool) { return live()->setBoolValue(a, v); }
  bool setUserValue(const MixParamAddress& a, float v, bool) { return live()->setUserValue(a, v); }
  bool setXfaderPosition(int xfader, float position, bool) { return live()->setXfaderPosition(xfader, position); }
  bool setInformation(const juce::String& text) { return live()->setInformation(text); }
  bool setUserTagName(int index, const juce::String& name) { return live()->setUserTagName(index, name); }
  bool setTagValue(bool user, int index, const juce::String& value) { return live()->setTagValue(user, index, value); }
  bool insertUserTag(int index, const juce::String& name, const juce::String& value) {
    return live()->insertUserTag(index, name, value);
  }
  bool removeUserTag(int index) { return live()->removeUserTag(index); }
  bool setSynced(const MixParamAddress& a, bool synced) { return live()->setSynced(a, synced); }
  bool setStringValue(const MixParamAddress& a, const juce::String& text) { return live()->setStringValue(a, text); }
  bool setRawValue(int channel, int slot, const juce::String& name, const juce::MemoryBlock& data) {
    return live()->setRawValue(channel, slot, name, data);
  }
  bool setRawValueWithName(int channel, int slot, const juce::String& name, const juce::String& text,
                           const juce::MemoryBlock& data) {
    return live()->setRawValueWithName(channel, slot, name, text, data);
  }
  bool setRawFloats(int channel, int slot, const juce::String& name, const juce::Array<float>& values) {
    return live()->setRawFloats(channel, slot, name, values);
  }
  bool swapSlots(int channel, int slot, int channel2, int slot2) { return live()->swapSlots(channel, slot, channel2, slot2); }
  bool copyEffect(int channel, int slot, int toChannel, int toSlot) {
    return live()->copyEffect(channel, slot, toChannel, toSlot);
  }
  bool setEffect(int channel, int slot, const juce::String& id) { return live()->setEffect(channel, slot, id); }
  bool readEffectState(int channel, int slot, const juce::XmlElement& element) {
    return live()->readEffectState(channel, slot, element);
  }
  bool insertXfader(int index, int type, bool notify);
  bool removeXfader(int index, bool notify);
  bool setXfaderLabel(int xfader, const juce::String& text) { return live()->setXfaderLabel(xfader, text); }
  bool setXfaderSwitchLabel(int xfader, bool on, const juce::String& text, bool notify);
  bool addXfaderTarget(int xfader, int position, const MixParamAddress& address, float min, float max, float curve,
                       bool valid, bool notify);
  bool removeXfaderTarget(int xfader, int target, bool notify);
  bool setXfaderTargetMin(int xfader, int target, float v) { return live()->setXfaderTargetMin(xfader, target, v); }
  bool setXfaderTargetMax(int xfader, int target, float v) { return live()->setXfaderTargetMax(xfader, target, v); }
  bool setXfaderTargetCurve(int xfader, int target, float v) { return live()->setXfaderTargetCurve(xfader, target, v); }
  bool captureXfaderTarget(bool intoMax, int xfader, int target);
  bool swapXfaderTargetMinMax(int xfader, int target);
  bool setPadAxis(int axis, int xfader, bool notify);
  int queryPicker() { return live()->queryPicker(); }
  int getPickerLatency() { return live()->getPickerLatency(); }
  int copyPickerCapture(float** dst, int count) { return live()->copyPickerCapture(dst, count); }
  // Clears every effect's state, so it must not overlap a block on the audio thread.
  void reset() {
    const juce::ScopedLock scoped(lock_);
    preset_.get()->reset();
  }
  // Switching the tuner on restarts its tracker, which the audio road runs: posted to the
  // next block, which switches it at its start (a user opens the tuner while audio plays).
  void setTunerActive(bool on) { tunerPosted_.store(on ? 1 : 0, std::memory_order_release); }

  juce::CriticalSection& getLock() { return lock_; }

 private:
  // Tells every listener, the last registered first, when notify asks for it.
  template <class F>
  void notifyListeners(bool notify, F&& call) {
    if (!notify) return;
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) call(**it);
  }

  // At the start of a block, under the lock: the preset handed over, then the tempo, song
  // position and tuner switch posted since the last block.
  void takeHandOvers(Preset*& preset);
  // Under the lock: next becomes current, playing within the channel counts it was
  // prepared for; answers the preset it replaced.
  Preset* swapIn(Preset* next, int inputs, int outputs, float tempo);
  // Whether a block can be expected to take a handed-over preset soon.
  bool audioRuns() const;

  PublishedPointer<Preset> preset_;
  juce::CriticalSection lock_;
  // Under lock_: the channel counts the current preset was prepared for.
  int preparedInputs_ = 2;
  int preparedOutputs_ = 2;

  // The hand-over of install: the prepared preset waits in incoming_ (its channel counts
  // and tempo written before it) until a block swaps it in and puts the replaced one in
  // replaced_; install takes incoming_ back when no block came in time.
  std::mutex installLock_;  // one install at a time
  std::atomic<Preset*> incoming_{nullptr};
  std::atomic<Preset*> replaced_{nullptr};
  int incomingInputs_ = 2;
  int incomingOutputs_ = 2;
  float incomingTempo_ = 120.0f;
  // Written by each block: when it started (steady clock, ns; 0 before the first), the time
  // since the block before it, and the thread that played it.
  std::atomic<int64_t> lastBlockStart_{0};
  std::atomic<int64_t> blockInterval_{0};
  std::atomic<std::thread::id> blockThread_{};
  // Posted to the next block: a tempo change (the value is the base's), the song position,
  // the tuner switch (-1: none).
  std::atomic<bool> tempoPosted_{false};
  std::atomic<bool> positionPosted_{false};
  std::atomic<double> postedPosition_{0.0};
  std::atomic<int> tunerPosted_{-1};
  int selection_[2] = {0, 0};
  std::unique_ptr<Preset> snapshotA_, snapshotB_;
  std::vector<CoreListener*> listeners_;
};
