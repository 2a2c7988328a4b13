#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// Restricts mouse hits of a widget or a look-and-feel to a rectangle or a circle. A widget
// whose own area is left to its look-and-feel (kind 1) asks the look-and-feel it draws with.
class SettableHitArea {
 public:
  static constexpr int askLookAndFeel = 1;
  static constexpr int rectangleKind = 2;
  static constexpr int circleKind = 3;

  virtual ~SettableHitArea() = default;

  void setRectangle(juce::Rectangle<int> r);
  void setCircle(juce::Point<float> centre, float radius);
  void setHitAreaKind(int newKind) { kind = newKind; }
  int getHitAreaKind() const { return kind; }
  juce::Rectangle<int> getHitRectangle() const { return rectangle; }

  // Component coordinates.
  bool contains(int x, int y) const;
  juce::Point<float> getCentre() const;

 private:
  int kind = askLookAndFeel;
  juce::Rectangle<int> rectangle;
  juce::Point<float> centre;
  float radiusSquared = 0.0f;
};

}  // namespace rk
