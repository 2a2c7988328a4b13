#pragma once
// JUCE looks up the window-manager atoms it sets on a new window only if they exist and
// then sets them even when they don't; on a bare X server (Xvfb, no window manager) that
// fails with BadAtom. Tests that put JUCE windows on the screen call this first: it
// creates those atoms and keeps one connection open so the server does not reset them.
// False when there is no display.

namespace velmor::test {

bool prepareX11ForJuceWindows();

// Moves the real pointer as a user's mouse would (XTest), so the windows under it get
// their motion and crossing events; after prepareX11ForJuceWindows.
void movePointerTo(int screenX, int screenY);

}  // namespace velmor::test
