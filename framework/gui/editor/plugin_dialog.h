#pragma once
// The framework's dialogs inside plug-in editors: modal desktop windows holding a
// component container, in the light theme, kept on top in a host and brought back into
// view when the user clicks another window while they are modal.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/editor/component_container.h"

namespace rk {

class PluginDialog : public juce::DocumentWindow {
 public:
  // requiredButtons: DocumentWindow flags (1 minimise, 2 maximise, 4 close).
  PluginDialog(const juce::String& title, int requiredButtons);
  ~PluginDialog() override;

  void inputAttemptWhenModal() override;
  juce::BorderSize<int> getBorderThickness() override { return juce::BorderSize<int>(0); }
  void closeButtonPressed() override { exitModalState(0); }

  // Shows the container (now owned by the dialog) modally; the dialog deletes itself when
  // its modal state ends, after the callback has the result.
  static PluginDialog* launch(const juce::String& title, int requiredButtons, ComponentContainer* content,
                              int modalId, juce::Component* centreAround,
                              juce::ModalComponentManager::Callback* callback);
  // A message box with one "OK" button.
  static PluginDialog* showMessage(const juce::String& title, const juce::String& message,
                                   juce::Justification justification, int modalId, juce::Component* centreAround);
  // A label sized to the text's lines in the font; the caller owns it.
  static juce::Label* createMessageLabel(const juce::String& text, const juce::Font& font,
                                         juce::Justification justification);

  juce::int64 getOpenTime() const { return openTimeMs; }

  class ExitModalStateButton : public juce::TextButton {
   public:
    explicit ExitModalStateButton(const juce::String& name, int returnValue = 0)
        : juce::TextButton(name), returnValue_(returnValue) {}
    void clicked() override;

   private:
    juce::int32 returnValue_;
  };

 private:
  juce::int64 openTimeMs = 0;
};

}  // namespace rk
