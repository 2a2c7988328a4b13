/*
 * Draws a needle, and its shadow first, from stored geometry. The setters repaint only when a
 * value really changed.
 */
#include "framework/gui/widgets/needle_meter.h"

#include <cmath>

namespace rk {

namespace {

// Stores value into field; says whether it changed.
template <typename T>
bool update(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

NeedleMeter::NeedleMeter(const juce::String& name) : juce::Component(name) {}

void NeedleMeter::setNeedle(juce::Point<float> p, float len, float thick) {
  // The single | is deliberate: || would stop at the first changed field and leave the later ones
  // unstored.
  const bool changed = update(pivot, p) | update(length, len) | update(thickness, thick);
  if (changed) repaint();
}

void NeedleMeter::setShadow(juce::Point<float> offset, float thick) {
  const bool changed = update(shadowOffset, offset) | update(shadowThickness, thick);
  if (changed) repaint();
}

void NeedleMeter::setAngle(float radians) {
  if (update(angle, radians)) repaint();
}

void NeedleMeter::paint(juce::Graphics& g) {
  // Screen y grows downwards, hence the minus: pivot (50, 50), length 10 and an angle of pi/2 put
  // the tip at (50, 40).
  const juce::Point<float> tip(pivot.x + std::cos(angle) * length, pivot.y - std::sin(angle) * length);
  if (shadowThickness != 0.0f) {
    // With false, parent components are not searched for the colour.
    g.setColour(findColour(shadowColourId, false));
    g.drawLine({pivot + shadowOffset, tip + shadowOffset}, shadowThickness);
  }
  g.setColour(findColour(needleColourId, false));
  g.drawLine({pivot, tip}, thickness);
}

}  // namespace rk
