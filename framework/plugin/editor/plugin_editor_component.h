#pragma once
// The base of every editor content: it listens to the core and, on its first message-loop
// turn, tells the user about broken preset databases and about factory banks just merged
// into the user's database.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/core/plugin_editor_component.h"

namespace rk {

class PluginSimpleEditorContent : public PluginCore::Listener, public juce::AsyncUpdater {
 public:
  struct Settings {
    bool reservedFlag = false;  // stored only
    bool checkNewFactoryBanks = false;
  };

  PluginSimpleEditorContent(PluginCore* core, const Settings& settings);
  ~PluginSimpleEditorContent() override;

  void stateLoaded(PluginCore&, int kind) override { stateLoadedHook(nullptr, kind); }
  void handleAsyncUpdate() override;

  PluginCore* getCore() const { return core; }
  int getNewFactoryBankCount() const { return newFactoryBankCount; }

  // How a broken database's file or folder is shown to the user; the file browser by
  // default. Tests replace it; an empty function restores the default.
  static void setFileRevealer(std::function<void(const juce::File&)> revealer);
  // The database messages are shown once per process; tests start afresh.
  static void resetOnceFlags();

 protected:
  virtual void afterStartupMessages() {}
  virtual void stateLoadedHook(PluginCore* /*always null*/, int /*kind*/) {}

 private:
  void showMessage(const juce::String& title, const juce::String& message);

  PluginCore* core;
  bool reservedFlag;
  bool checkNewFactoryBanks;
  juce::int32 newFactoryBankCount = 0;
};

}  // namespace rk
