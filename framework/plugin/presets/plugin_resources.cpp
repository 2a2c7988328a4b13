/*
 * Starts up and tears down the resources shared by a product's plug-in instances. The first object
 * constructed becomes the process instance; initialise() then checks the folders and the
 * installation, and builds the repository, the preferences, the product object and the two
 * databases in that order. A failed step ends the start-up with false, and the failures found here
 * leave their text in one process-wide message. Virtual hooks let a product add its own parts
 * between the steps.
 */
#include "framework/plugin/presets/plugin_resources.h"

#include "framework/gui/editor/component_inspector.h"
#include "framework/gui/util/text_utils.h"
#include "text/document_text.h"

namespace rk {

namespace {

// Set by the first constructor and cleared by that same object's destructor; a further object made
// meanwhile leaves it alone.
PluginResources* processInstance = nullptr;

// Kept outside the instance, so the reason for a failed start-up can still be read after
// deleteInstance().
juce::String& lastErrorMessage() {
  static juce::String message;
  return message;
}

juce::File baseOr(const juce::File& base, juce::File::SpecialLocationType location) {
  return base != juce::File() ? base : juce::File::getSpecialLocation(location);
}

}  // namespace

// An empty File when the product has no such folder.
juce::File ProductInfo::getCommonDocumentsFolder() const {
  if (!usesCommonDocuments) return {};
  return baseOr(commonDocumentsBase, juce::File::commonDocumentsDirectory)
      .getChildFile(companyFolderName)
      .getChildFile(productFolderName);
}

juce::File ProductInfo::getCommonDataFolder() const {
  return baseOr(commonDataBase, juce::File::commonApplicationDataDirectory)
      .getChildFile(companyFolderName)
      .getChildFile(productFolderName);
}

juce::File ProductInfo::getUserDataRoot() const {
  return baseOr(userDataBase, juce::File::userApplicationDataDirectory).getChildFile(companyFolderName);
}

juce::File ProductInfo::getUserDataFolder() const { return getUserDataRoot().getChildFile(productFolderName); }

PluginResources::PluginResources(const Settings& settings)
    : info_(settings.product),
      numFixedPresetSlots_(settings.numFixedPresetSlots),
      seedUserDatabase_(settings.seedUserDatabase),
      checkInstallation_(settings.checkInstallation) {
  // The display list needs the message system; without it the scale stays 1.
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
      displayScale_ = (float)display->scale;
  // The whole-number scale: 1.25 gives 1 and 1.75 gives 2.
  roundedDisplayScale_ = juce::roundToInt(displayScale_);
  if (processInstance == nullptr) processInstance = this;
}

PluginResources::~PluginResources() {
  if (processInstance == this) processInstance = nullptr;
  tooltipWindow_.reset();
  factoryDatabase_.reset();
  userDatabase_.reset();
  preferences_.reset();
  productObject_.reset();
  // The inspector holds a plain pointer, so it must let go before the repository is destroyed. A
  // repository set by another object is left in place.
  if (ComponentInspectorPanel::getStuffRepository() == repository_.get())
    ComponentInspectorPanel::setStuffRepository(nullptr);
  repository_.reset();
}

PluginResources* PluginResources::getInstance() { return processInstance; }

bool PluginResources::isInstanceInitialised() {
  return processInstance != nullptr && processInstance->initialised_;
}

const juce::String& PluginResources::getLastErrorMessage() { return lastErrorMessage(); }

// Harmless without an instance; otherwise the destructor clears the pointer, which makes room for
// the next object.
void PluginResources::deleteInstance() { delete processInstance; }

// Gives false every time, so a failing step can store its message and return in one statement.
bool PluginResources::fail(const juce::String& message) {
  lastErrorMessage() = message;
  return false;
}

bool PluginResources::ensureFolder(const juce::File& folder) const {
  if (confirmReplaceFile_) return ensureFolderExists(folder, kProductName, confirmReplaceFile_);
  return ensureFolderExists(folder, kProductName);
}

bool PluginResources::initialise() {
  // A second call after a successful start also gives false; isInitialised() tells the two cases
  // apart. After a failure the call may be repeated.
  if (initialised_) return false;

  const juce::File userFolder = getUserDataFolder();
  if (!ensureFolder(userFolder))
    return fail("Unable to create or access this folder:\n" + userFolder.getFullPathName());
  if (info_.usesCommonDocuments) {
    const juce::File documents = getCommonDocumentsFolder();
    if (!ensureFolder(documents))
      return fail("Unable to create or access this folder:\n" + documents.getFullPathName());
  }
  // Unlike the user's folder, this one is merely looked for, since it comes with the installation.
  const juce::File commonData = getCommonDataFolder();
  if (!commonData.isDirectory())
    return fail("Unable to access this folder:\n" + commonData.getFullPathName() +
                "\nRepeat installation to fix the problem");

  if (checkInstallation_) {
    const auto info =
        velmor::parseCheckedXml(commonData.getChildFile("installation-info.xml"), velmor::kMaxOutsideXmlDepth, nullptr);
    if (info == nullptr)
      return fail("Installation seems to be corrupted.\nRe-run the installer to fix the problem.");
    const juce::String installed = info->getStringAttribute("installedVersion");
    if (installed != kVersionText) {
      const juce::String newer = compareVersionStrings(kVersionText, installed) > 0 ? kVersionText : installed;
      return fail(juce::String(kProductName) + " cannot be loaded because this is version " +
                  kVersionText + ", while the latest version installed on your system is " +
                  installed + ".\n\nRun the " + kProductName + " " + newer +
                  " installer to fix the problem.");
    }
  }

  repository_ = std::make_unique<StuffRepository>();
  if (!fillRepository(*repository_)) {
    repository_.reset();
    return false;
  }
  repositoryFilled(*repository_);
  repositoryReady(*repository_);
  // The developers' component inspector offers the repository's typefaces and looks.
  ComponentInspectorPanel::setStuffRepository(repository_.get());

  // Preferences are declared before load(), which reads declared keys and no others; the product's
  // hook therefore runs before it too. The save() afterwards writes the defaults of keys the file
  // did not have yet.
  preferences_ = std::make_unique<PreferencesSet>();
  preferences_->addPreference(kConfirmOverwritingPreset, "confirmOverwritingPreset", true, false);
  preferences_->addPreference(kConfirmLosingChanges, "confirmLosingChanges", true, false);
  preferences_->addPreference(
      kLastDialogDirectory, "lastDialogDirectory",
      juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getFullPathName(), false);
  preferences_->addPreference(kShowTooltips, "showTooltips", true, false);
  addPreferences(*preferences_);
  preferences_->setFile(userFolder.getChildFile("preferences.xml"));
  preferences_->load();
  preferences_->save();

  // Created once the repository and the preferences are ready, but before either database exists.
  productObject_ = createProductObject();

  const juce::File factoryFile = commonData.getChildFile("factory-presets.db");
  const juce::File userFile = userFolder.getChildFile("presets.db");
  // An existing user database is never replaced. The copy must come before createDatabase() below,
  // which would otherwise put a new database in its place.
  if (seedUserDatabase_ && !userFile.exists() && factoryFile.existsAsFile())
    factoryFile.copyFileTo(userFile);

  // A database that cannot be opened stays closed; the editor tells the user later.
  factoryDatabase_.reset();
  factoryDatabase_ = std::make_unique<PresetManager>(kProductName, numFixedPresetSlots_, factoryFile);
  factoryDatabase_->open(false, true);
  userDatabase_.reset();
  userDatabase_ = std::make_unique<PresetManager>(kProductName, numFixedPresetSlots_, userFile);
  // Reached without a file when seeding is off, when there is no factory file or when the copy
  // failed.
  if (!userFile.exists()) PresetManager::createDatabase(userFile);
  userDatabase_->open(true, true);

  // When the hook refuses, the object counts as uninitialised although its parts stay alive until
  // destruction.
  initialised_ = finishInitialisation();
  return initialised_;
}

void PluginResources::setShowTooltips(bool show, juce::LookAndFeel* lookAndFeel) {
  // The window's existence is the state itself, so asking again for tooltips already shown does
  // not apply a different look.
  if (show == areTooltipsShown()) return;
  if (!show) {
    tooltipWindow_.reset();
    return;
  }
  // Without a parent component the window serves the whole desktop; a tip appears after 700 ms.
  tooltipWindow_ = std::make_unique<juce::TooltipWindow>(nullptr, 700);
  if (lookAndFeel != nullptr) tooltipWindow_->setLookAndFeel(lookAndFeel);
}

}  // namespace rk
