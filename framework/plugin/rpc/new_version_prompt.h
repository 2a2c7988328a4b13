#pragma once
// The prompt that offers a newer version of the product: it asks the engine firm's
// service in the background and shows itself only when a version is offered that the
// user neither postponed ("Not now", one day) nor skipped for good ("Skip this version").
// The answers are kept in the caller's preferences file under a key naming both the
// running and the offered version. On screen it is the content of a plug-in dialog,
// which owns it from then on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "framework/gui/editor/component_container.h"
#include "framework/plugin/rpc/castrell_server.h"

namespace rk {

class NewVersionAvailableComponent : public ComponentContainer,
                                     public CastrellServer::Listener,
                                     public juce::Button::Listener,
                                     public juce::AsyncUpdater {
 public:
  static constexpr int64_t kPostponeMs = 86400000;
  static constexpr const char* kPreferencePrefix = "nextUpdateFrom_0.20.2.5_To_";
  static constexpr const char* kDialogTitle = "New version available";
  // The dialog's modal id, by which other code recognises it as the current modal window.
  static constexpr int kModalId = 5;

  // Creates the prompt on the heap; it starts the check and, unless there is something
  // to offer, deletes itself.
  static void checkForNewVersion(int productCode, const juce::File& preferencesFile, juce::Component* parent);

  // `startCheck` false leaves the check to the caller (tests answer it themselves).
  NewVersionAvailableComponent(int productCode, const juce::File& preferencesFile, juce::Component* parent,
                               bool startCheck = true);
  ~NewVersionAvailableComponent() override;

  void newProductVersionChecked(CastrellServer* server, const juce::Result& result,
                                const NewProductVersionInfo& info) override;
  void buttonClicked(juce::Button* button) override;
  void handleAsyncUpdate() override;

  CastrellServer& getServer() { return server_; }
  const juce::String& getPreferenceKey() const { return preferenceKey_; }
  juce::PropertiesFile& getPreferences() { return *preferences_; }
  juce::Label& getTextLabel() { return *textLabel_; }
  juce::TextEditor& getChangelogText() { return *changelogText_; }
  juce::TextButton& getYesButton() { return *yesButton_; }
  juce::TextButton& getNotNowButton() { return *notNowButton_; }
  juce::TextButton& getSkipVersionButton() { return *skipVersionButton_; }
  bool isShown() const { return shown_; }

  // How the prompt is put on screen (by default a plug-in dialog centred over the
  // parent, which then owns the prompt); null restores the default.
  using Launcher = std::function<void(NewVersionAvailableComponent&, juce::Component* parent)>;
  static void setLauncher(Launcher launcher);

 private:
  void deleteLater() { triggerAsyncUpdate(); }
  void placeButtons(int top);

  juce::WeakReference<juce::Component> parent_;
  CastrellServer server_;
  NewProductVersionInfo info_;
  std::unique_ptr<juce::PropertiesFile> preferences_;
  juce::String preferenceKey_;
  // Registered in the container, which deletes them.
  juce::Label* textLabel_ = nullptr;
  juce::TextEditor* changelogText_ = nullptr;
  juce::TextButton* yesButton_ = nullptr;
  juce::TextButton* notNowButton_ = nullptr;
  juce::TextButton* skipVersionButton_ = nullptr;
  bool shown_ = false;
};

}  // namespace rk
