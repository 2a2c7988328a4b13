#pragma once
// The one object per process that every plug-in instance of the product shares: its
// folders, the installation check, the resource repository, the framework preferences,
// the user and factory bank databases, an optional product object and the tooltips.

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/util/component_utils.h"
#include "framework/plugin/presets/preferences_set.h"
#include "framework/plugin/presets/preset_manager.h"

namespace rk {

// Names the product's folders. Each base folder is a system location unless set: tests
// and tools point them at folders of their own.
struct ProductInfo {
  juce::String companyFolderName;
  juce::String productFolderName;
  bool usesCommonDocuments = false;
  juce::File commonDocumentsBase;  // empty: the shared documents location
  juce::File commonDataBase;       // empty: the shared application data location
  juce::File userDataBase;         // empty: the user's application data location

  juce::File getCommonDocumentsFolder() const;
  juce::File getCommonDataFolder() const;
  juce::File getUserDataRoot() const;
  juce::File getUserDataFolder() const;
};

class PluginResources {
 public:
  static constexpr const char* kProductName = "Zentorum";
  static constexpr const char* kVersionText = "0.20.2.5";
  enum PreferenceId {
    kConfirmOverwritingPreset = 0x1000000,
    kConfirmLosingChanges = 0x1000001,
    kLastDialogDirectory = 0x1000002,
    kShowTooltips = 0x1000003,
  };

  struct Settings {
    ProductInfo product;
    int numFixedPresetSlots = 0;
    bool seedUserDatabase = false;
    bool checkInstallation = false;
  };

  // Whatever a product keeps process-wide; the framework only owns it.
  class ProductObject {
   public:
    virtual ~ProductObject() = default;
  };

  explicit PluginResources(const Settings& settings);
  virtual ~PluginResources();
  PluginResources(const PluginResources&) = delete;
  PluginResources& operator=(const PluginResources&) = delete;

  static PluginResources* getInstance();
  static bool isInstanceInitialised();
  static const juce::String& getLastErrorMessage();
  // Deletes the process instance, initialised or not, so that a later plug-in core can
  // build and initialise a fresh one (a failed start-up must not stay "the" instance).
  static void deleteInstance();

  bool initialise();
  bool isInitialised() const { return initialised_; }

  StuffRepository* getStuffRepository() const { return repository_.get(); }
  PreferencesSet* getPreferences() const { return preferences_.get(); }
  PresetManager* getUserPresetManager() const { return userDatabase_.get(); }
  PresetManager* getFactoryPresetManager() const { return factoryDatabase_.get(); }
  ProductObject* getProductObject() const { return productObject_.get(); }
  juce::File getCommonDataFolder() const { return info_.getCommonDataFolder(); }
  juce::File getCommonDocumentsFolder() const { return info_.getCommonDocumentsFolder(); }
  juce::File getUserDataFolder() const { return info_.getUserDataFolder(); }
  juce::File getUserDataRoot() const { return info_.getUserDataRoot(); }
  float getDisplayScale() const { return displayScale_; }
  int getRoundedDisplayScale() const { return roundedDisplayScale_; }

  // Answers the start-up's question whether to replace a file that stands where one of
  // the product's folders should be; without one the user is asked in a dialog.
  void setReplaceFileConfirmation(ConfirmReplaceFile confirm) { confirmReplaceFile_ = std::move(confirm); }

  void setShowTooltips(bool show, juce::LookAndFeel* lookAndFeel);
  bool areTooltipsShown() const { return tooltipWindow_ != nullptr; }

 protected:
  virtual bool fillRepository(StuffRepository&) { return true; }
  virtual void repositoryFilled(StuffRepository&) {}
  virtual void repositoryReady(StuffRepository&) {}
  virtual void addPreferences(PreferencesSet&) {}
  virtual std::unique_ptr<ProductObject> createProductObject() { return nullptr; }
  virtual bool finishInitialisation() { return true; }

 private:
  bool fail(const juce::String& message);
  bool ensureFolder(const juce::File& folder) const;

  ProductInfo info_;
  int numFixedPresetSlots_;
  bool seedUserDatabase_;
  bool checkInstallation_;
  bool initialised_ = false;
  std::unique_ptr<StuffRepository> repository_;
  std::unique_ptr<ProductObject> productObject_;
  std::unique_ptr<PreferencesSet> preferences_;
  std::unique_ptr<PresetManager> userDatabase_;
  std::unique_ptr<PresetManager> factoryDatabase_;
  std::unique_ptr<juce::TooltipWindow> tooltipWindow_;
  ConfirmReplaceFile confirmReplaceFile_;
  float displayScale_ = 1.0f;
  int roundedDisplayScale_ = 1;
};

}  // namespace rk
