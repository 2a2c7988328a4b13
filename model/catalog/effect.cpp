/*
 * Keeps an effect's parameters and groups, and clones, saves and restores them. The parameters_
 * vector owns the parameters and sets their order, while byName_ holds plain pointers into it for
 * lookup. Adding a parameter makes the effect its owner, which ties it to the effect's engine
 * type. State travels as an `effect` element whose children are matched to parameters by name, so
 * their order in the file doesn't matter.
 */
#include "model/catalog/effect.h"

namespace rk {

Effect::Effect(const juce::String& id, const juce::String& label, int engineType, const juce::String& category,
               float processingWeight)
    : id_(id), label_(label), engineType_(engineType), category_(category), processingWeight_(processingWeight) {}

Effect::~Effect() {
  // The map's plain pointers go before the parameters they refer to.
  byName_.clear();
  while (!parameters_.empty()) parameters_.pop_back();  // last first
}

std::unique_ptr<Effect> Effect::clone() const {
  auto copy = std::make_unique<Effect>(id_, label_, engineType_, category_, processingWeight_);
  copy->hidden_ = hidden_;
  copy->properties_ = properties_;
  // Copies the shared pointers and not the records, so the copy lists the same groups without
  // rebuilding them.
  copy->groupsByName_ = groupsByName_;
  copy->groups_ = groups_;
  copy->parameters_.reserve(parameters_.size());
  for (const auto& p : parameters_) {
    std::unique_ptr<Parameter> c = p->clone();
    // A cloned parameter comes without an owner, so this call takes effect and binds it to the
    // copy.
    c->setOwner(copy.get());
    copy->byName_[c->getName()] = c.get();
    copy->parameters_.push_back(std::move(c));
  }
  return copy;
}

void Effect::setProperties(const juce::PropertySet& source) {
  juce::PropertySet copy(source);  // copied under source's lock
  const juce::StringPairArray& all = copy.getAllProperties();
  // Merges: a key in both sets takes the source's value, and keys found only here stay.
  for (int i = 0; i < all.size(); ++i) properties_.setValue(all.getAllKeys()[i], all.getAllValues()[i]);
}

Parameter* Effect::getParameter(int index) const {
  return juce::isPositiveAndBelow(index, getNumParameters()) ? parameters_[static_cast<size_t>(index)].get()
                                                             : nullptr;
}

Parameter* Effect::getParameter(const juce::String& name) const {
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const ParameterGroup* Effect::getGroup(int index) const {
  return juce::isPositiveAndBelow(index, getNumGroups()) ? groups_[static_cast<size_t>(index)].get() : nullptr;
}

const ParameterGroup* Effect::findGroup(const juce::String& name) const {
  const auto it = groupsByName_.find(name);
  return it == groupsByName_.end() ? nullptr : it->second.get();
}

void Effect::addParameterGroup(const juce::String& name, const juce::String& label) {
  auto group = std::make_shared<ParameterGroup>();
  group->name = name;
  group->label = label;
  // A repeated name makes the map point at the newer group, while groups_ keeps both.
  groupsByName_[name] = group;
  groups_.push_back(std::move(group));
}

void Effect::addParameter(std::unique_ptr<Parameter> parameter, const juce::String& groupName) {
  if (parameter == nullptr) return;
  parameter->setOwner(this);
  Parameter* p = parameter.get();
  // Stored before the move below empties the unique_ptr. With a repeated name, lookup finds the
  // later parameter, though both stay reachable by index.
  byName_[p->getName()] = p;
  parameters_.push_back(std::move(parameter));
  auto it = groupsByName_.find(groupName);
  if (it == groupsByName_.end()) it = groupsByName_.find(juce::String());
  // If the unnamed group is missing as well, the parameter belongs to the effect but appears in no
  // group.
  if (it != groupsByName_.end()) it->second->parameterNames.add(p->getName());
}

std::unique_ptr<juce::XmlElement> Effect::writeState() const {
  auto e = std::make_unique<juce::XmlElement>("effect");
  e->setAttribute("id", id_);
  auto* list = e->createNewChildElement("parameters");
  for (const auto& p : parameters_) {
    if (!p->isStored()) continue;
    if (auto state = p->createStateXml()) list->addChildElement(state.release());
  }
  return e;
}

// Applies children one by one and stops at the first failure; values restored before it stay in
// place. An element without a `parameters` list counts as success and changes nothing.
juce::Result Effect::readState(const juce::XmlElement& element, int flags) {
  const juce::String found = element.getStringAttribute("id");
  if (found != id_)
    return juce::Result::fail("Mismatching class id: \"" + id_ + "\" expected, got \"" + found + "\" instead ");
  const juce::XmlElement* list = element.getChildByName("parameters");
  if (list == nullptr) return juce::Result::ok();
  for (auto* child : list->getChildWithTagNameIterator("parameter")) {
    if (!child->hasAttribute("name"))
      return juce::Result::fail("Parameter is missing its \"name\" attribute, which is required");
    Parameter* p = getParameter(child->getStringAttribute("name"));
    // Names this effect doesn't know are skipped, so state with extra parameters still loads.
    if (p == nullptr) continue;
    // Retainable parameters keep their present value when kKeepRetainable is set; constants are
    // left alone unless kRestoreConstants is set.
    if ((p->isRetainable() && (flags & kKeepRetainable) != 0) ||
        (p->getType() == Parameter::kConstant && (flags & kRestoreConstants) == 0))
      continue;
    if (auto r = p->restoreStateXml(*child); r.failed()) return r;
  }
  return juce::Result::ok();
}

}  // namespace rk
