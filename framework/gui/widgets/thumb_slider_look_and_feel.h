#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/resources/scaled_image.h"

namespace rk {

// A linear slider drawn as a bare image thumb over whatever lies behind it: no track.
class ThumbSliderLookAndFeel : public juce::LookAndFeel_V2 {
 public:
  // A negative radius becomes half the thumb's larger logical side.
  ThumbSliderLookAndFeel(const ScaledImage& thumb, int thumbRadius, float disabledAlpha);

  void drawLinearSliderBackground(juce::Graphics&, int, int, int, int, float, float, float,
                                  juce::Slider::SliderStyle, juce::Slider&) override {}
  void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                             juce::Slider& slider) override;
  int getSliderThumbRadius(juce::Slider&) override { return thumbRadius; }

 private:
  ScaledImage thumb;
  int thumbRadius;
  float disabledAlpha;
};

}  // namespace rk
