#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// The mark that asks for a highlight frame: component property "write_enable" (a bool).
bool isWriteEnabled(const juce::Component& c);
// The highlight frame: a red 1-pixel outline of r.
void drawHighlightFrame(juce::Graphics& g, juce::Rectangle<int> r);

// Decorates another look-and-feel: buttons, labels and sliders are drawn by the wrapped
// one, and every such component marked write-enabled then gets a red frame inset by a
// border. Only those operations are defined; a subclass supplies the rest.
class HighlightLookAndFeel : public juce::LookAndFeel {
 public:
  HighlightLookAndFeel(juce::LookAndFeel* wrapped, bool ownsWrapped, const juce::BorderSize<int>& highlightBorder);
  ~HighlightLookAndFeel() override;

  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;
  void drawLabel(juce::Graphics& g, juce::Label& label) override;
  void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
  int getSliderThumbRadius(juce::Slider& slider) override;
  void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

 protected:
  void drawHighlight(juce::Graphics& g, juce::Component& c);

 private:
  juce::LookAndFeel* wrapped;
  bool ownsWrapped;
  juce::BorderSize<int> highlightBorder;
};

}  // namespace rk
