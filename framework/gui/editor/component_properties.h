#pragma once
// Widgets are bound to parameters without subclassing: each carries its binding as
// "rk_" component properties. Also the modal-window helpers built on one of them and
// the factories that build labels and text editors from style records.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "framework/gui/editor/parameter_address.h"

namespace rk {

struct TextStyle {
  int justification = juce::Justification::centredLeft;
  juce::Font font;
  float minimumHorizontalScale = 1.0f;
  bool interceptsMouseClicks = false;
  juce::BorderSize<int> border{0};
  std::map<int, juce::Colour> colours;
  juce::LookAndFeel* lookAndFeel = nullptr;  // not owned
};

struct TextEditorStyle {
  juce::juce_wchar passwordCharacter = 0;
  juce::Font font;
  juce::BorderSize<int> border;
  std::map<int, juce::Colour> colours;
};

// Getters answer false and leave the output untouched when the property is missing.
void setComponentParameterAddress(const ParameterAddress& address, juce::Component& component);
bool getComponentParameterAddress(ParameterAddress& out, const juce::Component& component);
void setComponentControlType(const juce::String& type, juce::Component& component);
bool getComponentControlType(juce::String& out, const juce::Component& component);
void setComponentRadioIndex(int index, juce::Component& component);
bool getComponentRadioIndex(int& out, const juce::Component& component);
void setComponentEventValue(float value, juce::Component& component);
bool getComponentEventValue(float& out, const juce::Component& component);

// "type;handle;name" and "pRadio;handle;name;index".
juce::String makeControlKey(const juce::String& type, const ParameterAddress& address);
juce::String makeRadioKey(const ParameterAddress& address, int index);

void setModalId(juce::Component& window, int id);
// A window without the property counts as id -1; a null window has none.
bool hasModalId(const juce::Component* window, int id);
// Ends every modal component's modal state, innermost first, with the value.
void dismissAllModalComponents(int returnValue);

// The caller owns the results.
juce::Label* createLabel(const juce::String& componentName, const TextStyle& style);
juce::Label* createLabel(const juce::String& componentName, const juce::String& text, const TextStyle& style);

// A plain editor in the hosts that mishandle the framework's own variant (Cakewalk Sonar,
// Magix Samplitude, Tracktion), the framework's desktop-lifting editor everywhere else.
juce::TextEditor* createTextEditor(const juce::String& componentName, juce::juce_wchar passwordCharacter);
juce::TextEditor* createTextEditor(const juce::String& componentName, const TextEditorStyle& style);

juce::File getUserHomeFolder();
// The user's ISO 639 language code.
juce::String getUserLanguageCode();

}  // namespace rk
