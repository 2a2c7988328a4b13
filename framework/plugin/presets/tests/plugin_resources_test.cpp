/*
 * Exercises the start-up of the process-wide PluginResources object against data folders built
 * under a temporary root. Each test prepares the folders, version file or factory database it
 * needs, then calls initialise and checks the outcome through the instance, the static error
 * message and the files left on disk. A subclass logs the virtual hooks so their order can be
 * compared. Because the first living object becomes the instance, a test has to destroy its
 * objects before a later one can take that place.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_inspector.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "framework/plugin/presets/tests/preset_test_support.h"

namespace {

using rk::PluginResources;

// Every data folder of the product under one temporary folder.
struct Folders {
  // Must stay declared before `base`, whose initialiser reads the path; members are initialised in
  // declaration order.
  testsupport::TempFolder root;
  juce::File base{juce::String(root.path())};
  PluginResources::Settings settings(bool checkInstallation = false, bool seed = false) const {
    PluginResources::Settings s;
    s.product.companyFolderName = "Harbeck";
    s.product.productFolderName = "Zentorum";
    s.product.commonDataBase = base.getChildFile("common");
    s.product.userDataBase = base.getChildFile("user");
    s.product.commonDocumentsBase = base.getChildFile("docs");
    s.checkInstallation = checkInstallation;
    s.seedUserDatabase = seed;
    return s;
  }
  juce::File commonData() const { return base.getChildFile("common/Harbeck/Zentorum"); }
  juce::File userData() const { return base.getChildFile("user/Harbeck/Zentorum"); }
  // Also creates the common data folder, so a test that calls this needs no separate step for it.
  void install(const char* version) const {
    commonData().createDirectory();
    commonData().getChildFile("installation-info.xml")
        .replaceWithText(juce::String("<info installedVersion=\"") + version + "\"/>");
  }
};

// Logs each overridden hook by a short name in call order. Setting `fillResult` to false before
// initialise makes the repository step report failure.
struct Recording : PluginResources {
  using PluginResources::PluginResources;
  std::vector<std::string> hooks;
  bool fillResult = true;
  bool fillRepository(rk::StuffRepository&) override {
    hooks.push_back("fill");
    return fillResult;
  }
  void repositoryFilled(rk::StuffRepository&) override { hooks.push_back("filled"); }
  void repositoryReady(rk::StuffRepository&) override { hooks.push_back("ready"); }
  void addPreferences(rk::PreferencesSet& p) override {
    hooks.push_back("prefs");
    // Id 1 with default 42 is what the start-up test later looks for, both by key in the saved
    // file and by value through the preferences object.
    p.addPreference(1, "productThing", 42, false);
  }
  std::unique_ptr<ProductObject> createProductObject() override {
    hooks.push_back("product");
    return std::make_unique<ProductObject>();
  }
  bool finishInitialisation() override {
    hooks.push_back("finish");
    return true;
  }
};

TEST(PluginResources, folderPathsFollowTheProductInfo) {
  Folders f;
  auto s = f.settings();
  EXPECT_EQ(s.product.getCommonDataFolder(), f.commonData());
  EXPECT_EQ(s.product.getUserDataFolder(), f.userData());
  EXPECT_EQ(s.product.getUserDataRoot(), f.base.getChildFile("user/Harbeck"));
  // Without the opt-in flag the answer is an empty File, even though a documents base was set.
  EXPECT_EQ(s.product.getCommonDocumentsFolder(), juce::File());
  s.product.usesCommonDocuments = true;
  EXPECT_EQ(s.product.getCommonDocumentsFolder(), f.base.getChildFile("docs/Harbeck/Zentorum"));
  // Only the two names are given, so the base folders stay unset and the user root must fall back
  // to the system's application data folder.
  rk::ProductInfo system{"Harbeck", "Zentorum"};
  EXPECT_EQ(system.getUserDataRoot(),
            juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Harbeck"));
}

TEST(PluginResources, firstInstanceWinsAndDestructionClearsIt) {
  Folders f;
  // Raw pointers, because the order of destruction is the subject: deleting the later object must
  // leave the instance alone, and deleting the first must clear it.
  auto* first = new PluginResources(f.settings());
  auto* second = new PluginResources(f.settings());
  EXPECT_EQ(PluginResources::getInstance(), first);
  delete second;
  EXPECT_EQ(PluginResources::getInstance(), first);
  EXPECT_FALSE(PluginResources::isInstanceInitialised());
  delete first;
  EXPECT_EQ(PluginResources::getInstance(), nullptr);
}

TEST(PluginResources, initialiseRunsHooksInOrderAndOpensBothDatabases) {
  Folders f;
  f.install("0.20.2.5");
  // The factory database has to exist beforehand, as it is opened read-only; the user database is
  // left out to show that start-up creates it.
  ASSERT_TRUE(rk::PresetManager::createDatabase(f.commonData().getChildFile("factory-presets.db")));
  Recording resources(f.settings(true));
  ASSERT_TRUE(resources.initialise()) << PluginResources::getLastErrorMessage();
  EXPECT_TRUE(PluginResources::isInstanceInitialised());
  EXPECT_EQ(resources.hooks, (std::vector<std::string>{"fill", "filled", "ready", "prefs", "product", "finish"}));
  EXPECT_TRUE(resources.getFactoryPresetManager()->isOpen());
  EXPECT_FALSE(resources.getFactoryPresetManager()->isWritable());
  EXPECT_TRUE(resources.getUserPresetManager()->isWritable());
  EXPECT_TRUE(f.userData().getChildFile("presets.db").existsAsFile());
  EXPECT_NE(resources.getProductObject(), nullptr);
  // Read straight from disk while the object is alive, so the framework's and the product's
  // defaults must have been saved during initialise and not on destruction.
  const juce::String prefs = f.userData().getChildFile("preferences.xml").loadFileAsString();
  for (const char* key : {"confirmOverwritingPreset", "confirmLosingChanges", "lastDialogDirectory",
                          "showTooltips", "productThing"})
    EXPECT_TRUE(prefs.contains(key)) << key;
  EXPECT_EQ((int)resources.getPreferences()->getValue(1), 42);
  EXPECT_FALSE(resources.initialise()) << "second call refused";
  // Still six entries: the refused call ran no hook a second time.
  EXPECT_EQ(resources.hooks.size(), 6u);
  // The developers' inspector offers the process repository's typefaces and looks.
  EXPECT_EQ(rk::ComponentInspectorPanel::getStuffRepository(), resources.getStuffRepository());
}

TEST(PluginResources, startupFailuresSayWhatIsWrong) {
  Folders f;
  {
    // Nothing has created the common data folder yet, so start-up stops there, but only after the
    // user folder was made.
    PluginResources resources(f.settings());
    EXPECT_FALSE(resources.initialise());
    EXPECT_EQ(PluginResources::getLastErrorMessage(),
              "Unable to access this folder:\n" + f.commonData().getFullPathName() +
                  "\nRepeat installation to fix the problem");
    EXPECT_TRUE(f.userData().isDirectory()) << "the user folder is created first";
  }
  // The folder now exists without a version file; with the installation check on, that counts as a
  // damaged installation.
  f.commonData().createDirectory();
  {
    PluginResources resources(f.settings(true));
    EXPECT_FALSE(resources.initialise());
    EXPECT_EQ(PluginResources::getLastErrorMessage(),
              "Installation seems to be corrupted.\nRe-run the installer to fix the problem.");
  }
  struct Case {
    const char* installed;
    const char* toRun;
  } cases[] = {{"0.20.3", "0.20.3"}, {"0.20.1", "0.20.2.5"}, {"0.20.2.2147483648", "0.20.2.2147483648"}};
  for (const auto& c : cases) {
    f.install(c.installed);
    PluginResources resources(f.settings(true));
    EXPECT_FALSE(resources.initialise());
    EXPECT_EQ(PluginResources::getLastErrorMessage(),
              juce::String("Zentorum cannot be loaded because this is version 0.20.2.5, while the latest "
                           "version installed on your system is ") +
                  c.installed + ".\n\nRun the Zentorum " + c.toRun + " installer to fix the problem.");
  }
  // A file where the user folder must be: the user is asked, in the product's name,
  // whether to replace it; refused, start-up fails and the file stays.
  Folders g;
  g.commonData().createDirectory();
  // Only the parent is created, which leaves the last path component free to be occupied by a
  // plain file.
  g.userData().getParentDirectory().createDirectory();
  g.userData().replaceWithText("in the way");
  std::vector<juce::String> asked;
  bool answer = false;
  // Captures by reference, so the same callback refuses in the first attempt and agrees once
  // `answer` is changed, while `asked` counts the questions of both.
  const auto confirm = [&](const juce::String& title, const juce::String& message) {
    asked.push_back(title + "|" + message);
    return answer;
  };
  {
    PluginResources blocked(g.settings());
    blocked.setReplaceFileConfirmation(confirm);
    EXPECT_FALSE(blocked.initialise());
    EXPECT_EQ(PluginResources::getLastErrorMessage(),
              "Unable to create or access this folder:\n" + g.userData().getFullPathName());
    EXPECT_TRUE(g.userData().existsAsFile());
  }
  // One question per attempt: one after the refusal, and two in total after the accepted retry.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Zentorum alert!|The following path must be a folder, but it appears to be a file instead:\n" +
                          g.userData().getFullPathName() + "\nDelete the file and create the folder in its place?");
  answer = true;
  PluginResources replaced(g.settings());
  replaced.setReplaceFileConfirmation(confirm);
  EXPECT_TRUE(replaced.initialise());
  EXPECT_TRUE(g.userData().isDirectory());
  EXPECT_EQ(asked.size(), 2u);
}

TEST(PluginResources, failedInstanceIsDeletedSoALaterCoreCanRetry) {
  Folders f;
  f.commonData().createDirectory();
  // Allocated with new because deleteInstance destroys it; a stack object would be destroyed
  // twice.
  auto* failing = new Recording(f.settings());
  failing->fillResult = false;
  EXPECT_FALSE(failing->initialise());
  // A failed fill leaves no half-built repository behind, while the object itself remains the
  // instance until it is deleted.
  EXPECT_EQ(failing->getStuffRepository(), nullptr);
  EXPECT_FALSE(PluginResources::isInstanceInitialised());
  PluginResources::deleteInstance();
  EXPECT_EQ(PluginResources::getInstance(), nullptr);
  // With the slot empty again, this object becomes the instance on construction, before it is
  // initialised.
  auto* retry = new Recording(f.settings());
  EXPECT_EQ(PluginResources::getInstance(), retry);
  EXPECT_TRUE(retry->initialise());
  EXPECT_TRUE(PluginResources::isInstanceInitialised());
  PluginResources::deleteInstance();
  EXPECT_EQ(PluginResources::getInstance(), nullptr);
}

TEST(PluginResources, seedsTheUserDatabaseFromTheFactoryOnlyWhenMissing) {
  Folders f;
  f.commonData().createDirectory();
  const juce::File factoryFile = f.commonData().getChildFile("factory-presets.db");
  ASSERT_TRUE(rk::PresetManager::createDatabase(factoryFile));
  {
    // The inner block destroys this manager before PluginResources opens and copies the same file.
    rk::PresetManager factory("Zentorum", 0, factoryFile);
    ASSERT_TRUE(factory.open(true, false));
    ASSERT_TRUE(factory.insertNewBank(-1, "Factory", "", false));
  }
  {
    PluginResources resources(f.settings(false, true));
    ASSERT_TRUE(resources.initialise());
    ASSERT_EQ(resources.getUserPresetManager()->getNumBanks(), 1);
    EXPECT_EQ(resources.getUserPresetManager()->getBankName(0), "Factory");
    // The new name marks the user's copy: if the second start seeded again, bank 0 would read
    // "Factory" instead of "Mine".
    ASSERT_TRUE(resources.getUserPresetManager()->renameBank(0, "Mine", false));
  }
  PluginResources again(f.settings(false, true));
  ASSERT_TRUE(again.initialise());
  EXPECT_EQ(again.getUserPresetManager()->getBankName(0), "Mine") << "existing file kept";
}

TEST(PluginResources, brokenDatabasesStayClosedWithoutFailingStartup) {
  Folders f;
  f.commonData().createDirectory();
  // 4096 bytes of "x" lack the SQLite file header, so the factory file cannot be opened as a
  // database. Seeding is off, so the user database does not depend on it.
  f.commonData().getChildFile("factory-presets.db").replaceWithText(juce::String::repeatedString("x", 4096));
  PluginResources resources(f.settings());
  ASSERT_TRUE(resources.initialise());
  EXPECT_FALSE(resources.getFactoryPresetManager()->isOpen());
  EXPECT_TRUE(resources.getUserPresetManager()->isOpen());
}

TEST(PluginResources, tooltipWindowIsCreatedOnce) {
  // Declared first so that JUCE's message manager exists before the tooltip window is made and is
  // still there when `resources` is destroyed.
  juce::ScopedJuceInitialiser_GUI gui;
  Folders f;
  PluginResources resources(f.settings());
  EXPECT_FALSE(resources.areTooltipsShown());
  resources.setShowTooltips(true, nullptr);
  EXPECT_TRUE(resources.areTooltipsShown());
  // Repeating the request must be harmless, and the single hide below must be enough to undo both.
  resources.setShowTooltips(true, nullptr);
  EXPECT_TRUE(resources.areTooltipsShown());
  resources.setShowTooltips(false, nullptr);
  EXPECT_FALSE(resources.areTooltipsShown());
  EXPECT_GE(resources.getRoundedDisplayScale(), 1);
}

}  // namespace
