#pragma once
// The X11 window id of a toolkit window's client area, the parent handle that a VST 2
// editor and the channel strip open their own child windows in.

class wxWindow;

namespace velmor {

// Realises the window when it is not yet and makes its client area a native X window;
// none when the toolkit does not run on X11.
void* nativeClientWindow(wxWindow* window);

}  // namespace velmor
