#pragma once
// The legacy user interface's plain dialog window and its modal runner.

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk::legacy {

class MinimalDialogWindow : public juce::DocumentWindow {
 public:
  MinimalDialogWindow(const juce::String& title, juce::Colour background, int titleBarButtons,
                      bool addToDesktop = true);
  void closeButtonPressed() override;
};

// Runs a legacy dialog modally around the given component and returns its modal result.
// The content is not owned.
int showLegacyModalDialog(const juce::String& title, juce::Component* content, juce::Component* centreAround,
                          juce::Colour background, bool resizable, bool useCornerResizer,
                          juce::LookAndFeel* lookAndFeel, bool withCloseButton);

}  // namespace rk::legacy
