/*
 * Runs a blocking modal dialog around a plain component, while a timer started beforehand notes
 * the modal window's name and height and ends the loop with a chosen result for the test to
 * compare.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/plugin/legacy/legacy_parameters.h"
#include "tests/support/x11_atoms.h"

namespace {

// Ends whatever modal loop runs with a given result.
struct ModalEnder : juce::Timer {
  explicit ModalEnder(int r) : result(r) { startTimer(50); }
  void timerCallback() override {
    if (auto* modal = juce::Component::getCurrentlyModalComponent()) {
      // Name and height are taken before exitModalState, since the window may be gone once the
      // blocking call returns.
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
  if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  juce::ScopedJuceInitialiser_GUI gui;
  juce::Component content;
  content.setSize(200, 100);
  juce::Component anchor;
  anchor.setBounds(0, 0, 800, 600);
  juce::LookAndFeel_V2 lookAndFeel;
  // This must be started before the blocking call, as nothing else here would end the modal loop.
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
