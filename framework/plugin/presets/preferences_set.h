#pragma once
// Framework preferences: declared by id with a key and a default value, kept in memory
// and stored as JSON texts in an XML properties file when saved; carers bind a combo box
// or a toggle button to one preference in both directions. Products that keep their
// preferences as typed members build on PreferencesManagerBase instead.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

  // Registers itself with its set for its whole life; must go before the set and the
  // widget it drives.
  class Carer : public Listener {
   public:
    explicit Carer(PreferencesSet& preferences);
    ~Carer() override;
    Carer(const Carer&) = delete;
    Carer& operator=(const Carer&) = delete;
    // Whether changes made through the widget are saved at once.
    void setSaveOnChange(bool save) { saveOnChange_ = save; }
    // Shows the stored value; call once after construction.
    virtual void refresh() { updateWidget(); }

   protected:
    virtual void updateWidget() = 0;
    PreferencesSet& preferences_;
    bool saveOnChange_ = false;
  };

  class SinglePreferenceCarer : public Carer {
   public:
    SinglePreferenceCarer(PreferencesSet& preferences, int id) : Carer(preferences), id_(id) {}
    void preferenceChanged(PreferencesSet&, int id) override {
      if (id == id_) refresh();
    }
    int getId() const { return id_; }

   protected:
    const int id_;
  };

  // The preference is the selected item's id, or its index.
  class ComboBoxCarer : public SinglePreferenceCarer, public juce::ComboBox::Listener {
   public:
    ComboBoxCarer(PreferencesSet& preferences, int id, juce::ComboBox& comboBox);
    ~ComboBoxCarer() override;
    void setUseItemIds(bool use) { useItemIds_ = use; }
    void comboBoxChanged(juce::ComboBox*) override;

   protected:
    void updateWidget() override;

   private:
    juce::ComboBox& comboBox_;
    bool useItemIds_ = false;
  };

  // The preference holds the on value or the off value.
  class SwitchCarer : public SinglePreferenceCarer, public juce::Button::Listener {
   public:
    SwitchCarer(PreferencesSet& preferences, int id, juce::Button& button);
    ~SwitchCarer() override;
    void setValues(const juce::var& offValue, const juce::var& onValue) {
      offValue_ = offValue;
      onValue_ = onValue;
    }
    void buttonClicked(juce::Button*) override;

   protected:
    void updateWidget() override;

   private:
    juce::Button& button_;
    juce::var offValue_{false};
    juce::var onValue_{true};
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

// Typed preferences of a product, each a member variable, over a properties file that is
// written on every change.
class PreferencesManagerBase {
 public:
  PreferencesManagerBase() = default;
  virtual ~PreferencesManagerBase() = default;
  PreferencesManagerBase(const PreferencesManagerBase&) = delete;
  PreferencesManagerBase& operator=(const PreferencesManagerBase&) = delete;

  // Drops the attached file; with a file, attaches it and reads the preferences.
  void setFile(const juce::File& file, bool notify);
  juce::PropertiesFile* getPropertiesFile() const { return file_.get(); }

 protected:
  virtual void preferenceStored(const juce::String& key) = 0;
  virtual void readPreferences(bool notify) = 0;

  // Each reads the key with the member's value as the default (writing that default
  // when the key is missing), stores the result in the member and tells whether it
  // changed.
  bool readBool(bool& member, const juce::String& key);
  bool readInt(int& member, const juce::String& key);
  bool readFloat(float& member, const juce::String& key);
  bool readInt64(juce::int64& member, const juce::String& key);
  bool readString(juce::String& member, const juce::String& key);
  bool readFile(juce::File& member, const juce::String& key);

  // Nothing when equal; else assigns, writes and, with notify, reports the key.
  bool storeFile(juce::File& member, const juce::File& value, const juce::String& key, bool notify);
  bool storeInt64(juce::int64& member, juce::int64 value, const juce::String& key, bool notify);

 private:
  std::unique_ptr<juce::PropertiesFile> file_;
};

}  // namespace rk
