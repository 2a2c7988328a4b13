/*
 * Holds an effect's parameters in order, with a name index of raw pointers beside the owning
 * vector, and sorts them into groups. Group records are filled while mutable and then stored as
 * pointers to const, which is what lets clone share them between copies while each copy gets its
 * own parameters. createStateXml writes the element layout that Catalog::createEffectFromStateXml
 * reads.
 */
#include "framework/plugin/legacy/effect.h"

namespace rk::legacy {

Effect::Effect(const juce::String& id, const juce::String& label, const juce::String& category, bool hidden,
               float processingWeight, const juce::PropertySet& properties)
    : id_(id),
      label_(label),
      category_(category),
      hidden_(hidden),
      processingWeight_(processingWeight),
      properties_(properties) {}

// Popping fixes the order of destruction, which std::vector's own destructor leaves unspecified.
Effect::~Effect() {
  // From the last parameter to the first.
  while (!parameters_.empty()) parameters_.pop_back();
}

void Effect::addParameter(std::unique_ptr<Parameter> parameter) {
  if (parameter == nullptr) return;
  // Indexed before the move, while the parameter can still be reached through this pointer.
  parametersByName_[parameter->getName()] = parameter.get();
  parameters_.push_back(std::move(parameter));
}

void Effect::addParametersAndGroups(std::vector<std::unique_ptr<Parameter>> parameters,
                                    const juce::StringPairArray& groups) {
  std::vector<std::shared_ptr<ParameterGroup>> made;
  std::map<juce::String, ParameterGroup*> byName;
  // byName points at the records themselves, so inserting into made does not disturb it.
  const auto add = [&](const juce::String& name, const juce::String& label, size_t at) {
    auto g = std::make_shared<ParameterGroup>(ParameterGroup{name, label, {}});
    byName[name] = g.get();
    made.insert(made.begin() + static_cast<std::ptrdiff_t>(at), std::move(g));
  };
  for (int i = 0; i < groups.size(); ++i) add(groups.getAllKeys()[i], groups.getAllValues()[i], made.size());
  add({}, {}, made.size());
  for (auto& p : parameters) {
    if (p == nullptr) continue;
    const juce::String group = p->getGroup();
    // size() - 1 is the place of the unnamed group, which stays last: with "a" declared and a
    // parameter in "z", the order a, unnamed becomes a, z, unnamed.
    if (byName.count(group) == 0) add(group, group, made.size() - 1);
    // Has to come before addParameter, which takes the parameter and leaves p null.
    byName[group]->parameterNames.add(p->getName());
    addParameter(std::move(p));
  }
  for (auto& g : made) {
    // Copies the shared pointer for the index before the next line moves it away.
    groupsByName_[g->name] = g;
    groups_.push_back(std::move(g));
  }
}

Parameter* Effect::getParameter(const juce::String& name) const {
  const auto it = parametersByName_.find(name);
  return it == parametersByName_.end() ? nullptr : it->second;
}

// Any index outside 0 to count - 1, negatives included, gives null.
Parameter* Effect::getParameter(int index) const {
  return juce::isPositiveAndBelow(index, getNumParameters()) ? parameters_[static_cast<size_t>(index)].get()
                                                             : nullptr;
}

const ParameterGroup* Effect::getGroup(int index) const {
  return juce::isPositiveAndBelow(index, getNumGroups()) ? groups_[static_cast<size_t>(index)].get() : nullptr;
}

const ParameterGroup* Effect::findGroup(const juce::String& name) const {
  const auto it = groupsByName_.find(name);
  return it == groupsByName_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Effect> Effect::clone(bool flag) const {
  auto copy = std::make_unique<Effect>(id_, label_, category_, hidden_, processingWeight_, properties_);
  // Copies the pointers only; running addParametersAndGroups again would build new records.
  copy->groups_ = groups_;
  copy->groupsByName_ = groupsByName_;
  // addParameter rebuilds the name index, so it points at the copy's parameters and not at this
  // effect's.
  for (const auto& p : parameters_) copy->addParameter(p->clone(flag));
  return copy;
}

std::unique_ptr<juce::XmlElement> Effect::createStateXml() const {
  auto e = std::make_unique<juce::XmlElement>("effect");
  e->setAttribute("id", id_);
  auto* list = e->createNewChildElement("parameters");
  // release() hands the new element to list, which then owns it.
  for (const auto& p : parameters_)
    if (!p->isConstant() && !p->isVolatile()) list->addChildElement(p->createStateXml().release());
  return e;
}

}  // namespace rk::legacy
