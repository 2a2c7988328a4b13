/*
 * Moves the editor into a desktop window when it gains the focus and back into its parent when it
 * loses it, passing the outer focus changes on to the base class.
 */
#include "framework/gui/widgets/hacked_text_editor.h"

namespace rk {

HackedTextEditor1::HackedTextEditor1(const juce::String& name, juce::juce_wchar passwordCharacter)
    : juce::TextEditor(name, passwordCharacter) {}

void HackedTextEditor1::focusGained(FocusChangeType cause) {
  if (moving) return;
  juce::TextEditor::focusGained(cause);
  if (isOnDesktop()) return;
  // Saved before addToDesktop, which takes the editor out of its parent and changes its bounds to
  // screen coordinates.
  savedParent = getParentComponent();
  savedBounds = getBounds();
  moving = true;
  addToDesktop(0, nullptr);
  grabKeyboardFocus();
  moving = false;
}

void HackedTextEditor1::focusLost(FocusChangeType cause) {
  if (moving) return;
  if (isOnDesktop()) {
    moving = true;
    removeFromDesktop();
    // The old parent may have gone meanwhile; the editor then stays a free component.
    if (savedParent != nullptr) savedParent->addChildComponent(this);
    setBounds(savedBounds);
    moving = false;
  }
  juce::TextEditor::focusLost(cause);
}

}  // namespace rk
