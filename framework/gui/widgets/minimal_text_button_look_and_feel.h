#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

namespace detail {

// What both generations of the minimal text-button look share: no background, and a
// chosen font in place of the base one.
class MinimalButtonFontLookAndFeel : public juce::LookAndFeel_V2 {
 public:
  // Null returns the buttons to the base font.
  void setFont(const juce::Font* newFont);

  void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
  juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

 private:
  juce::Font font;
  bool hasFont = false;
};

}  // namespace detail

// A text button drawn as plain text: no background, the chosen font, the button's on/off
// text colour, at the chosen justification.
class MinimalTextButtonLookAndFeel : public detail::MinimalButtonFontLookAndFeel {
 public:
  void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override;

  juce::Justification justification = juce::Justification::centred;
};

}  // namespace rk
