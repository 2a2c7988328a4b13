/*
 * Gives effect parameters of many kinds one virtual interface, so that callers can read, write,
 * format and save a value without knowing its class. A parameter is built from a catalog element
 * or in code, configured while it has no owner, and then given to an effect with `setOwner`, which
 * runs `attachedToEffect`. That order matters for engine continuous values, whose normal value
 * needs the owner's engine type. The engine forms of bool, discrete and list reuse the plain class
 * and differ in their type and engine index. A syncable value is a composite: it owns three
 * parameters and passes value calls to the one in use. Copies start without an owner and go
 * through attachment again.
 */
#pragma once
// The typed parameters of the mix model's effects. A parameter keeps a current and a
// default value in up to three views (user value in engine units, normal value 0..1,
// position index), formats its value as text and writes and reads a small XML state
// element. Engine continuous values convert through the descriptor table of the
// owner effect's engine type.

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace rk {

// Only pointers to the effect appear in this header, so a forward declaration is enough. Code that
// calls through `getOwner` needs the full class definition.
class Effect;

// The base answers each value setter with false and each value getter with false, zero or an empty
// object. A subclass overrides just the views it supports, so a caller can use any view on any
// kind without a cast. A false from a setter therefore has two meanings: the value was already
// there, or this kind has no such view.
class Parameter {
 public:
  // These numbers are what `getType` returns. The engine kinds are not contiguous (2, 5, 7, 9, 10,
  // 11), so a range comparison cannot pick them out, and a new kind needs a number of its own at
  // the end.
  enum Kind {
    kConstant = 1,
    kEngineContinuous = 2,
    kFloat = 3,
    kBool = 4,
    kEngineBool = 5,
    kDiscrete = 6,
    kEngineDiscrete = 7,
    kList = 8,
    kEngineList = 9,
    kEngineSyncable = 10,
    kEngineRaw = 11,
    kString = 12,
    kEvent = 13,
  };

  // Must stay virtual: `clone` and `createParameter` hand out objects as
  // `std::unique_ptr<Parameter>`, which deletes them through this base class.
  virtual ~Parameter();
  // Deleting assignment here also removes the implicit assignment of the subclasses. A value moves
  // between parameters through the setters or the state element, and a whole parameter is
  // duplicated with `clone`.
  Parameter& operator=(const Parameter&) = delete;

  // Each concrete class has to override this, engine variants included. A variant that inherited
  // it from its plain class would be duplicated as the plain kind and lose its type.
  virtual std::unique_ptr<Parameter> clone() const = 0;
  virtual int getType() const = 0;
  virtual bool hasNormalValue() const = 0;
  virtual bool isDiscrete() const = 0;
  // The result may be null, as it is for an event parameter, so check it before adding it to a
  // parent element.
  virtual std::unique_ptr<juce::XmlElement> createStateXml() const;
  // Failure comes back in the `juce::Result` and not as an exception, so the caller has to look at
  // it. Kinds whose value does not fit the common form override this together with
  // `createStateXml`; change both sides at once or saved states no longer load.
  virtual juce::Result restoreStateXml(const juce::XmlElement& element);

  // Setters answer whether the value changed.
  virtual bool setBoolValue(bool) { return false; }
  virtual bool setNormalValue(float) { return false; }
  virtual bool setUserValue(float) { return false; }
  virtual bool setIndexValue(int) { return false; }
  virtual bool setSynced(bool) { return false; }
  virtual bool setStringValue(const juce::String&) { return false; }
  virtual bool setRawValue(const juce::MemoryBlock&) { return false; }

  virtual bool getBoolValue() const { return false; }
  virtual float getNormalValue() const { return 0.0f; }
  virtual float getUserValue() const { return 0.0f; }
  virtual int getIndexValue() const { return 0; }
  // Zero means the value has no positions. A bool answers 2 and a discrete kind its number of
  // labels. A syncable answers for its current member, so its count changes when sync is switched.
  virtual int getNumPositions() const { return 0; }
  virtual bool isSynced() const { return false; }
  virtual juce::String getStringValue() const { return {}; }
  virtual juce::MemoryBlock getRawValue() const { return {}; }

  virtual bool getDefaultBoolValue() const { return false; }
  virtual float getDefaultNormalValue() const { return 0.0f; }
  virtual float getDefaultUserValue() const { return 0.0f; }
  virtual int getDefaultIndexValue() const { return 0; }

  // `withUnit` matters only to kinds that have a unit. The bool and discrete overrides ignore it
  // and return the label of the position.
  virtual juce::String getValueText(bool withUnit) const;
  // A given user value as text, as the parameter would show it holding that value; the
  // value held is not changed.
  virtual juce::String getTextForValue(float userValue, bool withUnit) const;
  virtual juce::String getUnit() const { return {}; }
  virtual juce::String getPositionText(int index) const;
  // Runs once, when the parameter gets its owner.
  virtual void attachedToEffect() {}

  const juce::String& getName() const { return name_; }
  const juce::String& getLabel() const { return label_; }
  int getAutomationIndex() const { return automationIndex_; }
  bool isStored() const { return stored_; }
  bool isRetainable() const { return retainable_; }
  const juce::String& getTooltip() const { return tooltip_; }
  const juce::PropertySet& getProperties() const { return properties_; }
  int getEngineIndex() const { return engineIndex_; }
  Effect* getOwner() const { return owner_; }
  bool isEngineParameter() const;
  juce::StringArray getPositionTexts() const;
  // Whether the value moves in steps (bool and discrete kinds, a syncable's current
  // member); the framework's name for what `isDiscrete` answers.
  bool hasSteps() const { return isDiscrete(); }

  // These change the parameter only while it has no owner.
  void setProperty(const juce::String& key, const juce::String& value);
  // Returns nothing, so a call made after the owner is set has no effect and gives no sign of it.
  // Finish the configuration before `setOwner`.
  void setAutomationIndex(int index);
  // Returns a reference so that calls can be chained. Its type is the base class, so a chain
  // started on a subclass can continue only with `Parameter` methods.
  Parameter& setEngineIndex(int index);
  Parameter& setStored(bool stored);
  // The first owner stays for good; attachment runs then.
  void setOwner(Effect* effect);

 protected:
  // Takes no engine index. The engine classes receive theirs as a separate constructor argument,
  // and -1 stands for none.
  Parameter(int automationIndex, const juce::String& name, const juce::String& label,
            const juce::String& tooltip);
  explicit Parameter(const juce::XmlElement& element);
  // Because the owner is left out, a copy can still be configured and its own `setOwner` call runs
  // attachment again. A field added to this class has to be added to this constructor as well,
  // since it is written by hand.
  Parameter(const Parameter& other);  // all fields but the owner

  // The engine type of the owner, -1 without one.
  int ownerEngineType() const;
  juce::Result checkName(const juce::XmlElement& element) const;
  std::unique_ptr<juce::XmlElement> newStateElement() const;

 private:
  juce::String name_;
  juce::String label_;
  int automationIndex_ = -1;
  bool stored_ = true;
  bool retainable_ = false;
  juce::String tooltip_;
  // The false argument makes key names case-sensitive, so "Key" and "key" are two separate
  // properties.
  juce::PropertySet properties_{false};
  int engineIndex_ = -1;
  // A plain pointer that expresses no ownership. It is null until `setOwner`, so code that follows
  // it must allow for a parameter that is not attached yet.
  Effect* owner_ = nullptr;
};

// No setter is overridden, so each one falls through to the base and answers false. Current and
// default value are the same field and cannot differ.
class ConstantParameter : public Parameter {
 public:
  explicit ConstantParameter(const juce::XmlElement& element);
  // The engine index and the value are both numbers and convert into each other implicitly.
  // Swapping them in a call still compiles, at best with a warning.
  ConstantParameter(const juce::String& name, int engineIndex, float value);
  ConstantParameter(const ConstantParameter&) = default;
  static std::unique_ptr<ConstantParameter> create(const juce::String& name, int engineIndex, float value);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kConstant; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return false; }
  float getUserValue() const override { return value_; }
  float getDefaultUserValue() const override { return value_; }

 private:
  float value_ = 0.0f;
};

// Holds a user value without a normal view: `hasNormalValue` is false and `setNormalValue` stays
// the base version that changes nothing. The engine continuous class builds on this one and adds
// the normal view.
class FloatParameter : public Parameter {
 public:
  explicit FloatParameter(const juce::XmlElement& element);
  FloatParameter(int automationIndex, const juce::String& name, const juce::String& label,
                 float defaultValue, const juce::String& unit, const juce::String& tooltip);
  FloatParameter(const FloatParameter&) = default;
  static std::unique_ptr<FloatParameter> create(int automationIndex, const juce::String& name,
                                                const juce::String& label, float defaultValue,
                                                const juce::String& unit, const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kFloat; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return false; }
  bool setUserValue(float value) override;
  float getUserValue() const override { return value_; }
  float getDefaultUserValue() const override { return defaultValue_; }
  juce::String getValueText(bool withUnit) const override;
  // Takes the value to format as an argument, so the normal value that goes with it has to come
  // from `textNormalOf` and not from a stored field, which belongs to the value held now.
  juce::String getTextForValue(float userValue, bool withUnit) const override;
  juce::String getUnit() const override { return unit_; }

 protected:
  // The normal value the text of a user value depends on; -1 for none.
  virtual float textNormalOf(float) const { return -1.0f; }

  juce::String unit_;
  float defaultValue_ = 0.0f;
  float value_ = 0.0f;
};

// Stores the value twice, as `value_` in engine units and as `normalValue_`. Any code that writes
// one has to update the other, which is why both setters are overridden here. The conversion
// depends on the engine type of the owner, so it cannot be done before attachment.
class EngineContinuousParameter : public FloatParameter {
 public:
  explicit EngineContinuousParameter(const juce::XmlElement& element);
  EngineContinuousParameter(int automationIndex, const juce::String& name, const juce::String& label,
                            int engineIndex, float defaultValue, const juce::String& unit,
                            const juce::String& tooltip);
  EngineContinuousParameter(const EngineContinuousParameter&) = default;
  static std::unique_ptr<EngineContinuousParameter> create(int automationIndex, const juce::String& name,
                                                           const juce::String& label, int engineIndex,
                                                           float defaultValue, const juce::String& unit,
                                                           const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineContinuous; }
  // True from construction on, even while the normal value is still the -1 placeholder. Callers
  // that use the normal view need an attached parameter, not just this answer.
  bool hasNormalValue() const override { return true; }
  bool setUserValue(float value) override;
  bool setNormalValue(float value) override;
  float getNormalValue() const override { return normalValue_; }
  float getDefaultNormalValue() const override { return defaultNormalValue_; }
  // The first moment at which the engine type is known, so the normal forms of the default and
  // current values can be worked out here and not in the constructor.
  void attachedToEffect() override;

 protected:
  // Replaces the "none" answer of the float class, so the inherited text functions can take the
  // normal value into account without being overridden again.
  float textNormalOf(float value) const override;

 private:
  // The owner's table form of a user value; 0 when the engine type has no table.
  float normalisedOf(float value) const;

  // The placeholder lies outside 0..1 and so cannot be mistaken for a real normal value. The
  // defaulted copy constructor copies both normal fields, so a copy of an attached parameter
  // starts with the source's numbers, not with -1, although it has no owner.
  float defaultNormalValue_ = -1.0f;  // -1 until attached
  float normalValue_ = -1.0f;
};

// The bool is the only stored value; the normal, user and index views are computed from it. The
// other setters all end in `setBoolValue`, so the test for a change is needed in just one place.
class BoolParameter : public Parameter {
 public:
  explicit BoolParameter(const juce::XmlElement& element);
  BoolParameter(int automationIndex, const juce::String& name, const juce::String& label, bool defaultValue,
                const juce::String& offText, const juce::String& onText, const juce::String& tooltip);
  BoolParameter(const BoolParameter&) = default;
  static std::unique_ptr<BoolParameter> create(int automationIndex, const juce::String& name,
                                               const juce::String& label, bool defaultValue,
                                               const juce::String& offText, const juce::String& onText,
                                               const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kBool; }
  bool hasNormalValue() const override { return true; }
  bool isDiscrete() const override { return true; }
  bool setBoolValue(bool value) override;
  // The threshold belongs to the upper half: 0.5 switches on and 0.49 switches off. A NaN fails
  // the comparison and switches off. What is read back is exactly 0 or 1, not the number passed
  // in.
  bool setNormalValue(float value) override { return setBoolValue(value >= 0.5f); }
  bool setUserValue(float value) override { return setBoolValue(value >= 0.5f); }
  // Any index other than 0 counts as on, so 2 and -1 also switch on and then read back as index 1.
  // `getPositionText` is stricter and gives the on text for index 1 alone.
  bool setIndexValue(int index) override { return setBoolValue(index != 0); }
  bool getBoolValue() const override { return value_; }
  float getNormalValue() const override { return value_ ? 1.0f : 0.0f; }
  float getUserValue() const override { return value_ ? 1.0f : 0.0f; }
  int getIndexValue() const override { return value_ ? 1 : 0; }
  int getNumPositions() const override { return 2; }
  bool getDefaultBoolValue() const override { return defaultValue_; }
  float getDefaultNormalValue() const override { return defaultValue_ ? 1.0f : 0.0f; }
  float getDefaultUserValue() const override { return defaultValue_ ? 1.0f : 0.0f; }
  int getDefaultIndexValue() const override { return defaultValue_ ? 1 : 0; }
  juce::String getValueText(bool) const override { return value_ ? onText_ : offText_; }
  // Uses the same 0.5 threshold as `setUserValue`, so the text shown for a value matches the state
  // that setting it would produce. Keep the two in step.
  juce::String getTextForValue(float value, bool) const override { return value >= 0.5f ? onText_ : offText_; }
  juce::String getPositionText(int index) const override { return index == 1 ? onText_ : offText_; }

 private:
  juce::String offText_;
  juce::String onText_;
  bool defaultValue_ = false;
  bool value_ = false;
};

class EngineBoolParameter : public BoolParameter {
 public:
  // Adds nothing of its own, so whatever the catalog element supplies, the engine index included,
  // has to be read by the base constructors.
  explicit EngineBoolParameter(const juce::XmlElement& element) : BoolParameter(element) {}
  EngineBoolParameter(int automationIndex, const juce::String& name, const juce::String& label, int engineIndex,
                      bool defaultValue, const juce::String& offText, const juce::String& onText,
                      const juce::String& tooltip);
  EngineBoolParameter(const EngineBoolParameter&) = default;
  static std::unique_ptr<EngineBoolParameter> create(int automationIndex, const juce::String& name,
                                                     const juce::String& label, int engineIndex,
                                                     bool defaultValue, const juce::String& offText,
                                                     const juce::String& onText, const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineBool; }
};

// Position index among labelled positions. Indices given to it are kept inside the
// positions that exist, and normal values inside 0..1.
class DiscreteParameter : public Parameter {
 public:
  explicit DiscreteParameter(const juce::XmlElement& element);
  DiscreteParameter(int automationIndex, const juce::String& name, const juce::String& label, int defaultIndex,
                    const juce::StringArray& labels, const juce::String& tooltip);
  DiscreteParameter(const DiscreteParameter&) = default;
  static std::unique_ptr<DiscreteParameter> create(int automationIndex, const juce::String& name,
                                                   const juce::String& label, int defaultIndex,
                                                   const juce::StringArray& labels, const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kDiscrete; }
  bool hasNormalValue() const override { return true; }
  bool isDiscrete() const override { return true; }
  bool setNormalValue(float value) override;
  bool setUserValue(float value) override;
  bool setIndexValue(int index) override;
  // Computed from the index, which is the only value kept. A normal value that falls between two
  // positions is therefore not read back as it was written, but as that of the position chosen.
  float getNormalValue() const override { return normalOf(index_); }
  // For a plain discrete parameter the user value is the index itself: position 3 reads as 3.0.
  // `ListParameter` replaces this with a value from its table.
  float getUserValue() const override { return static_cast<float>(index_); }
  int getIndexValue() const override { return index_; }
  // The labels define the positions, so changing their number also changes which indices are valid
  // and what normal value an index stands for.
  int getNumPositions() const override { return labels_.size(); }
  float getDefaultNormalValue() const override { return normalOf(defaultIndex_); }
  float getDefaultUserValue() const override { return static_cast<float>(defaultIndex_); }
  int getDefaultIndexValue() const override { return defaultIndex_; }
  juce::String getValueText(bool) const override { return getPositionText(index_); }
  // Goes through the virtual `indexOfUserValue`, so a subclass that maps user values differently
  // gets the right label without overriding this method.
  juce::String getTextForValue(float value, bool) const override { return getPositionText(indexOfUserValue(value)); }
  juce::String getPositionText(int index) const override;

 protected:
  // The position a user value selects.
  virtual int indexOfUserValue(float value) const;
  float normalOf(int index) const;
  int clampIndex(int index) const;

  juce::StringArray labels_;
  int defaultIndex_ = 0;
  int index_ = 0;
};

class EngineDiscreteParameter : public DiscreteParameter {
 public:
  explicit EngineDiscreteParameter(const juce::XmlElement& element) : DiscreteParameter(element) {}
  // Engine index and default index are neighbouring ints, so swapping them compiles without
  // complaint. The engine index comes first.
  EngineDiscreteParameter(int automationIndex, const juce::String& name, const juce::String& label,
                          int engineIndex, int defaultIndex, const juce::StringArray& labels,
                          const juce::String& tooltip);
  EngineDiscreteParameter(const EngineDiscreteParameter&) = default;
  static std::unique_ptr<EngineDiscreteParameter> create(int automationIndex, const juce::String& name,
                                                         const juce::String& label, int engineIndex,
                                                         int defaultIndex, const juce::StringArray& labels,
                                                         const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineDiscrete; }
};

// Gives each position a user value that need not equal its index. Index, normal value and label
// work as in the discrete class; only the user view differs. `labels_` and `positions_` are read
// with the same index, so they must have the same length and order.
class ListParameter : public DiscreteParameter {
 public:
  // The (label, user value) pairs of the list constructors.
  class Items {
   public:
    // Returns the list itself, so items can be added in one chained expression. The order of the
    // calls sets the position indices, starting at 0.
    Items& add(const juce::String& label, float value);
    juce::StringArray getLabels() const;
    juce::Array<float> getPositions() const;

   private:
    // Storing pairs means a label cannot be added without its value, which keeps the two arrays
    // taken from the list matched.
    std::vector<std::pair<juce::String, float>> items_;
  };

  explicit ListParameter(const juce::XmlElement& element);
  // Unlike `create`, this takes labels and values as separate arrays, so the caller has to make
  // sure that entry i of one belongs to entry i of the other.
  ListParameter(int automationIndex, const juce::String& name, const juce::String& label, int defaultIndex,
                const juce::StringArray& labels, const juce::Array<float>& positions,
                const juce::String& tooltip);
  ListParameter(const ListParameter&) = default;
  static std::unique_ptr<ListParameter> create(int automationIndex, const juce::String& name,
                                               const juce::String& label, int defaultIndex, const Items& items,
                                               const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kList; }
  float getUserValue() const override { return valueAt(index_); }
  float getDefaultUserValue() const override { return valueAt(defaultIndex_); }
  // The position whose user value is nearest; position 0 wins ties with it, of two
  // other tied positions the higher one.
  int findNearestIndex(float value) const;

 protected:
  // This one override switches the user value mapping from index to nearest value. Under the tie
  // rule above, with the values 1, 2 and 4, a 3 is equally far from 2 and 4 and selects index 2,
  // while 1.5 ties with position 0 and selects index 0.
  int indexOfUserValue(float value) const override { return findNearestIndex(value); }

 private:
  float valueAt(int index) const;

  juce::Array<float> positions_;
};

class EngineListParameter : public ListParameter {
 public:
  explicit EngineListParameter(const juce::XmlElement& element) : ListParameter(element) {}
  EngineListParameter(int automationIndex, const juce::String& name, const juce::String& label, int engineIndex,
                      int defaultIndex, const juce::StringArray& labels, const juce::Array<float>& positions,
                      const juce::String& tooltip);
  EngineListParameter(const EngineListParameter&) = default;
  static std::unique_ptr<EngineListParameter> create(int automationIndex, const juce::String& name,
                                                     const juce::String& label, int engineIndex,
                                                     int defaultIndex, const Items& items,
                                                     const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineList; }
};

// A tempo-syncable engine value: a sync switch, a free value and a note value.
class EngineSyncableParameter : public Parameter {
 public:
  explicit EngineSyncableParameter(const juce::XmlElement& element);
  // Written by hand because the three members are held by `std::unique_ptr`, which cannot be
  // copied; a defaulted copy constructor would be deleted. The copy needs members of its own, so
  // that changing it leaves the source alone.
  EngineSyncableParameter(const EngineSyncableParameter& other);
  // Takes three engine indices because the free value, the note value and the sync switch are
  // separate engine parameters. The defaults of the free and the note value are independent and no
  // conversion links them.
  static std::unique_ptr<EngineSyncableParameter> create(
      int automationIndex, const juce::String& name, const juce::String& label, int unsyncedEngineIndex,
      float unsyncedDefault, const juce::String& unit, int syncedEngineIndex, int syncedDefaultIndex,
      const juce::StringArray& syncedLabels, int syncEngineIndex, bool syncDefault, const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineSyncable; }
  bool hasNormalValue() const override { return current().hasNormalValue(); }
  // Depends on the sync switch: false for the free value, true for the note value. Do not cache
  // this answer, the unit or the number of positions across a call to `setSynced`.
  bool isDiscrete() const override { return current().isDiscrete(); }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  juce::Result restoreStateXml(const juce::XmlElement& element) override;

  // Value setters reach the current member alone, and the other keeps what it had. Set the free
  // value to 2.5, switch sync on, choose note index 3 and switch sync off again: the user value
  // reads 2.5 as before.
  bool setNormalValue(float value) override { return current().setNormalValue(value); }
  bool setUserValue(float value) override { return current().setUserValue(value); }
  bool setIndexValue(int index) override { return current().setIndexValue(index); }
  // Flips the switch and converts nothing. The answer tells whether the switch moved, yet a true
  // also means that the value, text and unit seen through this object now come from the other
  // member.
  bool setSynced(bool synced) override { return sync_->setBoolValue(synced); }
  float getNormalValue() const override { return current().getNormalValue(); }
  float getUserValue() const override { return current().getUserValue(); }
  int getIndexValue() const override { return current().getIndexValue(); }
  int getNumPositions() const override { return current().getNumPositions(); }
  bool isSynced() const override { return sync_->getBoolValue(); }
  float getDefaultNormalValue() const override { return current().getDefaultNormalValue(); }
  float getDefaultUserValue() const override { return current().getDefaultUserValue(); }
  juce::String getValueText(bool withUnit) const override { return current().getValueText(withUnit); }
  juce::String getTextForValue(float value, bool withUnit) const override {
    return current().getTextForValue(value, withUnit);
  }
  juce::String getUnit() const override { return current().getUnit(); }
  // The members are parameters with owner pointers of their own, and the continuous one cannot
  // fill in its normal values without an owner. This hook is where the syncable's owner becomes
  // available to them.
  void attachedToEffect() override;

  // This and the next two getters return pointers that stay owned by this object, so they must not
  // be deleted or kept beyond its life. They also reach the member that is not current, which the
  // forwarding setters do not.
  EngineBoolParameter* getSyncParameter() const { return sync_.get(); }
  EngineContinuousParameter* getUnsyncedParameter() const { return unsynced_.get(); }
  EngineDiscreteParameter* getSyncedParameter() const { return synced_.get(); }
  // The member that carries the value now: the synced one while synced.
  Parameter* getActiveParameter() const { return &current(); }

 private:
  // Receives no member values, while the forwarding methods follow the member pointers without a
  // null check. Whoever uses this constructor has to fill in all three members before calling
  // anything else.
  EngineSyncableParameter(int automationIndex, const juce::String& name, const juce::String& label,
                          const juce::String& tooltip);
  // A const method can return a mutable reference because constness does not extend through
  // `std::unique_ptr` to the object it holds. That lets one function serve setters and getters
  // alike.
  Parameter& current() const;

  std::unique_ptr<EngineBoolParameter> sync_;
  std::unique_ptr<EngineContinuousParameter> unsynced_;
  std::unique_ptr<EngineDiscreteParameter> synced_;
};

// Carries an opaque block of bytes with no number, position or normal view. `getStringValue` gives
// the digest and not the data, and `setStringValue` is not overridden, so the content can be
// replaced only as raw bytes or from a state element.
class EngineRawParameter : public Parameter {
 public:
  enum DigestKind { kNoDigest = 0, kMd5 = 1 };

  explicit EngineRawParameter(const juce::XmlElement& element);
  EngineRawParameter(const EngineRawParameter&) = default;
  // 1 for exactly "MD5", else 0.
  static int parseHashKind(const juce::String& text);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEngineRaw; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return false; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  juce::Result restoreStateXml(const juce::XmlElement& element) override;
  bool setRawValue(const juce::MemoryBlock& data) override;
  // Returns a copy of the whole block, which costs time and memory for large data; keep the result
  // instead of calling this repeatedly. `getDefaultRawValue` returns a reference, valid only as
  // long as the parameter lives.
  juce::MemoryBlock getRawValue() const override { return data_; }
  juce::String getStringValue() const override { return digest_; }
  const juce::MemoryBlock& getDefaultRawValue() const { return defaultData_; }

 private:
  int digestKind_ = kNoDigest;
  juce::MemoryBlock defaultData_;
  juce::MemoryBlock data_;
  // Handed out as stored and not worked out on reading, so any code that replaces `data_` has to
  // bring this up to date too.
  juce::String digest_;
};

// Free text with a default kept beside the current text. The constructors in code take no
// automation index, unlike those of the number kinds.
class StringParameter : public Parameter {
 public:
  explicit StringParameter(const juce::XmlElement& element);
  StringParameter(const juce::String& name, const juce::String& label, juce::String defaultText,
                  const juce::String& tooltip);
  StringParameter(const StringParameter&) = default;
  static std::unique_ptr<StringParameter> create(const juce::String& name, const juce::String& label,
                                                 const juce::String& defaultText, const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kString; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return false; }
  std::unique_ptr<juce::XmlElement> createStateXml() const override;
  juce::Result restoreStateXml(const juce::XmlElement& element) override;
  bool setStringValue(const juce::String& text) override;
  juce::String getStringValue() const override { return text_; }
  // Not part of the base interface, so a caller holding a `Parameter` pointer needs the concrete
  // type to reach the default text.
  const juce::String& getDefaultText() const { return defaultText_; }

 private:
  juce::String defaultText_;
  juce::String text_;
};

// A value that is never part of a state (the catalog has no keyword for it).
class EventParameter : public Parameter {
 public:
  EventParameter(int automationIndex, const juce::String& name, const juce::String& label, float value,
                 const juce::String& tooltip);
  EventParameter(const EventParameter&) = default;
  static std::unique_ptr<EventParameter> create(int automationIndex, const juce::String& name,
                                                const juce::String& label, float value,
                                                const juce::String& tooltip);

  std::unique_ptr<Parameter> clone() const override;
  int getType() const override { return kEvent; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return false; }
  // Null tells the code that writes a state to leave this parameter out.
  std::unique_ptr<juce::XmlElement> createStateXml() const override { return nullptr; }
  // Accepts any element and changes nothing, so an event parameter cannot make the loading of a
  // state fail.
  juce::Result restoreStateXml(const juce::XmlElement&) override { return juce::Result::ok(); }
  bool setUserValue(float value) override;
  float getUserValue() const override { return value_; }

 private:
  // The only value held. There is no stored default, so `getDefaultUserValue` stays at the base's
  // 0 whatever value the constructor was given.
  float value_ = 0.0f;
};

// A parameter of the class the "type" keyword names, read from a catalog "param"
// element; null for an unknown keyword.
std::unique_ptr<Parameter> createParameter(const juce::XmlElement& element);
juce::PropertySet readCustomAttributes(const juce::XmlElement& element);
// For a list parameter these labels and the numbers from `readPositionValues` describe the same
// positions, so both functions have to go through the element in the same order.
juce::StringArray readPositionLabels(const juce::XmlElement& element);
juce::Array<float> readPositionValues(const juce::XmlElement& element);

// The value text of the float kinds; normalValue is -1 for kinds without one.
juce::String formatFloatValueText(float normalValue, float userValue, const juce::String& unit, bool withUnit);

// Reals in state elements: the value widened to double, up to 20 significant digits.
juce::String formatStateNumber(double value);

}  // namespace rk
