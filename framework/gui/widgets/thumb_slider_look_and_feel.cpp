/*
 * Draws a slider's thumb as an image centred on the slider position, dimmed while the slider is
 * disabled, and leaves styles other than plain horizontal and vertical to LookAndFeel_V2.
 */
#include "framework/gui/widgets/thumb_slider_look_and_feel.h"

namespace rk {

// A 24 by 30 image with radius -1 gives 30 / 2 = 15, while a radius of 0 is kept as given.
ThumbSliderLookAndFeel::ThumbSliderLookAndFeel(const ScaledImage& image, int radius, float alpha)
    : thumb(image),
      thumbRadius(radius < 0 ? juce::jmax(image.getBounds().getWidth(), image.getBounds().getHeight()) / 2 : radius),
      disabledAlpha(alpha) {}

void ThumbSliderLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider) {
  const juce::Graphics::ScopedSaveState state(g);
  g.setOpacity(slider.isEnabled() ? 1.0f : disabledAlpha);
  const int p = juce::roundToInt(sliderPos);
  const int tw = thumb.getBounds().getWidth();
  const int th = thumb.getBounds().getHeight();
  // sliderPos is the thumb's centre along the track, so half the image is taken off: position 100
  // with a 24 wide thumb draws from x = 88.
  if (style == juce::Slider::LinearHorizontal)
    thumb.draw(g, p - tw / 2, y + (height - th) / 2);
  else if (style == juce::Slider::LinearVertical)
    thumb.draw(g, x + (width - tw) / 2, p - th / 2);
  else
    juce::LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

}  // namespace rk
