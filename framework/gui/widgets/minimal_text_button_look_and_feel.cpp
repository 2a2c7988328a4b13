/*
 * Draws a text button as bare text in its on or off colour, using either a stored font or the
 * LookAndFeel_V2 one.
 */
#include "framework/gui/widgets/minimal_text_button_look_and_feel.h"

namespace rk {

namespace detail {

void MinimalButtonFontLookAndFeel::setFont(const juce::Font* newFont) {
  hasFont = newFont != nullptr;
  // A null leaves the old font stored but unused, because hasFont alone decides which one is
  // returned.
  if (hasFont) font = *newFont;
}

juce::Font MinimalButtonFontLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight) {
  return hasFont ? font : juce::LookAndFeel_V2::getTextButtonFont(button, buttonHeight);
}

}  // namespace detail

void MinimalTextButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool) {
  g.setFont(getTextButtonFont(button, button.getHeight()));
  const int colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
  // A disabled button keeps its colour at half its alpha.
  g.setColour(button.findColour(colourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
  g.drawFittedText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), justification, 2, 0.0f);
}

}  // namespace rk
