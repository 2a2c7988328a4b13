#pragma once
// The mix preset: four channels of five effect slots, the global and Out-channel
// effects, tags, information text, cross-faders and the pad-axis assignment, kept in
// step with the DspEngine that plays it. Setters change the model first and then push
// the parameter into the engine.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/dsp_engine.h"
#include "model/catalog/plugin_catalog.h"
#include "model/mix_param_address.h"
#include "model/mix_xfader.h"

class SharedRes;

struct PresetTag {
  juce::String name;
  juce::String value;
  bool operator==(const PresetTag& o) const { return name == o.name && value == o.value; }
};

// One channel of the mix: exactly five slot effects; an empty slot holds "TA_DUMMY".
class MixChannel {
 public:
  static constexpr int kSlots = 5;

  explicit MixChannel(const rk::PluginCatalog& catalog);  // five empty slots
  // One `channel` element, or null when it is no readable channel.
  static std::unique_ptr<MixChannel> fromXml(const juce::XmlElement& element, int channelIndex,
                                             const rk::PluginCatalog& catalog, juce::String* error = nullptr);
  std::unique_ptr<juce::XmlElement> toXml() const;
  std::unique_ptr<MixChannel> clone() const;

  int getNumSlots() const { return kSlots; }
  rk::Effect* getEffect(int slot) const;  // null outside 0..4
  // Puts the effect into the slot and answers the one it held.
  std::unique_ptr<rk::Effect> replaceEffect(int slot, std::unique_ptr<rk::Effect> effect);

 private:
  MixChannel() = default;
  std::array<std::unique_ptr<rk::Effect>, kSlots> effects_;
};

class Preset {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kLfos = 4;
  static constexpr int kSends = 3;
  // Raw parameter data larger than this is refused when a document is read.
  static constexpr size_t kMaxRawBytes = size_t{1} << 28;

  // The default preset and its engine.
  Preset();
  virtual ~Preset();
  Preset(const Preset&) = delete;
  Preset& operator=(const Preset&) = delete;

  // ---- storage
  // A new preset from a `preset` element, or null. Older format versions are upgraded
  // on a copy; the element itself is never changed.
  static std::unique_ptr<Preset> fromXml(const juce::XmlElement& element, bool modified, const juce::File& file);
  // The version-6 reader; error receives the reason when it answers null.
  static std::unique_ptr<Preset> readCurrentFormat(const juce::XmlElement& element, juce::String* error = nullptr);
  static std::unique_ptr<Preset> loadFromFile(const juce::File& file);
  // Parses text as an XML document, refusing text JUCE's parser cannot take safely
  // (malformed UTF-8, processing instructions, document types, bad references) and
  // nesting deeper than any preset has; error receives the reason when it answers null.
  static std::unique_ptr<juce::XmlElement> parseDocument(const juce::String& text, juce::String* error = nullptr);
  std::unique_ptr<juce::XmlElement> toXml() const;
  // Written through a temporary file that replaces the target only when complete.
  bool saveToFile(const juce::File& file);
  // A copy without an engine.
  std::unique_ptr<Preset> clone() const;
  bool hasEngine() const { return engine_ != nullptr; }
  // Once the preset is installed: structure and raw-data changes take this lock, and
  // parameter values are posted to the block (see PostedValue).
  void setEngineLock(juce::CriticalSection* lock) { engineLock_ = lock; }

  // ---- engine forwarders
  void prepare(double sampleRate, int inChannels, int outChannels);
  // Applies the values posted since the last block first; under the engine lock.
  void process(float** out, float** in, int frames, float** side, int sideCount);
  void setSongPosition(double wholeNotes);
  void setTempo(float bpm);
  void reset();
  void setTunerActive(bool on);
  // MIDI note number (A4 = 69), -1 while nothing is tracked.
  float getTunerPitch() const;
  int getLatency() const;
  // Held peak in dB, cleared by the read: 0/1 input, 2/3 output, 4/5 Aux 1, 6/7 Aux 2;
  // -10000 for other indices.
  float getMeter(int index);
  int getPickerLatency() const;
  int copyPickerCapture(float** dst, int count);
  int queryPicker();
  bool getDisplayData(int channel, int slot, int firstValue, float* buffer, int index);
  DspEngine* getEngine() const { return engine_.get(); }

  // ---- parameters by address
  rk::Parameter* findParameter(const MixParamAddress& address) const;
  bool setUserValue(const MixParamAddress& address, float value);
  bool setNormalValue(const MixParamAddress& address, float value);
  bool setBoolValue(const MixParamAddress& address, bool value);
  bool setSynced(const MixParamAddress& address, bool synced);
  bool setStringValue(const MixParamAddress& address, const juce::String& text);
  bool setRawValue(int channel, int slot, const juce::String& name, const juce::MemoryBlock& data);
  bool setRawValueWithName(int channel, int slot, const juce::String& name, const juce::String& text,
                           const juce::MemoryBlock& data);
  bool setRawFloats(int channel, int slot, const juce::String& name, const juce::Array<float>& values);

  bool hasParameter(const MixParamAddress& a) const { return findParameter(a) != nullptr; }
  int getParameterKind(const MixParamAddress& a) const;
  float getUserValue(const MixParamAddress& a) const;
  float getNormalValue(const MixParamAddress& a) const;
  bool getBoolValue(const MixParamAddress& a) const;
  juce::String getStringValue(const MixParamAddress& a) const;
  juce::String getValueText(const MixParamAddress& a, bool withUnit) const;

  // ---- slots
  rk::Effect* getEffect(int channel, int slot) const;
  rk::Effect* getGlobalEffect() const { return global_.get(); }
  rk::Effect* getOutputEffect() const { return output_.get(); }
  MixChannel* getChannel(int channel) const;
  bool isEmptySlot(int channel, int slot) const;
  juce::String getSlotGraph(int channel, int slot) const;
  bool isSlotBypassed(int channel, int slot) const;
  bool setSlotBypassed(int channel, int slot, bool bypassed);
  bool setEffect(int channel, int slot, const juce::String& id);
  bool copyEffect(int channel, int slot, int toChannel, int toSlot);
  bool swapSlots(int channel, int slot, int channel2, int slot2);
  bool readEffectState(int channel, int slot, const juce::XmlElement& element);

  // ---- LFO targets and labels
  MixParamAddress getLfoTarget(int lfo) const;
  bool setLfoTarget(int lfo, const MixParamAddress& target);
  juce::String getTargetLabel(const MixParamAddress& address) const;
  juce::String getDisplayName(const MixParamAddress& address) const;

  // ---- tags and information
  int getTagCount(bool user) const;
  juce::String getTagName(bool user, int index) const;
  juce::String getTagValue(bool user, int index) const;
  const PresetTag* getTag(bool user, int index) const;
  int indexOfTag(bool user, const juce::String& name) const;
  bool setTagValue(bool user, int index, const juce::String& value);
  bool setUserTagName(int index, const juce::String& name);
  bool insertUserTag(int index, const juce::String& name, const juce::String& value);
  bool addUserTag(const juce::String& name, const juce::String& value);
  bool removeUserTag(int index);
  static bool isReservedTagName(const juce::String& name);
  bool setInformation(const juce::String& text);
  const juce::String& getInformation() const { return information_; }
  const juce::File& getFile() const { return file_; }
  bool isModified() const { return modified_; }
  bool hasStandardLayout() const;

  // ---- cross-faders
  int getXfaderCount() const { return static_cast<int>(xfaders_.size()); }
  MixXfader* getXfader(int index) const;  // null outside the list
  float getXfaderPosition(int index) const;
  juce::String getXfaderDisplayName(int index) const;
  juce::String getXfaderSwitchText(int index, bool on) const;
  bool insertXfader(int index, int type);
  bool removeXfader(int index);
  bool setXfaderPosition(int index, float position);
  bool setXfaderLabel(int index, const juce::String& text);
  bool setXfaderSwitchLabel(int index, bool on, const juce::String& text);
  bool addXfaderTarget(int index, int position, const MixParamAddress& address, float min, float max, float curve,
                       bool valid);
  bool removeXfaderTarget(int index, int target);
  bool setXfaderTargetMin(int index, int target, float value);
  bool setXfaderTargetMax(int index, int target, float value);
  bool setXfaderTargetCurve(int index, int target, float value);
  void applyXfaderTarget(int index, int target);
  void applyAllXfaders();
  bool setPadAxis(int axis, int xfader);
  int getPadAxis(int axis) const;

  // ---- slot queries
  bool isEqSlot(int channel, int slot) const;         // "TA_HARBECK_EQ2"
  bool isMsEqSlot(int channel, int slot) const;       // "TA_HARBECK_EQ2_MS"
  bool isExtendedEqSlot(int channel, int slot) const; // "TA_EXTENDED_EQ"
  bool isMatchingEqSlot(int channel, int slot) const; // "TA_HR_MATCHINGEQ"
  bool hasMatchingEqProfile(int channel, int slot) const;
  bool isGuitarAmpSlot(int channel, int slot) const;  // "TA_GUITAR_AMP"
  int getReductionMeterCount(int channel, int slot) const;
  float getSlotPeak(int channel, int slot);
  float getSlotValue(int channel, int slot);
  float getBandReduction(int channel, int slot, int band);
  float getBandPeak(int channel, int slot, int band);
  float getProcessingLoad() const;
  bool canDriveFader(const MixParamAddress& address) const;
  bool canDriveSwitch(const MixParamAddress& address) const;
  bool canDriveSelector(const MixParamAddress& address) const;
  bool isValidXfaderTarget(const MixParamAddress& address, int xfader) const;

 private:
  struct NoEngine {};
  explicit Preset(NoEngine);
  class EngineGuard;
  class ValueBatch;

  // A parameter value for the engine of an installed preset. Host threads post values
  // without the engine lock, so a knob never waits for a block nor a block for a knob;
  // whoever holds the lock applies them in order before anything else: the audio thread
  // at the start of every block, a structure or raw-data change before its own.
  struct PostedValue {
    int32_t row, column, index;
    float value;
    bool glide;
  };
  static constexpr uint32_t kPostedCapacity = 256;  // a power of two
  // When the queue is full (no block has run for a while) the value is applied under the
  // lock after everything posted before it.
  void post(const PostedValue& value);
  void publishPosted();  // under postLock_
  void applyPosted();    // under the engine lock
  void applyValue(const PostedValue& value);

  bool slotId(int channel, int slot, const char* id) const;
  void buildEngine();
  // glide: a continuous slot parameter moves there over a few frames (see
  // DspEngine::glideParameter).
  void sendToEngine(const MixParamAddress& address, int engineIndex, float value, bool glide = false);
  void pushParameter(const MixParamAddress& address);
  void pushEffect(int channel, int slot);
  void applyEffect(int channel, int slot);
  void applySlotPower(int channel, int slot);
  void applyAll();
  void captureMatchingEqProfiles(const MixParamAddress& address);
  void sendRaw(int channel, int slot, int engineIndex, const juce::String& name, const juce::MemoryBlock& data);
  bool setRaw(int channel, int slot, const juce::String& name, const juce::MemoryBlock& data, int count);
  void removeXfaderTargetsAt(int channel, int slot);
  bool boundedAfterRead(juce::String* error);
  const rk::Parameter* rawParameter(int channel, int slot, const juce::String& name) const;
  bool acceptable(int kind, std::initializer_list<int> kinds) const;

  std::vector<PresetTag> reservedTags_;
  std::vector<PresetTag> userTags_;
  juce::File file_;
  juce::String information_;
  bool modified_ = false;
  std::unique_ptr<DspEngine> engine_;
  std::vector<std::unique_ptr<MixChannel>> channels_;
  std::vector<std::unique_ptr<MixXfader>> xfaders_;
  int pad_[3] = {-1, -1, -1};
  std::unique_ptr<rk::Effect> global_;
  std::unique_ptr<rk::Effect> output_;
  const rk::PluginCatalog* catalog_ = nullptr;
  SharedRes* shared_ = nullptr;
  juce::CriticalSection* engineLock_ = nullptr;
  // While a cross-fader moves its targets on an installed preset: they glide.
  bool gliding_ = false;
  std::array<PostedValue, kPostedCapacity> posted_{};
  std::atomic<uint32_t> postedEnd_{0};   // the values the lock holder may take
  std::atomic<uint32_t> appliedEnd_{0};  // the values it has taken
  uint32_t writeEnd_ = 0;                // under postLock_
  int batchDepth_ = 0;                   // under postLock_: values held back until the batch ends
  // Host threads only, taken before the engine lock, never after it.
  std::recursive_mutex postLock_;
};

// Holds the engine object's lock, when the preset has one, for one structure or raw-data
// change, after the values posted before it; the audio thread then never sees a
// half-changed chain.
class Preset::EngineGuard {
 public:
  explicit EngineGuard(Preset& preset) : lock_(preset.engineLock_) {
    if (!lock_) return;
    {
      const std::lock_guard<std::recursive_mutex> hold(preset.postLock_);
      preset.publishPosted();  // this thread's batch, when it is in one
    }
    lock_->enter();
    preset.applyPosted();
  }
  ~EngineGuard() {
    if (lock_) lock_->exit();
  }
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;

 private:
  juce::CriticalSection* lock_;
};

// Posts the values of one change (a cross-fader's targets) together: the block takes all
// of them or none.
class Preset::ValueBatch {
 public:
  explicit ValueBatch(Preset& preset) : preset_(preset) {
    preset_.postLock_.lock();
    ++preset_.batchDepth_;
  }
  ~ValueBatch() {
    if (--preset_.batchDepth_ == 0) preset_.publishPosted();
    preset_.postLock_.unlock();
  }
  ValueBatch(const ValueBatch&) = delete;
  ValueBatch& operator=(const ValueBatch&) = delete;

 private:
  Preset& preset_;
};

// Rewrites a `preset` element of format versions 0 to 5 into version 6 in place.
int getFormatVersion(const juce::XmlElement& element);
void upgradePresetDocument(juce::XmlElement& element);
void movePowerToParameter(juce::XmlElement& effect);
