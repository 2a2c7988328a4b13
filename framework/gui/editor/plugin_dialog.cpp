/*
 * Builds modal windows around a container. showMessage makes a label and a button, places them in
 * a container and passes that to launch, which sizes, centres and opens the window and then
 * records the time. inputAttemptWhenModal relies on that time to decide whether a blocked click
 * may move the dialog. The dialog ends with its modal state, for instance through
 * ExitModalStateButton.
 */
#include "framework/gui/editor/plugin_dialog.h"

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/lookandfeel/snow_white_theme.h"
#include "framework/gui/widgets/modal_exit.h"

namespace rk {

PluginDialog::PluginDialog(const juce::String& title, int requiredButtons)
    : juce::DocumentWindow(title, juce::Colour(0xff5a5a5a), requiredButtons, true) {
  // A component does not own its look-and-feel, which is why the destructor has to detach the
  // shared theme again.
  setLookAndFeel(&SnowWhiteTheme::getShared());
  setUsingNativeTitleBar(true);
}

PluginDialog::~PluginDialog() {
  // The content may use the theme too: it goes before the look-and-feel is released.
  clearContentComponent();
  setLookAndFeel(nullptr);
}

void PluginDialog::inputAttemptWhenModal() {
  juce::DocumentWindow::inputAttemptWhenModal();
  // The time is 0 until launch has set it, so a dialog opened another way is not moved, nor is one
  // that opened less than 1000 ms ago.
  if (openTimeMs != 0 && juce::Time::currentTimeMillis() - openTimeMs >= 1000 && isOnDesktop()) {
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (juce::Component* under = juce::Desktop::getInstance().findComponentAt(mouse)) {
      const juce::Rectangle<int> other = under->getTopLevelComponent()->getScreenBounds();
      const juce::Rectangle<int> mine = getScreenBounds();
      // A dialog that still overlaps the clicked window stays put. Otherwise the centres are
      // aligned: with the other centre at (500, 400), a 300 by 200 dialog goes to (350, 300).
      if (other.isEmpty() || mine.isEmpty() || !other.intersects(mine))
        setTopLeftPosition(other.getCentreX() - getWidth() / 2, other.getCentreY() - getHeight() / 2);
    }
  }
  toFront(true);
}

PluginDialog* PluginDialog::launch(const juce::String& title, int requiredButtons, ComponentContainer* content,
                                   int modalId, juce::Component* centreAround,
                                   juce::ModalComponentManager::Callback* callback) {
  auto* dialog = new PluginDialog(title, requiredButtons);
  // The true makes the window take the content's size, so the container must be sized before
  // launch, and centring must come after this call.
  dialog->setContentOwned(content, true);
  dialog->setResizable(false, false);
  // Without a JUCE application object the code runs inside a host, whose windows could otherwise
  // cover the dialog.
  if (juce::JUCEApplicationBase::getInstance() == nullptr) dialog->setAlwaysOnTop(true);
  dialog->centreAroundComponent(centreAround, dialog->getWidth(), dialog->getHeight());
  setModalId(*dialog, modalId);
  // The last argument deletes the dialog when it is dismissed, so callers must not delete the
  // returned pointer.
  dialog->enterModalState(true, callback, true);
  dialog->openTimeMs = juce::Time::currentTimeMillis();
  return dialog;
}

juce::Label* PluginDialog::createMessageLabel(const juce::String& text, const juce::Font& font,
                                              juce::Justification justification) {
  juce::StringArray lines;
  lines.addLines(text);
  float widest = 0.0f;
  for (const auto& line : lines) widest = std::max(widest, font.getStringWidthFloat(line));
  auto* label = new juce::Label("messageLabel", text);
  label->setFont(font);
  label->setInterceptsMouseClicks(false, false);
  // Leaves 2.5% spare width and 1.3 font heights per line: a widest line of 200 and three lines of
  // height 20 give 205 by 78. Empty text has no lines and gives 0 by 0.
  label->setSize(lines.isEmpty() ? 0 : juce::roundToInt(widest * 1.025f),
                 juce::roundToInt(font.getHeight() * 1.3f * static_cast<float>(lines.size())));
  label->setJustificationType(justification);
  return label;
}

PluginDialog* PluginDialog::showMessage(const juce::String& title, const juce::String& message,
                                        juce::Justification justification, int modalId,
                                        juce::Component* centreAround) {
  const juce::Font font = SnowWhiteTheme::getShared().getAlertWindowFont();
  juce::Label* label = createMessageLabel(message, font, justification);
  auto* button = new ExitModalStateButton("OK", 0);
  button->setSize(50, 30);
  auto* container = new ComponentContainer("panel", true, true);
  container->addComponent(label, true);
  container->addComponent(button, true);
  // The 20 is a margin of 10 on both sides; the 30 is 10 above the label, 10 between label and
  // button, and 10 below. A label 200 wide gives a panel of 220 and a button at x = 85.
  container->setSize(label->getWidth() + 20, label->getHeight() + button->getHeight() + 30);
  label->setTopLeftPosition(10, 10);
  button->setTopLeftPosition((label->getWidth() - button->getWidth() + 20) / 2, label->getBottom() + 10);
  return launch(title, 0, container, modalId, centreAround, nullptr);
}

void PluginDialog::ExitModalStateButton::clicked() { exitCurrentModalState(returnValue_); }

}  // namespace rk
