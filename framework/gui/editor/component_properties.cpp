/*
 * Keeps parameter bindings, radio indices, event values and modal ids in a component's own
 * property set, and builds labels and text editors from style records. A setter overwrites the
 * named property, and its getter reads the same identifier through one lookup that yields null
 * when nothing was set. That keeps an unbound widget distinct from one bound to zero or to an
 * empty name. The key builders turn the same binding data into strings.
 */
#include "framework/gui/editor/component_properties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/gui/widgets/hacked_text_editor.h"

namespace rk {
namespace {

const juce::Identifier kEffectHandle{"rk_effectHandle"};
const juce::Identifier kParameterName{"rk_parameterName"};
const juce::Identifier kControlType{"rk_controlType"};
const juce::Identifier kRadioIndex{"rk_radioIndex"};
const juce::Identifier kEventValue{"rk_eventValue"};
const juce::Identifier kModalId{"rk_modalId"};

// The pointer leads into the component's own property set, so callers read it at once and don't
// keep it past a change to that set.
const juce::var* property(const juce::Component& component, const juce::Identifier& id) {
  return component.getProperties().getVarPointer(id);
}

}  // namespace

void setComponentParameterAddress(const ParameterAddress& address, juce::Component& component) {
  component.getProperties().set(kEffectHandle, static_cast<int>(address.effectHandle));
  component.getProperties().set(kParameterName, address.parameterName);
}

bool getComponentParameterAddress(ParameterAddress& out, const juce::Component& component) {
  const juce::var* handle = property(component, kEffectHandle);
  const juce::var* name = property(component, kParameterName);
  // Both halves are looked up before out is written, so a component holding just one of them
  // leaves the whole address as it was.
  if (handle == nullptr || name == nullptr) return false;
  out.effectHandle = static_cast<int>(*handle);
  out.parameterName = name->toString();
  return true;
}

void setComponentControlType(const juce::String& type, juce::Component& component) {
  component.getProperties().set(kControlType, type);
}

bool getComponentControlType(juce::String& out, const juce::Component& component) {
  const juce::var* v = property(component, kControlType);
  if (v == nullptr) return false;
  out = v->toString();
  return true;
}

void setComponentRadioIndex(int index, juce::Component& component) {
  component.getProperties().set(kRadioIndex, index);
}

bool getComponentRadioIndex(int& out, const juce::Component& component) {
  const juce::var* v = property(component, kRadioIndex);
  if (v == nullptr) return false;
  out = static_cast<int>(*v);
  return true;
}

void setComponentEventValue(float value, juce::Component& component) {
  // A var holds floating-point numbers as double; widening a float and narrowing it again in the
  // getter gives back the same value.
  component.getProperties().set(kEventValue, static_cast<double>(value));
}

bool getComponentEventValue(float& out, const juce::Component& component) {
  const juce::var* v = property(component, kEventValue);
  if (v == nullptr) return false;
  out = static_cast<float>(static_cast<double>(*v));
  return true;
}

juce::String makeControlKey(const juce::String& type, const ParameterAddress& address) {
  return type + ";" + juce::String(address.effectHandle) + ";" + address.parameterName;
}

// Handle 3, name "mode" and index 2 give "pRadio;3;mode;2", so buttons that share one parameter
// still get distinct keys.
juce::String makeRadioKey(const ParameterAddress& address, int index) {
  return "pRadio;" + juce::String(address.effectHandle) + ";" + address.parameterName + ";" + juce::String(index);
}

void setModalId(juce::Component& window, int id) { window.getProperties().set(kModalId, id); }

bool hasModalId(const juce::Component* window, int id) {
  if (window == nullptr) return false;
  const juce::var* v = property(*window, kModalId);
  return (v != nullptr ? static_cast<int>(*v) : -1) == id;
}

// On the message thread exitModalState() takes the component off the active modal list at once, so
// index 0 names the next one on each pass and the loop ends. Elsewhere the exit is only posted for
// later, so call this on the message thread.
void dismissAllModalComponents(int returnValue) {
  while (juce::Component* modal = juce::Component::getCurrentlyModalComponent(0)) modal->exitModalState(returnValue);
}

juce::Label* createLabel(const juce::String& componentName, const TextStyle& style) {
  return createLabel(componentName, {}, style);
}

juce::Label* createLabel(const juce::String& componentName, const juce::String& text, const TextStyle& style) {
  auto* label = new juce::Label(componentName, text);
  label->setJustificationType(juce::Justification(style.justification));
  label->setInterceptsMouseClicks(style.interceptsMouseClicks, style.interceptsMouseClicks);
  label->setFont(style.font);
  label->setBorderSize(style.border);
  label->setMinimumHorizontalScale(style.minimumHorizontalScale);
  for (const auto& [id, colour] : style.colours) label->setColour(id, colour);
  // Without a look-and-feel in the style, the label goes on inheriting its parent's.
  if (style.lookAndFeel != nullptr) label->setLookAndFeel(style.lookAndFeel);
  return label;
}

juce::TextEditor* createTextEditor(const juce::String& componentName, juce::juce_wchar passwordCharacter) {
  // Host detection runs on the first call only; the host can't change while the process lives.
  static const bool plainHost = [] {
    const juce::PluginHostType host;
    return host.isSonar() || host.isSamplitude() || host.isTracktion();
  }();
  if (plainHost) return new juce::TextEditor(componentName, passwordCharacter);
  return new HackedTextEditor1(componentName, passwordCharacter);
}

juce::TextEditor* createTextEditor(const juce::String& componentName, const TextEditorStyle& style) {
  juce::TextEditor* editor = createTextEditor(componentName, style.passwordCharacter);
  // A TextEditor applies its font and text colour to text inserted afterwards, so the styling has
  // to come before any content.
  editor->setFont(style.font);
  editor->setBorder(style.border);
  for (const auto& [id, colour] : style.colours) editor->setColour(id, colour);
  return editor;
}

juce::File getUserHomeFolder() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

juce::String getUserLanguageCode() { return juce::SystemStats::getUserLanguage(); }

}  // namespace rk
