#include <gtest/gtest.h>

#include "framework/plugin/presets/preferences_set.h"
#include "tests/support/temp_folder.h"

namespace {

struct Counter : rk::PreferencesSet::Listener {
  std::vector<int> ids;
  void preferenceChanged(rk::PreferencesSet&, int id) override { ids.push_back(id); }
};

TEST(PreferencesSet, storesJsonTextsAndLeavesUndeclaredKeysAlone) {
  testsupport::TempFolder folder;
  const juce::File file(juce::String(folder / "preferences.xml"));
  {
    juce::PropertiesFile::Options options;
    juce::PropertiesFile seed(file, options);
    seed.setValue("foreign", "kept");
    seed.setValue("size", "12");
    seed.setValue("broken", "{not json");
    seed.save();
  }
  rk::PreferencesSet prefs;
  prefs.addPreference(1, "size", 3, false);
  prefs.addPreference(2, "path", "a \"b\"", false);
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
  EXPECT_EQ(stored.getValue("path"), "\"a \\\"b\\\"\"");
  EXPECT_FALSE(stored.containsKey("99"));
}

TEST(PreferencesSet, setValueNotifiesOnlyRealChangesOfDeclaredIds) {
  rk::PreferencesSet prefs;
  Counter counter;
  prefs.addListener(&counter);
  prefs.addListener(&counter);
  prefs.addPreference(5, "flag", true, false);
  EXPECT_FALSE(prefs.setValue(5, true, false, true));
  EXPECT_FALSE(prefs.setValue(6, 1, false, true));
  EXPECT_TRUE(prefs.setValue(5, false, false, true));
  EXPECT_TRUE(prefs.setValue(5, true, false, false));
  EXPECT_EQ(counter.ids, std::vector<int>{5});
  prefs.removeListener(&counter);
}

}  // namespace
