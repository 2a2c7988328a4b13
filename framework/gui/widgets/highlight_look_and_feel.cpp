/*
 * Passes each drawing call to the wrapped look-and-feel and then outlines the component in red if
 * its property asks for it. The frame comes second so that the wrapped drawing cannot cover it.
 */
#include "framework/gui/widgets/highlight_look_and_feel.h"

namespace rk {

bool isWriteEnabled(const juce::Component& c) {
  // A component without the property counts as not enabled.
  return static_cast<bool>(c.getProperties().getWithDefault("write_enable", false));
}

void drawHighlightFrame(juce::Graphics& g, juce::Rectangle<int> r) {
  g.setColour(juce::Colours::red);
  g.drawRect(r, 1);
}

// w must not be null, as the drawing calls go straight through it. When owns is false, the caller
// must keep w alive for as long as this object draws.
HighlightLookAndFeel::HighlightLookAndFeel(juce::LookAndFeel* w, bool owns, const juce::BorderSize<int>& border)
    : wrapped(w), ownsWrapped(owns), highlightBorder(border) {}

HighlightLookAndFeel::~HighlightLookAndFeel() {
  if (ownsWrapped) delete wrapped;
}

void HighlightLookAndFeel::drawHighlight(juce::Graphics& g, juce::Component& c) {
  // The border shrinks the frame: 2 pixels on each side of a 100 x 20 component give an outline at
  // (2, 2) of 96 x 16.
  if (isWriteEnabled(c)) drawHighlightFrame(g, highlightBorder.subtractedFrom(c.getLocalBounds()));
}

void HighlightLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool isMouseOverButton,
                                                bool isButtonDown) {
  wrapped->drawButtonBackground(g, button, backgroundColour, isMouseOverButton, isButtonDown);
  drawHighlight(g, button);
}

void HighlightLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label) {
  wrapped->drawLabel(g, label);
  drawHighlight(g, label);
}

void HighlightLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider) {
  wrapped->drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
  // Frames the whole slider component, not just the x, y, width and height passed for the track.
  drawHighlight(g, slider);
}

// Asked of the wrapped one because it draws the thumb, and the slider's layout has to match that
// size.
int HighlightLookAndFeel::getSliderThumbRadius(juce::Slider& slider) { return wrapped->getSliderThumbRadius(slider); }

void HighlightLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider) {
  wrapped->drawRotarySlider(g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider);
  drawHighlight(g, slider);
}

}  // namespace rk
