/*
 * Declares the owner of the prototypes together with the indexes laid over them. Effects and
 * categories each live in a map for lookup by name, paired with a string array that keeps their
 * order, and changes have to keep both in step. Pointers handed out belong to the catalog and last
 * until their effect is removed or replaced or the catalog is destroyed; the create methods return
 * clones that the caller owns.
 */
#pragma once
// The effect catalog: one prototype effect per catalog entry, by id and in document
// order, grouped in categories, with the host-automation map. Built once from the
// catalog XML and only read afterwards.

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "model/catalog/effect.h"

namespace rk {

class PluginCatalog {
 public:
  class CatalogEffect : public Effect {
   public:
    CatalogEffect(const juce::String& id, const juce::String& label, int automationBase, int engineType,
                  const juce::String& category);
    ~CatalogEffect() override = default;

    // The unnamed group already exists when this is first called, since the constructor adds it.
    void addGroup(const juce::String& name, const juce::String& label) { addParameterGroup(name, label); }
    using Effect::addParameterGroup;
    // Adds the automation base to an unattached parameter's automation index first.
    void addParameter(std::unique_ptr<Parameter> parameter, const juce::String& groupName);
    int getAutomationBase() const { return automationBase_; }
    using Effect::setHidden;

   private:
    // Added to incoming indices of 0 or more; readEntry passes 0.
    int automationBase_;
  };

  struct CatalogCategory {
    juce::String name;
    juce::String label;
    // An effect with an undeclared category is listed in the unnamed category's record.
    juce::StringArray effectIds;  // in registration order
  };

  // The engine type code of a catalog id, negative when it has none.
  using TypeCodeLookup = std::function<int(const juce::String&)>;

  explicit PluginCatalog(const juce::StringPairArray& categories);
  explicit PluginCatalog(const juce::StringArray& categoryNames);
  virtual ~PluginCatalog();
  // A copied automation map would still point into the effects of the source catalog.
  PluginCatalog(const PluginCatalog&) = delete;
  PluginCatalog& operator=(const PluginCatalog&) = delete;

  static std::unique_ptr<PluginCatalog> fromXml(const juce::XmlElement& root, const TypeCodeLookup& typeCodeOf);

  void readEntry(const juce::XmlElement& entry, const TypeCodeLookup& typeCodeOf);
  // Takes ownership and ignores null. Parameters must be added before this call, because their
  // automation indices are collected here.
  void registerEffect(std::unique_ptr<CatalogEffect> effect);
  void removeEffect(const juce::String& id);

  int getNumEffects() const { return effectIds_.size(); }
  // An index out of range gives an empty string, as juce::StringArray does.
  juce::String getEffectId(int index) const { return effectIds_[index]; }
  bool hasEffect(const juce::String& id) const { return effects_.count(id) != 0; }
  // Gives -1 for an unknown id.
  int indexOfEffect(const juce::String& id) const { return effectIds_.indexOf(id); }
  const CatalogEffect* getEffect(const juce::String& id) const;       // null when absent
  std::unique_ptr<Effect> createEffect(const juce::String& id) const;  // null when absent
  // Null when either the effect or the parameter is absent.
  const Parameter* getParameter(const juce::String& id, const juce::String& name) const;
  std::unique_ptr<Parameter> createParameter(const juce::String& id, const juce::String& name) const;

  int getNumCategories() const { return categoryNames_.size(); }
  juce::String getCategoryName(int index) const { return categoryNames_[index]; }
  bool hasCategory(const juce::String& name) const { return categories_.count(name) != 0; }
  const CatalogCategory* getCategory(const juce::String& name) const;  // null when absent
  void setCategoryLabel(const juce::String& name, const juce::String& label);

  bool hasAutomationIndex(int index) const { return automation_.count(index) != 0; }
  const Parameter* getAutomationParameter(int index) const;
  bool findAutomation(int index, const Effect*& effect, const Parameter*& parameter) const;
  void addExtraAutomation(int index, const juce::String& name, float value);
  bool hasExtraAutomation(int index) const { return extraAutomation_.count(index) != 0; }
  juce::String getExtraAutomationName(int index) const;
  float getExtraAutomationValue(int index) const;
  bool isAutomationIndexUsed(int index) const { return hasAutomationIndex(index) || hasExtraAutomation(index); }
  juce::String getAutomationName(int index) const;
  float getAutomationDefaultValue(int index) const;
  // Extra automation entries do not count towards this maximum.
  int getMaxAutomationIndex() const { return maxAutomationIndex_; }

 private:
  void addCategory(const juce::String& name, const juce::String& label);
  CatalogCategory* categoryOf(const juce::String& name);

  // Sole owner of the prototypes; the other members refer to them by id or by borrowed pointer.
  std::map<juce::String, std::unique_ptr<CatalogEffect>> effects_;
  juce::StringArray effectIds_;
  // Holds a record under the empty name from construction on, which categoryOf relies on.
  std::map<juce::String, std::unique_ptr<CatalogCategory>> categories_;
  juce::StringArray categoryNames_;
  // Maps an automation index to its effect and parameter, both owned through effects_.
  std::map<int, std::pair<const Effect*, const Parameter*>> automation_;
  // Consulted for a name or default value only when automation_ has no pair for the index.
  std::map<int, std::pair<juce::String, float>> extraAutomation_;
  // Rises as effects are registered and is not lowered by removeEffect; -1 means no index was
  // registered.
  int maxAutomationIndex_ = -1;
};

}  // namespace rk
