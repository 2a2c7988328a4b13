/*
 * Advances a phase on a timer and repaints a ring of fading spokes from it; start, stop and
 * visibility changes meet in updateTimer, which alone decides whether the timer runs.
 */
#include "framework/gui/widgets/waiting_wheel.h"

namespace rk {

WaitingWheel::WaitingWheel(const juce::String& name, juce::Colour c, int spokes)
    : juce::Component(name), numSpokes(spokes), colour(c) {
  setInterceptsMouseClicks(false, false);
  updateTimer();
}

void WaitingWheel::start() {
  running = true;
  updateTimer();
}

void WaitingWheel::stop() {
  running = false;
  updateTimer();
}

void WaitingWheel::visibilityChanged() { updateTimer(); }

void WaitingWheel::updateTimer() {
  if (running && isVisible())
    startTimer(tickMs);
  else
    stopTimer();
}

void WaitingWheel::timerCallback() {
  // A wheel without spokes has nothing to turn.
  if (numSpokes <= 0) return;
  // With 12 spokes the phase runs from 0 to 11 and wraps to 0. Stopping leaves it alone, so a
  // restart goes on from the same position.
  phase = (phase + 1) % numSpokes;
  repaint();
}

void WaitingWheel::paint(juce::Graphics& g) {
  if (numSpokes <= 0) return;
  const auto bounds = getLocalBounds().toFloat();
  const auto centre = bounds.getCentre();
  const float radius = juce::jmin(bounds.getWidth(), bounds.getHeight()) / 2.0f;
  juce::Path spoke;
  // One upright spoke for a wheel of radius 1, reaching from 0.4 to 1; the transform below turns
  // and scales it.
  spoke.addRoundedRectangle(-0.09f, -1.0f, 0.18f, 0.6f, 0.09f);
  for (int i = 0; i < numSpokes; ++i) {
    // Spoke 0 sits at the phase with the full alpha and the others trail it: of 12, spoke 6 is
    // half a turn behind at half the alpha.
    const float fade = static_cast<float>(numSpokes - i) / static_cast<float>(numSpokes);
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(juce::jmin(255, static_cast<int>(colour.getAlpha() * fade)))));
    const float turn = static_cast<float>(phase - i) * juce::MathConstants<float>::twoPi / static_cast<float>(numSpokes);
    g.fillPath(spoke, juce::AffineTransform::rotation(turn).scaled(radius).translated(centre));
  }
}

}  // namespace rk
