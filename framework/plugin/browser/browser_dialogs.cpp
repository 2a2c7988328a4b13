/*
 * Carries out the browser's requests with JUCE's blocking boxes, choosers and menus and with the
 * system clipboard. A dialog method returns only once the user has answered, so callers can use
 * the result at once; this needs a JUCE build that permits modal loops. The object holds no data
 * of its own, and getDefault hands out one shared instance.
 */
#include "framework/plugin/browser/browser_dialogs.h"

namespace rk {

void BrowserDialogs::showMessageBox(juce::Component* parent, const juce::String& title, const juce::String& text,
                                    const juce::String& button) {
  juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, title, text, button, parent);
}

bool BrowserDialogs::showOkCancelBox(juce::Component* parent, const juce::String& title, const juce::String& text,
                                     const juce::String& firstButton, const juce::String& secondButton) {
  // The null callback makes the box modal, so the call blocks and returns the answer itself.
  return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, text, firstButton,
                                            secondButton, parent, nullptr);
}

bool BrowserDialogs::askForName(juce::Component* parent, const juce::String& title, const juce::String& message,
                                juce::String& name) {
  juce::LookAndFeel& lookAndFeel =
      parent != nullptr ? parent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
  std::unique_ptr<juce::AlertWindow> window(lookAndFeel.createAlertWindow(
      title, message, "OK", "Cancel", {}, juce::MessageBoxIconType::NoIcon, 2, parent));
  // A look-and-feel that makes no window counts as a cancel, and name stays as it was.
  if (window == nullptr) return false;
  // The incoming name is the editor's starting text. It is overwritten only after "OK", possibly
  // with an empty string, since the text is not checked here.
  window->addTextEditor("name", name, {}, false);
  // The look-and-feel maps "OK" and the return key to 1, "Cancel" and escape to 0.
  if (window->runModalLoop() != 1) return false;
  name = window->getTextEditorContents("name");
  return true;
}

juce::File BrowserDialogs::chooseFileToSave(const juce::String& title, const juce::File& initialFile,
                                            const juce::String& patterns) {
  juce::FileChooser chooser(title, initialFile, patterns, true);
  return chooser.browseForFileToSave(false) ? chooser.getResult() : juce::File();
}

juce::File BrowserDialogs::chooseFileToOpen(const juce::String& title, const juce::File& initialFolder,
                                            const juce::String& patterns) {
  juce::FileChooser chooser(title, initialFolder, patterns, true);
  return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

juce::Array<juce::File> BrowserDialogs::chooseFilesToOpen(const juce::String& title,
                                                          const juce::File& initialFolder,
                                                          const juce::String& patterns) {
  juce::FileChooser chooser(title, initialFolder, patterns, true);
  return chooser.browseForMultipleFilesToOpen() ? chooser.getResults() : juce::Array<juce::File>();
}

int BrowserDialogs::showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
  // PopupMenu::showMenu is not a const method, so the const menu is copied first.
  juce::PopupMenu copy(menu);
  return copy.showMenu(options);
}

juce::String BrowserDialogs::getClipboardText() { return juce::SystemClipboard::getTextFromClipboard(); }

void BrowserDialogs::copyTextToClipboard(const juce::String& text) { juce::SystemClipboard::copyTextToClipboard(text); }

BrowserDialogs& BrowserDialogs::getDefault() {
  // Built on the first call and kept until the program's statics are destroyed; callers share it
  // and must not delete it.
  static BrowserDialogs dialogs;
  return dialogs;
}

}  // namespace rk
