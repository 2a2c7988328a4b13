#pragma once
// Framework preferences: declared by id with a key and a default value, kept in memory
// and stored as JSON texts in an XML properties file when saved.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

namespace rk {

class PreferencesSet {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void preferenceChanged(PreferencesSet& preferences, int id) = 0;
  };

  PreferencesSet() = default;
  ~PreferencesSet();
  PreferencesSet(const PreferencesSet&) = delete;
  PreferencesSet& operator=(const PreferencesSet&) = delete;

  void addPreference(int id, const juce::String& key, const juce::var& defaultValue, bool save);
  bool setValue(int id, const juce::var& value, bool save, bool notify);
  // A void value for an undeclared id.
  const juce::var& getValue(int id) const;
  void setFile(const juce::File& file);
  juce::PropertiesFile* getPropertiesFile() const { return file_.get(); }
  void load();
  void save();
  void addListener(Listener* listener);
  void removeListener(Listener* listener);

 private:
  std::map<int, juce::var> values_;
  std::map<int, juce::String> keys_;
  std::unique_ptr<juce::PropertiesFile> file_;
  juce::Array<Listener*> listeners_;
};

}  // namespace rk
