/*
 * Opens real modal dialogs and checks their size, their result and how they go away. The dialogs
 * delete themselves, so the tests hold them through safe pointers and pump the message loop until
 * the pointer turns null. Each such wait has an upper limit, so a dialog that stays open leads to
 * a failed check or the end of the test and not to an endless loop.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/editor/plugin_dialog.h"
#include "framework/gui/lookandfeel/snow_white_theme.h"
#include "tests/support/x11_atoms.h"

namespace {

using rk::PluginDialog;

class PluginDialogTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running. JUCE is already up at this point, since gui is
  // built together with the fixture.
  void SetUp() override {
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
  }
  void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
  juce::ScopedJuceInitialiser_GUI gui;
};

// Passes the value that ends the modal state to the test. The integer is held by reference, so it
// must outlive the dialog.
struct ResultCallback : juce::ModalComponentManager::Callback {
  explicit ResultCallback(int& r) : result(r) {}
  void modalStateFinished(int value) override { result = value; }
  int& result;
};

TEST_F(PluginDialogTest, messageLabelsAreSizedToTheirLines) {
  const juce::Font font("DejaVu Sans", 20.0f, juce::Font::plain);
  std::unique_ptr<juce::Label> three(PluginDialog::createMessageLabel("one\ntwo\nthree", font, juce::Justification::centred));
  // Three lines of 26 pixels each for a font 20 high. The width follows the widest line, "three",
  // plus 2.5 percent.
  EXPECT_EQ(three->getHeight(), 78);
  EXPECT_EQ(three->getWidth(), juce::roundToInt(font.getStringWidthFloat("three") * 1.025f));
  EXPECT_EQ(three->getName(), "messageLabel");
  std::unique_ptr<juce::Label> none(PluginDialog::createMessageLabel("", font, juce::Justification::centred));
  EXPECT_EQ(none->getWidth(), 0);
  EXPECT_EQ(none->getHeight(), 0);
}

TEST_F(PluginDialogTest, messageBoxRunsModallyAndDeletesItself) {
  juce::Component::SafePointer<PluginDialog> dialog =
      PluginDialog::showMessage("Notice", "Hello\nthere", juce::Justification::centred, 77, nullptr);
  ASSERT_NE(dialog.getComponent(), nullptr);
  EXPECT_TRUE(dialog->isCurrentlyModal());
  EXPECT_TRUE(rk::hasModalId(juce::Component::getCurrentlyModalComponent(), 77));
  EXPECT_TRUE(dialog->isAlwaysOnTop());  // no JUCE application: a plug-in
  EXPECT_EQ(dialog->getLookAndFeel().getAlertWindowFont().getTypefaceName(),
            rk::SnowWhiteTheme::getShared().alertFont.getTypefaceName());

  auto* content = dynamic_cast<rk::ComponentContainer*>(dialog->getContentComponent());
  ASSERT_NE(content, nullptr);
  auto* label = content->findComponent<juce::Label>("messageLabel");
  auto* ok = content->findComponent<juce::TextButton>("OK");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(ok, nullptr);
  // The margins are 10 pixels: 10 on either side of the label, and 10 above it, between it and the
  // 30-pixel button, and below the button. The button is centred, as (label width + 20 - 50) / 2
  // shows.
  EXPECT_EQ(content->getWidth(), label->getWidth() + 20);
  EXPECT_EQ(content->getHeight(), label->getHeight() + 30 + 30);
  EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>((label->getWidth() - 50 + 20) / 2, label->getBottom() + 10, 50, 30));

  // The OK button ends the modal state from a timer, as a user's click would.
  juce::Timer::callAfterDelay(100, [ok] { ok->triggerClick(); });
  for (int i = 0; i < 40 && dialog != nullptr; ++i) pump(50);
  EXPECT_EQ(dialog.getComponent(), nullptr);
  EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F(PluginDialogTest, emptyMessageAndCloseButton) {
  // Starts at a value the dialog is never given, so a callback that didn't run can be told from
  // the expected 3.
  int result = -1;
  auto* container = new rk::ComponentContainer("panel", true, true);
  container->setSize(120, 80);
  juce::Component::SafePointer<PluginDialog> dialog =
      PluginDialog::launch("Panel", 4, container, 5, nullptr, new ResultCallback(result));
  EXPECT_EQ(dialog->getContentComponent(), container);
  EXPECT_EQ(dialog->getBorderThickness(), juce::BorderSize<int>(0));
  dialog->exitModalState(3);
  for (int i = 0; i < 20 && dialog != nullptr; ++i) pump(50);
  EXPECT_EQ(dialog.getComponent(), nullptr);
  EXPECT_EQ(result, 3);

  dialog = PluginDialog::showMessage("Empty", "", juce::Justification::centred, 1, nullptr);
  auto* content = dialog->getContentComponent();
  // An empty message gives a label of 0 x 0, which leaves just the margins and the button: 20 wide
  // and 30 + 30 high.
  EXPECT_EQ(content->getWidth(), 20);
  EXPECT_EQ(content->getHeight(), 60);
  dialog->closeButtonPressed();
  for (int i = 0; i < 20 && dialog != nullptr; ++i) pump(50);
  EXPECT_EQ(dialog.getComponent(), nullptr);
}

TEST_F(PluginDialogTest, clicksElsewhereBringItBackOnlyAfterASecond) {
  juce::DocumentWindow other("Host", juce::Colours::black, 0, true);
  other.setBounds(700, 500, 200, 150);
  other.setVisible(true);
  // The pointer is over the other window before the dialog opens, so that the first
  // attempt follows the launch at once, well within the second even on a loaded machine.
  pump(100);
  const auto over = other.getScreenBounds().getCentre();
  velmor::test::movePointerTo(over.x, over.y);
  pump(100);
  auto* container = new rk::ComponentContainer("panel", true, true);
  container->setSize(100, 60);
  juce::Component::SafePointer<PluginDialog> dialog = PluginDialog::launch("Panel", 0, container, 1, nullptr, nullptr);
  dialog->setTopLeftPosition(10, 10);
  dialog->inputAttemptWhenModal();
  EXPECT_EQ(dialog->getPosition(), juce::Point<int>(10, 10));  // too early: only brought to front

  // Together with the calls before it, this takes the dialog past its first second. The next
  // attempt then moves it so that its centre lies on the centre of the window under the pointer;
  // around (800, 575), a dialog 100 wide would start at x = 750.
  pump(1000);
  dialog->inputAttemptWhenModal();
  const auto centre = other.getScreenBounds().getCentre();
  EXPECT_EQ(dialog->getScreenPosition(), centre - juce::Point<int>(dialog->getWidth() / 2, dialog->getHeight() / 2));
  EXPECT_TRUE(dialog->getScreenBounds().intersects(other.getScreenBounds()));
  // Closes the dialog and waits for its deletion while other and JUCE still exist.
  dialog->exitModalState(0);
  for (int i = 0; i < 20 && dialog != nullptr; ++i) pump(50);
}

}  // namespace
