/*
 * Connects an editor content to the core and reports preset database trouble at start-up. The
 * constructor merges factory banks if asked and if both databases are open, keeps the count to
 * announce, registers with the core and schedules handleAsyncUpdate(), which shows the messages
 * and then calls the hook for derived classes. The once flags and the file revealer are shared by
 * the whole process, while the bank count belongs to one content.
 */
#include "framework/plugin/editor/plugin_editor_component.h"

#include <atomic>

#include "framework/gui/editor/component_properties.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "framework/plugin/presets/preset_manager.h"

namespace rk {

namespace {

std::atomic<int> factoryMessageShown{0};
std::atomic<int> userMessageShown{0};

// Whether this call is the first to claim the flag.
bool claim(std::atomic<int>& flag) {
  int expected = 0;
  return flag.compare_exchange_strong(expected, 1);
}

std::function<void(const juce::File&)>& fileRevealer() {
  static std::function<void(const juce::File&)> revealer;
  return revealer;
}

constexpr int kFactoryMergeVersion = 5122;

}  // namespace

void PluginSimpleEditorContent::setFileRevealer(std::function<void(const juce::File&)> revealer) {
  fileRevealer() = std::move(revealer);
}

void PluginSimpleEditorContent::resetOnceFlags() {
  factoryMessageShown = 0;
  userMessageShown = 0;
}

PluginSimpleEditorContent::PluginSimpleEditorContent(PluginCore* c, const Settings& settings)
    : core(c), reservedFlag(settings.reservedFlag), checkNewFactoryBanks(settings.checkNewFactoryBanks) {
  juce::ignoreUnused(reservedFlag);
  if (checkNewFactoryBanks) {
    if (auto* resources = PluginResources::getInstance()) {
      PresetManager* factory = resources->getFactoryPresetManager();
      PresetManager* user = resources->getUserPresetManager();
      if (factory != nullptr && user != nullptr && factory->isOpen() && user->isOpen()) {
        // A first run takes the factory banks silently.
        const bool fresh = user->getNumBanks() == 0 && user->getUserVersion() == 0;
        const int n = user->addNewFactoryBanks(*factory, kFactoryMergeVersion, true);
        // fresh is read before the merge because the merge can add banks. Three banks added to an
        // untouched database count as 0, to any other as 3.
        newFactoryBankCount = fresh ? 0 : n;
      }
    }
  }
  core->addListener(this);
  // Deferred because the handler calls a virtual hook and casts this to a Component; during this
  // constructor neither would reach the derived class.
  triggerAsyncUpdate();
}

PluginSimpleEditorContent::~PluginSimpleEditorContent() {
  // A pending update must not run on a destroyed content. The core has to outlive the content,
  // since it is still called here.
  cancelPendingUpdate();
  core->removeListener(this);
}

void PluginSimpleEditorContent::showMessage(const juce::String& title, const juce::String& message) {
  // This class is no Component itself; the cast finds one if the derived content is, and otherwise
  // passes null.
  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, message, "OK",
                                         dynamic_cast<juce::Component*>(this), nullptr);
}

void PluginSimpleEditorContent::handleAsyncUpdate() {
  auto* resources = PluginResources::getInstance();
  PresetManager* factory = resources != nullptr ? resources->getFactoryPresetManager() : nullptr;
  PresetManager* user = resources != nullptr ? resources->getUserPresetManager() : nullptr;

  // claim() comes last so that a database that opened leaves the flag unclaimed.
  if (factory != nullptr && !factory->isOpen() && claim(factoryMessageShown)) {
    const juce::String problem = factory->getFile().existsAsFile() ? "malformed" : "missing";
    showMessage("Zentorum error", "Installation corrupted! The database of factory presets is " + problem +
                                      ".\n\nRe-run the installer to fix the problem");
  }
  if (user != nullptr && !user->isOpen() && claim(userMessageShown)) {
    const juce::File file = user->getFile();
    const bool exists = file.existsAsFile();
    // Without a file there is only its folder to show, which is also where write permission
    // matters.
    const juce::File subject = exists ? file : file.getParentDirectory();
    const juce::String message =
        exists ? "The database of presets is malformed.\n\nPlease send the following file to Harbeck for "
                 "investigation:\n" + subject.getFullPathName()
               : "The database of presets cannot be created.\n\nCheck that you have write permissions for the "
                 "following folder:\n" + subject.getFullPathName();
    if (fileRevealer())
      fileRevealer()(subject);
    else
      subject.revealToUser();
    showMessage("Zentorum error", message);
  }
  if (newFactoryBankCount > 0) {
    const int count = newFactoryBankCount;
    // Cleared before the message so that a later update does not announce the same banks again.
    newFactoryBankCount = 0;
    showMessage("New banks added!", juce::String(count) +
                                        " new factory banks have been found and\nhave been added at the bottom of "
                                        "your bank list");
  }
  afterStartupMessages();
}

}  // namespace rk
