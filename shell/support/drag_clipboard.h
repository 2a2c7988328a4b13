#pragma once
// Dragging one file out of the plug-in window and clipboard text, through JUCE. Both
// need a running JUCE message loop and a display; without them they answer 0 or none.

#include <string>

constexpr int kDropEffectNone = 0;
constexpr int kDropEffectCopy = 1;
constexpr int kDropEffectMove = 2;

// Starts an external drag of the file (copy and move allowed) from the component under
// the mouse and waits for it to end. JUCE does not say which effect the target chose:
// a finished drag answers copy, a drag that could not start answers 0.
int startFileDragDrop(const std::string& path);
// 1 when the clipboard took the text, 0 otherwise. The owner window is not needed.
int copyTextToClipboard(const std::string& text, void* window = nullptr);
// The clipboard's text as UTF-8 with a NUL into `buffer`; none when there is no text or
// it does not fit (the last byte of the buffer is always NUL).
char* getClipboardText(void* window, char* buffer, int size);
// The copy step of getClipboardText, on a given text.
char* copyTextBounded(const std::string& text, char* buffer, int size);
