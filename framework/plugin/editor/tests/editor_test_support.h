#pragma once
// An editor product for the editor tests: a core over the core's test product whose editor
// content binds a few widgets to its parameters, a look-and-feel that records the message
// boxes it builds, and a window whose mouse is driven through its peer.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

#include "framework/gui/widgets/sprite_components.h"
#include "framework/plugin/core/tests/state/core_test_product.h"
#include "framework/plugin/editor/plugin_editor_content.h"

namespace editortest {

using coretest::at;

struct Message {
  juce::String title, text, button;
  juce::MessageBoxIconType icon;
  juce::Component* associated;
};

// Records every alert window built while it is the default look-and-feel.
class RecordingLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  RecordingLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(this); }
  ~RecordingLookAndFeel() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
  juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                       const juce::String& button1, const juce::String& button2,
                                       const juce::String& button3, juce::MessageBoxIconType icon, int numButtons,
                                       juce::Component* associated) override {
    messages.push_back({title, message, button1, icon, associated});
    return juce::LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, icon, numButtons,
                                                   associated);
  }
  std::vector<Message> messages;
};

// A content over the standard test parameters: gain slider with a display shown while
// dragging and a text editor, a tap button for time and rate, a mode button and
// combo box, a trigger button and a bypass switch.
class TestContent : public juce::Component, public rk::PluginEditorContent {
 public:
  TestContent(rk::PluginCore* core, const Settings& settings);
  ~TestContent() override;

  juce::Slider* findSlider(const rk::ParameterAddress& a) override { return a == at("gain") ? slider.get() : nullptr; }
  juce::Label* findDisplay(const rk::ParameterAddress& a) override { return a == at("gain") ? display.get() : nullptr; }
  bool showsDisplayWhileDragging(const rk::ParameterAddress& a) override { return a == at("gain"); }
  juce::TextEditor* findTextEditor(const rk::ParameterAddress& a) override {
    return a == at("gain") ? editor.get() : nullptr;
  }
  bool hasTextEditor(const rk::ParameterAddress& a) override { return a == at("gain"); }
  juce::Component* findTapButton(const rk::ParameterAddress& a) override {
    return a == at("gain") ? gainTap.get() : nullptr;
  }
  bool wantsTapButton(const rk::ParameterAddress& a) override { return a == at("gain") && tapWanted; }
  juce::ComboBox* findComboBox(const rk::ParameterAddress& a) override { return a == at("mode") ? combo.get() : nullptr; }
  void parameterWidgetsChanged(const rk::ParameterAddress& a) override {
    changed.push_back(a.parameterName.toStdString());
    updateSlider(a);
    updateDisplay(a, true);
    updateComboBox(a);
  }
  void showParameterMenu(juce::Component& control, const rk::ParameterAddress& a) override {
    menus.push_back(control.getName().toStdString() + " " + a.parameterName.toStdString());
  }
  void stateLoadedHook(rk::PluginCore* c, int kind) override {
    hooks.push_back("loaded " + std::to_string(kind) + (c == nullptr ? " null" : " core"));
  }
  void stateChangedHook() override { hooks.push_back("state"); }
  void afterStartupMessages() override { ++startupRuns; }

  std::unique_ptr<rk::ProSlider> slider;
  std::unique_ptr<juce::Label> display;
  std::unique_ptr<juce::TextEditor> editor;
  std::unique_ptr<rk::RichTextButton> timeTap, rateTap, gainTap, modeButton, triggerButton;
  std::unique_ptr<juce::ComboBox> combo;
  std::unique_ptr<juce::ToggleButton> bypass;
  bool tapWanted = true;
  std::vector<std::string> changed, menus, hooks;
  int startupRuns = 0;
};

// A loaded core whose editor is the framework's editor component over a TestContent.
class EditorCore : public coretest::TestCore {
 public:
  explicit EditorCore(const Settings& settings = Settings()) : coretest::TestCore(settings) {}
  juce::Component* createEditorContent() override { return new TestContent(this, contentSettings); }
  rk::PluginSimpleEditorContent::Settings contentSettings;
};

// Records what the host hears of a core: gesture begins and ends and value changes.
struct HostRecorder : juce::AudioProcessorListener {
  void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override {
    calls.push_back("value " + std::to_string(index));
  }
  void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
  void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override {
    calls.push_back("begin " + std::to_string(index));
  }
  void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override {
    calls.push_back("end " + std::to_string(index));
  }
  std::vector<std::string> calls;
};

// Puts a component on the desktop and drives the mouse over it through its peer.
class Screen {
 public:
  explicit Screen(juce::Component& c);
  ~Screen();
  void move(juce::Point<float> p) { send(p, {}); }
  void down(juce::Point<float> p, int buttons = juce::ModifierKeys::leftButtonModifier) { send(p, buttons); }
  void up(juce::Point<float> p) { send(p, {}); }
  void click(juce::Point<float> p, int buttons = juce::ModifierKeys::leftButtonModifier);
  // The centre of a child, in the window's coordinates.
  juce::Point<float> centreOf(juce::Component& child) const;

 private:
  void send(juce::Point<float> p, juce::ModifierKeys mods);
  juce::Component& component;
};

void pump(int ms);

}  // namespace editortest
