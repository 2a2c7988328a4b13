#pragma once
// The engine object of one plug-in instance: it owns the current mix preset, keeps the
// layout and tempo, installs new presets while audio runs (prepared outside its lock,
// swapped under it) and forwards the mix model's editing operations to the preset.

#include <juce_core/juce_core.h>

#include <memory>
#include <set>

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

class Core : public rk::legacy::CoreBase, public rk::InstanceCounter<Core> {
 public:
  static constexpr int kMaxChannels = 8;

  Core();
  ~Core() override;

  // The number of live engine objects (the process-wide list).
  static int getNumCores();
  static void firstInstanceCreated();
  static void lastInstanceDeleted();

  // One block in place: channels[0 .. max(in, out) - 1] are inputs and outputs alike;
  // side-chain channels follow the inputs. Counts are kept within 0..8.
  static void process(Core* core, float** channels, int numInputs, int numOutputs, int numSamples,
                      int numSideChainChannels);

  void prepare(double sampleRate, int blockSize, int numInputs, int numOutputs, juce::AudioProcessor* processor);
  void processBlock(float** channels, int numChannels, int numSamples, float** side, int numSide,
                    juce::AudioProcessor* processor);

  void configurationChanged(bool inputsChanged, int numInputs, bool outputsChanged, int numOutputs,
                            bool sampleRateChanged, float sampleRate) override;
  void tempoChanged(float tempo) override;
  void songPositionChanged(double position) override;
  int getLatencySamples(int blockSize) override;

  bool loadPresetFile(const juce::File& file, bool notify);
  bool loadPresetXml(const juce::XmlElement& element, bool notify);
  bool install(std::unique_ptr<Preset> preset, bool notify);
  bool clearPreset();
  bool savePresetFile(const juce::File& file);
  Preset* getPreset() const { return preset_.get(); }

  bool loadState(const juce::XmlElement& element, bool notify);
  std::unique_ptr<juce::XmlElement> createStateXml() const;
  void storeSnapshot(bool b);
  void discardSnapshot(bool b);
  const Preset* getSnapshot(bool b) const { return (b ? snapshotB_ : snapshotA_).get(); }

  bool setSlotBypassed(int channel, int slot, bool bypassed, bool) { return preset_->setSlotBypassed(channel, slot, bypassed); }
  bool setNormalValue(const MixParamAddress& a, float v, bool) { return preset_->setNormalValue(a, v); }
  bool setBoolValue(const MixParamAddress& a, bool v, bool) { return preset_->setBoolValue(a, v); }
  bool setUserValue(const MixParamAddress& a, float v, bool) { return preset_->setUserValue(a, v); }
  bool setXfaderPosition(int xfader, float position, bool) { return preset_->setXfaderPosition(xfader, position); }
  bool captureXfaderTarget(bool intoMax, int xfader, int target);
  bool swapXfaderTargetMinMax(int xfader, int target);
  // Clears every effect's state, so it must not overlap a block on the audio thread.
  void reset() {
    const juce::ScopedLock scoped(lock_);
    preset_->reset();
  }
  void setTunerActive(bool on) { preset_->setTunerActive(on); }

  juce::CriticalSection& getLock() { return lock_; }

 private:
  std::unique_ptr<Preset> preset_;
  juce::CriticalSection lock_;
  std::unique_ptr<Preset> snapshotA_, snapshotB_;
};
