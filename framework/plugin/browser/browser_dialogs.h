#pragma once
// Everything the preset browser asks of the user or of the desktop goes through one
// object: message and confirmation boxes, the name dialog, file choosers, context menus
// and the clipboard. The default one shows JUCE's modal boxes; scripted answers replace
// it where no one sits at the screen.

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

class BrowserDialogs {
 public:
  virtual ~BrowserDialogs() = default;

  // Boxes without icon, attached to parent (null: centred on the screen).
  virtual void showMessageBox(juce::Component* parent, const juce::String& title, const juce::String& text,
                              const juce::String& button);
  // True for the first button.
  virtual bool showOkCancelBox(juce::Component* parent, const juce::String& title, const juce::String& text,
                               const juce::String& firstButton, const juce::String& secondButton);
  // An alert window made by the parent's look-and-feel (the default one without parent)
  // with a text editor "name"; true and the editor's text in name on "OK".
  virtual bool askForName(juce::Component* parent, const juce::String& title, const juce::String& message,
                          juce::String& name);
  // Native choosers; an empty file (or list) when cancelled. Saving never warns about an
  // existing file: the caller asks.
  virtual juce::File chooseFileToSave(const juce::String& title, const juce::File& initialFile,
                                      const juce::String& patterns);
  virtual juce::File chooseFileToOpen(const juce::String& title, const juce::File& initialFolder,
                                      const juce::String& patterns);
  virtual juce::Array<juce::File> chooseFilesToOpen(const juce::String& title, const juce::File& initialFolder,
                                                    const juce::String& patterns);
  // Shown synchronously; the chosen item's id, 0 when dismissed.
  virtual int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);
  virtual juce::String getClipboardText();
  virtual void copyTextToClipboard(const juce::String& text);

  static BrowserDialogs& getDefault();
};

}  // namespace rk
