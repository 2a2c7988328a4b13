#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// A meter needle: a line from a pivot at an angle (counter-clockwise from the positive x
// axis), with an optional offset shadow line drawn under it.
class NeedleMeter : public juce::Component, public juce::SettableTooltipClient {
 public:
  enum ColourIds { needleColourId = 0x20002010, shadowColourId = 0x20002011 };

  explicit NeedleMeter(const juce::String& name);

  void setNeedle(juce::Point<float> pivot, float length, float thickness);
  void setShadow(juce::Point<float> offset, float thickness);
  void setAngle(float radians);
  float getAngle() const { return angle; }

  void paint(juce::Graphics& g) override;

 private:
  juce::Point<float> pivot;
  float length = 0.0f;
  float thickness = 0.0f;
  float shadowThickness = 0.0f;
  juce::Point<float> shadowOffset;
  float angle = 0.0f;
};

}  // namespace rk
