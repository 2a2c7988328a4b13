#pragma once
// The legacy parameter model: the parameters of one effect as the catalog declares them.
// Every type answers typed queries through one small set of getters and setters chosen by
// a value-kind number, and writes and reads its current value as a "parameter" element of
// an effect state. A constant ("locked") parameter ignores a setter unless it is forced.
// Reading a state reports a three-digit error code whose hundreds digit names the type.
//
// Step and list indices never leave the label list: every index stored is bounded to
// 0..count-1 (a parameter built from its name alone has no list and keeps the number it
// is given), and the factory refuses step and list parameters whose labels are missing or
// do not match their positions.

#include <juce_core/juce_core.h>

#include <memory>

namespace rk::legacy {

class Parameter {
 public:
  // The members every type has, in declaration order.
  struct Info {
    juce::String name;
    juce::String label;
    juce::String group;
    int automation = -1;  // -1: not automatable
    bool constant = false;
    bool isVolatile = false;  // not part of the effect state
    juce::String tooltip;
    juce::PropertySet properties;  // the catalog's "_" attributes
  };

  // A parameter known by its name alone (everything else empty), as a restore needs it.
  explicit Parameter(const juce::String& name);
  explicit Parameter(const Info& info);
  virtual ~Parameter() = default;
  Parameter& operator=(const Parameter&) = delete;

  // A copy of the same type with every member; the flag is not used by any type.
  virtual std::unique_ptr<Parameter> clone(bool flag) const = 0;
  virtual int getKind() const = 0;
  virtual juce::String getTypeName() const = 0;
  virtual std::unique_ptr<juce::XmlElement> createStateXml() const = 0;
  // True when the element's value was applied (a constant parameter keeps its value and
  // still reports success); else false with the code stored when errorCode is given. A
  // number that no float holds (NaN, an infinity, beyond the float range) is refused and
  // changes nothing: 204 continuous, 804 list, 406 syncable (its first value).
  virtual bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) = 0;

  virtual void setData(int, const juce::MemoryBlock&, bool) {}
  virtual void setText(int, const juce::String&, bool) {}
  virtual void setBool(int, bool, bool) {}
  virtual void setFloat(int, float, bool) {}
  virtual void setInt(int, int, bool) {}
  virtual void getData(int, juce::MemoryBlock&) const {}
  virtual void getText(int, juce::String&, int = 0) const {}
  virtual bool getBool(int) const { return false; }
  virtual float getFloat(int) const { return 0.0f; }
  virtual int getInt(int) const { return 0; }

  // The restore's names for the same operations.
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) {
    return readStateXml(element, errorCode);
  }
  void setIndex(int kind, int index, bool force) { setInt(kind, index, force); }

  const juce::String& getName() const { return info_.name; }
  const juce::String& getLabel() const { return info_.label; }
  const juce::String& getGroup() const { return info_.group; }
  const juce::String& getTooltip() const { return info_.tooltip; }
  const juce::PropertySet& getProperties() const { return info_.properties; }
  bool isConstant() const { return info_.constant; }
  bool isVolatile() const { return info_.isVolatile; }
  bool isAutomatable() const { return info_.automation >= 0; }
  int getAutomationIndex() const { return info_.automation; }
  bool isEngineParameter() const;
  bool isLocked() const { return info_.constant; }
  void setLocked(bool locked) { info_.constant = locked; }

 protected:
  Parameter(const Parameter&) = default;
  bool mayChange(bool force) const { return force || !info_.constant; }
  // The common frame: tag (any letter case), exact name, value attribute present.
  bool checkElement(const juce::XmlElement& e, int wrongTag, int wrongName, const char* attribute, int missing,
                    int* errorCode) const;
  std::unique_ptr<juce::XmlElement> stateElement() const;

 private:
  Info info_;
};

class EngineContinuousParameter : public Parameter {
 public:
  explicit EngineContinuousParameter(const juce::String& name) : Parameter(name) {}
  EngineContinuousParameter(const Info& info, int engineIndex, float defaultUser, const juce::String& unit);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 1; }
  juce::String getTypeName() const override { return "engine_continuous"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setFloat(int kind, float value, bool force) override;
  float getFloat(int kind) const override;
  int getInt(int kind) const override;
  void getText(int kind, juce::String& out, int index = 0) const override;
  // Kinds 0 to 2 as the setter stores them: normal, user, default normal.
  float getValue(int kind) const { return juce::isPositiveAndBelow(kind, 3) ? getFloat(kind) : 0.0f; }

 private:
  int engineIndex_ = 0;
  juce::String unit_;
  float defaultUser_ = 0.0f;
  float defaultNormal_ = 0.0f;
  float user_ = 0.0f;
  float normal_ = 0.0f;
};

class BoolParameter : public Parameter {
 public:
  explicit BoolParameter(const juce::String& name);
  BoolParameter(const Info& info, bool defaultOn, const juce::String& offText, const juce::String& onText);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return kind_; }
  juce::String getTypeName() const override;
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setBool(int kind, bool value, bool force) override;
  void setFloat(int kind, float value, bool force) override;
  bool getBool(int kind) const override;
  float getFloat(int kind) const override;
  int getInt(int kind) const override;
  void getText(int kind, juce::String& out, int index = 0) const override;
  bool getValue() const { return on_; }

 private:
  int kind_;
  juce::String offText_;
  juce::String onText_;
  bool defaultOn_ = false;
  bool on_ = false;
};

class EngineBoolParameter : public BoolParameter {
 public:
  explicit EngineBoolParameter(const juce::String& name) : BoolParameter(name) {}
  EngineBoolParameter(const Info& info, int engineIndex, bool defaultOn, const juce::String& offText,
                      const juce::String& onText);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 5; }
  juce::String getTypeName() const override { return "engine_bool"; }
  int getInt(int kind) const override;

 private:
  int engineIndex_ = 0;
};

// What the step list and the positioned list share: an engine index and a current index
// into their labels.
class EngineIndexedParameter : public Parameter {
 public:
  void setInt(int kind, int value, bool force) override;
  int getInt(int kind) const override;
  void getText(int kind, juce::String& out, int index = 0) const override;
  int getIndex() const { return index_; }

 protected:
  // limit: how many entries the index may reach (0: any number).
  EngineIndexedParameter(const juce::String& name, int limit) : Parameter(name), limit_(limit) {}
  EngineIndexedParameter(const Info& info, int engineIndex, int defaultIndex, const juce::StringArray& labels,
                         int limit);
  int bound(int index) const;
  // The normal value of the current (kind 0) or default (kind 2) index.
  float getNormal(int kind) const;
  void setFromNormal(float value);
  void setIndexBounded(int index) { index_ = bound(index); }
  int getDefaultIndex() const { return defaultIndex_; }

 private:
  int engineIndex_ = 0;
  juce::StringArray labels_;
  int defaultIndex_ = 0;
  int index_ = 0;
  int limit_;
};

class EngineDiscreteParameter : public EngineIndexedParameter {
 public:
  explicit EngineDiscreteParameter(const juce::String& name) : EngineIndexedParameter(name, 0) {}
  EngineDiscreteParameter(const Info& info, int engineIndex, int defaultIndex, const juce::StringArray& labels)
      : EngineIndexedParameter(info, engineIndex, defaultIndex, labels, labels.size()) {}
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 6; }
  juce::String getTypeName() const override { return "engine_discrete"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setFloat(int kind, float value, bool force) override;
  float getFloat(int kind) const override;
};

class EngineListParameter : public EngineIndexedParameter {
 public:
  // A list known by its positions alone, as a restore needs it.
  EngineListParameter(const juce::String& name, const juce::Array<float>& positions)
      : EngineIndexedParameter(name, positions.size()), positions_(positions) {}
  // The positions bound the index: as many as the labels in every list the catalog makes.
  EngineListParameter(const Info& info, int engineIndex, int defaultIndex, const juce::StringArray& labels,
                      const juce::Array<float>& positions)
      : EngineIndexedParameter(info, engineIndex, defaultIndex, labels, positions.size()), positions_(positions) {}
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 7; }
  juce::String getTypeName() const override { return "engine_list"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setFloat(int kind, float value, bool force) override;
  float getFloat(int kind) const override;
  // The index of the position value closest to the value: index 0 wins a tie with it,
  // among other tied indices the highest; 0 when there are none.
  int findNearestIndex(float value) const;

 private:
  juce::Array<float> positions_;
};

class EngineSyncableParameter : public Parameter {
 public:
  struct Values {
    int unsyncedEngineIndex = 0;
    juce::String unit;
    float defaultUser = 0.0f;
    int syncedEngineIndex = 0;
    juce::StringArray labels;  // tempo divisions
    int defaultSyncedIndex = 0;
    int syncEngineIndex = 0;
    bool defaultSync = false;
  };
  explicit EngineSyncableParameter(const juce::String& name) : Parameter(name) {}
  EngineSyncableParameter(const Info& info, const Values& values);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 8; }
  juce::String getTypeName() const override { return "engine_syncable"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setFloat(int kind, float value, bool force) override;
  void setInt(int kind, int value, bool force) override;
  void setBool(int kind, bool value, bool force) override;
  float getFloat(int kind) const override;
  int getInt(int kind) const override;
  bool getBool(int kind) const override;
  void getText(int kind, juce::String& out, int index = 0) const override;
  float getUnsyncedValue() const { return user_; }
  int getSyncedIndex() const { return syncedIndex_; }
  bool isSynced() const { return sync_; }

 private:
  int bound(int index) const;
  int unsyncedEngineIndex_ = 0;
  juce::String unit_;
  float defaultUser_ = 0.0f;
  float user_ = 0.0f;
  float defaultNormal_ = 0.0f;
  float normal_ = 0.0f;
  int syncedEngineIndex_ = 0;
  juce::StringArray labels_;
  int defaultSyncedIndex_ = 0;
  int syncedIndex_ = 0;
  int syncEngineIndex_ = 0;
  [[maybe_unused]] bool defaultSync_ = false;  // declared by the catalog; no value kind reads it
  bool sync_ = false;
};

class EngineRawParameter : public Parameter {
 public:
  enum HashKind { kNoHash = 0, kMd5 = 1 };
  EngineRawParameter(const juce::String& name, int hashKind) : Parameter(name), hashKind_(hashKind) {}
  EngineRawParameter(const Info& info, int engineIndex, int hashKind, const juce::MemoryBlock& defaultData);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 9; }
  juce::String getTypeName() const override { return "engine_raw"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  // Kind 0 copies the block; with MD5 the digest follows the data.
  void setData(int kind, const juce::MemoryBlock& data, bool force) override;
  void getData(int kind, juce::MemoryBlock& out) const override;
  int getInt(int kind) const override { return kind == 0 ? engineIndex_ : 0; }
  void getText(int kind, juce::String& out, int index = 0) const override;
  const juce::MemoryBlock& getData() const { return data_; }
  const juce::String& getDigest() const { return digest_; }

 private:
  int engineIndex_ = 0;
  int hashKind_;
  juce::MemoryBlock defaultData_;
  juce::MemoryBlock data_;
  juce::String digest_;
};

class StringParameter : public Parameter {
 public:
  explicit StringParameter(const juce::String& name) : Parameter(name) {}
  StringParameter(const Info& info, const juce::String& defaultText);
  std::unique_ptr<Parameter> clone(bool) const override;
  int getKind() const override { return 10; }
  juce::String getTypeName() const override { return "string"; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  bool readStateXml(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setText(int kind, const juce::String& value, bool force) override;
  void getText(int kind, juce::String& out, int index = 0) const override;

  juce::String defaultText;
  juce::String text;  // replaced directly by a state read, constant or not
};

// A parameter from a catalog "param" element, or null for an unknown "type" and for a
// step or list parameter without labels (or, for a list, with another number of positions).
// With autoGroups the group is the name up to its first ".".
std::unique_ptr<Parameter> createParameter(const juce::XmlElement& param, bool autoGroups);

// Programmatic forms; the step forms refuse an empty label list with null.
std::unique_ptr<Parameter> newEngineContinuousParameter(const Parameter::Info& info, int engineIndex,
                                                        float defaultUser, const juce::String& unit);
std::unique_ptr<Parameter> newBoolParameter(const Parameter::Info& info, bool defaultOn, const juce::String& offText,
                                            const juce::String& onText);
std::unique_ptr<Parameter> newEngineBoolParameter(const Parameter::Info& info, int engineIndex, bool defaultOn,
                                                  const juce::String& offText, const juce::String& onText);
std::unique_ptr<Parameter> newEngineDiscreteParameter(const Parameter::Info& info, int engineIndex,
                                                      int defaultIndex, const juce::StringArray& labels);
std::unique_ptr<Parameter> newEngineSyncableParameter(const Parameter::Info& info,
                                                      const EngineSyncableParameter::Values& values);

// Every attribute whose name starts with "_", under its full name with its text.
juce::PropertySet readCustomAttributes(const juce::XmlElement& e);
// The "label" and the "user_value" of each "position" child, in order.
juce::StringArray readPositionLabels(const juce::XmlElement& e);
juce::Array<float> readPositionValues(const juce::XmlElement& e);

// The text of a continuous value from its normal value, its user value and its unit.
juce::String continuousValueText(float normal, float user, const juce::String& unit, bool withUnit);

}  // namespace rk::legacy
