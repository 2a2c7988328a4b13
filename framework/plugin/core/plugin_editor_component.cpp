/*
 * Shows the content component that the core creates inside the host's editor and keeps the two
 * sizes together. Resizing the editor sets the content's bounds, and a change of the content's
 * bounds sets the editor's size, with resizeDepth marking that second direction.
 */
#include "framework/plugin/core/plugin_editor_component.h"

#include "framework/gui/editor/component_properties.h"
#include "framework/plugin/core/plugin_core.h"

namespace rk {

PluginEditorComponent::PluginEditorComponent(PluginCore& core) : juce::AudioProcessorEditor(core.getProcessorForHost()) {
  dismissAllModalComponents(0);
  content.reset(core.createEditorContent());
  if (content != nullptr) {
    addAndMakeVisible(*content);
    resizeToContent();
    content->addComponentListener(this);
  }
}

PluginEditorComponent::~PluginEditorComponent() {
  if (content != nullptr) content->removeComponentListener(this);
  dismissAllModalComponents(0);
  content.reset();
}

void PluginEditorComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff0000ff)); }

void PluginEditorComponent::resized() {
  // The content's own resizing resizes the editor; that must not size the content back.
  if (resizeDepth++ == 0 && content != nullptr) content->setBounds(getLocalBounds());
  --resizeDepth;
}

void PluginEditorComponent::componentMovedOrResized(juce::Component&, bool, bool) { resizeToContent(); }

void PluginEditorComponent::resizeToContent() {
  ++resizeDepth;
  // setSize calls resized() before it returns, hence the raised depth around it.
  setSize(content->getRight(), content->getBottom());
  --resizeDepth;
}

}  // namespace rk
