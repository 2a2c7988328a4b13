/*
 * Keeps effect templates by id and answers lookups by id, category and automation index. Reading a
 * document first collects the categories, then turns each entry into an Effect and passes it to
 * addEffect, which alone fills the id list, the category lists and the automation map. Those
 * structures must stay in step: the automation map holds raw pointers into effects owned by
 * effectsById_, so removeEffect clears them before the effect dies. Instances are clones, so
 * loading a state into one leaves the template unchanged.
 */
#include "framework/plugin/legacy/catalog.h"

#include "text/document_text.h"

namespace rk::legacy {

// The first pair of a name wins here; later ones are skipped, which keeps categoryNames_ free of
// duplicates.
Catalog::Catalog(const juce::StringPairArray& categories) {
  const auto add = [this](const juce::String& name, const juce::String& label) {
    if (categoriesByName_.count(name) != 0) return;
    categoriesByName_[name] = std::make_unique<CategoryInfo>(CategoryInfo{name, label, {}});
    categoryNames_.add(name);
  };
  for (int i = 0; i < categories.size(); ++i) add(categories.getAllKeys()[i], categories.getAllValues()[i]);
  // addEffect falls back to this category with at(), so it has to exist in every catalog. If the
  // pairs already held an empty name, that one and its label stay.
  add({}, {});
}

Catalog::~Catalog() = default;

namespace {

std::unique_ptr<Effect> readEntry(const juce::XmlElement& entry) {
  const bool autoGroups = entry.getBoolAttribute("autogroups");
  // False makes the keys case-sensitive, so groups "Eq" and "eq" stay apart.
  juce::StringPairArray groups(false);
  for (const auto* g : entry.getChildWithTagNameIterator("paramgroup"))
    groups.set(g->getStringAttribute("name"), g->getStringAttribute("label"));
  // A parameter of a type this reader does not know is left out; the entry stays.
  std::vector<std::unique_ptr<Parameter>> parameters;
  for (const auto* p : entry.getChildWithTagNameIterator("param"))
    if (auto parameter = createParameter(*p, autoGroups)) parameters.push_back(std::move(parameter));
  // Missing attributes read as empty text, false or 0, so an entry without an id is still built,
  // under the empty id.
  auto effect = std::make_unique<Effect>(entry.getStringAttribute("id"), entry.getStringAttribute("label"),
                                         entry.getStringAttribute("category"), entry.getBoolAttribute("hidden"),
                                         static_cast<float>(entry.getDoubleAttribute("processing_weight")),
                                         readCustomAttributes(entry));
  effect->addParametersAndGroups(std::move(parameters), groups);
  return effect;
}

}  // namespace

std::unique_ptr<Catalog> Catalog::createFromXml(const juce::XmlElement& root) {
  juce::StringPairArray categories(false);  // a repeated name keeps its place, takes the last label
  for (const auto* c : root.getChildWithTagNameIterator("category"))
    categories.set(c->getStringAttribute("name"), c->getStringAttribute("label"));
  // All categories are declared before the first entry is added, so an entry may precede its
  // category in the document.
  auto catalog = std::make_unique<Catalog>(categories);
  for (const auto* e : root.getChildWithTagNameIterator("entry")) catalog->addEffect(readEntry(*e));
  return catalog;
}

std::unique_ptr<Catalog> Catalog::createFromXmlText(const juce::String& text, juce::String* error) {
  const auto root = velmor::parseCheckedXml(text, velmor::kMaxOutsideXmlDepth, error);
  return root == nullptr ? nullptr : createFromXml(*root);
}

// Null is ignored. Replacing an entry also moves its id to the end of the id list and of its
// category's list.
void Catalog::addEffect(std::unique_ptr<Effect> effect) {
  if (effect == nullptr) return;
  const juce::String id = effect->getId();
  removeEffect(id);
  // The raw pointer stays valid after the move below, since only ownership passes to the map.
  const Effect* e = effect.get();
  effectsById_[id] = std::move(effect);
  effectIds_.add(id);
  const auto category = categoriesByName_.find(e->getCategory());
  (category != categoriesByName_.end() ? category->second : categoriesByName_.at({}))->effectIds.add(id);
  // Counts down so that the earliest parameter writes last: if parameters 0 and 2 both have index
  // 5, 2 is stored first and 0 then overwrites it.
  for (int i = e->getNumParameters(); --i >= 0;) {
    const Parameter* p = e->getParameter(i);
    if (!p->isAutomatable()) continue;
    automation_[p->getAutomationIndex()] = {e, p};
    // A high-water mark that removeEffect does not lower, so indices up to it may be unassigned;
    // findAutomatedParameter tells which are in use.
    maxAutomationIndex_ = std::max(maxAutomationIndex_, p->getAutomationIndex());
  }
}

void Catalog::addCatalogEffect(const juce::String& id, const juce::String& label, const juce::String& category,
                               bool hidden, float processingWeight, const juce::PropertySet& properties,
                               std::vector<std::unique_ptr<Parameter>> parameters,
                               const juce::StringPairArray& groups) {
  auto effect = std::make_unique<CatalogEffect>(id, label, category, hidden, processingWeight, properties);
  effect->addParametersAndGroups(std::move(parameters), groups);
  addEffect(std::move(effect));
}

// An unknown id is a no-op, which lets addEffect call this unconditionally. An index the entry had
// taken over from another entry becomes unassigned; it does not return to the earlier owner.
void Catalog::removeEffect(const juce::String& id) {
  const auto it = effectsById_.find(id);
  if (it == effectsById_.end()) return;
  // Matches by the effect's address, so indices since taken by other entries are kept. erase
  // returns the next iterator, as the erased one is no longer valid.
  for (auto a = automation_.begin(); a != automation_.end();)
    a = a->second.first == it->second.get() ? automation_.erase(a) : std::next(a);
  effectIds_.removeString(id);
  for (auto& [name, category] : categoriesByName_) category->effectIds.removeString(id);
  // Goes last: it destroys the effect that the loop above compares against, and with it the id
  // string if the caller passed the effect's own getId().
  effectsById_.erase(it);
}

const Effect* Catalog::getEffect(const juce::String& id) const {
  const auto it = effectsById_.find(id);
  return it == effectsById_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Effect> Catalog::createEffect(const juce::String& id) const {
  const Effect* e = getEffect(id);
  return e == nullptr ? nullptr : e->clone(false);
}

const CategoryInfo* Catalog::getCategory(const juce::String& name) const {
  const auto it = categoriesByName_.find(name);
  return it == categoriesByName_.end() ? nullptr : it->second.get();
}

const Parameter* Catalog::getParameterTemplate(const juce::String& effectId, const juce::String& name) const {
  const Effect* e = getEffect(effectId);
  return e == nullptr ? nullptr : e->getParameter(name);
}

std::unique_ptr<Parameter> Catalog::createParameterCopy(const juce::String& effectId,
                                                        const juce::String& name) const {
  const Parameter* p = getParameterTemplate(effectId, name);
  return p == nullptr ? nullptr : p->clone(false);
}

// On false both output references are left as they were.
bool Catalog::findAutomatedParameter(int index, const Effect*& effect, const Parameter*& parameter) const {
  const auto it = automation_.find(index);
  if (it == automation_.end()) return false;
  effect = it->second.first;
  parameter = it->second.second;
  return true;
}

// Clones the template first and then overwrites its values one by one, so parameters the state
// doesn't mention keep the template's. Any failure drops the partly filled clone and returns null.
std::unique_ptr<Effect> Catalog::createEffectFromStateXml(const juce::XmlElement& state, const Catalog& catalog,
                                                          int* errorCode, bool skipConstant,
                                                          bool onlyKnownParameters) {
  // Writes the code only on failure; after a success errorCode still holds what the caller put
  // there.
  const auto fail = [errorCode](int code) -> std::unique_ptr<Effect> {
    if (errorCode != nullptr) *errorCode = code;
    return nullptr;
  };
  if (state.getTagName() != "effect") return fail(kNotAnEffect);
  const juce::String id = state.getStringAttribute("id");
  if (id.isEmpty()) return fail(kNoEffectId);
  auto effect = catalog.createEffect(id);
  if (effect == nullptr) return fail(kUnknownEffect);
  const juce::XmlElement* parameters = state.getChildByName("parameters");
  // A state without a parameter list is valid and yields the plain copy.
  if (parameters == nullptr) return effect;
  for (const auto* e : parameters->getChildWithTagNameIterator("parameter")) {
    // A missing name fails even with onlyKnownParameters, which forgives only names the effect
    // lacks.
    if (!e->hasAttribute("name")) return fail(kUnnamedParameter);
    Parameter* p = effect->getParameter(e->getStringAttribute("name"));
    if (p == nullptr) {
      if (onlyKnownParameters) continue;
      return fail(kUnknownParameter);
    }
    // Skipped before reading, so a constant keeps the catalog's value and a bad stored value for
    // it cannot fail the load.
    if (skipConstant && p->isConstant()) continue;
    int code = 0;
    // The parameter's own code is passed on unchanged.
    if (!p->readStateXml(*e, &code)) return fail(code);
  }
  return effect;
}

}  // namespace rk::legacy
