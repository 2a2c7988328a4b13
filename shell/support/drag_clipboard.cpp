/*
 * Hands a file to the desktop's drag and drop and moves text to and from the system clipboard.
 * Each call that touches JUCE first passes guiAvailable, so a call from a thread other than the
 * message thread gets the failure answer. Clipboard reads end in copyTextBounded, which works on
 * plain memory and needs no display.
 */
#include "shell/support/drag_clipboard.h"

#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

// JUCE's windowing calls need its message loop and an open display.
bool guiAvailable() {
  auto* mm = juce::MessageManager::getInstanceWithoutCreating();
  if (!mm || !mm->isThisTheMessageThread()) return false;
  return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

}  // namespace

int startFileDragDrop(const std::string& path) {
  if (path.empty() || !guiAvailable()) return kDropEffectNone;
  juce::Component* source = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
  if (!source) return kDropEffectNone;
  bool finished = false;
  juce::StringArray files(juce::String::fromUTF8(path.c_str()));
  if (!juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, source,
                                                                   [&finished] { finished = true; }))
    return kDropEffectNone;
  // The drag runs asynchronously, so messages are dispatched here in 20 ms slices until the
  // callback sets the flag; a dispatch loop that is quitting ends the wait early.
  while (!finished)
    if (!juce::MessageManager::getInstance()->runDispatchLoopUntil(20)) break;
  return finished ? kDropEffectCopy : kDropEffectNone;
}

int copyTextToClipboard(const std::string& text, void* /*window*/) {
  if (!guiAvailable()) return 0;
  juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.c_str()));
  return 1;
}

char* copyTextBounded(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  // Set before the length check, so a refused text still leaves a terminated buffer. With size 4,
  // "abc" fits and "abcd" is refused.
  buffer[size - 1] = 0;
  if (text.size() + 1 > static_cast<size_t>(size)) return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

char* getClipboardText(void* /*window*/, char* buffer, int size) {
  if (!guiAvailable()) return nullptr;
  juce::String text = juce::SystemClipboard::getTextFromClipboard();
  if (text.isEmpty()) return nullptr;
  return copyTextBounded(text.toStdString(), buffer, size);
}
