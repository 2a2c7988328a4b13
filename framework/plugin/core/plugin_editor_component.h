#pragma once
// The editor the core hands to the host: a frame that shows the content the core creates
// and follows its size.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace rk {

class PluginCore;

class PluginEditorComponent : public juce::AudioProcessorEditor, private juce::ComponentListener {
 public:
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

}  // namespace rk
