#pragma once
// The mix model's description of one effect: id, label, engine type code, category,
// custom properties, its parameters in catalog order and the groups that arrange them.
// The catalog keeps one prototype per entry; presets work on clones.

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

#include "model/catalog/parameter.h"

namespace rk {

struct ParameterGroup {
  juce::String name;
  juce::String label;
  juce::StringArray parameterNames;  // in the order the parameters were added
};

class Effect {
 public:
  // State reading flags.
  static constexpr int kKeepRetainable = 1;
  static constexpr int kRestoreConstants = 4;

  Effect(const juce::String& id, const juce::String& label, int engineType, const juce::String& category,
         float processingWeight);
  virtual ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // A copy owned by the caller: same groups, independent parameters at this effect's
  // current values.
  std::unique_ptr<Effect> clone() const;

  const juce::String& getId() const { return id_; }
  const juce::String& getLabel() const { return label_; }
  int getEngineType() const { return engineType_; }
  bool hasEngineType() const { return engineType_ >= 0; }
  const juce::String& getCategory() const { return category_; }
  bool isHidden() const { return hidden_; }
  float getProcessingWeight() const { return processingWeight_; }
  const juce::PropertySet& getProperties() const { return properties_; }
  juce::PropertySet& getProperties() { return properties_; }
  // Copies every property of source into this effect's set.
  void setProperties(const juce::PropertySet& source);

  int getNumParameters() const { return static_cast<int>(parameters_.size()); }
  Parameter* getParameter(int index) const;  // null outside 0..count-1
  Parameter* getParameter(const juce::String& name) const;  // null for a name it lacks
  bool hasParameter(const juce::String& name) const { return byName_.count(name) != 0; }

  int getNumGroups() const { return static_cast<int>(groups_.size()); }
  const ParameterGroup* getGroup(int index) const;  // null outside the list
  const ParameterGroup* findGroup(const juce::String& name) const;
  bool hasGroup(const juce::String& name) const { return groupsByName_.count(name) != 0; }

  // An `effect` element with the state elements of its stored parameters.
  std::unique_ptr<juce::XmlElement> writeState() const;
  juce::Result readState(const juce::XmlElement& element, int flags);

 protected:
  void setHidden(bool hidden) { hidden_ = hidden; }
  void addParameterGroup(const juce::String& name, const juce::String& label);
  // Takes ownership; attaches it when it has no owner yet. A group name the effect
  // lacks lists the parameter under the unnamed group.
  void addParameter(std::unique_ptr<Parameter> parameter, const juce::String& groupName);

 private:
  juce::PropertySet properties_{false};
  juce::String id_;
  juce::String label_;
  int engineType_;
  juce::String category_;
  float processingWeight_;
  bool hidden_ = false;
  std::map<juce::String, Parameter*> byName_;
  std::vector<std::unique_ptr<Parameter>> parameters_;
  // Group records are shared between a prototype and its copies.
  std::map<juce::String, std::shared_ptr<ParameterGroup>> groupsByName_;
  std::vector<std::shared_ptr<ParameterGroup>> groups_;
};

}  // namespace rk
