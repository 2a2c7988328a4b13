// The real modal name dialog and boxes on a (virtual) display, answered by a timer that
// plays the user.

#include <gtest/gtest.h>

#include "framework/plugin/browser/browser_dialogs.h"
#include "framework/plugin/browser/tests/browser_test_support.h"
#include "tests/support/x11_atoms.h"

namespace {

// Answers the modal alert window that is open: types text (when given) and presses the
// button that gives result.
class ScriptedUser : public juce::Timer {
 public:
  ScriptedUser(juce::String text, int result) : text_(std::move(text)), result_(result) { startTimer(50); }
  void timerCallback() override {
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    if (window == nullptr) return;
    stopTimer();
    title = window->getName();
    if (auto* editor = window->getTextEditor("name"); editor != nullptr && text_.isNotEmpty()) {
      proposed = editor->getText();
      editor->setText(text_);
    }
    window->exitModalState(result_);
  }
  juce::String title, proposed;

 private:
  juce::String text_;
  int result_;
};

struct BrowserWindows : testing::Test {
  void SetUp() override {
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
  }
};

TEST_F(BrowserWindows, NameDialogTakesTheTrimmedTextOnOkAndNothingOnCancel) {
  browsertest::Rig rig;
  rig.addBank("Old name", {});
  auto& browser = rig.open();
  browser.setDialogs(nullptr);  // JUCE's own windows
  {
    ScriptedUser user("  Typed name  ", 1);
    browser.editBankName(0);
    EXPECT_EQ(user.title, "Rename bank");
    EXPECT_EQ(user.proposed, "Old name");
  }
  EXPECT_EQ(rig.user().getBankName(0), "Typed name");
  {
    ScriptedUser user("Ignored", 0);
    browser.editBankName(0);
  }
  EXPECT_EQ(rig.user().getBankName(0), "Typed name");
}

TEST_F(BrowserWindows, ConfirmationBoxAnswersWithItsButtons) {
  auto& dialogs = rk::BrowserDialogs::getDefault();
  {
    ScriptedUser user({}, 1);
    EXPECT_TRUE(dialogs.showOkCancelBox(nullptr, "Delete bank", "Sure?", "Yes", "No"));
    EXPECT_EQ(user.title, "Delete bank");
  }
  {
    ScriptedUser user({}, 0);
    EXPECT_FALSE(dialogs.showOkCancelBox(nullptr, "Delete bank", "Sure?", "Yes", "No"));
  }
}

}  // namespace
