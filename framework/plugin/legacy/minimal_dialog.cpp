/*
 * Shows a caller's component in a plain window, blocks until the modal loop ends and returns its
 * result; the close button ends it with 0.
 */
#include "framework/plugin/legacy/minimal_dialog.h"

namespace rk::legacy {

MinimalDialogWindow::MinimalDialogWindow(const juce::String& title, juce::Colour background, int titleBarButtons,
                                         bool addToDesktop)
    : juce::DocumentWindow(title, background, titleBarButtons, addToDesktop) {}

void MinimalDialogWindow::closeButtonPressed() { exitModalState(0); }

int showLegacyModalDialog(const juce::String& title, juce::Component* content, juce::Component* centreAround,
                          juce::Colour background, bool resizable, bool useCornerResizer,
                          juce::LookAndFeel* lookAndFeel, bool withCloseButton) {
  MinimalDialogWindow window(title, background,
                             withCloseButton ? juce::DocumentWindow::closeButton : 0, true);
  window.setTitleBarHeight(30);
  window.setLookAndFeel(lookAndFeel);
  window.setContentNonOwned(content, true);
  // The content has just given the window its size, so centring comes after it; the content needs
  // its own size beforehand.
  window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
  window.setResizable(resizable, useCornerResizer);
  if (!juce::JUCEApplicationBase::isStandaloneApp()) window.setAlwaysOnTop(true);
  const int result = window.runModalLoop();
  // The look and the content belong to the caller, so both are detached before the window goes.
  window.setLookAndFeel(nullptr);
  window.clearContentComponent();
  return result;
}

}  // namespace rk::legacy
