// Clipboard round trip through JUCE on a real display (run under xvfb-run; skipped
// when there is none).

#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/support/drag_clipboard.h"

TEST(ClipboardDisplay, textRoundTripsAsUtf8) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  juce::ScopedJuceInitialiser_GUI gui;
  if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr) GTEST_SKIP() << "display not usable";
  const std::string text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";  // non-ASCII survives
  EXPECT_EQ(copyTextToClipboard(text), 1);
  char buf[64];
  ASSERT_NE(getClipboardText(nullptr, buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), text);
  char tiny[4];
  EXPECT_EQ(getClipboardText(nullptr, tiny, sizeof tiny), nullptr);
  EXPECT_EQ(startFileDragDrop("/tmp/file.wav"), kDropEffectNone) << "no mouse drag in progress";
}
