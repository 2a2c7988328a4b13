/*
 * Builds a text button from a text or a settings record, and accepts mouse hits only where both
 * the base button and the hit area do.
 */
#include "framework/gui/widgets/rich_text_button.h"

#include "framework/gui/widgets/pro_slider.h"

namespace rk {

RichTextButton::RichTextButton(const juce::String& name, const juce::String& text) : juce::TextButton(name) {
  setButtonText(text);
}

RichTextButton::RichTextButton(const juce::String& name, const Settings& s) : juce::TextButton(name) {
  // juce::TextButton uses its name as the initial text, so it is cleared here.
  setButtonText({});
  applyColoursAndProperties(*this, {}, s.properties);
  setClickingTogglesState(s.clickTogglesState);
  setRadioGroupId(s.radioGroupId, juce::sendNotification);
  if (s.lookAndFeel != nullptr) setLookAndFeel(s.lookAndFeel);
  // Colours set on the component take precedence over those of the look-and-feel.
  applyColoursAndProperties(*this, s.colours, {});
}

RichTextButton* RichTextButton::create(const juce::String& name, const Settings& settings) {
  return new RichTextButton(name, settings);
}

bool RichTextButton::hitTest(int x, int y) { return juce::TextButton::hitTest(x, y) && SettableHitArea::contains(x, y); }

}  // namespace rk
