#pragma once
// The legacy effect catalog: categories and effect entries read once from a catalog
// document, then asked which effects exist, in which category, with which parameters and
// which automation indices. Entries are templates: getEffect and getParameterTemplate
// hand out the entries themselves, createEffect and createParameterCopy copies that
// belong to the caller.

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framework/plugin/legacy/effect.h"

namespace rk::legacy {

struct CategoryInfo {
  juce::String name;
  juce::String label;
  juce::StringArray effectIds;
};

class Catalog {
 public:
  // Codes of createEffectFromStateXml besides the parameters' own.
  enum StateError {
    kNotAnEffect = 101,
    kNoEffectId = 102,
    kUnnamedParameter = 103,
    kUnknownEffect = 104,
    kUnknownParameter = 105,  // a name the effect lacks, when unknown names are not skipped
  };

  // One category per pair (name -> label) in order, then the unnamed category.
  explicit Catalog(const juce::StringPairArray& categories);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  static std::unique_ptr<Catalog> createFromXml(const juce::XmlElement& root);
  // A catalog document from outside, through the checked reader; null with the reason
  // when the text is no readable document.
  static std::unique_ptr<Catalog> createFromXmlText(const juce::String& text, juce::String* error = nullptr);

  // Takes the entry. An entry already under its id is removed first, so nothing keeps
  // pointing at it. An entry naming a category that was not declared is listed in the
  // unnamed category. Each automatable parameter takes its index; within the entry the
  // first parameter of an index wins, across entries the one added last.
  void addEffect(std::unique_ptr<Effect> effect);
  void addCatalogEffect(const juce::String& id, const juce::String& label, const juce::String& category,
                        bool hidden, float processingWeight, const juce::PropertySet& properties,
                        std::vector<std::unique_ptr<Parameter>> parameters, const juce::StringPairArray& groups);
  void removeEffect(const juce::String& id);

  int getNumEffects() const { return effectIds_.size(); }
  juce::String getEffectId(int index) const { return effectIds_[index]; }
  bool hasEffect(const juce::String& id) const { return effectsById_.count(id) != 0; }
  const Effect* getEffect(const juce::String& id) const;
  std::unique_ptr<Effect> createEffect(const juce::String& id) const;

  int getNumCategories() const { return categoryNames_.size(); }
  juce::String getCategoryName(int index) const { return categoryNames_[index]; }
  bool hasCategory(const juce::String& name) const { return categoriesByName_.count(name) != 0; }
  const CategoryInfo* getCategory(const juce::String& name) const;

  const Parameter* getParameterTemplate(const juce::String& effectId, const juce::String& name) const;
  std::unique_ptr<Parameter> createParameterCopy(const juce::String& effectId, const juce::String& name) const;

  int getMaxAutomationIndex() const { return maxAutomationIndex_; }
  bool findAutomatedParameter(int index, const Effect*& effect, const Parameter*& parameter) const;

  // An instance of the state's effect with the state's values, or null with the code
  // (when errorCode is given): 101 to 105 from here, the others from the parameters.
  static std::unique_ptr<Effect> createEffectFromStateXml(const juce::XmlElement& state, const Catalog& catalog,
                                                          int* errorCode, bool skipConstant,
                                                          bool onlyKnownParameters);

 private:
  std::map<juce::String, std::unique_ptr<Effect>> effectsById_;
  juce::StringArray effectIds_;
  std::map<juce::String, std::unique_ptr<CategoryInfo>> categoriesByName_;
  juce::StringArray categoryNames_;
  int maxAutomationIndex_ = -1;
  std::map<int, std::pair<const Effect*, const Parameter*>> automation_;
};

}  // namespace rk::legacy
