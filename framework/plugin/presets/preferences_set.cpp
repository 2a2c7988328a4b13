/*
 * Keeps preferences in memory and moves them to and from a JUCE properties file. In PreferencesSet
 * values are looked up by id, saved on request and on destruction, and announced to listeners; the
 * carers are listeners that also listen to a widget, so a change travels either way.
 * PreferencesManagerBase serves typed members instead, with helpers that read a key into a member
 * or store a member under its key. Both open their file through the same checked function.
 */
#include "framework/plugin/presets/preferences_set.h"

#include "text/document_text.h"

namespace rk {

namespace {

// JUCE's properties file reads its file with JUCE's own XML parser as it is built, and
// that parser recurses per level and blocks on a FIFO. So the file must pass the checked
// reader first; one that does not is moved aside (kept for the user) and the preferences
// start from their defaults. When it cannot be moved, they live in memory only.
std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::File& file,
                                                                const juce::PropertiesFile::Options& options) {
  juce::File usable = file;
  // The link test catches a link whose target is gone, for which exists() is false.
  if (file.exists() || file.isSymbolicLink()) {
    juce::String error;
    if (velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, &error) == nullptr) {
      juce::File aside = file.getSiblingFile(file.getFileName() + ".unreadable");
      // Earlier files moved aside are kept: the first becomes preferences.xml.unreadable, the next
      // preferences.xml.unreadable2.
      for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile(file.getFileName() + ".unreadable" + juce::String(n));
      // After a successful move the original path is free, and the new properties file starts
      // empty there.
      if (!file.moveFileTo(aside)) usable = juce::File();
    }
  }
  return std::make_unique<juce::PropertiesFile>(usable, options);
}

}  // namespace

// Values set without saving reach the file here at the latest, provided one is attached.
PreferencesSet::~PreferencesSet() { save(); }

void PreferencesSet::addPreference(int id, const juce::String& key, const juce::var& defaultValue,
                                   bool saveNow) {
  // Declaring an id again puts its value back to the default. A preference declared after load()
  // holds its default until the next load(), and a save() in between writes that default over the
  // stored value.
  keys_[id] = key;
  values_[id] = defaultValue;
  if (saveNow) save();
}

bool PreferencesSet::setValue(int id, const juce::var& value, bool saveNow, bool notify) {
  const auto it = values_.find(id);
  // An undeclared id or an equal value changes nothing and reports nothing. This also ends the
  // round trip when a listener sets the same value again.
  if (it == values_.end() || it->second == value) return false;
  it->second = value;
  if (saveNow) save();
  // Runs backwards and checks the size at each turn, so a listener may remove itself, or even the
  // whole list may be emptied, without reading past the end.
  if (notify)
    for (int i = listeners_.size(); --i >= 0;)
      if (i < listeners_.size()) listeners_.getUnchecked(i)->preferenceChanged(*this, id);
  return true;
}

const juce::var& PreferencesSet::getValue(int id) const {
  // Static, so the reference returned for an unknown id stays valid.
  static const juce::var none;
  const auto it = values_.find(id);
  return it == values_.end() ? none : it->second;
}

void PreferencesSet::setFile(const juce::File& file) {
  // Pending values go to the old file before it is dropped. The values in memory stay as they are;
  // taking over those of the new file needs a separate load().
  save();
  file_.reset();
  if (file == juce::File()) return;
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  options.millisecondsBeforeSaving = -1;  // written only by save()
  file_ = openCheckedPropertiesFile(file, options);
}

void PreferencesSet::load() {
  // Keys missing from the file keep their present value, and listeners are not told of what was
  // loaded.
  if (file_ == nullptr) return;
  for (const auto& [id, key] : keys_)
    if (file_->containsKey(key))
      values_[id] = velmor::checkedJsonValue(file_->getValue(key), velmor::kMaxOutsideJsonDepth);
}

void PreferencesSet::save() {
  if (file_ == nullptr) return;
  // JSON text keeps the type: true is stored as true, while the text true is stored in quotes.
  // Setting an unchanged text does not mark the file as changed, so a save() without news writes
  // nothing.
  for (const auto& [id, key] : keys_) file_->setValue(key, juce::JSON::toString(values_[id]));
  if (file_->needsToBeSaved()) file_->save();
}

void PreferencesSet::addListener(Listener* listener) {
  // A listener added twice would be called twice for one change, and one removal would leave the
  // other entry behind.
  if (listener != nullptr) listeners_.addIfNotAlreadyThere(listener);
}

void PreferencesSet::removeListener(Listener* listener) { listeners_.removeFirstMatchingValue(listener); }

// --- carers ---------------------------------------------------------------------------

PreferencesSet::Carer::Carer(PreferencesSet& preferences) : preferences_(preferences) {
  preferences_.addListener(this);
}

PreferencesSet::Carer::~Carer() { preferences_.removeListener(this); }

PreferencesSet::ComboBoxCarer::ComboBoxCarer(PreferencesSet& preferences, int id, juce::ComboBox& comboBox)
    : SinglePreferenceCarer(preferences, id), comboBox_(comboBox) {
  comboBox_.addListener(this);
}

PreferencesSet::ComboBoxCarer::~ComboBoxCarer() { comboBox_.removeListener(this); }

void PreferencesSet::ComboBoxCarer::updateWidget() {
  // An undeclared preference gives a void value, which becomes 0 here. The selection is set
  // silently, or comboBoxChanged() would write it straight back to the set.
  const int value = static_cast<int>(preferences_.getValue(id_));
  if (useItemIds_) comboBox_.setSelectedId(value, juce::dontSendNotification);
  else comboBox_.setSelectedItemIndex(value, juce::dontSendNotification);
}

void PreferencesSet::ComboBoxCarer::comboBoxChanged(juce::ComboBox*) {
  // With nothing selected the stored value is 0 in id mode and -1 in index mode.
  const int value = useItemIds_ ? comboBox_.getSelectedId() : comboBox_.getSelectedItemIndex();
  // Notifying also refreshes other carers of the same id; this one merely sets its own box to what
  // it already shows.
  preferences_.setValue(id_, value, saveOnChange_, true);
}

PreferencesSet::SwitchCarer::SwitchCarer(PreferencesSet& preferences, int id, juce::Button& button)
    : SinglePreferenceCarer(preferences, id), button_(button) {
  button_.addListener(this);
}

PreferencesSet::SwitchCarer::~SwitchCarer() { button_.removeListener(this); }

void PreferencesSet::SwitchCarer::updateWidget() {
  const juce::var& value = preferences_.getValue(id_);
  // A value that equals neither setting leaves the button as it stands.
  if (value == onValue_) button_.setToggleState(true, juce::dontSendNotification);
  else if (value == offValue_) button_.setToggleState(false, juce::dontSendNotification);
}

void PreferencesSet::SwitchCarer::buttonClicked(juce::Button*) {
  // Reads the state after the click, so the button must toggle itself; nothing here flips it.
  preferences_.setValue(id_, button_.getToggleState() ? onValue_ : offValue_, saveOnChange_, true);
}

// --- typed preferences ----------------------------------------------------------------

void PreferencesManagerBase::setFile(const juce::File& file, bool notify) {
  // No save is needed first, as changes were written when they were made. With an empty file the
  // members keep their values, and later stores reach memory alone.
  file_.reset();
  if (file == juce::File()) return;
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  options.millisecondsBeforeSaving = 0;  // every change is written at once
  file_ = openCheckedPropertiesFile(file, options);
  readPreferences(notify);
}

namespace {

// Reads key into member through the typed getter, writing the member's value first when
// the key is missing.
template <typename T, typename Read, typename Write>
bool readTyped(juce::PropertiesFile* file, T& member, const juce::String& key, Read read, Write write) {
  // Without a file the member stays untouched and counts as unchanged.
  if (file == nullptr) return false;
  // With a member of 5, a missing key is written as 5 and read back as 5, which gives false; a
  // stored 7 makes the member 7 and gives true.
  if (!file->containsKey(key)) file->setValue(key, write(member));
  const T value = read(*file);
  const bool changed = !(value == member);
  member = value;
  return changed;
}

}  // namespace

bool PreferencesManagerBase::readBool(bool& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key, [&](juce::PropertiesFile& f) { return f.getBoolValue(key, member); },
      [](bool v) { return juce::var(v); });
}

bool PreferencesManagerBase::readInt(int& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key, [&](juce::PropertiesFile& f) { return f.getIntValue(key, member); },
      [](int v) { return juce::var(v); });
}

bool PreferencesManagerBase::readFloat(float& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key,
      [&](juce::PropertiesFile& f) { return static_cast<float>(f.getDoubleValue(key, member)); },
      [](float v) { return juce::var(v); });
}

bool PreferencesManagerBase::readInt64(juce::int64& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key,
      [&](juce::PropertiesFile& f) {
        // The properties file's integer getter returns a plain int, so 64-bit values are stored
        // and read as decimal text.
        return f.containsKey(key) ? f.getValue(key).getLargeIntValue() : member;
      },
      [](juce::int64 v) { return juce::var(juce::String(v)); });
}

bool PreferencesManagerBase::readString(juce::String& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key, [&](juce::PropertiesFile& f) { return f.getValue(key, member); },
      [](const juce::String& v) { return juce::var(v); });
}

bool PreferencesManagerBase::readFile(juce::File& member, const juce::String& key) {
  return readTyped(
      file_.get(), member, key,
      [&](juce::PropertiesFile& f) {
        const juce::String path = f.getValue(key, member.getFullPathName());
        // juce::File expects an absolute path, so any other text, including the empty text stored
        // for an empty File, becomes an empty File.
        return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
      },
      [](const juce::File& v) { return juce::var(v.getFullPathName()); });
}

bool PreferencesManagerBase::storeFile(juce::File& member, const juce::File& value, const juce::String& key,
                                       bool notify) {
  // An equal value neither writes nor reports. Otherwise the member and the file are updated
  // before preferenceStored(), so the handler sees the new value; it is called even with no file
  // attached.
  if (member == value) return false;
  member = value;
  if (file_ != nullptr) file_->setValue(key, value.getFullPathName());
  if (notify) preferenceStored(key);
  return true;
}

bool PreferencesManagerBase::storeInt64(juce::int64& member, juce::int64 value, const juce::String& key,
                                        bool notify) {
  if (member == value) return false;
  member = value;
  // Stored as text, the form readInt64() expects.
  if (file_ != nullptr) file_->setValue(key, juce::String(value));
  if (notify) preferenceStored(key);
  return true;
}

}  // namespace rk
