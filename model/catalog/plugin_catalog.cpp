/*
 * Turns a catalog XML document into a set of owned prototype effects and answers lookups on them
 * by id, category and automation index. Loading runs from fromXml, which sets up the categories,
 * through readEntry, which assembles one effect per entry, to registerEffect, where the effect
 * enters the maps. The automation map only borrows pointers into the owned effects, so its pairs
 * are dropped before the effect they point into is destroyed. Callers receive either const
 * prototypes or clones of them.
 */
#include "model/catalog/plugin_catalog.h"

namespace rk {

// Adding the unnamed group here makes it group 0, ahead of the groups an entry declares, and gives
// parameters without a group a place to go.
PluginCatalog::CatalogEffect::CatalogEffect(const juce::String& id, const juce::String& label, int automationBase,
                                            int engineType, const juce::String& category)
    : Effect(id, label, engineType, category, 0.0f), automationBase_(automationBase) {
  addParameterGroup({}, {});
}

// A negative index means no automation and has to stay negative: with a base of 100, index 2
// becomes 102, but -1 must not become 99. The owner test leaves the index of an already attached
// parameter as it is. The shift comes before the move because the pointer is empty afterwards.
void PluginCatalog::CatalogEffect::addParameter(std::unique_ptr<Parameter> parameter, const juce::String& groupName) {
  if (parameter == nullptr) return;
  if (parameter->getAutomationIndex() >= 0 && parameter->getOwner() == nullptr)
    parameter->setAutomationIndex(parameter->getAutomationIndex() + automationBase_);
  Effect::addParameter(std::move(parameter), groupName);
}

// Categories keep the order of the pairs, and the unnamed one comes last as the fallback for
// categoryOf.
PluginCatalog::PluginCatalog(const juce::StringPairArray& categories) {
  for (int i = 0; i < categories.size(); ++i) addCategory(categories.getAllKeys()[i], categories.getAllValues()[i]);
  addCategory({}, {});
}

PluginCatalog::PluginCatalog(const juce::StringArray& categoryNames) {
  for (const auto& name : categoryNames) addCategory(name, name);
  addCategory({}, {});
}

PluginCatalog::~PluginCatalog() {
  // Effects (and with them their parameters) go before the category records.
  automation_.clear();
  effects_.clear();
  categories_.clear();
}

// The map serves lookup by name and the array keeps the order, so a new category has to go into
// both.
void PluginCatalog::addCategory(const juce::String& name, const juce::String& label) {
  auto c = std::make_unique<CatalogCategory>();
  c->name = name;
  c->label = label;
  categories_[name] = std::move(c);
  categoryNames_.add(name);
}

// Used when filing effects. getCategory has no such fallback and gives null for an undeclared
// name.
PluginCatalog::CatalogCategory* PluginCatalog::categoryOf(const juce::String& name) {
  auto it = categories_.find(name);
  if (it == categories_.end()) it = categories_.find(juce::String());  // undeclared: the unnamed category
  return it == categories_.end() ? nullptr : it->second.get();
}

// The categories must be complete before the first entry is read, because registerEffect files
// each id under its category at once.
std::unique_ptr<PluginCatalog> PluginCatalog::fromXml(const juce::XmlElement& root,
                                                      const TypeCodeLookup& typeCodeOf) {
  juce::StringPairArray categories(true);  // names compare without regard to case
  // Setting a name again keeps the first spelling and place but takes the later label: "Dynamic"
  // with "Dyn", then "dynamic" with "Dynamics", leaves one category "Dynamic" labelled "Dynamics".
  for (auto* c : root.getChildWithTagNameIterator("category"))
    categories.set(c->getStringAttribute("name"), c->getStringAttribute("label"));
  auto catalog = std::make_unique<PluginCatalog>(categories);
  for (auto* entry : root.getChildWithTagNameIterator("entry")) catalog->readEntry(*entry, typeCodeOf);
  return catalog;
}

void PluginCatalog::readEntry(const juce::XmlElement& entry, const TypeCodeLookup& typeCodeOf) {
  const juce::String id = entry.getStringAttribute("id");
  // Calling an empty std::function throws, so a missing lookup counts as no type code.
  const int engineType = typeCodeOf ? typeCodeOf(id) : -1;
  // With a base of 0 the automation indices stay as the document gives them.
  auto effect = std::make_unique<CatalogEffect>(id, entry.getStringAttribute("label"), 0, engineType,
                                                entry.getStringAttribute("category"));
  effect->setProperties(readCustomAttributes(entry));
  effect->setHidden(entry.getBoolAttribute("hidden", false));
  // Groups are declared before the parameters that refer to them by name.
  for (auto* g : entry.getChildWithTagNameIterator("paramgroup"))
    effect->addGroup(g->getStringAttribute("name"), g->getStringAttribute("label"));
  for (auto* p : entry.getChildWithTagNameIterator("param")) {
    // The rk:: prefix is needed, since a bare createParameter would find the member function that
    // clones by id and name.
    std::unique_ptr<Parameter> parameter = rk::createParameter(*p);
    if (parameter == nullptr) continue;  // a keyword outside the format
    effect->addParameter(std::move(parameter), p->getStringAttribute("group"));
  }
  registerEffect(std::move(effect));
}

void PluginCatalog::registerEffect(std::unique_ptr<CatalogEffect> effect) {
  if (effect == nullptr) return;
  const juce::String id = effect->getId();
  // The effect itself does not move when its unique_ptr does, so this pointer stays good after the
  // map takes ownership.
  const CatalogEffect* e = effect.get();
  if (auto old = effects_.find(id); old != effects_.end()) {
    // A later entry with the same id replaces the earlier prototype; forget its pairs.
    for (auto it = automation_.begin(); it != automation_.end();)
      it = it->second.first == old->second.get() ? automation_.erase(it) : std::next(it);
  }
  // This assignment destroys any earlier prototype, which is why its automation pairs had to be
  // erased first.
  effects_[id] = std::move(effect);
  effectIds_.add(id);
  if (CatalogCategory* c = categoryOf(e->getCategory())) c->effectIds.add(id);
  // Walking backwards lets the earliest parameter of the effect win a shared index, as it is
  // written last. If parameters 1 and 5 both use index 2, the pair for 5 is stored first and then
  // overwritten by the one for 1.
  for (int i = e->getNumParameters() - 1; i >= 0; --i) {
    const Parameter* p = e->getParameter(i);
    const int index = p->getAutomationIndex();
    if (index < 0) continue;
    automation_[index] = {e, p};
    maxAutomationIndex_ = juce::jmax(maxAutomationIndex_, index);
  }
}

// An unknown id is ignored. The effect is erased last because the loop still reads its parameters
// to find their automation indices.
void PluginCatalog::removeEffect(const juce::String& id) {
  const auto it = effects_.find(id);
  if (it == effects_.end()) return;
  const CatalogEffect* e = it->second.get();
  for (int i = 0; i < e->getNumParameters(); ++i) {
    const int index = e->getParameter(i)->getAutomationIndex();
    if (index >= 0) automation_.erase(index);
  }
  effectIds_.removeString(id);
  for (auto& [name, category] : categories_) category->effectIds.removeString(id);
  effects_.erase(it);
}

const PluginCatalog::CatalogEffect* PluginCatalog::getEffect(const juce::String& id) const {
  const auto it = effects_.find(id);
  return it == effects_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Effect> PluginCatalog::createEffect(const juce::String& id) const {
  const CatalogEffect* e = getEffect(id);
  return e == nullptr ? nullptr : e->clone();
}

const Parameter* PluginCatalog::getParameter(const juce::String& id, const juce::String& name) const {
  const CatalogEffect* e = getEffect(id);
  return e == nullptr ? nullptr : e->getParameter(name);
}

std::unique_ptr<Parameter> PluginCatalog::createParameter(const juce::String& id, const juce::String& name) const {
  const Parameter* p = getParameter(id, name);
  return p == nullptr ? nullptr : p->clone();
}

const PluginCatalog::CatalogCategory* PluginCatalog::getCategory(const juce::String& name) const {
  const auto it = categories_.find(name);
  return it == categories_.end() ? nullptr : it->second.get();
}

// Labels an existing category only; an unknown name does not create one.
void PluginCatalog::setCategoryLabel(const juce::String& name, const juce::String& label) {
  if (auto it = categories_.find(name); it != categories_.end()) it->second->label = label;
}

const Parameter* PluginCatalog::getAutomationParameter(int index) const {
  const auto it = automation_.find(index);
  return it == automation_.end() ? nullptr : it->second.second;
}

// The output arguments are left untouched when the result is false.
bool PluginCatalog::findAutomation(int index, const Effect*& effect, const Parameter*& parameter) const {
  const auto it = automation_.find(index);
  if (it == automation_.end()) return false;
  effect = it->second.first;
  parameter = it->second.second;
  return true;
}

// A second call for the same index replaces the name and value.
void PluginCatalog::addExtraAutomation(int index, const juce::String& name, float value) {
  extraAutomation_[index] = {name, value};
}

juce::String PluginCatalog::getExtraAutomationName(int index) const {
  const auto it = extraAutomation_.find(index);
  return it == extraAutomation_.end() ? juce::String() : it->second.first;
}

float PluginCatalog::getExtraAutomationValue(int index) const {
  const auto it = extraAutomation_.find(index);
  return it == extraAutomation_.end() ? 0.0f : it->second.second;
}

// A catalog parameter takes precedence over an extra entry at the same index; with neither, the
// name is empty.
juce::String PluginCatalog::getAutomationName(int index) const {
  if (const Parameter* p = getAutomationParameter(index)) return p->getLabel();
  return getExtraAutomationName(index);
}

// Follows the same precedence as getAutomationName. For a parameter this is its normalised
// default, while an extra value is returned as it was given.
float PluginCatalog::getAutomationDefaultValue(int index) const {
  if (const Parameter* p = getAutomationParameter(index)) return p->getDefaultNormalValue();
  return getExtraAutomationValue(index);
}

}  // namespace rk
