#pragma once
// The editor the core hands to the host: a frame that shows the content the core creates
// and follows its size. And the base of every editor content: it listens to the core and,
// on its first message-loop turn, tells the user about broken preset databases and about
// factory banks just merged into the user's database.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include "framework/plugin/core/plugin_core.h"

namespace rk {

class PluginEditorComponent : public juce::AudioProcessorEditor, private juce::ComponentListener {
 public:
  // A product's core returns one of these from createEditor.
  explicit PluginEditorComponent(PluginCore& core);
  ~PluginEditorComponent() override;

  void paint(juce::Graphics& g) override;
  void resized() override;
  juce::Component* getContent() const { return content.get(); }

 private:
  void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
  void resizeToContent();

  std::unique_ptr<juce::Component> content;
  juce::int32 resizeDepth = 0;
};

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
