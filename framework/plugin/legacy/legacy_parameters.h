#pragma once
// The legacy parameter model, reduced to what restoring a stored user value needs: the
// name, the lock and the five typed setters. A locked parameter ignores a setter unless
// it is forced. Each class reads its value back from a "parameter" element and reports
// a three-digit error code whose hundreds digit names the class.

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace rk::legacy {

class Parameter {
 public:
  explicit Parameter(const juce::String& name) : name_(name) {}
  virtual ~Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // True when the element's value was applied (a locked parameter keeps its value and
  // still reports success); else false with the code stored when errorCode is given.
  virtual bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) = 0;

  virtual void setData(int, const juce::MemoryBlock&, bool) {}
  virtual void setText(int, const juce::String&, bool) {}
  virtual void setBool(int, bool, bool) {}
  virtual void setFloat(int, float, bool) {}
  virtual void setIndex(int, int, bool) {}

  const juce::String& getName() const { return name_; }
  bool isLocked() const { return locked_; }
  void setLocked(bool locked) { locked_ = locked; }

 protected:
  bool mayChange(bool force) const { return force || !locked_; }
  // The common frame: tag (any letter case), exact name, value attribute present.
  bool checkElement(const juce::XmlElement& e, int wrongTag, int wrongName, const char* attribute, int missing,
                    int* errorCode) const;

 private:
  juce::String name_;
  bool locked_ = false;
};

class EngineContinuousParameter : public Parameter {
 public:
  using Parameter::Parameter;
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  // Selector 1 is the user value; 0 and 2 the parameter's two other values.
  void setFloat(int selector, float value, bool force) override;
  float getValue(int selector) const { return juce::isPositiveAndBelow(selector, 3) ? values_[selector] : 0.0f; }

 private:
  float values_[3] = {};
};

class BoolParameter : public Parameter {
 public:
  using Parameter::Parameter;
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setBool(int selector, bool value, bool force) override;  // selector 1: the user state
  bool getValue() const { return value_; }

 private:
  bool value_ = false;
};

class EngineBoolParameter : public BoolParameter {
 public:
  using BoolParameter::BoolParameter;
};

class EngineDiscreteParameter : public Parameter {
 public:
  using Parameter::Parameter;
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setIndex(int selector, int index, bool force) override;  // selector 7: the current index
  int getIndex() const { return index_; }

 private:
  int index_ = 0;
};

class EngineListParameter : public Parameter {
 public:
  EngineListParameter(const juce::String& name, const juce::Array<float>& positions)
      : Parameter(name), positions_(positions) {}
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setIndex(int selector, int index, bool force) override;  // selector 7: the current index
  // The index of the position value closest to the value (the first of equals); 0 when empty.
  int findNearestIndex(float value) const;
  int getIndex() const { return index_; }

 private:
  juce::Array<float> positions_;
  int index_ = 0;
};

class EngineSyncableParameter : public Parameter {
 public:
  using Parameter::Parameter;
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  void setFloat(int selector, float value, bool force) override;  // selector 5: the free value
  void setIndex(int selector, int index, bool force) override;    // selector 5: the note value
  void setBool(int selector, bool value, bool force) override;    // selector 0: the sync switch
  float getUnsyncedValue() const { return unsynced_; }
  int getSyncedIndex() const { return synced_; }
  bool isSynced() const { return sync_; }

 private:
  float unsynced_ = 0.0f;
  int synced_ = 0;
  bool sync_ = false;
};

class EngineRawParameter : public Parameter {
 public:
  enum HashKind { kNoHash = 0, kMd5 = 1 };
  EngineRawParameter(const juce::String& name, int hashKind) : Parameter(name), hashKind_(hashKind) {}
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  // Selector 0 copies the block; with MD5 the digest follows the data.
  void setData(int selector, const juce::MemoryBlock& data, bool force) override;
  const juce::MemoryBlock& getData() const { return data_; }
  const juce::String& getDigest() const { return digest_; }

 private:
  int hashKind_;
  juce::MemoryBlock data_;
  juce::String digest_;
};

class StringParameter : public Parameter {
 public:
  using Parameter::Parameter;
  bool restoreUserValue(const juce::XmlElement& element, int* errorCode = nullptr) override;
  juce::String text;  // replaced directly by a restore, lock or not
};

// The legacy plain dialog window.
class MinimalDialogWindow : public juce::DocumentWindow {
 public:
  MinimalDialogWindow(const juce::String& title, juce::Colour background, int titleBarButtons,
                      bool addToDesktop = true);
  void closeButtonPressed() override;
};

// Runs a legacy dialog modally around the given component and returns its modal result.
// The content is not owned.
int showLegacyModalDialog(const juce::String& title, juce::Component* content, juce::Component* centreAround,
                          juce::Colour background, bool resizable, bool useCornerResizer,
                          juce::LookAndFeel* lookAndFeel, bool withCloseButton);

}  // namespace rk::legacy
