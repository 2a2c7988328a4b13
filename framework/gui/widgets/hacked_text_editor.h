#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// A text editor that lifts itself onto the desktop as its own window while it has the
// keyboard focus (so typing reaches it inside hosts that keep the keys from plug-in
// views), and returns into its parent when the focus leaves.
class HackedTextEditor1 : public juce::TextEditor {
 public:
  HackedTextEditor1(const juce::String& name, juce::juce_wchar passwordCharacter);

  void focusGained(FocusChangeType cause) override;
  void focusLost(FocusChangeType cause) override;

 private:
  bool moving = false;  // the move itself changes the focus: those calls are ignored
  juce::Component::SafePointer<juce::Component> savedParent;
  juce::Rectangle<int> savedBounds;
};

}  // namespace rk
