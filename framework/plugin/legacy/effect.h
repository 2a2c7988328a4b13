#pragma once
// One legacy effect: a catalog entry or an instance copied from one, with its parameters
// in catalog order and its parameter groups. The group records are shared between an
// entry and every copy of it, and live as long as the last of them.

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/plugin/legacy/parameter.h"

namespace rk::legacy {

struct ParameterGroup {
  juce::String name;
  juce::String label;
  juce::StringArray parameterNames;  // the effect's parameters of this group, in their order
};

class Effect {
 public:
  Effect(const juce::String& id, const juce::String& label, const juce::String& category, bool hidden,
         float processingWeight, const juce::PropertySet& properties);
  virtual ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // Takes the parameter; a later one of the same name takes the name, both stay listed.
  void addParameter(std::unique_ptr<Parameter> parameter);
  // One group per pair (name -> label) in order, then the unnamed group; then the
  // parameters, each listed in the group its getGroup names. A group that was not declared
  // (an autogroup among them) is made with its name as label, before the unnamed group.
  void addParametersAndGroups(std::vector<std::unique_ptr<Parameter>> parameters, const juce::StringPairArray& groups);

  Parameter* getParameter(const juce::String& name) const;
  Parameter* getParameter(int index) const;
  int getNumParameters() const { return static_cast<int>(parameters_.size()); }
  bool hasParameter(const juce::String& name) const { return parametersByName_.count(name) != 0; }

  int getNumGroups() const { return static_cast<int>(groups_.size()); }
  const ParameterGroup* getGroup(int index) const;
  const ParameterGroup* findGroup(const juce::String& name) const;
  bool hasGroup(const juce::String& name) const { return groupsByName_.count(name) != 0; }

  const juce::String& getId() const { return id_; }
  const juce::String& getLabel() const { return label_; }
  const juce::String& getCategory() const { return category_; }
  bool isHidden() const { return hidden_; }
  float getProcessingWeight() const { return processingWeight_; }
  const juce::PropertySet& getProperties() const { return properties_; }

  // A plain Effect with the same members, the same group records and a copy of each
  // parameter in order.
  std::unique_ptr<Effect> clone(bool flag) const;
  // "effect" with "id" and a "parameters" child holding the state of every parameter that
  // is neither constant nor volatile.
  std::unique_ptr<juce::XmlElement> createStateXml() const;

 private:
  using Group = std::shared_ptr<const ParameterGroup>;
  juce::String id_;
  juce::String label_;
  juce::String category_;
  bool hidden_;
  float processingWeight_;
  juce::PropertySet properties_;
  std::map<juce::String, Parameter*> parametersByName_;
  std::vector<std::unique_ptr<Parameter>> parameters_;
  std::map<juce::String, Group> groupsByName_;
  std::vector<Group> groups_;
};

// An entry added to a catalog programmatically.
class CatalogEffect : public Effect {
 public:
  using Effect::Effect;
};

}  // namespace rk::legacy
