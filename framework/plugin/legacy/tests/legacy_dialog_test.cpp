#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

#include "framework/plugin/legacy/legacy_parameters.h"

namespace {

// Without a window manager the server lacks atoms such as WM_STATE, and JUCE's window
// queries fail on them. The connection stays open: a bare server resets, and forgets its
// atoms, when its last client leaves.
Display* internWindowManagerAtoms() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTED", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS"})
    XInternAtom(d, name, False);
  return d;
}

// Ends whatever modal loop runs with a given result.
struct ModalEnder : juce::Timer {
  explicit ModalEnder(int r) : result(r) { startTimer(50); }
  void timerCallback() override {
    if (auto* modal = juce::Component::getCurrentlyModalComponent()) {
      seenTitle = modal->getName();
      seenHeight = modal->getHeight();
      modal->exitModalState(result);
      stopTimer();
    }
  }
  int result;
  juce::String seenTitle;
  int seenHeight = 0;
};

TEST(LegacyDialog, runsModallyAroundItsContentAndReturnsTheResult) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  std::unique_ptr<Display, int (*)(Display*)> atoms(internWindowManagerAtoms(), &XCloseDisplay);
  juce::ScopedJuceInitialiser_GUI gui;
  juce::Component content;
  content.setSize(200, 100);
  juce::Component anchor;
  anchor.setBounds(0, 0, 800, 600);
  juce::LookAndFeel_V2 lookAndFeel;
  ModalEnder ender(7);
  const int result = rk::legacy::showLegacyModalDialog("Legacy", &content, &anchor, juce::Colours::grey, false,
                                                       false, &lookAndFeel, true);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ender.seenTitle, "Legacy");
  // Content plus the 30-pixel title bar and the window's thin border.
  EXPECT_GE(ender.seenHeight, 100 + 30);
  EXPECT_LE(ender.seenHeight, 100 + 30 + 4);
  EXPECT_EQ(content.getParentComponent(), nullptr);  // not owned: handed back intact
}

}  // namespace
