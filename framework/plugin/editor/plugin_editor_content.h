#pragma once
// The base of a product's editor content: it builds widgets bound to parameters by their
// component properties, turns input on them into calls on the core, and refreshes them
// from the core. It keeps no registry of its widgets: the product's subclass answers the
// find hooks that map an address to its widget. Message thread only.

#include <memory>

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/resources/sprite_images.h"
#include "framework/gui/util/tap_detector.h"
#include "framework/gui/widgets/pro_slider.h"
#include "framework/gui/widgets/rich_text_button.h"
#include "framework/plugin/editor/plugin_editor_component.h"

namespace rk {

class PluginPresetManagerComponent;
class SpriteComponent;
class TallyButton;

// What the content asks of the preset browser: by default the browser's own calls; tests
// put a recorder in their place with setPresetBrowserCalls.
class PresetBrowserCalls {
 public:
  virtual ~PresetBrowserCalls() = default;
  virtual void selectPreset(PluginPresetManagerComponent& browser, const juce::String& presetId) = 0;
  virtual void setLoadedPresetText(PluginPresetManagerComponent& browser, const juce::String& text) = 0;
  virtual void setDirtyIndicatorVisible(PluginPresetManagerComponent& browser, bool visible) = 0;
};

class PluginEditorContent : public PluginSimpleEditorContent,
                            public juce::Slider::Listener,
                            public juce::Button::Listener,
                            public juce::TextEditor::Listener,
                            public juce::ComboBox::Listener {
 public:
  PluginEditorContent(PluginCore* core, const Settings& settings);
  ~PluginEditorContent() override;

  // Not owned; null by default.
  void setPresetBrowser(PluginPresetManagerComponent* browser) { presetBrowser = browser; }
  PluginPresetManagerComponent* getPresetBrowser() const { return presetBrowser; }
  // Process wide; not owned (null: no browser calls).
  // Null restores the browser's own calls.
  static void setPresetBrowserCalls(PresetBrowserCalls* calls);

  // Widget factories; the caller owns the widget.
  ProSlider* createSlider(const juce::String& name, const ParameterAddress& address, const ProSlider::Settings& s);
  RichTextButton* createButton(const juce::String& name, const ParameterAddress& address,
                               const RichTextButton::Settings& s);
  TallyButton* createTally(const juce::String& name, const ParameterAddress& address, const SpriteImages& images);
  juce::ToggleButton* createSwitch(const juce::String& name, const ParameterAddress& address);
  RichTextButton* createSwitch(const juce::String& name, const ParameterAddress& address,
                               const RichTextButton::Settings& s);
  void bindSwitch(juce::Button& button, const ParameterAddress& address);
  RichTextButton* createSyncSwitch(const juce::String& name, const ParameterAddress& address,
                                   const RichTextButton::Settings& s);
  RichTextButton* createRadio(const juce::String& name, const ParameterAddress& address, int index,
                              const RichTextButton::Settings& s);
  juce::Label* createDisplay(const juce::String& name, const ParameterAddress& address, const TextStyle& style);
  juce::TextEditor* createTextEditor(const juce::String& name, const ParameterAddress& address,
                                     const TextEditorStyle& style);
  RichTextButton* createTapButton(const juce::String& name, const ParameterAddress& address,
                                  const RichTextButton::Settings& s);
  juce::ComboBox* createComboBox(const juce::String& name, const ParameterAddress& address);

  // Updaters: each asks its find hook and does nothing when it answers null.
  void updateSlider(const ParameterAddress& address);
  void updateTally(const ParameterAddress& address);
  void updateSwitch(const ParameterAddress& address, bool withText);
  void updateSyncSwitch(const ParameterAddress& address);
  void updateRadio(const ParameterAddress& address);
  void updateDisplay(const ParameterAddress& address, bool withUnit);
  void updateTextEditor(const ParameterAddress& address);
  void updateComboBox(const ParameterAddress& address);
  void updateSprite(const ParameterAddress& address);

  // PluginCore::Listener
  void bpmChanged(PluginCore&) override { bpmChangedHook(); }
  void busesLayoutChanged(PluginCore&) override { audioSetupChangedHook(); }
  void sampleRateChanged(PluginCore&) override { audioSetupChangedHook(); }
  void historyChanged(PluginCore&) override { stateChangedHook(); }
  void stateLoaded(PluginCore& core, int kind) override;
  void namesChanged(PluginCore&) override;
  void dirtyStateChanged(PluginCore&) override;
  void parameterValueChanged(PluginCore&, const ParameterAddress& address) override {
    parameterWidgetsChanged(address);
  }
  void parameterSyncChanged(PluginCore&, const ParameterAddress& address) override {
    parameterWidgetsChanged(address);
  }

  // Widget listeners
  void sliderValueChanged(juce::Slider* slider) override;
  void sliderDragStarted(juce::Slider* slider) override;
  void sliderDragEnded(juce::Slider* slider) override;
  void buttonClicked(juce::Button* button) override;
  void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
  void comboBoxChanged(juce::ComboBox* box) override;

  // The tap button shown while the mouse is over a parameter's control, if any.
  juce::Component* getShownTapButton() const;
  juce::Component* getShownTextEditor() const;

 protected:
  virtual juce::Slider* findSlider(const ParameterAddress&) { return nullptr; }
  virtual TallyButton* findTally(const ParameterAddress&) { return nullptr; }
  virtual juce::Button* findSwitch(const ParameterAddress&) { return nullptr; }
  virtual juce::Button* findSyncSwitch(const ParameterAddress&) { return nullptr; }
  virtual juce::Button* findRadio(const ParameterAddress&, int /*index*/) { return nullptr; }
  virtual juce::Label* findDisplay(const ParameterAddress&) { return nullptr; }
  virtual bool showsDisplayWhileDragging(const ParameterAddress&) { return false; }
  virtual juce::TextEditor* findTextEditor(const ParameterAddress&) { return nullptr; }
  virtual bool hasTextEditor(const ParameterAddress&) { return false; }
  virtual juce::Component* findTapButton(const ParameterAddress&) { return nullptr; }
  virtual bool wantsTapButton(const ParameterAddress&) { return false; }
  virtual juce::ComboBox* findComboBox(const ParameterAddress&) { return nullptr; }
  virtual SpriteComponent* findSprite(const ParameterAddress&) { return nullptr; }
  virtual void bpmChangedHook() {}
  virtual void audioSetupChangedHook() {}
  virtual void stateChangedHook() {}
  virtual void parameterWidgetsChanged(const ParameterAddress& address) = 0;
  virtual void showParameterMenu(juce::Component& /*control*/, const ParameterAddress&) {}

 private:
  class SwitchOrButtonBeginEndChangeHelper;
  class ParameterControlRightClickHelper;
  class ParameterEditorVisibilityHelper;
  class ParameterTapButtonVisibilityHelper;

  // Stores the control type and address and adds the named mouse listeners.
  void bind(juce::Component& widget, const char* type, const ParameterAddress& address,
            std::initializer_list<juce::MouseListener*> mouseListeners);
  void bindButton(juce::Button& button, const char* type, const ParameterAddress& address);
  void updatePresetBrowser();
  void tapClicked(juce::Button& button, const ParameterAddress& address);
  PluginSetup& setup() const { return *getCore()->getSetup(); }

  std::unique_ptr<SwitchOrButtonBeginEndChangeHelper> switchGestureHelper;
  std::unique_ptr<ParameterEditorVisibilityHelper> editorVisibilityHelper;
  std::unique_ptr<ParameterTapButtonVisibilityHelper> tapButtonVisibilityHelper;
  std::unique_ptr<ParameterControlRightClickHelper> rightClickHelper;
  TapDetector tapDetector;
  ParameterAddress tapTarget{0, ""};
  PluginPresetManagerComponent* presetBrowser = nullptr;
};

}  // namespace rk
