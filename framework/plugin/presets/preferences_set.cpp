#include "framework/plugin/presets/preferences_set.h"

namespace rk {

PreferencesSet::~PreferencesSet() { save(); }

void PreferencesSet::addPreference(int id, const juce::String& key, const juce::var& defaultValue,
                                   bool saveNow) {
  keys_[id] = key;
  values_[id] = defaultValue;
  if (saveNow) save();
}

bool PreferencesSet::setValue(int id, const juce::var& value, bool saveNow, bool notify) {
  const auto it = values_.find(id);
  if (it == values_.end() || it->second == value) return false;
  it->second = value;
  if (saveNow) save();
  if (notify)
    for (int i = listeners_.size(); --i >= 0;)
      if (i < listeners_.size()) listeners_.getUnchecked(i)->preferenceChanged(*this, id);
  return true;
}

const juce::var& PreferencesSet::getValue(int id) const {
  static const juce::var none;
  const auto it = values_.find(id);
  return it == values_.end() ? none : it->second;
}

void PreferencesSet::setFile(const juce::File& file) {
  save();
  file_.reset();
  if (file == juce::File()) return;
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  options.millisecondsBeforeSaving = -1;  // written only by save()
  file_ = std::make_unique<juce::PropertiesFile>(file, options);
}

void PreferencesSet::load() {
  if (file_ == nullptr) return;
  for (const auto& [id, key] : keys_)
    if (file_->containsKey(key)) values_[id] = juce::JSON::fromString(file_->getValue(key));
}

void PreferencesSet::save() {
  if (file_ == nullptr) return;
  for (const auto& [id, key] : keys_) file_->setValue(key, juce::JSON::toString(values_[id]));
  if (file_->needsToBeSaved()) file_->save();
}

void PreferencesSet::addListener(Listener* listener) {
  if (listener != nullptr) listeners_.addIfNotAlreadyThere(listener);
}

void PreferencesSet::removeListener(Listener* listener) { listeners_.removeFirstMatchingValue(listener); }

}  // namespace rk
