/*
 * Checks preferences from memory to disk and back, in two designs. PreferencesSet keeps values
 * under declared ids and stores each as JSON text, with carers that tie a button or combo box to
 * one id; PreferencesManagerBase reads and stores typed members directly. The tests mostly write
 * or inspect the file through a separate juce::PropertiesFile, so they see the stored text and not
 * just what the class reports. For a PreferencesSet, ids are declared and the file is set before
 * load, and inner blocks end where the destructor's save has to have happened.
 */
#include <gtest/gtest.h>

#include "framework/plugin/presets/preferences_set.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

namespace {

// Keeps one entry per notification, so the length of `ids` shows repeated calls as well as wrong
// ids.
struct Counter : rk::PreferencesSet::Listener {
  std::vector<int> ids;
  void preferenceChanged(rk::PreferencesSet&, int id) override { ids.push_back(id); }
};

TEST(PreferencesSet, storesJsonTextsAndLeavesUndeclaredKeysAlone) {
  testsupport::TempFolder folder;
  const juce::File file(juce::String(folder / "preferences.xml"));
  {
    juce::PropertiesFile::Options options;
    // Written through JUCE alone, so the set meets a file it did not produce: one undeclared key,
    // one valid JSON number and one text that is not JSON.
    juce::PropertiesFile seed(file, options);
    seed.setValue("foreign", "kept");
    seed.setValue("size", "12");
    seed.setValue("broken", "{not json");
    seed.save();
  }
  rk::PreferencesSet prefs;
  prefs.addPreference(1, "size", 3, false);
  prefs.addPreference(2, "path", "a \"b\"", false);
  // The default is true, yet the unreadable stored text gives a void value below: a default stands
  // in for a missing key, not for a broken one.
  prefs.addPreference(3, "broken", true, false);
  prefs.setFile(file);
  prefs.load();
  EXPECT_EQ((int)prefs.getValue(1), 12);
  EXPECT_TRUE(prefs.getValue(3).isVoid()) << "not valid JSON";
  EXPECT_TRUE(prefs.getValue(99).isVoid());
  prefs.save();
  juce::PropertiesFile::Options options;
  juce::PropertiesFile stored(file, options);
  EXPECT_EQ(stored.getValue("foreign"), "kept");
  // The key was missing from the file, so save wrote its default as JSON: the text gains outer
  // quotes and its inner quotes are escaped.
  EXPECT_EQ(stored.getValue("path"), "\"a \\\"b\\\"\"");
  EXPECT_FALSE(stored.containsKey("99"));
}

TEST(PreferencesSet, setValueNotifiesOnlyRealChangesOfDeclaredIds) {
  rk::PreferencesSet prefs;
  Counter counter;
  prefs.addListener(&counter);
  // Registering twice must not double the calls; the single 5 expected at the end depends on it.
  prefs.addListener(&counter);
  prefs.addPreference(5, "flag", true, false);
  // Equal to the current value, so nothing changes and nobody is told; the next call is refused
  // because id 6 was never declared.
  EXPECT_FALSE(prefs.setValue(5, true, false, true));
  EXPECT_FALSE(prefs.setValue(6, 1, false, true));
  EXPECT_TRUE(prefs.setValue(5, false, false, true));
  // A real change, hence true, but the last argument turns the notification off and the counter
  // gains no second entry.
  EXPECT_TRUE(prefs.setValue(5, true, false, false));
  EXPECT_EQ(counter.ids, std::vector<int>{5});
  // The counter was declared after the set and is destroyed first, so it is taken off the listener
  // list while both exist.
  prefs.removeListener(&counter);
}

}  // namespace

namespace {

juce::File prefsFile(const testsupport::TempFolder& folder) { return juce::File(juce::String(folder / "preferences.xml")); }

// A preferences file nested far too deep (or a value that is), or a FIFO in its place,
// reaches neither JUCE's recursive parsers nor a blocking read: the file is moved aside
// whole and the preferences start from their defaults; a deep value reads as none.
TEST(PreferencesSet, hostileFilesAreMovedAsideAndDeepValuesReadAsNone) {
  testsupport::TempFolder folder;
  const juce::File file = prefsFile(folder);
  std::string nested;
  // 100,000 opening tags that are never closed, enough to exhaust the stack of a parser that
  // recurses once per level.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  const std::string hostile = "<?xml version=\"1.0\"?><PROPERTIES>" + nested;
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "deep file");
    if (fifo) {
      ASSERT_TRUE(testsupport::makeFifo(folder / "preferences.xml"));
    } else {
      testsupport::writeFileText(folder / "preferences.xml", hostile);
    }
    testsupport::FifoReleaser release(folder / "preferences.xml");
    {
      rk::PreferencesSet prefs;
      prefs.addPreference(1, "size", 3, false);
      prefs.setFile(file);
      prefs.load();
      EXPECT_EQ((int)prefs.getValue(1), 3);
    }
    EXPECT_EQ(release.releases(), 0) << "a reader waited on the FIFO";
    // The first pass leaves its moved file in the folder, so the plain name is taken and the
    // second pass gets the suffix 2.
    const juce::File aside = file.getSiblingFile(fifo ? "preferences.xml.unreadable2" : "preferences.xml.unreadable");
    EXPECT_TRUE(aside.exists() || aside.isSymbolicLink());
    if (!fifo) {
      EXPECT_EQ(testsupport::readFileText(aside.getFullPathName().toStdString()), hostile);
    }
    EXPECT_TRUE(file.existsAsFile()) << "a new file was saved in its place";
    // Frees the path: the next pass creates its FIFO there, and after the loop the seed starts
    // from an empty file.
    file.deleteFile();
  }
  {
    juce::PropertiesFile::Options options;
    juce::PropertiesFile seed(file, options);
    // Here the XML is shallow and only the value is deep, so the file stays in place and just this
    // preference reads as void, not as its default 5.
    seed.setValue("deep", juce::String(std::string(100000, '[')));
    seed.save();
  }
  rk::PreferencesSet prefs;
  prefs.addPreference(1, "deep", 5, false);
  prefs.setFile(file);
  prefs.load();
  EXPECT_TRUE(prefs.getValue(1).isVoid());
}

TEST(PreferencesSet, jsonTextsRoundTripThroughTheFile) {
  testsupport::TempFolder folder;
  // The raw pointer is handed to a juce::var below, which holds it by reference count, so there is
  // no delete.
  auto* layout = new juce::DynamicObject;
  layout->setProperty("columns", juce::Array<juce::var>{1, 2, 3});
  layout->setProperty("name", "wide \"view\"");
  const juce::var values[] = {true, 42, 0.25, "text\nwith line", juce::var(layout)};
  {
    rk::PreferencesSet prefs;
    // The defaults are void, so each setValue that follows is a real change and has to return
    // true.
    for (int i = 0; i < 5; ++i) prefs.addPreference(i, "key" + juce::String(i), juce::var(), false);
    prefs.setFile(prefsFile(folder));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(prefs.setValue(i, values[i], false, false)) << i;
  }  // the destructor saves
  juce::PropertiesFile::Options options;
  {
    juce::PropertiesFile stored(prefsFile(folder), options);
    EXPECT_EQ(stored.getValue("key0"), "true");
    EXPECT_EQ(stored.getValue("key1"), "42");
    EXPECT_EQ(stored.getValue("key3"), "\"text\\nwith line\"");
    EXPECT_TRUE(stored.getValue("key4").containsChar('\n')) << "JSON as JUCE writes it, not on one line";
  }
  rk::PreferencesSet back;
  for (int i = 0; i < 5; ++i) back.addPreference(i, "key" + juce::String(i), juce::var(), false);
  back.setFile(prefsFile(folder));
  back.load();
  // Compared as JSON text because juce::var compares objects by identity, and the layout read back
  // is a different object from the one stored.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(juce::JSON::toString(back.getValue(i)), juce::JSON::toString(values[i])) << i;
  EXPECT_TRUE((bool)back.getValue(0));
  EXPECT_EQ(back.getValue(4)["name"].toString(), "wide \"view\"");
  // Without a file, load and save do nothing.
  rk::PreferencesSet loose;
  loose.addPreference(1, "key1", 7, true);
  loose.load();
  EXPECT_EQ((int)loose.getValue(1), 7);
}

TEST(PreferencesSet, switchCarerFollowsThePreferenceWithoutClicking) {
  rk::PreferencesSet prefs;
  prefs.addPreference(1, "tooltips", false, false);
  juce::ToggleButton button;
  int clicks = 0;
  // Counts clicks, to tell a silent update by the carer from one that would run the button's own
  // handler.
  button.onClick = [&] { ++clicks; };
  rk::PreferencesSet::SwitchCarer carer(prefs, 1, button);
  carer.refresh();
  EXPECT_FALSE(button.getToggleState());
  EXPECT_TRUE(prefs.setValue(1, true, false, true));
  EXPECT_TRUE(button.getToggleState());
  EXPECT_EQ(clicks, 0);
  // Another value leaves the button alone.
  prefs.setValue(1, "maybe", false, true);
  EXPECT_TRUE(button.getToggleState());
  // A click through the widget sets the preference.
  button.setToggleState(false, juce::sendNotificationSync);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE((bool)prefs.getValue(1));
  // The value was "maybe", which converts to false as well, so the line above would pass even if
  // the click had stored nothing. The type check proves that a real boolean replaced the text.
  EXPECT_TRUE(prefs.getValue(1).isBool());

  rk::PreferencesSet::SwitchCarer custom(prefs, 1, button);
  // The first argument is the off value and the second the on value, so "yes" switches on the
  // button that the click left off.
  custom.setValues("no", "yes");
  prefs.setValue(1, "yes", false, true);
  EXPECT_TRUE(button.getToggleState());
}

TEST(PreferencesSet, comboBoxCarerSelectsByIdOrIndex) {
  testsupport::TempFolder folder;
  rk::PreferencesSet prefs;
  prefs.addPreference(1, "scale", 20, false);
  prefs.setFile(prefsFile(folder));
  juce::ComboBox combo;
  combo.addItem("one", 10);
  combo.addItem("two", 20);
  combo.addItem("three", 30);
  rk::PreferencesSet::ComboBoxCarer carer(prefs, 1, combo);
  // The stored number is now matched against item ids: 20 selects "two", whatever its position in
  // the list.
  carer.setUseItemIds(true);
  carer.setSaveOnChange(true);
  carer.refresh();
  EXPECT_EQ(combo.getSelectedId(), 20);
  prefs.setValue(1, 99, false, true);  // no item has it
  // Id 0 is how a ComboBox reports that nothing is selected.
  EXPECT_EQ(combo.getSelectedId(), 0);
  combo.setSelectedId(30, juce::sendNotificationSync);
  EXPECT_EQ((int)prefs.getValue(1), 30);
  {
    // Read while the set is still alive, so the 30 can only come from the save on change, not from
    // the destructor.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile stored(prefsFile(folder), options);
    EXPECT_EQ(stored.getValue("scale"), "30") << "saved on change";
  }
  // From here the number is a position: 0 selects "one", and choosing the second item stores 1
  // instead of its id 20.
  carer.setUseItemIds(false);
  prefs.setValue(1, 0, false, true);
  EXPECT_EQ(combo.getSelectedItemIndex(), 0);
  combo.setSelectedItemIndex(1, juce::sendNotificationSync);
  EXPECT_EQ((int)prefs.getValue(1), 1);
}

// Each member's initial value doubles as its default, since a key missing from the file leaves the
// member as it is. The using declarations open two store methods so that the tests can call them.
class ProductPreferences : public rk::PreferencesManagerBase {
 public:
  bool metronome = true;
  int tempo = 120;
  float volume = 0.5f;
  juce::int64 lastCheck = 0;
  juce::String skin = "dark";
  juce::File lastFolder;
  juce::StringArray stored;
  int reads = 0;

  using rk::PreferencesManagerBase::storeFile;
  using rk::PreferencesManagerBase::storeInt64;

 protected:
  void preferenceStored(const juce::String& key) override { stored.add(key); }
  void readPreferences(bool) override {
    ++reads;
    readBool(metronome, "metronome");
    readInt(tempo, "tempo");
    readFloat(volume, "volume");
    readInt64(lastCheck, "lastCheck");
    readString(skin, "skin");
    readFile(lastFolder, "lastFolder");
  }
};

TEST(PreferencesManagerBase, writesDefaultsAndStoresTypedValues) {
  testsupport::TempFolder folder;
  const juce::File file(juce::String(folder / "product.xml"));
  {
    ProductPreferences p;
    p.setFile(file, false);
    EXPECT_EQ(p.reads, 1);
    ASSERT_TRUE(file.existsAsFile()) << "the defaults are written at once";
    // The number does not fit in 32 bits, so it would come back altered if it passed through an
    // int. Storing it again returns false and adds no second entry to `stored`.
    EXPECT_TRUE(p.storeInt64(p.lastCheck, 1234567890123LL, "lastCheck", true));
    EXPECT_FALSE(p.storeInt64(p.lastCheck, 1234567890123LL, "lastCheck", true));
    // The last argument is false, so the value is stored without preferenceStored being called;
    // that is why only "lastCheck" is recorded.
    EXPECT_TRUE(p.storeFile(p.lastFolder, juce::File("/tmp/mixes"), "lastFolder", false));
    EXPECT_EQ(p.stored, juce::StringArray("lastCheck"));
  }
  juce::PropertiesFile::Options options;
  {
    juce::PropertiesFile raw(file, options);
    EXPECT_EQ(raw.getValue("tempo"), "120");
    EXPECT_EQ(raw.getValue("lastCheck"), "1234567890123");
    EXPECT_EQ(raw.getValue("lastFolder"), "/tmp/mixes");
    // Edited behind the class's back, to values that differ from the defaults 120 and true, so the
    // new object can only get them from the file.
    raw.setValue("tempo", 98);
    raw.setValue("metronome", false);
    raw.save();
  }
  ProductPreferences back;
  back.setFile(file, true);
  EXPECT_EQ(back.tempo, 98);
  EXPECT_FALSE(back.metronome);
  EXPECT_FLOAT_EQ(back.volume, 0.5f);
  EXPECT_EQ(back.lastCheck, 1234567890123LL);
  EXPECT_EQ(back.skin, "dark");
  EXPECT_EQ(back.lastFolder, juce::File("/tmp/mixes"));
  // An empty File detaches the object from its properties file.
  back.setFile(juce::File(), false);
  EXPECT_EQ(back.getPropertiesFile(), nullptr);
}

}  // namespace
